/*
 * Finds a camera sensor's pixels per millimetre from built-in tables, and orders lens names with
 * regard to their focal lengths. A camera row points into the format table by index; its pixel
 * diagonal over the format's millimetre diagonal becomes a density, cached under model and image
 * size. A query builds the same kind of key from a negative and falls back from the exact size to
 * the model alone. The lens-name half is independent: it parses names into comparison records and
 * orders those.
 */
#include "fk/lens/profiles/fk_sensor_format.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_locale_sort_key.h"
#include "dng/image/dng_image.h"
#include "dng/metadata/dng_exif.h"
#include "dng/metadata/dng_metadata.h"
#include "dng/negative/dng_negative.h"

namespace {

struct FormatRow {
  const char* fName;
  double fWidth;
  double fHeight;
};

// The position in this array is the index that kCameraRows stores, so a new format belongs at the
// end; inserting one earlier would shift the formats of existing cameras. Index 23, for example,
// is the 22.7 x 15.1 row.
const FormatRow kFormats[kSensorFormatCount] = {
    {"1/6\"", 2.4, 1.8},         {"1/4\"", 3.6, 2.7},
    {"1/3.6\"", 4.0, 3.0},       {"1/3.2\"", 4.54, 3.42},
    {"1/3\"", 4.8, 3.6},         {"1/2.7\"", 5.37, 4.04},
    {"1/2.5\"", 5.76, 4.29},     {"1/2.3\"", 6.16, 4.62},
    {"1/2\"", 6.4, 4.8},         {"1/1.8\"", 7.18, 5.32},
    {"1/1.7\"", 7.6, 5.7},       {"1/1.6\"", 8.08, 6.01},
    {"2/3\"", 8.8, 6.6},         {"1\"", 12.8, 9.6},
    {"4/3\"", 17.3, 13.0},       {"Canon APS-C", 22.2, 14.8},
    {"Canon APS-H", 28.7, 19.1}, {"Nikon DX", 23.7, 15.8},
    {"35 mm", 36.0, 24.0},       {"Leica S2", 45.0, 30.0},
    {"22.2 x 14.8", 22.2, 14.8}, {"22.3 x 14.9", 22.3, 14.9},
    {"22.5 x 15.0", 22.5, 15.0}, {"22.7 x 15.1", 22.7, 15.1},
    {"23.0 x 15.5", 23.0, 15.5}, {"23.1 x 15.4", 23.1, 15.4},
    {"23.4 x 15.6", 23.4, 15.6}, {"23.5 x 15.6", 23.5, 15.6},
    {"23.5 x 15.7", 23.5, 15.7}, {"23.6 x 15.8", 23.6, 15.8},
    {"23.7 x 15.5", 23.7, 15.5}, {"23.7 x 15.6", 23.7, 15.6},
    {"23.7 x 15.7", 23.7, 15.7}, {"27.9 x 18.6", 27.9, 18.6},
    {"28.7 x 18.7", 28.7, 18.7}, {"28.7 x 19.1", 28.7, 19.1},
    {"35.8 x 23.8", 35.8, 23.8}, {"35.8 x 23.9", 35.8, 23.9},
    {"35.9 x 24.0", 35.9, 24.0}, {"36.0 x 23.9", 36.0, 23.9},
    {"35 mm", 36.0, 24.0},       {"P40+", 43.9, 32.9},
    {"P65+", 53.0, 40.4},
};

// The first number is the format index, the other two the pixel size. One model may appear with
// several sizes, as the P65+ does; those rows then share the model-only key that
// AddCameraSensorRow also stores.
const fk_camera_sensor_row kCameraRows[kCameraSensorRowCount] = {
    {"Canon EOS 10D", 23, 3088, 2056},
    {"Canon EOS 20D", 22, 3522, 2348},
    {"Canon EOS 20Da", 22, 3522, 2348},
    {"Canon EOS 30D", 22, 3522, 2348},
    {"Canon EOS 40D", 20, 3908, 2602},
    {"Canon EOS 50D", 21, 4770, 3177},
    {"Canon EOS 60D", 21, 5202, 3465},
    {"Canon EOS 300D", 23, 3088, 2055},
    {"Canon EOS 350D", 20, 3474, 2314},
    {"Canon EOS 400D", 20, 3906, 2602},
    {"Canon EOS 450D", 20, 4290, 2856},
    {"Canon EOS 500D", 21, 4770, 3178},
    {"Canon EOS 550D", 21, 5202, 3465},
    {"Canon EOS 1000D", 20, 3906, 2602},
    {"Canon EOS 5D", 37, 4386, 2920},
    {"Canon EOS 5D Mark II", 40, 5634, 3753},
    {"Canon EOS 7D", 21, 5202, 3465},
    {"Canon EOS D30", 23, 2176, 1448},
    {"Canon EOS D60", 23, 3088, 2056},
    {"Canon EOS-1D", 35, 2496, 1662},
    {"Canon EOS-1D Mark II", 35, 3522, 2348},
    {"Canon EOS-1D Mark II N", 35, 3522, 2348},
    {"Canon EOS-1D Mark III", 34, 3906, 2600},
    {"Canon EOS-1D Mark IV", 33, 4916, 3273},
    {"Canon EOS-1Ds", 36, 4082, 2718},
    {"Canon EOS-1Ds Mark II", 40, 5010, 3336},
    {"Canon EOS-1Ds Mark III", 40, 5640, 3752},
    {"FinePixS2Pro", 24, 4288, 2880},
    {"FinePix S3Pro", 24, 4287, 2880},
    {"FinePix S5Pro", 24, 4287, 2880},
    {"M9 Digital Camera", 40, 5216, 3472},
    {"Leica S2", 19, 7520, 5000},
    {"Nikon D1", 30, 2012, 1324},
    {"Nikon D100", 30, 3032, 2024},
    {"Nikon D1H", 30, 2012, 1324},
    {"Nikon D1X", 30, 4024, 2648},
    {"Nikon D200", 29, 3900, 2616},
    {"Nikon D2H", 30, 2482, 1648},
    {"Nikon D2Hs", 30, 2482, 1648},
    {"Nikon D2X", 32, 4312, 2868},
    {"Nikon D2Xs", 32, 4312, 2868},
    {"Nikon D3", 39, 4284, 2844},
    {"Nikon D300", 29, 4320, 2868},
    {"Nikon D3000", 29, 3900, 2613},
    {"Nikon D3100", 25, 4644, 3084},
    {"Nikon D300S", 29, 4320, 2868},
    {"Nikon D3S", 39, 4284, 2844},
    {"Nikon D3X", 38, 6080, 4044},
    {"Nikon D40", 30, 3040, 2014},
    {"Nikon D40X", 31, 3900, 2613},
    {"Nikon D50", 30, 3040, 2014},
    {"Nikon D5000", 29, 4310, 2868},
    {"Nikon D60", 29, 3900, 2613},
    {"Nikon D70", 30, 3040, 2014},
    {"Nikon D700", 40, 4284, 2844},
    {"Nikon D70s", 30, 3040, 2014},
    {"Nikon D80", 29, 3900, 2611},
    {"Nikon D90", 29, 4310, 2868},
    {"Phase One P40+", 41, 7320, 5484},
    {"Phase One P65+", 42, 8984, 6732},
    {"Phase One P65+", 42, 4490, 3364},
    {"Sony DSLR-A100", 29, 3880, 2600},
    {"Sony DSLR-A200", 29, 3878, 2600},
    {"Sony DSLR-A230", 28, 3878, 2600},
    {"Sony DSLR-A290", 29, 4599, 3064},
    {"Sony DSLR-A300", 29, 3878, 2600},
    {"Sony DSLR-A330", 28, 3878, 2600},
    {"Sony DSLR-A350", 29, 4599, 3064},
    {"Sony DSLR-A380", 29, 4599, 3064},
    {"Sony DSLR-A390", 29, 4599, 3064},
    {"Sony DSLR-A450", 26, 4608, 3072},
    {"Sony DSLR-A500", 27, 4288, 2858},
    {"Sony DSLR-A550", 26, 4608, 3072},
    {"Sony DSLR-A700", 27, 4288, 2856},
    {"Sony DSLR-A850", 38, 6080, 4048},
    {"Sony DSLR-A900", 38, 6080, 4048},
    {"Kodak DCS Pro 14n", 40, 4516, 3012},
    {"Kodak DCS Pro 14nx", 40, 4516, 3012},
    {"Kodak DCS Pro SLR/n", 40, 4516, 3012},
    {"Kodak DCS Pro SLR/c", 40, 4516, 3012},
    {"DCS Pro 14n", 40, 4516, 3012},
    {"DCS Pro 14nx", 40, 4516, 3012},
    {"DCS Pro SLR/n", 40, 4516, 3012},
    {"DCS Pro SLR/c", 40, 4516, 3012},
};

bool EqualsIgnoringCase(const dng_utf8_string& s, const char* text) {
  return s.EqualsText(text, false);
}

}  // namespace

