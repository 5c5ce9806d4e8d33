/*
 * Looks up a camera model in a fixed list of keys and turns the ISO rows its key points to into a
 * noise profile. A profile request shifts the ISO, takes the first key that matches, checks the
 * variant, fills a temporary table and has the profile made from that table. The index lookup
 * walks the same list with the same matcher, so both agree on which key a model belongs to. A key
 * may be known and still have no rows, in which case the profile is empty just as for an unknown
 * model. One process-wide switch can make every key behave that way.
 */
#include "fk/noise/fk_builtin_noise_profiles.h"

#include <atomic>
#include <cstring>
#include <iterator>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_string.h"
#include "fk/camera/fk_camera_id.h"
#include "fk/noise/fk_noise_model.h"
#include "fk/settings/fk_model_scramble.h"

namespace {

// Shared by the whole process and atomic, so it can be changed while other threads build profiles.
// It affects profiles only; key lookup and the key count ignore it.
std::atomic<bool> gWithheld{false};

// How a key's tables are chosen by the variant.
enum variant_rule : uint8_t {
  // The variant is not looked at for these keys, so any value is accepted.
  kOneTable,
  kZeroOrOther,  // one table for variant 0, another for any other
  // The one rule that MakeBuiltInNoiseProfile enforces, by throwing for a variant outside the
  // range.
  kFourTables    // variants 0..3, others are an error
};

// Table ids; a key names the table it reads.
enum table_id : uint8_t {
  // Leaves the noise table empty, which ends in an empty profile. The key itself is still found by
  // FindBuiltInNoiseKey and still counted.
  kTableNone,  // measured rows not shipped yet
  kTableCasioEXFH100,
  kTableCanon5DMarkII
};

// One list entry. When scrambled is set, name is not readable text and has to pass through
// UnscrambleModelName before it is compared; a plain name marked as scrambled, or the reverse,
// would not match its model.
struct noise_key {
  const char* name;
  bool scrambled;
  table_id table;
  variant_rule rule;
};

// Keys in the order they are tested.
constexpr noise_key kKeys[] = {
    {"Canon EOS-1D Mark II", false, kTableNone, kOneTable},
    {"Canon EOS-1D Mark III", false, kTableNone, kOneTable},
    {"Canon EOS-1D Mark IV", false, kTableNone, kOneTable},
    {"Canon EOS-1Ds Mark II", false, kTableNone, kOneTable},
    {"Canon EOS-1Ds Mark III", false, kTableNone, kOneTable},
    {"Canon EOS 5D", false, kTableNone, kOneTable},
    {"Canon EOS 5D Mark II", false, kTableCanon5DMarkII, kOneTable},
    {"Canon EOS 7D", false, kTableNone, kOneTable},
    {"Canon EOS 10D", false, kTableNone, kOneTable},
    {"Canon EOS 300D", false, kTableNone, kOneTable},
    {"Canon EOS 20D", false, kTableNone, kOneTable},
    {"Canon EOS 20Da", false, kTableNone, kOneTable},
    {"Canon EOS 30D", false, kTableNone, kOneTable},
    {"Canon EOS 40D", false, kTableNone, kOneTable},
    {"Canon EOS 50D", false, kTableNone, kOneTable},
    {"Canon EOS 60D", false, kTableNone, kOneTable},
    {"Canon EOS 350D", false, kTableNone, kOneTable},
    {"Canon EOS 400D", false, kTableNone, kOneTable},
    {"Canon EOS 1000D", false, kTableNone, kOneTable},
    {"Canon EOS 450D", false, kTableNone, kOneTable},
    {"Canon EOS 500D", false, kTableNone, kOneTable},
    {"Canon EOS 550D", false, kTableNone, kOneTable},
    {"Canon PowerShot G9", false, kTableNone, kOneTable},
    {"Canon PowerShot G10", false, kTableNone, kOneTable},
    {"Canon PowerShot G11", false, kTableNone, kOneTable},
    {"Canon PowerShot G12", false, kTableNone, kOneTable},
    {"Canon PowerShot S90", false, kTableNone, kOneTable},
    {"Canon PowerShot S95", false, kTableNone, kOneTable},
    {"Canon PowerShot SX1 IS", false, kTableNone, kOneTable},
    {"CASIO EX-FH100", false, kTableCasioEXFH100, kOneTable},
    {"Fujifilm FinePix HS10 HS11", false, kTableNone, kOneTable},
    {"Kodak Z981", false, kTableNone, kOneTable},
    {"Leica D-LUX 4", false, kTableNone, kOneTable},
    {"Panasonic DMC-LX3", false, kTableNone, kOneTable},
    {"M9 Digital Camera", false, kTableNone, kOneTable},
    {"LEICA X1", false, kTableNone, kOneTable},
    {"LEICA S2", false, kTableNone, kOneTable},
    {"S2", false, kTableNone, kOneTable},
    {"Nikon D2H", false, kTableNone, kOneTable},
    {"Nikon D2Hs", false, kTableNone, kOneTable},
    {"Nikon D2X", false, kTableNone, kOneTable},
    {"Nikon D2Xs", false, kTableNone, kOneTable},
    {"Nikon D3X", false, kTableNone, kOneTable},
    {"Nikon D200", false, kTableNone, kOneTable},
    {"Nikon D300", false, kTableNone, kOneTable},
    {"Nikon D300S", false, kTableNone, kOneTable},
    {"Nikon D5000", false, kTableNone, kOneTable},
    {"Nikon D700", false, kTableNone, kOneTable},
    {"Nikon D3", false, kTableNone, kOneTable},
    {"Nikon D3S", false, kTableNone, kOneTable},
    {"Nikon D40X", false, kTableNone, kOneTable},
    {"Nikon D40", false, kTableNone, kOneTable},
    {"Nikon D50", false, kTableNone, kOneTable},
    {"Nikon D60", false, kTableNone, kOneTable},
    {"Nikon D3000", false, kTableNone, kOneTable},
    {"Nikon D3100", false, kTableNone, kOneTable},
    {"Nikon D70", false, kTableNone, kOneTable},
    {"Nikon D70s", false, kTableNone, kOneTable},
    {"Nikon D80", false, kTableNone, kOneTable},
    {"Nikon D90", false, kTableNone, kOneTable},
    {"Nikon Coolpix P6000", false, kTableNone, kOneTable},
    {"Nikon Coolpix P7000", false, kTableNone, kOneTable},
    {"Olympus E-P1", false, kTableNone, kOneTable},
    {"Olympus E-P2", false, kTableNone, kOneTable},
    {"Olympus E-PL1", false, kTableNone, kOneTable},
    {"Pentax 645D", false, kTableNone, kOneTable},
    {"PENTAX K-x", false, kTableNone, kOneTable},
    {"Panasonic DMC-G1", false, kTableNone, kOneTable},
    {"Panasonic DMC-G2", false, kTableNone, kOneTable},
    {"Panasonic DMC-G10", false, kTableNone, kOneTable},
    {"Panasonic DMC-GF1", false, kTableNone, kOneTable},
    {"Panasonic DMC-FZ35", false, kTableNone, kOneTable},
    {"Panasonic DMC-FZ40", false, kTableNone, kOneTable},
    {"Panasonic DMC-LX5", false, kTableNone, kOneTable},
    {"/~\\)g|w;/nKF;", true, kTableNone, kOneTable},
    {"Panasonic DMC-FZ100", false, kTableNone, kOneTable},
    {"/~\\)g|);/nKF8", true, kTableNone, kOneTable},
    {"Panasonic DMC-GH1", false, kTableNone, kOneTable},
    {"Panasonic DMC-GH2", false, kTableNone, kOneTable},
    {"Phase One P65+", false, kTableNone, kZeroOrOther},
    {"Ricoh GR DIGITAL 3", false, kTableNone, kOneTable},
    {"GXR P10", false, kTableNone, kOneTable},
    {"Ricoh GXR P10", false, kTableNone, kOneTable},
    {"RICOH S10 24-72mm F2.5-4.4 VC", false, kTableNone, kOneTable},
    {"RICOH GR A12 50mm F2.5 MACRO", false, kTableNone, kOneTable},
    {"Samsung EX1", false, kTableNone, kOneTable},
    {"Samsung WB2000", false, kTableNone, kOneTable},
    {"Samsung NX10", false, kTableNone, kOneTable},
    {"Sony DSLR-A200", false, kTableNone, kZeroOrOther},
    {"Sony DSLR-A230", false, kTableNone, kZeroOrOther},
    {"Sony DSLR-A300", false, kTableNone, kZeroOrOther},
    {"Sony DSLR-A330", false, kTableNone, kZeroOrOther},
    {"Sony DSLR-A290", false, kTableNone, kZeroOrOther},
    {"Sony DSLR-A350", false, kTableNone, kZeroOrOther},
    {"Sony DSLR-A380", false, kTableNone, kZeroOrOther},
    {"Sony DSLR-A390", false, kTableNone, kZeroOrOther},
    {"Sony DSLR-A500", false, kTableNone, kOneTable},
    {"Sony DSLR-A450", false, kTableNone, kOneTable},
    {"Sony DSLR-A550", false, kTableNone, kOneTable},
    {"Sony SLT-A33", false, kTableNone, kOneTable},
    {"Sony SLT-A55V", false, kTableNone, kOneTable},
    {"Sony DSLR-A700", false, kTableNone, kFourTables},
    {"Sony DSLR-A850", false, kTableNone, kFourTables},
    {"Sony DSLR-A900", false, kTableNone, kFourTables},
    {"Sony NEX-3", false, kTableNone, kOneTable},
    {"Sony NEX-5", false, kTableNone, kOneTable},
};

// Each row is the ISO followed by the scale and the offset, the same order PhotonRow fills in.
constexpr fk_noise_row1 kCasioEXFH100[] = {
    {100, 9.8605, 857.71},
    {200, 19.8689, 1796.28},
};

// The reference camera whose table stands in for files without a noise
// model. Rows come from a photon-transfer model rather than measurement:
// a full well of W = 64000 electrons fills the 16-bit range at ISO 100, so
// one electron is A = 65535 S / (100 W) units at ISO S (the shot-noise
// scale), and a read noise of r electrons gives the offset B = (A r)^2.
// The read noise falls with gain, as in sensors of this class, to a floor
// of 2.5 electrons above ISO 1600.
constexpr double kFullWell = 64000.0;
// At ISO 100 this gives 65535 / 64000, about 1.024 units per electron, and it doubles with each
// doubling of the ISO: about 2.048 at ISO 200.
constexpr double PhotonScale(double iso) {
  return 65535.0 * iso / (100.0 * kFullWell);
}
// The read noise is in electrons, so it is scaled to units before squaring. At ISO 100 with 23
// electrons, a is about 1.024, the product about 23.55 and the offset about 554.7.
constexpr fk_noise_row1 PhotonRow(double iso, double readNoise) {
  const double a = PhotonScale(iso);
  return {iso, a, (a * readNoise) * (a * readNoise)};
}
// Computed at compile time, one row per doubling of the ISO. Where the read noise stays at 2.5 the
// offset grows fourfold per row, from about 6711 at ISO 3200 to about 26843 at ISO 6400.
constexpr fk_noise_row1 kCanon5DMarkII[] = {
    PhotonRow(100, 23.0), PhotonRow(200, 13.0),  PhotonRow(400, 7.5),
    PhotonRow(800, 4.3),  PhotonRow(1600, 2.8),  PhotonRow(3200, 2.5),
    PhotonRow(6400, 2.5), PhotonRow(12800, 2.5), PhotonRow(25600, 2.5),
};

// The single place where a model is compared with a key, used by both the index lookup and the
// profile builder. Plain names are compared directly; scrambled ones are first restored into a
// local buffer, which is needed only until the comparison returns.
bool KeyMatches(const noise_key& key, const dng_utf8_string& model) {
  if (!key.scrambled) return model.EqualsText(key.name, false);
  char buffer[64];
  static_assert(sizeof(buffer) > 32);
  // The stored name and its terminator must fit the buffer, so 63 characters pass and 64 do not. A
  // longer name counts as no match and is not written past the end.
  if (std::strlen(key.name) + 1 > sizeof(buffer)) return false;
  return model.EqualsText(UnscrambleModelName(key.name, buffer, false), false);
}

}  // namespace

