/*
 * Holds the constant tables that turn a camera's maker identifier, or its Make and Model text,
 * into one index number. Canon and Sony have a table keyed by identifier as well as a list of
 * Model texts; the other makes have texts alone. The make table at the end ties each Make to its
 * list, and the three functions at the bottom are the way in from outside, since the arrays are
 * local to this file. Several keys may give the same index, which is how regional names and
 * rebadged bodies become one camera. No search is done here: the tables supply only the data and
 * the row order.
 */
#include "fk/camera/fk_camera_tables.h"

// Leica models built on Panasonic bodies share their index: "D-LUX 5"
// (223, as DMC-LX5) and "V-LUX 2" (232, as DMC-FZ100) among them. All keys
// are plain text; the Leica and Panasonic branches never fall into each
// other, so a Leica make with a Panasonic model is not identified.

namespace {

// The index is written in each row because it cannot be taken from the row's position: the EOS 30D
// is the fourteenth row, position 13, yet gives 14. The identifiers are not in rising order
// (0x80000232 stands before 0x80000169), so a binary search over this table would miss rows. The
// EOS bodies here have the top bit set, except the D30 and D60, which like the PowerShots use
// small values without it; a lookup has to compare the full 32 bits.
const fk_canon_model_id kCanonModelIDs[] = {
    {0x80000001, 0},   // Canon EOS-1D
    {0x80000174, 1},   // Canon EOS-1D Mark II
    {0x80000232, 2},   // Canon EOS-1D Mark II N
    {0x80000169, 3},   // Canon EOS-1D Mark III
    {0x80000281, 4},   // Canon EOS-1D Mark IV
    {0x80000167, 5},   // Canon EOS-1Ds
    {0x80000188, 6},   // Canon EOS-1Ds Mark II
    {0x80000215, 7},   // Canon EOS-1Ds Mark III
    {0x80000213, 8},   // Canon EOS 5D
    {0x80000218, 9},   // Canon EOS 5D Mark II
    {0x80000250, 10},  // Canon EOS 7D
    {0x80000168, 11},  // Canon EOS 10D
    {0x80000175, 12},  // Canon EOS 20D
    {0x80000234, 14},  // Canon EOS 30D
    {0x80000190, 15},  // Canon EOS 40D
    {0x80000261, 16},  // Canon EOS 50D
    {0x80000287, 17},  // Canon EOS 60D
    {0x80000170, 18},  // Canon EOS 300D
    {0x80000189, 19},  // Canon EOS 350D
    {0x80000236, 20},  // Canon EOS 400D
    {0x80000176, 21},  // Canon EOS 450D
    {0x80000252, 22},  // Canon EOS 500D
    {0x80000270, 23},  // Canon EOS 550D
    {0x80000254, 24},  // Canon EOS 1000D
    {0x01140000, 25},  // Canon EOS D30
    {0x01668000, 26},  // Canon EOS D60
    {0x02230000, 35},  // Canon PowerShot G9
    {0x02490000, 36},  // Canon PowerShot G10
    {0x02700000, 37},  // Canon PowerShot G11
    {0x02920000, 38},  // Canon PowerShot G12
    {0x02720000, 47},  // Canon PowerShot S90
    {0x02950000, 48},  // Canon PowerShot S95
    {0x02460000, 50},  // Canon PowerShot SX1 IS
};

// The identifiers and the indices overlap as numbers, so the two columns are easily swapped by
// mistake: identifier 273 is the DSLR-A550 with index 281, while index 273 belongs to the
// DSLR-A200, identifier 259. Two identifiers may give one index, as 257 and 262 both give 277. The
// reverse case is 263, which gives 283 when the Model is "DSLR-A390" and 282 for any other Model.
// Rows with a null name need no Model at all, and their last number is just a filler.
const fk_sony_model_id kSonyModelIDs[] = {
    {257, 277, nullptr, 0},        // Sony DSLR-A900
    {262, 277, nullptr, 0},        // Sony DSLR-A900
    {258, 272, nullptr, 0},        // Sony DSLR-A700
    {259, 273, nullptr, 0},        // Sony DSLR-A200
    {260, 276, nullptr, 0},        // Sony DSLR-A350
    {261, 275, nullptr, 0},        // Sony DSLR-A300
    {263, 282, "DSLR-A390", 283},  // Sony DSLR-A390, Sony DSLR-A380
    {264, 279, nullptr, 0},        // Sony DSLR-A330
    {265, 278, nullptr, 0},        // Sony DSLR-A230
    {266, 274, nullptr, 0},        // Sony DSLR-A290
    {269, 284, nullptr, 0},        // Sony DSLR-A850
    {270, 284, nullptr, 0},        // Sony DSLR-A850
    {273, 281, nullptr, 0},        // Sony DSLR-A550
    {274, 280, nullptr, 0},        // Sony DSLR-A500
    {275, 285, nullptr, 0},        // Sony DSLR-A450
    {278, 287, nullptr, 0},        // Sony NEX-5
    {279, 286, nullptr, 0},        // Sony NEX-3
    {280, 288, nullptr, 0},        // Sony SLT-A33
    {281, 289, nullptr, 0},        // Sony SLT-A55V
};

// These bodies have no row in the identifier table, and no index occurs in both Canon tables, so
// the two complement each other. Whole-text matching keeps "Canon PowerShot A5" from also taking
// "Canon PowerShot A50", which has its own index 29. The A5 and the A5 Zoom share 28. The last two
// keys carry no "Canon " in front, so a Model is compared as written in the row, not with the make
// added.
const fk_model_key kCanonModels[] = {
    {"Canon PowerShot 600", fk_model_key::kEquals, 27},
    {"Canon PowerShot A5", fk_model_key::kEquals, 28},
    {"Canon PowerShot A5 Zoom", fk_model_key::kEquals, 28},
    {"Canon PowerShot A50", fk_model_key::kEquals, 29},
    {"Canon PowerShot G1", fk_model_key::kEquals, 30},
    {"Canon PowerShot G2", fk_model_key::kEquals, 31},
    {"Canon PowerShot G3", fk_model_key::kEquals, 32},
    {"Canon PowerShot G5", fk_model_key::kEquals, 33},
    {"Canon PowerShot G6", fk_model_key::kEquals, 34},
    {"Canon PowerShot Pro70", fk_model_key::kEquals, 39},
    {"Canon PowerShot Pro90 IS", fk_model_key::kEquals, 40},
    {"Canon PowerShot S30", fk_model_key::kEquals, 41},
    {"Canon PowerShot S40", fk_model_key::kEquals, 42},
    {"Canon PowerShot S45", fk_model_key::kEquals, 43},
    {"Canon PowerShot S50", fk_model_key::kEquals, 44},
    {"Canon PowerShot S60", fk_model_key::kEquals, 45},
    {"Canon PowerShot S70", fk_model_key::kEquals, 46},
    {"Canon PowerShot Pro1", fk_model_key::kEquals, 49},
    {"EOS D2000C", fk_model_key::kEquals, 51},
    {"EOS D6000C", fk_model_key::kEquals, 52},
};

// "R-D1" is the beginning of the other two keys. With a starts-with match in the first row,
// "R-D1s" and "R-D1x" would stop there and give 54 instead of 55 and 56.
const fk_model_key kSeikoEpsonModels[] = {
    {"R-D1", fk_model_key::kEquals, 54},
    {"R-D1s", fk_model_key::kEquals, 55},
    {"R-D1x", fk_model_key::kEquals, 56},
};

// Pairs of model names share an index where they count as one camera: S5200 and S5600 give 69,
// S9000 and S9500 give 70, S9100 and S9600 give 71, S6000fd and S6500fd give 73. Similar numbers
// are no proof of a pair, as S5100 and S5500 keep 60 and 61. The spelling of the keys is uneven
// and has to stay so: "FinePixS2Pro" has no space, "IS-1" and "IS Pro" lack the FinePix prefix,
// and "FinePix HS10 HS11" is a single Model text with both names in it.
const fk_model_key kFujifilmModels[] = {
    {"FinePixS2Pro", fk_model_key::kEquals, 57},
    {"FinePix F700", fk_model_key::kEquals, 58},
    {"FinePix S5000", fk_model_key::kEquals, 59},
    {"FinePix S5100", fk_model_key::kEquals, 60},
    {"FinePix S5500", fk_model_key::kEquals, 61},
    {"FinePix S7000", fk_model_key::kEquals, 62},
    {"FinePix S20Pro", fk_model_key::kEquals, 63},
    {"FinePix F710", fk_model_key::kEquals, 64},
    {"FinePix E550", fk_model_key::kEquals, 65},
    {"FinePix F810", fk_model_key::kEquals, 66},
    {"FinePix S3Pro", fk_model_key::kEquals, 67},
    {"FinePix E900", fk_model_key::kEquals, 68},
    {"FinePix S5200", fk_model_key::kEquals, 69},
    {"FinePix S5600", fk_model_key::kEquals, 69},
    {"FinePix S9000", fk_model_key::kEquals, 70},
    {"FinePix S9500", fk_model_key::kEquals, 70},
    {"FinePix S9100", fk_model_key::kEquals, 71},
    {"FinePix S9600", fk_model_key::kEquals, 71},
    {"IS-1", fk_model_key::kEquals, 72},
    {"FinePix S6000fd", fk_model_key::kEquals, 73},
    {"FinePix S6500fd", fk_model_key::kEquals, 73},
    {"FinePix S5Pro", fk_model_key::kEquals, 74},
    {"IS Pro", fk_model_key::kEquals, 75},
    {"FinePix S100FS", fk_model_key::kEquals, 76},
    {"FinePix HS10 HS11", fk_model_key::kEquals, 77},
};

// Many bodies need two rows, the bare name and the name followed by a space, so that extra text
// after the name is accepted only when a space sets it off. "DCS520C" plus a space and more text
// gives 114, while "DCS520CX" matches neither row. The space also keeps "ProBack645" out of the
// "ProBack " row and "DCS Pro 14nx" out of the "DCS Pro 14n " row, whichever comes first. The
// plain prefixes, such as "DCS420" and "NC2000", accept whatever follows. A new prefix key must
// not be the beginning of a longer name further down.
const fk_model_key kKodakModels[] = {
    {"DCS315C", fk_model_key::kEquals, 105},
    {"DCS315C ", fk_model_key::kStartsWith, 105},
    {"DCS330C", fk_model_key::kEquals, 106},
    {"DCS330C ", fk_model_key::kStartsWith, 106},
    {"DCS420", fk_model_key::kStartsWith, 107},
    {"DCS460", fk_model_key::kStartsWith, 108},
    {"EOSDCS1", fk_model_key::kStartsWith, 110},
    {"EOSDCS3", fk_model_key::kStartsWith, 112},
    {"NC2000", fk_model_key::kStartsWith, 113},
    {"DCS520C", fk_model_key::kEquals, 114},
    {"DCS520C ", fk_model_key::kStartsWith, 114},
    {"DCS560C", fk_model_key::kEquals, 115},
    {"DCS560C ", fk_model_key::kStartsWith, 115},
    {"DCS620C", fk_model_key::kEquals, 116},
    {"DCS620C ", fk_model_key::kStartsWith, 116},
    {"DCS620X", fk_model_key::kEquals, 117},
    {"DCS620X ", fk_model_key::kStartsWith, 117},
    {"DCS660C", fk_model_key::kEquals, 118},
    {"DCS660C ", fk_model_key::kStartsWith, 118},
    {"DCS660M", fk_model_key::kEquals, 119},
    {"DCS660M ", fk_model_key::kStartsWith, 119},
    {"DCS720X", fk_model_key::kEquals, 120},
    {"DCS720X ", fk_model_key::kStartsWith, 120},
    {"DCS760C", fk_model_key::kEquals, 121},
    {"DCS760C ", fk_model_key::kStartsWith, 121},
    {"DCS760M", fk_model_key::kEquals, 122},
    {"DCS760M ", fk_model_key::kStartsWith, 122},
    {"ProBack", fk_model_key::kEquals, 123},
    {"ProBack ", fk_model_key::kStartsWith, 123},
    {"ProBack645", fk_model_key::kEquals, 124},
    {"ProBack645 ", fk_model_key::kStartsWith, 124},
    {"DCS Pro 14n", fk_model_key::kEquals, 125},
    {"DCS Pro 14n ", fk_model_key::kStartsWith, 125},
    {"DCS Pro 14nx", fk_model_key::kEquals, 126},
    {"DCS Pro SLR/n", fk_model_key::kEquals, 127},
    {"DCS Pro SLR/c", fk_model_key::kEquals, 128},
};

// Gives 125, the same index as the Kodak "DCS Pro 14n", so both are treated as one camera. It
// needs a list of its own because a Make leads to one branch and the Kodak keys are not tried for
// this one.
const fk_model_key kPhotoControlModels[] = {
    {"Camerz ZDS 14", fk_model_key::kEquals, 125},
};

// Kept apart from the Kodak list because a Make that begins with "EASTMAN KODAK" does not begin
// with "Kodak". The keys are whole Model texts, make and wording included, and their capitals
// differ from row to row: "EASYSHARE" for the Z1015 but "EasyShare" for the Z980 and Z981. Copy
// the text of a new body exactly and do not even out the spelling.
const fk_model_key kEastmanKodakModels[] = {
    {"KODAK P850 ZOOM DIGITAL CAMERA", fk_model_key::kEquals, 129},
    {"KODAK P880 ZOOM DIGITAL CAMERA", fk_model_key::kEquals, 130},
    {"KODAK P712 ZOOM DIGITAL CAMERA", fk_model_key::kEquals, 131},
    {"KODAK EASYSHARE Z1015 IS DIGITAL CAMERA", fk_model_key::kEquals, 132},
    {"KODAK EasyShare Z980 Digital Camera", fk_model_key::kEquals, 133},
    {"KODAK EasyShare Z981 Digital Camera", fk_model_key::kEquals, 134},
};

// Besides the pairs named at the top, "D-LUX 3" gives 215 as DMC-LX2 does, "D-LUX 4" gives 222 as
// DMC-LX3, "V-LUX 1" gives 213 as DMC-FZ50, and both spellings of the DIGILUX 3 give 216 as
// DMC-L1. "DIGILUX 2" and "D-LUX2" have indices that no Panasonic key uses. When a shared index
// changes, this list and the Panasonic one must change together.
const fk_model_key kLeicaModels[] = {
    {"DIGILUX 2", fk_model_key::kEquals, 102},
    {"D-LUX2", fk_model_key::kEquals, 103},
    {"DIGILUX3", fk_model_key::kEquals, 216},
    {"DIGILUX 3", fk_model_key::kEquals, 216},
    {"D-LUX 3", fk_model_key::kEquals, 215},
    {"D-LUX 4", fk_model_key::kEquals, 222},
    {"D-LUX 5", fk_model_key::kEquals, 223},
    {"V-LUX 1", fk_model_key::kEquals, 213},
    {"V-LUX 2", fk_model_key::kEquals, 232},
};

// The last three rows share their indices with Phase One backs: "M18" gives 257 like "P21+", "M22"
// gives 258 like "P25+", and "M31" gives 259 like "P30+". Renumbering one of these lists means
// renumbering the other.
const fk_model_key kMamiyaModels[] = {
    {"MAMIYA ZD", fk_model_key::kEquals, 135},
    {"M18", fk_model_key::kEquals, 257},
    {"M22", fk_model_key::kEquals, 258},
    {"M31", fk_model_key::kEquals, 259},
};

// One body was sold under several names, so four keys give 143 and three give 144. Two rows of the
// make table point at this list, and an edit here therefore acts on both "Minolta" and "Konica
// Minolta".
const fk_model_key kMinoltaModels[] = {
    {"DiMAGE 5", fk_model_key::kEquals, 136},
    {"DiMAGE 7", fk_model_key::kEquals, 137},
    {"DiMAGE 7i", fk_model_key::kEquals, 138},
    {"DiMAGE 7Hi", fk_model_key::kEquals, 139},
    {"DiMAGE A1", fk_model_key::kEquals, 140},
    {"DiMAGE A2", fk_model_key::kEquals, 141},
    {"DiMAGE A200", fk_model_key::kEquals, 142},
    {"MAXXUM 5D", fk_model_key::kEquals, 143},
    {"DYNAX 5D", fk_model_key::kEquals, 143},
    {"ALPHA-5 DIGITAL", fk_model_key::kEquals, 143},
    {"ALPHA SWEET DIGITAL", fk_model_key::kEquals, 143},
    {"MAXXUM 7D", fk_model_key::kEquals, 144},
    {"DYNAX 7D", fk_model_key::kEquals, 144},
    {"ALPHA-7 DIGITAL", fk_model_key::kEquals, 144},
};

// Whole-text matching matters here because many names begin others: "NIKON D70" is the start of
// "NIKON D700", and "NIKON D3" of "NIKON D300", "NIKON D3000" and "NIKON D3100". With prefixes, a
// short name would capture the longer ones after it. The older compact models are keyed without a
// make, as "E5000", while the D bodies carry "NIKON " in front.
const fk_model_key kNikonModels[] = {
    {"E5000", fk_model_key::kEquals, 145},
    {"E5400", fk_model_key::kEquals, 146},
    {"E5700", fk_model_key::kEquals, 147},
    {"E8400", fk_model_key::kEquals, 148},
    {"E8700", fk_model_key::kEquals, 149},
    {"E8800", fk_model_key::kEquals, 150},
    {"COOLPIX P6000", fk_model_key::kEquals, 151},
    {"COOLPIX P7000", fk_model_key::kEquals, 152},
    {"NIKON D1", fk_model_key::kEquals, 153},
    {"NIKON D1H", fk_model_key::kEquals, 154},
    {"NIKON D1X", fk_model_key::kEquals, 155},
    {"NIKON D100", fk_model_key::kEquals, 156},
    {"NIKON D2H", fk_model_key::kEquals, 157},
    {"NIKON D2Hs", fk_model_key::kEquals, 158},
    {"NIKON D50", fk_model_key::kEquals, 159},
    {"NIKON D70", fk_model_key::kEquals, 160},
    {"NIKON D70S", fk_model_key::kEquals, 161},
    {"NIKON D2X", fk_model_key::kEquals, 162},
    {"NIKON D2Xs", fk_model_key::kEquals, 163},
    {"NIKON D200", fk_model_key::kEquals, 164},
    {"NIKON D80", fk_model_key::kEquals, 165},
    {"NIKON D40", fk_model_key::kEquals, 166},
    {"NIKON D40X", fk_model_key::kEquals, 167},
    {"NIKON D3", fk_model_key::kEquals, 168},
    {"NIKON D3S", fk_model_key::kEquals, 169},
    {"NIKON D3X", fk_model_key::kEquals, 170},
    {"NIKON D300", fk_model_key::kEquals, 171},
    {"NIKON D60", fk_model_key::kEquals, 172},
    {"NIKON D700", fk_model_key::kEquals, 173},
    {"NIKON D90", fk_model_key::kEquals, 174},
    {"NIKON D5000", fk_model_key::kEquals, 175},
    {"NIKON D3000", fk_model_key::kEquals, 176},
    {"NIKON D300S", fk_model_key::kEquals, 177},
    {"NIKON D3100", fk_model_key::kEquals, 178},
};

// Row order counts in this list. "E-30" is a prefix key and would also accept "E-300", so the
// exact "E-300" row has to stay above it: "E-300" then stops at 187 and does not reach 206. "E-3",
// "E-1" and "E-10" are exact for the same reason. "E-P1" cannot take "E-PL1", whose fourth
// character differs. The C70Z has three keys, one of them holding both names joined by a comma,
// and all three give 181.
const fk_model_key kOlympusModels[] = {
    {"E-10", fk_model_key::kEquals, 184},
    {"E-20", fk_model_key::kStartsWith, 185},
    {"C5050Z", fk_model_key::kEquals, 179},
    {"C5060WZ", fk_model_key::kEquals, 180},
    {"C8080WZ", fk_model_key::kEquals, 183},
    {"E-1", fk_model_key::kEquals, 186},
    {"E-300", fk_model_key::kEquals, 187},
    {"C70Z,C7000Z", fk_model_key::kEquals, 181},
    {"C70Z", fk_model_key::kEquals, 181},
    {"C7000Z", fk_model_key::kEquals, 181},
    {"C7070WZ", fk_model_key::kEquals, 182},
    {"SP310", fk_model_key::kEquals, 188},
    {"SP320", fk_model_key::kEquals, 189},
    {"SP350", fk_model_key::kEquals, 190},
    {"SP500UZ", fk_model_key::kEquals, 191},
    {"SP510UZ", fk_model_key::kEquals, 192},
    {"SP550UZ", fk_model_key::kEquals, 193},
    {"SP560UZ", fk_model_key::kEquals, 194},
    {"SP565UZ", fk_model_key::kEquals, 195},
    {"SP570UZ", fk_model_key::kEquals, 196},
    {"E-500", fk_model_key::kEquals, 197},
    {"E-330", fk_model_key::kEquals, 198},
    {"E-400", fk_model_key::kEquals, 199},
    {"E-410", fk_model_key::kEquals, 200},
    {"E-510", fk_model_key::kEquals, 201},
    {"E-3", fk_model_key::kEquals, 202},
    {"E-420", fk_model_key::kEquals, 203},
    {"E-450", fk_model_key::kEquals, 204},
    {"E-520", fk_model_key::kEquals, 205},
    {"E-30", fk_model_key::kStartsWith, 206},
    {"E-600", fk_model_key::kStartsWith, 207},
    {"E-620", fk_model_key::kStartsWith, 207},
    {"E-P1", fk_model_key::kStartsWith, 208},
    {"E-P2", fk_model_key::kStartsWith, 209},
    {"E-PL1", fk_model_key::kEquals, 210},
};

// Names that differ by market share an index: FX150 and FX180 give 220, FZ35 and FZ38 give 229,
// FZ40 and FZ45 give 231. The index does not follow the row order, since 222 and 223 stand before
// 221 and 220, so neither column can be used for a sorted search.
const fk_model_key kPanasonicModels[] = {
    {"DMC-LC1", fk_model_key::kEquals, 211},
    {"DMC-FZ30", fk_model_key::kEquals, 212},
    {"DMC-FZ50", fk_model_key::kEquals, 213},
    {"DMC-LX1", fk_model_key::kEquals, 214},
    {"DMC-LX2", fk_model_key::kEquals, 215},
    {"DMC-L1", fk_model_key::kEquals, 216},
    {"DMC-FZ8", fk_model_key::kEquals, 217},
    {"DMC-FZ18", fk_model_key::kEquals, 218},
    {"DMC-L10", fk_model_key::kEquals, 219},
    {"DMC-LX3", fk_model_key::kEquals, 222},
    {"DMC-LX5", fk_model_key::kEquals, 223},
    {"DMC-FZ28", fk_model_key::kEquals, 221},
    {"DMC-FX150", fk_model_key::kEquals, 220},
    {"DMC-FX180", fk_model_key::kEquals, 220},
    {"DMC-G1", fk_model_key::kEquals, 224},
    {"DMC-G2", fk_model_key::kEquals, 225},
    {"DMC-G10", fk_model_key::kEquals, 226},
    {"DMC-GH1", fk_model_key::kEquals, 227},
    {"DMC-GH2", fk_model_key::kEquals, 228},
    {"DMC-FZ35", fk_model_key::kEquals, 229},
    {"DMC-FZ38", fk_model_key::kEquals, 229},
    {"DMC-FZ40", fk_model_key::kEquals, 231},
    {"DMC-FZ45", fk_model_key::kEquals, 231},
    {"DMC-FZ100", fk_model_key::kEquals, 232},
    {"DMC-GF1", fk_model_key::kEquals, 230},
};

// The asterisk in "*ist" is an ordinary character of the name; the match kinds offer no wildcard.
// Whole-text matching separates "PENTAX K100D" (238) from "PENTAX K100D Super" (239), and "PENTAX
// *ist DS" (234) from "PENTAX *ist DS2" (236).
const fk_model_key kPentaxModels[] = {
    {"PENTAX *ist D", fk_model_key::kEquals, 233},
    {"PENTAX *ist DS", fk_model_key::kEquals, 234},
    {"PENTAX *ist DL", fk_model_key::kEquals, 235},
    {"PENTAX *ist DS2", fk_model_key::kEquals, 236},
    {"PENTAX *ist DL2", fk_model_key::kEquals, 237},
    {"PENTAX K100D", fk_model_key::kEquals, 238},
    {"PENTAX K100D Super", fk_model_key::kEquals, 239},
    {"PENTAX K110D", fk_model_key::kEquals, 240},
    {"PENTAX K10D", fk_model_key::kEquals, 241},
    {"PENTAX K20D", fk_model_key::kEquals, 242},
    {"PENTAX K200D", fk_model_key::kEquals, 243},
    {"PENTAX K2000", fk_model_key::kEquals, 244},
    {"PENTAX K-m", fk_model_key::kEquals, 245},
    {"PENTAX K-7", fk_model_key::kEquals, 246},
    {"PENTAX K-x", fk_model_key::kEquals, 247},
    {"PENTAX 645D", fk_model_key::kEquals, 248},
};

// Each back is listed twice, with and without a space after the letter, and both rows must keep
// the same index. The plus sign is part of the name and marks another camera: "P20" gives 251 and
// "P20+" gives 256, which works only because the keys match the whole text.
const fk_model_key kPhaseOneModels[] = {
    {"H20", fk_model_key::kEquals, 249},  {"H 20", fk_model_key::kEquals, 249},
    {"H25", fk_model_key::kEquals, 250},  {"H 25", fk_model_key::kEquals, 250},
    {"P20", fk_model_key::kEquals, 251},  {"P 20", fk_model_key::kEquals, 251},
    {"P20+", fk_model_key::kEquals, 256}, {"P 20+", fk_model_key::kEquals, 256},
    {"P21", fk_model_key::kEquals, 252},  {"P 21", fk_model_key::kEquals, 252},
    {"P21+", fk_model_key::kEquals, 257}, {"P 21+", fk_model_key::kEquals, 257},
    {"P25", fk_model_key::kEquals, 253},  {"P 25", fk_model_key::kEquals, 253},
    {"P25+", fk_model_key::kEquals, 258}, {"P 25+", fk_model_key::kEquals, 258},
    {"P30", fk_model_key::kEquals, 254},  {"P 30", fk_model_key::kEquals, 254},
    {"P30+", fk_model_key::kEquals, 259}, {"P 30+", fk_model_key::kEquals, 259},
    {"P40+", fk_model_key::kEquals, 260}, {"P 40+", fk_model_key::kEquals, 260},
    {"P45", fk_model_key::kEquals, 255},  {"P 45", fk_model_key::kEquals, 255},
    {"P45+", fk_model_key::kEquals, 261}, {"P 45+", fk_model_key::kEquals, 261},
    {"P65+", fk_model_key::kEquals, 262}, {"P 65+", fk_model_key::kEquals, 262},
};

// The GX-1S and GX-1L may come with other words before the name, so each has an exact row and an
// ends-with row. The leading space in the second makes the name a separate word: a Model ending in
// " GX-1L" gives 265, but one ending in "XGX-1L" does not.
const fk_model_key kSamsungModels[] = {
    {"GX-1S", fk_model_key::kEquals, 264},
    {" GX-1S", fk_model_key::kEndsWith, 264},
    {"GX-1L", fk_model_key::kEquals, 265},
    {" GX-1L", fk_model_key::kEndsWith, 265},
    {"NX10", fk_model_key::kEquals, 266},
    {"EX1", fk_model_key::kEquals, 263},
    {"WB2000", fk_model_key::kEquals, 267},
};

// Holds bodies that have no row in the Sony identifier table: their indices, 268 to 271, end just
// below the 272 where that table begins. The other DSLR bodies, the NEX and the SLT are reached
// through their identifiers alone.
const fk_model_key kSonyModels[] = {
    {"DSC-F828", fk_model_key::kEquals, 268},
    {"DSC-V3", fk_model_key::kEquals, 269},
    {"DSLR-A100", fk_model_key::kEquals, 271},
    {"DSC-R1", fk_model_key::kEquals, 270},
    {"DSC-", fk_model_key::kEquals, 270},
};

// Each row views one of the arrays above, with the length taken from the array, so a key added
// there is picked up without a change here. No Make text in this table is the beginning of
// another, so the first row that fits is the only one; a new make that breaks this must stand
// above the shorter one. "Konica Minolta" needs its own row because it does not begin with
// "Minolta". "Photo Control" alone must equal the whole Make.
const fk_make_branch kMakeBranches[] = {
    {"Canon", false, kCanonModels},
    {"SEIKO EPSON", false, kSeikoEpsonModels},
    {"FUJIFILM", false, kFujifilmModels},
    {"Kodak", false, kKodakModels},
    {"Photo Control", true, kPhotoControlModels},
    {"EASTMAN KODAK", false, kEastmanKodakModels},
    {"Leica", false, kLeicaModels},
    {"Mamiya", false, kMamiyaModels},
    {"Minolta", false, kMinoltaModels},
    {"Konica Minolta", false, kMinoltaModels},
    {"NIKON", false, kNikonModels},
    {"OLYMPUS", false, kOlympusModels},
    {"Panasonic", false, kPanasonicModels},
    {"PENTAX", false, kPentaxModels},
    {"Phase One", false, kPhaseOneModels},
    {"Samsung", false, kSamsungModels},
    {"SONY", false, kSonyModels},
};

}  // namespace

// Returns a view, not a copy. The array lives as long as the program, so a caller may keep the
// span, and its size follows the rows above.
std::span<const fk_canon_model_id> CanonModelIDTable() {
  return kCanonModelIDs;
}

// Also a view of a static array; rows with a null fOtherModel must be tested for that before the
// text is compared.
std::span<const fk_sony_model_id> SonyModelIDTable() { return kSonyModelIDs; }

// The inner key spans point at static arrays too, so both levels stay valid for the whole run.
std::span<const fk_make_branch> MakeBranchTable() { return kMakeBranches; }