// The range checks run in the body, after the members are computed, so the crop factor has its own
// guard against dividing by a zero diagonal. For 22.2 x 14.8 mm it is 43.27 / 26.68 = 1.62.
fk_sensor_format::fk_sensor_format(int32_t index, double width, double height,
                                   const char* name)
    : fIndex(index),
      fWidth(width),
      fHeight(height),
      fDiagonal(std::hypot(width, height)),
      fArea(width * height),
      fCropFactor(fDiagonal > 0 ? std::hypot(24.0, 36.0) / fDiagonal : 0) {
  fName.AssignText(name);
  if (index < 0 || index >= kSensorFormatCount)
    ThrowProgramError("Bad sensor format.");
  if (!(width > 0) || !(height > 0))
    ThrowProgramError("Bad sensor dimensions.");
}

// The list is built once, on the first call, and not changed afterwards, so a returned reference
// stays good while the program runs.
const fk_sensor_format& GetSensorFormat(int32_t index) {
  static const std::vector<fk_sensor_format> formats = [] {
    std::vector<fk_sensor_format> v;
    for (int32_t i = 0; i < kSensorFormatCount; ++i)
      v.emplace_back(i, kFormats[i].fWidth, kFormats[i].fHeight,
                     kFormats[i].fName);
    return v;
  }();
  if (index < 0 || index >= kSensorFormatCount)
    ThrowProgramError("Bad sensor format.");
  return formats[size_t(index)];
}