// Counts the keys that have no rows as well, so it is not the number of models that yield a
// profile.
uint32_t BuiltInNoiseKeyCount() { return uint32_t(std::size(kKeys)); }

// A linear search that stops at the first match. The result is a position in kKeys, so inserting
// or reordering keys changes the numbers callers get.
int32_t FindBuiltInNoiseKey(const dng_utf8_string& modelName) {
  for (size_t i = 0; i < std::size(kKeys); ++i)
    if (KeyMatches(kKeys[i], modelName)) return int32_t(i);
  return -1;
}

// The setting stays in force for later calls from any thread until it is set again, so a test that
// turns it on has to turn it off afterwards.
void SetBuiltInNoiseTablesWithheld(bool withheld) { gWithheld = withheld; }

dng_noise_profile MakeBuiltInNoiseProfile(const dng_utf8_string& modelName,
                                          const fk_noise_adjust& params,
                                          uint32_t iso) {
  // Done before the table is used, so the profile is made for the shifted speed. A shift of
  // exactly zero skips the call and keeps the ISO as given.
  if (params.isoShift != 0.0) iso = params.AdjustedISO(iso);

  for (const noise_key& key : kKeys) {
    // The first matching key decides: each path below it returns or throws, so a later key with
    // the same name would not be reached.
    if (!KeyMatches(key, modelName)) continue;
    // Checked before a table is chosen, so a bad variant throws even if the key has no rows or the
    // tables are withheld. For the Sony DSLR-A700, variant 3 gives an empty profile while variant
    // 4 throws.
    if (key.rule == kFourTables && (params.variant < 0 || params.variant > 3))
      ThrowProgramError("noise table variant out of range");
    fk_noise_table table;
    // Withholding replaces the key's table id by kTableNone, so it takes the same path as a model
    // without rows.
    switch (gWithheld ? kTableNone : key.table) {
      case kTableCasioEXFH100:
        BuildNoiseTable(table, kCasioEXFH100,
                        uint32_t(std::size(kCasioEXFH100)));
        break;
      case kTableCanon5DMarkII:
        BuildNoiseTable(table, kCanon5DMarkII,
                        uint32_t(std::size(kCanon5DMarkII)));
        break;
      case kTableNone:
        break;
    }
    // Stops before a profile is made from no rows. The result is the same as for an unknown model;
    // FindBuiltInNoiseKey is the way to tell the two apart.
    if (table.Count() == 0) return dng_noise_profile();
    return MakeNoiseProfileFromTable(table, iso);
  }
  return dng_noise_profile();
}