// The digest covers the model's bytes, then columns, then rows, although the arguments come rows
// first. The numbers are split low byte first by hand, so the machine's byte order has no effect:
// 3088 becomes 16, 12, 0, 0.
fk_sensor_key::fk_sensor_key(const dng_utf8_string& model, int32_t rows,
                             int32_t columns)
    : fModel(model), fRows(rows), fColumns(columns) {
  dng_md5_printer printer;
  printer.AddBytes(model.Text(), model.ByteLength());
  for (int32_t v : {columns, rows}) {
    const uint32_t u = uint32_t(v);
    const uint8_t le[4] = {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16),
                           uint8_t(u >> 24)};
    printer.AddBytes(le, 4);
  }
  fDigest = printer.DigestResult();
  fHash = fDigest.Hash32();
}

void AddCameraSensorRow(fk_sensor_cache& cache,
                        const fk_camera_sensor_row& row) {
  if (!row.fModel || !row.fModel[0]) ThrowProgramError("Bad model name.");
  const fk_sensor_format& format = GetSensorFormat(row.fFormat);
  // The diagonals give one density for both directions. For the first camera row, hypot(3088,
  // 2056) = 3710 over hypot(22.7, 15.1) = 27.26 is about 136 pixels per millimetre.
  const double ppmm =
      std::hypot(double(row.fWidth), double(row.fHeight)) / format.fDiagonal;
  dng_utf8_string model;
  model.AssignText(row.fModel);
  const dng_point_real64 value(ppmm, ppmm);
  cache.Insert(fk_sensor_key(model, row.fHeight, row.fWidth), value);
  // The 0 by 0 entry lets an image of unlisted dimensions still find its model's density.
  cache.Insert(fk_sensor_key(model, 0, 0), value);
}

void FillSensorCache(fk_sensor_cache& cache) {
  for (const fk_camera_sensor_row& row : kCameraRows)
    AddCameraSensorRow(cache, row);
}

dng_point_real64 LookupSensorResolution(fk_sensor_cache& cache,
                                        const dng_negative& negative) {
  int32_t rows = 0, columns = 0;
  if (const dng_image* image = negative.Stage3Image()) {
    rows = int32_t(image->Bounds().H());
    columns = int32_t(image->Bounds().W());
  }
  dng_utf8_string exifModel;
  if (const dng_exif* exif = negative.Metadata().GetExif())
    exifModel = exif->fModel;
  // The exact size is tried under both names before either name alone, since one model can have
  // several densities: the two P65+ rows, 8984 and 4490 pixels wide, differ by a factor of two.
  // Without a stage-3 image the size is 0 by 0, so the first two keys equal the last two.
  const fk_sensor_key keys[] = {
      fk_sensor_key(negative.ModelName(), rows, columns),
      fk_sensor_key(exifModel, rows, columns),
      fk_sensor_key(negative.ModelName(), 0, 0),
      fk_sensor_key(exifModel, 0, 0)};
  dng_point_real64 value;
  for (const fk_sensor_key& key : keys)
    if (cache.Lookup(key, value)) return value;
  return dng_point_real64(0, 0);
}

dng_point_real64 SensorTableResolution(const dng_negative& negative,
                                       bool& unreliable) {
  static std::mutex mutex;
  static fk_sensor_cache cache = [] {
    fk_sensor_cache c(6, 0, true);
    FillSensorCache(c);
    return c;
  }();
  unreliable = IsUnreliableSensorModel(negative);
  // The cache is shared by all callers and goes to the lookup as non-const, so one thread at a
  // time uses it. Its first filling needs no lock, because a local static is initialised once even
  // when threads race.
  const std::lock_guard<std::mutex> lock(mutex);
  return LookupSensorResolution(cache, negative);
}

// Tells FromNegative to prefer the table's density over the EXIF one. The EXIF model and the
// negative's model name are checked against separate lists, and the whole name must match,
// ignoring letter case.
bool IsUnreliableSensorModel(const dng_negative& negative) {
  static const char* const kExifModels[] = {
      "Canon EOS-1Ds Mark II", "Canon EOS-1Ds Mark III", "Canon EOS-1D Mark IV",
      "Canon EOS-1D Mark II",  "Canon EOS 5D Mark II",   "Canon EOS 5D",
      "FinePixS2Pro",          "FinePix S3Pro",          "FinePix S5Pro",
      "DCS Pro 14n",           "DCS Pro 14nx",           "DCS Pro SLR/n",
      "DCS Pro SLR/c"};
  static const char* const kModelNames[] = {
      "Kodak DCS Pro 14n", "Kodak DCS Pro 14nx", "Kodak DCS Pro SLR/n",
      "Kodak DCS Pro SLR/c"};
  if (const dng_exif* exif = negative.Metadata().GetExif())
    for (const char* m : kExifModels)
      if (EqualsIgnoringCase(exif->fModel, m)) return true;
  for (const char* m : kModelNames)
    if (EqualsIgnoringCase(negative.ModelName(), m)) return true;
  return false;
}

// Splits a name at its first digit and reads the focal lengths from the rest; both stay 0 when no
// pattern fits. "EF 24-70mm" gives the make part "EF ", with its trailing blank, then 24 and 70.
void ParseLensName(const dng_utf8_string& name, dng_utf8_string& makePart,
                   double& minFocal, double& maxFocal) {
  minFocal = maxFocal = 0;
  const std::string text = name.Text();
  size_t digit = 0;
  // The cast matters: UTF-8 bytes above 127 can be negative as plain char, which std::isdigit does
  // not accept.
  while (digit < text.size() &&
         !std::isdigit(static_cast<unsigned char>(text[digit])))
    ++digit;
  makePart.AssignText(text.substr(0, digit).c_str());
  if (digit == text.size()) return;
  const char* rest = text.c_str() + digit;
  float a = 0, b = 0, c = 0;
  // sscanf counts conversions, not the literal text behind them, so the order of the tests
  // decides. The single number comes last because "%fmm" also accepts the leading number of the
  // other forms. "1,8/50" and "2.8/50" put the aperture first and yield 50; the last test would
  // read 1 and 2.8 from them.
  if (std::sscanf(rest, "%f-%fmm", &a, &b) == 2 ||
      std::sscanf(rest, "%f-%f mm", &a, &b) == 2) {
    minFocal = a;
    maxFocal = b;
  } else if (std::sscanf(rest, "%f,%f/%f", &a, &b, &c) == 3) {
    minFocal = maxFocal = c;
  } else if (std::sscanf(rest, "%f/%f", &a, &b) == 2) {
    minFocal = maxFocal = b;
  } else if (std::sscanf(rest, "%fmm", &a) == 1 ||
             std::sscanf(rest, "%f mm", &a) == 1) {
    minFocal = maxFocal = a;
  }
}

namespace {

// What LensNameLess compares of one name.
struct lens_name_order {
  // Parsing and key building happen once per record, so the comparisons of a sort reuse them.
  // makeKey is filled, and later compared, only where there is text before the first digit.
  explicit lens_name_order(const dng_utf8_string& text) : name(text) {
    dng_utf8_string make;
    ParseLensName(text, make, minFocal, maxFocal);
    hasMake = make.NotEmpty();
    nameKey = dng_locale_sort_key(text);
    if (hasMake) makeKey = dng_locale_sort_key(make);
  }

  // Goes by make, then shortest focal length, then longest, with the full name as the last resort.
  // So "EF 50mm" precedes "EF 100mm", and "EF 24-70mm" precedes "EF 24-105mm".
  bool operator<(const lens_name_order& other) const {
    const bool full = nameKey < other.nameKey;
    if (hasMake != other.hasMake) return full;
    if (hasMake) {
      const int byMake = makeKey.Compare(other.makeKey);
      if (byMake != 0) return byMake < 0;
    }
    // A focal length of 0 means none was parsed, and such a name is not ranked by this number.
    if (minFocal > 0 && other.minFocal > 0 && minFocal != other.minFocal)
      return minFocal < other.minFocal;
    if (minFocal == other.minFocal && maxFocal != other.maxFocal)
      return maxFocal < other.maxFocal;
    return full;
  }

  dng_utf8_string name;
  dng_locale_sort_key nameKey;
  dng_locale_sort_key makeKey;
  bool hasMake = false;
  double minFocal = 0;
  double maxFocal = 0;
};

}  // namespace

bool LensNameLess(const dng_utf8_string& a, const dng_utf8_string& b) {
  return lens_name_order(a) < lens_name_order(b);
}

void SortLensNames(std::vector<dng_utf8_string>& names) {
  // Each record holds its own copy of the name, so writing the order back cannot overwrite one
  // still needed. std::sort is not stable: names that compare equal may change places.
  std::vector<lens_name_order> order;
  order.reserve(names.size());
  for (const dng_utf8_string& name : names) order.emplace_back(name);
  std::sort(order.begin(), order.end());
  for (size_t i = 0; i < order.size(); ++i) names[i] = order[i].name;
}
