/*
 * Finds the colour data for a camera model and hands it to a negative as one or more profiles. A
 * model name is looked up first among keys whose rows need code of their own, then among plain
 * keys that point by index into a table of definitions; the row found fills a main and sometimes a
 * second profile. AddBuiltInCameraProfiles runs that lookup, derives a form with forward matrices
 * for legacy profiles, adds what suits the negative's channel count and then calls
 * AddMatchingProfiles. A profile named "Matrix" is held back and used only when the negative has
 * no other.
 */
#include "fk/camera/fk_builtin_camera_profiles.h"

#include <cstring>
#include <iterator>
#include <memory>

#include "dng/base/dng_string.h"
#include "dng/color/dng_camera_color.h"
#include "dng/negative/dng_negative.h"
#include "fk/camera/fk_camera_id.h"
#include "fk/camera/fk_camera_profile.h"
#include "fk/settings/fk_folder_lists.h"
#include "fk/settings/fk_model_scramble.h"
#include "fk/settings/fk_white_balance_values.h"

const char* const kBuiltInProfileCopyright =
    "Copyright Tintwell. Built-in camera data.";
// Replaces the first notice on the main profile of rows whose laterCopyright is set;
// MakeBuiltInCameraProfileForModel gives both profiles the first one before a row runs.
const char* const kBuiltInProfileLaterCopyright =
    "Copyright Tintwell. Built-in camera data, revised matrices.";

namespace {

// Matrices of one profile, by rows, as handed to the setters.
struct matrix3 {
  double v[9];
};
struct matrix4by3 {
  double v[12];
};
// Has room for all three forms, though a row reads just the members its form and forward rule call
// for. Members left as {} are zero and would still reach the setters if a row asked for them, so
// data and form have to agree: kPair needs colorA and colorD65, kFourColor the two 4-by-3 members,
// kSingle colorA alone, and kStored both forward matrices as well.
struct matrix_data {
  matrix3 colorA, colorD65;
  matrix3 forwardA, forwardD65;  // all zero when the row derives them
  matrix4by3 colorA4, colorD65_4;
};

// Only a few rows carry matrices yet; the others keep their place, names
// and tuning so that the table's order and rules stay whole.
constexpr matrix_data kCanon7D = {
    {{1.162, -0.6349, 0.0005, -0.2558, 1.0146, 0.2813, 0.0024, 0.0858, 0.6926}},
    {{0.6843, -0.0996, -0.0856, -0.3876, 1.1761, 0.2396, -0.0593, 0.1772,
      0.6198}},
    {{0.5445, 0.3536, 0.0662, 0.1106, 1.0136, -0.1242, -0.0374, -0.3559,
      1.2184}},
    {{0.7415, 0.1533, 0.0695, 0.2499, 0.9997, -0.2497, -0.0022, -0.1933,
      1.0207}},
    {},
    {}};

// Only the 4-by-3 members are filled, which suits the kFourColor definition that points here.
constexpr matrix_data kCanonG1 = {
    {},
    {},
    {},
    {},
    {{-0.5069, 1.1567, 0.4024, 0.7034, -0.1785, 0.5955, -0.5457, 1.2196, 0.9532,
      -0.0161, 1.3038, 0.1576}},
    {{-0.7183, 1.4232, 0.3266, 0.713, -0.1716, 0.6531, -0.7736, 1.4895, 0.9136,
      -0.2355, 1.6613, 0.0838}}};

constexpr matrix_data kKodakDCS315C = {
    {{1.9125, -0.5268, -0.2739, 0.0825, 0.9327, -0.0149, 0.6672, 0.18, 0.2456}},
    {},
    {},
    {},
    {},
    {}};

// Two users share these numbers: the Pentax K10D special row, which takes them without forward
// matrices, and the plain definition used by the Samsung GX10, which derives forward matrices from
// them. A change here moves both.
constexpr matrix_data kPentaxK10DMain = {
    {{1.1035, -0.4356, 0.0057, -0.6099, 1.3804, 0.2517, -0.0438, 0.0588,
      0.9539}},
    {{0.9566, -0.2863, -0.0803, -0.717, 1.5172, 0.2112, -0.0818, 0.0803,
      0.9705}},
    {},
    {},
    {},
    {}};

constexpr matrix_data kPentaxK10DSecond = {
    {{2.0117, -0.7125, -0.2756, -0.3971, 1.0661, 0.0768, -0.0746, 0.1454,
      0.3389}},
    {{1.1976, -0.2805, -0.0414, -0.6198, 1.3727, 0.2727, -0.0736, 0.0663,
      1.0661}},
    {},
    {},
    {},
    {}};

constexpr matrix3 kCanonEOS1DA = {
    {0.6957, -0.0271, -0.1083, -0.6018, 1.4293, 0.183, -0.1587, 0.2727, 0.835}};
constexpr matrix3 kCanonEOS1DD65 = {{0.6906, -0.0278, -0.1017, -0.6649, 1.5074,
                                     0.1621, -0.2848, 0.3897, 0.7611}};

// Given unscaled; the colour-matrix setter normalises the scale.
constexpr matrix3 kKodakNC2000 = {
    {16475, -6903, -1218, -851, 10375, 477, 2505, -7, 1020}};

// Not used as it stands: the Phase One row multiplies this and the second matrix by an adaptation
// matrix before setting them.
constexpr matrix3 kPhaseOneH20First = {
    {0.3405, 0.0247, 0.0004, -0.635, 1.4889, 0.1496, -0.1566, 0.297, 0.8108}};
constexpr matrix3 kPhaseOneH20Second = {{0.3028, 0.0617, -0.0241, -0.6669,
                                         1.5267, 0.1411, -0.2615, 0.3909,
                                         0.7439}};

// Selects which members of matrix_data go to which setters in RunPlainRow: two 3-by-3 matrices,
// two 4-by-3 matrices, or one 3-by-3 matrix.
enum matrix_form : uint8_t { kPair, kFourColor, kSingle };
// Strength of the fixed calibration that ApplyTuning performs; kTunedMore doubles the first
// argument of kTuned, from 10 to 20.
enum tuning : uint8_t { kNoTuning, kTuned, kTunedMore };
// Where forward matrices come from: nowhere, computed from the colour matrices once these are
// tuned, or copied from matrix_data. In kPlainDefs the kNoForward rows all carry names that
// IsLegacyProfileName knows, so a profile of theirs that passes the checks in
// AddBuiltInCameraProfiles still gets a derived form there, under the name "FNK 4.4".
enum forward_rule : uint8_t { kNoForward, kDerived, kStored };

struct plain_def {
  const char* name;
  matrix_form form;
  tuning tune;
  forward_rule forward;
  bool laterCopyright;
  const matrix_data* data;  // null: matrices not shipped
};

// Separate bits, but KeyMatches tests kKeyScrambled first and then pays no attention to
// kKeyCaseSensitive.
enum : uint8_t { kKeyScrambled = 1, kKeyCaseSensitive = 2 };

// Ties a model name to a definition by its position in kPlainDefs. Models that share colour data
// repeat the index: the Canon EOS 10D and EOS 300D both hold 3, the fourth entry. Inserting or
// removing a definition shifts the entries after it, so the indexes that point to those have to
// move along, and def must stay below the table's size.
struct plain_key {
  const char* key;
  uint16_t def;
  uint8_t flags = 0;
};

// The rows with definitions of their own come first; then the plain rows.
enum special_row : uint8_t {
  kRowTunedWithUntunedCopy,  // main tuned "FNK 3.0", second untuned "FNK 2.4"
  kRowTwoTuned,              // main "FNK 3.1", second "FNK 2.4", both tuned
  kRowPentaxK10D,
  kRowPentaxK2000,
  kRowKodakNC2000,
  kRowPhaseOneH20
};

// Unlike a plain key, this one picks a case in RunSpecialRow instead of a table entry. hasMatrices
// is read only by kRowTunedWithUntunedCopy; in the other cases the code alone decides which
// matrices are set.
struct special_key {
  const char* key;
  special_row row;
  bool hasMatrices;
};

// Searched before the plain keys, so a name in both tables would take its special row. The
// comparison ignores case here, because MakeBuiltInCameraProfileForModel passes zero flags.
constexpr special_key kSpecialKeys[] = {
    {"Canon EOS-1D", kRowTunedWithUntunedCopy, true},
    {"Nikon D1X", kRowTunedWithUntunedCopy, false},
    {"Nikon D100", kRowTunedWithUntunedCopy, false},
    {"Pentax *istDS", kRowTwoTuned, false},
    {"Sony DSC-V3", kRowTwoTuned, false},
    {"Pentax K10D", kRowPentaxK10D, true},
    {"PENTAX K2000", kRowPentaxK2000, false},
    {"PENTAX K-m", kRowPentaxK2000, false},
    {"Kodak NC2000", kRowKodakNC2000, true},
    {"Phase One H20", kRowPhaseOneH20, true},
};

constexpr plain_def kPlainDefs[] = {
    {"FNK 2.4", kPair, kNoTuning, kNoForward, false, nullptr},
    {"FNK 2.4", kPair, kNoTuning, kNoForward, false, nullptr},
    {"FNK 2.4", kPair, kNoTuning, kNoForward, false, nullptr},
    {"FNK 2.4", kPair, kNoTuning, kNoForward, false, nullptr},
    {"FNK 2.4", kPair, kNoTuning, kNoForward, false, nullptr},
    {"FNK 2.4", kPair, kNoTuning, kNoForward, false, nullptr},
    {"FNK 2.4", kPair, kNoTuning, kNoForward, false, nullptr},
    {"FNK 2.4", kPair, kNoTuning, kNoForward, false, nullptr},
    {"FNK 2.4", kPair, kNoTuning, kNoForward, false, nullptr},
    {"FNK 2.4", kPair, kNoTuning, kNoForward, false, nullptr},
    {"FNK 2.4", kPair, kNoTuning, kNoForward, false, nullptr},
    {"FNK 2.4", kPair, kNoTuning, kNoForward, false, nullptr},
    {"FNK 2.4", kPair, kNoTuning, kNoForward, false, nullptr},
    {"FNK 2.4", kPair, kNoTuning, kNoForward, false, nullptr},
    {"FNK 2.4", kPair, kNoTuning, kNoForward, false, nullptr},
    {"FNK 2.4", kPair, kNoTuning, kNoForward, false, nullptr},
    {"FNK 2.4", kPair, kNoTuning, kNoForward, false, nullptr},
    {"FNK 2.4", kPair, kNoTuning, kNoForward, false, nullptr},
    {"FNK 2.4", kPair, kNoTuning, kNoForward, false, nullptr},
    {"FNK 2.4", kPair, kNoTuning, kNoForward, false, nullptr},
    {"FNK 2.4", kPair, kNoTuning, kNoForward, false, nullptr},
    {"FNK 2.4", kPair, kNoTuning, kNoForward, false, nullptr},
    {"FNK 2.4", kPair, kNoTuning, kNoForward, false, nullptr},
    {"FNK 2.4", kPair, kNoTuning, kNoForward, false, nullptr},
    {"FNK 2.4", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 2.4", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 2.4", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 2.4", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 2.4", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 2.4", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 2.4", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 2.4", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 2.4", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 2.4", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 2.4", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 2.4", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 2.4", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 2.4", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 2.4", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 2.4", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 2.4", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 2.4", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 2.4", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 2.4", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 2.4", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 2.4", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 2.4", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 2.4", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 2.4", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 2.4", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 2.4", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 2.4", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 2.4", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 2.4", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 2.4", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 2.4", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 2.4", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 2.4", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 2.4", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 2.4", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 2.4", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 2.4", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 2.4", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 2.4", kPair, kTunedMore, kNoForward, false, nullptr},
    {"FNK 2.4", kFourColor, kNoTuning, kNoForward, false, nullptr},
    {"FNK 2.4", kFourColor, kNoTuning, kNoForward, false, nullptr},
    {"FNK 2.4", kFourColor, kNoTuning, kNoForward, false, nullptr},
    {"FNK 2.4", kFourColor, kNoTuning, kNoForward, false, &kCanonG1},
    {"FNK 2.4", kFourColor, kNoTuning, kNoForward, false, nullptr},
    {"FNK 2.4", kFourColor, kNoTuning, kNoForward, false, nullptr},
    {"FNK 2.4", kFourColor, kNoTuning, kNoForward, false, nullptr},
    {"FNK 2.4", kFourColor, kNoTuning, kNoForward, false, nullptr},
    {"FNK 2.4", kFourColor, kTuned, kNoForward, false, nullptr},
    {"FNK 2.4", kSingle, kNoTuning, kNoForward, false, &kKodakDCS315C},
    {"FNK 2.4", kSingle, kNoTuning, kNoForward, false, nullptr},
    {"FNK 2.4", kSingle, kNoTuning, kNoForward, false, nullptr},
    {"FNK 2.4", kSingle, kNoTuning, kNoForward, false, nullptr},
    {"FNK 2.4", kSingle, kNoTuning, kNoForward, false, nullptr},
    {"FNK 2.4", kSingle, kNoTuning, kNoForward, false, nullptr},
    {"FNK 2.4", kSingle, kNoTuning, kNoForward, false, nullptr},
    {"FNK 2.4", kSingle, kNoTuning, kNoForward, false, nullptr},
    {"FNK 3.1", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 3.1", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 3.1", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 3.2", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 3.2", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 3.2", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 3.3", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 3.3", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 3.3", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 3.3", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 3.3", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 3.3", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 3.3", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 3.3", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 3.3", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 3.3", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 3.3", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 3.3", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 3.3", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 3.3", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 3.3", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 3.3", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 3.3", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 3.4", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 3.4", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 3.4", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 3.4", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 3.4", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 3.5", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 3.5", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 3.5", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 3.5", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 3.6", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 3.6", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 3.6", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 3.6", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 3.6", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 3.6", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 3.6", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 3.6", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 3.6", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 3.6", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 3.7", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 4.0", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 4.1", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 4.1", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 4.1", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 4.1", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 4.1", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 4.1", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 4.1", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 4.1", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 4.1", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 4.2", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 4.2", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 4.2", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 4.2", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 4.2", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 4.3", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 4.3", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 4.3", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 4.3", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 4.3", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 4.3", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 4.3", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 4.3", kPair, kTuned, kNoForward, false, nullptr},
    {"FNK 4.4", kPair, kNoTuning, kDerived, false, &kPentaxK10DMain},
    {"FNK 4.4", kPair, kTuned, kDerived, false, nullptr},
    {"FNK 4.4", kPair, kTuned, kDerived, false, nullptr},
    {"FNK 4.4", kPair, kTuned, kDerived, false, nullptr},
    {"FNK 4.4", kPair, kTuned, kDerived, false, nullptr},
    {"FNK 4.4", kPair, kTuned, kDerived, false, nullptr},
    {"FNK 4.4", kPair, kTuned, kDerived, false, nullptr},
    {"FNK 4.4", kPair, kTuned, kDerived, false, nullptr},
    {"FNK 4.4", kPair, kTuned, kDerived, false, nullptr},
    {"FNK 4.5", kPair, kTuned, kDerived, false, nullptr},
    {"FNK 4.5", kPair, kTuned, kDerived, false, nullptr},
    {"FNK 4.6", kPair, kTuned, kDerived, false, nullptr},
    {"FNK 4.6", kPair, kTuned, kDerived, false, nullptr},
    {"FNK 4.6", kPair, kTuned, kDerived, false, nullptr},
    {"FNK 4.6", kPair, kTuned, kDerived, false, nullptr},
    {"FNK 4.6", kPair, kTuned, kDerived, false, nullptr},
    {"FNK 4.6", kPair, kTuned, kDerived, false, nullptr},
    {"FNK 4.6", kPair, kTuned, kDerived, false, nullptr},
    {"FNK 4.6", kPair, kTuned, kDerived, false, nullptr},
    {"FNK 4.6", kPair, kTuned, kDerived, false, nullptr},
    {"FNK 4.6", kPair, kTuned, kDerived, false, nullptr},
    {"Matrix", kPair, kTuned, kDerived, true, nullptr},
    {"Matrix", kPair, kTuned, kDerived, true, nullptr},
    {"Matrix", kPair, kTuned, kDerived, true, nullptr},
    {"Matrix", kPair, kTuned, kDerived, true, nullptr},
    {"Matrix", kPair, kTuned, kDerived, true, nullptr},
    {"Matrix", kPair, kTuned, kDerived, true, nullptr},
    {"Matrix", kPair, kTuned, kDerived, true, nullptr},
    {"Matrix", kPair, kTuned, kDerived, true, nullptr},
    {"Matrix", kPair, kTuned, kDerived, true, nullptr},
    {"Matrix", kPair, kTuned, kDerived, true, nullptr},
    {"Matrix", kPair, kTuned, kDerived, true, nullptr},
    {"Matrix", kPair, kTuned, kDerived, true, nullptr},
    {"Matrix", kPair, kTuned, kDerived, true, nullptr},
    {"Matrix", kPair, kTuned, kDerived, true, nullptr},
    {"Matrix", kPair, kTuned, kDerived, true, nullptr},
    {"Matrix", kPair, kTuned, kDerived, true, nullptr},
    {"Matrix", kPair, kTuned, kDerived, true, nullptr},
    {"Matrix", kPair, kTuned, kDerived, true, nullptr},
    {"Matrix", kPair, kTuned, kDerived, true, nullptr},
    {"Matrix", kPair, kTuned, kDerived, true, nullptr},
    {"Matrix", kPair, kTuned, kDerived, true, nullptr},
    {"Matrix", kPair, kTuned, kDerived, true, nullptr},
    {"Matrix", kPair, kTuned, kDerived, true, nullptr},
    {"Matrix", kPair, kTuned, kDerived, true, nullptr},
    {"Matrix", kPair, kTuned, kDerived, true, nullptr},
    {"Matrix", kPair, kTuned, kDerived, true, nullptr},
    {"Matrix", kPair, kTuned, kDerived, true, nullptr},
    {"Matrix", kPair, kTuned, kDerived, true, nullptr},
    {"Matrix", kPair, kTuned, kDerived, true, nullptr},
    {"Matrix", kPair, kTuned, kDerived, true, nullptr},
    {"Matrix", kPair, kNoTuning, kStored, true, nullptr},
    {"Matrix", kPair, kNoTuning, kStored, true, &kCanon7D},
    {"Matrix", kPair, kNoTuning, kStored, true, nullptr},
    {"Matrix", kPair, kNoTuning, kStored, true, nullptr},
    {"Matrix", kPair, kNoTuning, kStored, true, nullptr},
    {"Matrix", kPair, kNoTuning, kStored, true, nullptr},
    {"Matrix", kPair, kNoTuning, kStored, true, nullptr},
    {"Matrix", kPair, kNoTuning, kStored, true, nullptr},
    {"Matrix", kPair, kNoTuning, kStored, true, nullptr},
    {"Matrix", kPair, kNoTuning, kStored, true, nullptr},
    {"Matrix", kPair, kNoTuning, kStored, true, nullptr},
    {"Matrix", kPair, kNoTuning, kStored, true, nullptr},
    {"Matrix", kPair, kNoTuning, kStored, true, nullptr},
    {"Matrix", kPair, kNoTuning, kStored, true, nullptr},
    {"Matrix", kPair, kNoTuning, kStored, true, nullptr},
    {"Matrix", kPair, kNoTuning, kStored, true, nullptr},
    {"Matrix", kPair, kNoTuning, kStored, true, nullptr},
    {"Matrix", kPair, kNoTuning, kStored, true, nullptr},
    {"Matrix", kPair, kNoTuning, kStored, true, nullptr},
    {"Matrix", kPair, kNoTuning, kStored, true, nullptr},
    {"Matrix", kPair, kNoTuning, kStored, true, nullptr},
    {"Matrix", kPair, kNoTuning, kStored, true, nullptr},
    {"Matrix", kPair, kNoTuning, kStored, true, nullptr},
    {"Matrix", kPair, kNoTuning, kStored, true, nullptr},
    {"Matrix", kPair, kNoTuning, kStored, true, nullptr},
    {"Matrix", kPair, kNoTuning, kStored, true, nullptr},
    {"Matrix", kPair, kNoTuning, kStored, true, nullptr},
    {"Matrix", kPair, kNoTuning, kStored, true, nullptr},
    {"Matrix", kPair, kNoTuning, kStored, true, nullptr},
    {"Matrix", kPair, kNoTuning, kStored, true, nullptr},
    {"Matrix", kPair, kNoTuning, kStored, true, nullptr},
    {"Matrix", kPair, kNoTuning, kStored, true, nullptr},
    {"Matrix", kPair, kNoTuning, kStored, true, nullptr},
    {"Matrix", kPair, kNoTuning, kStored, true, nullptr},
    {"Beta", kPair, kTuned, kDerived, false, nullptr},
    {"Beta", kPair, kNoTuning, kStored, true, nullptr},
};

// Plain-row keys in table order, each naming its definition.
constexpr plain_key kPlainKeys[] = {
    {"Canon EOS-1Ds", 0},
    {"Canon EOS D30", 1},
    {"Canon EOS D60", 2},
    {"Canon EOS 10D", 3},
    {"Canon EOS 300D", 3},
    {"Canon PowerShot G2", 4},
    {"Canon PowerShot G3", 5},
    {"Canon PowerShot G5", 6},
    {"Canon PowerShot S30", 7},
    {"Canon PowerShot S40", 8},
    {"Canon PowerShot S45", 9},
    {"Canon PowerShot S50", 10},
    {"Fujifilm FinePix S2Pro", 11},
    {"Kodak DCS420", 12},
    {"Kodak DCS460", 13},
    {"Kodak EOSDCS1", 13},
    {"Kodak EOSDCS3", 14},
    {"Minolta DiMAGE 5", 15},
    {"Minolta DiMAGE 7", 16},
    {"Minolta DiMAGE 7i", 17},
    {"Minolta DiMAGE 7Hi", 18},
    {"Nikon D1", 19},
    {"Nikon D1H", 20},
    {"Olympus C-5050Z", 21},
    {"Olympus E-10", 22},
    {"Olympus E-20", 23},
    {"Canon EOS-1D Mark II", 24},
    {"Canon EOS-1Ds Mark II", 25},
    {"Canon EOS 20D", 26},
    {"Canon PowerShot G6", 27},
    {"Canon PowerShot S60", 28},
    {"Canon PowerShot S70", 29},
    {"Canon PowerShot Pro1", 30},
    {"Contax N Digital", 31},
    {"Epson R-D1", 32},
    {"Epson R-D1s", 32},
    {"Fujifilm FinePix F700", 33},
    {"Fujifilm FinePix S5000", 34},
    {"Fujifilm FinePix S5100", 35},
    {"Fujifilm FinePix S5500", 35},
    {"Fujifilm FinePix S7000", 36},
    {"Fujifilm FinePix S20Pro", 37},
    {"Fujifilm FinePix F710", 37},
    {"Fujifilm FinePix E550", 38},
    {"Fujifilm FinePix F810", 38},
    {"Fujifilm FinePix S3Pro", 39},
    {"Kodak DCS720X", 40},
    {"Kodak DCS760C", 41},
    {"Kodak ProBack645", 42},
    {"Kodak DCS Pro 14n", 43},
    {"Kodak DCS Pro 14nx", 44},
    {"Kodak DCS Pro SLR/n", 44},
    {"Kodak DCS Pro SLR/c", 44},
    {"Leaf C-Most", 45},
    {"Leaf Valeo 6", 45},
    {"Leaf Valeo 11", 46},
    {"Leaf Valeo 17", 46},
    {"Leaf Valeo 22", 46},
    {"Leaf Aptus 17", 46},
    {"Leaf Aptus 22", 46},
    {"Leaf Aptus 54S", 46},
    {"Leaf AFi 54S", 46},
    {"Leica Digilux 2", 47},
    {"Panasonic DMC-LC1", 47},
    {"Minolta DiMAGE A1", 48},
    {"Konica Minolta DiMAGE A2", 49},
    {"Konica Minolta DiMAGE A200", 50},
    {"Konica Minolta Maxxum 7D", 51},
    {"Nikon Coolpix 5400", 52},
    {"Nikon Coolpix 8400", 53},
    {"Nikon Coolpix 8700", 54},
    {"Nikon Coolpix 8800", 55},
    {"Nikon D70", 56},
    {"Nikon D50", 56},
    {"Nikon D70s", 56},
    {"Olympus C-5060WZ", 57},
    {"Olympus C-7000Z", 58},
    {"Olympus C-8080WZ", 59},
    {"Olympus E-1", 60},
    {"Olympus E-300", 61},
    {"Pentax *istD", 62},
    {"Nikon D2H", 63},
    {"Nikon D2Hs", 63},
    {"Canon PowerShot 600", 64},
    {"Canon PowerShot A5", 65},
    {"Canon PowerShot A50", 66},
    {"Canon PowerShot G1", 67},
    {"Canon PowerShot Pro70", 68},
    {"Canon PowerShot Pro90 IS", 69},
    {"Nikon Coolpix 5000", 70},
    {"Nikon Coolpix 5700", 71},
    {"Sony DSC-F828", 72},
    {"Kodak DCS315C", 73},
    {"Kodak DCS330C", 74},
    {"Kodak DCS520C", 75},
    {"Canon EOS D2000", 75},
    {"Kodak DCS560C", 76},
    {"Canon EOS D6000", 76},
    {"Kodak DCS620C", 77},
    {"Kodak DCS620X", 78},
    {"Kodak DCS660C", 79},
    {"Kodak ProBack", 80},
    {"Canon EOS 350D", 81},
    {"Nikon D2X", 82},
    {"Nikon D2Xs", 82},
    {"Olympus C-7070WZ", 83},
    {"Leica D-Lux2", 84},
    {"Panasonic DMC-LX1", 84},
    {"Konica Minolta Maxxum 5D", 85},
    {"Panasonic DMC-FZ30", 86},
    {"Canon EOS-1D Mark II N", 87},
    {"Canon EOS 5D", 88},
    {"Canon EOS 20Da", 89},
    {"Fujifilm FinePix S5200", 90},
    {"Fujifilm FinePix S9000", 91},
    {"Fujifilm FinePix E900", 92},
    {"Kodak P850", 93},
    {"Kodak P880", 94},
    {"Mamiya ZD", 95},
    {"Nikon D200", 96},
    {"Olympus E-500", 97},
    {"Olympus SP-310", 98},
    {"Olympus SP-350", 99},
    {"Olympus SP-500UZ", 100},
    {"Pentax *istDL", 101},
    {"Pentax *istDS2", 102},
    {"Sony DSC-R1", 103},
    {"Canon EOS 30D", 104},
    {"Leaf Aptus 65", 105},
    {"Leaf Aptus 75", 105},
    {"Leaf Aptus 65S", 105},
    {"Leaf Aptus 75S", 105},
    {"Leaf AFi 65S", 105},
    {"Leaf AFi 75S", 105},
    {"Olympus SP-320", 106},
    {"Olympus E-330", 107},
    {"Pentax *istDL2", 108},
    {"Kodak P712", 109},
    {"Panasonic DMC-FZ50", 110},
    {"Leica V-LUX 1", 110},
    {"Panasonic DMC-L1", 111},
    {"Leica DIGILUX 3", 111},
    {"SONY DSLR-A100", 112},
    {"Canon EOS 400D", 113},
    {"Fujifilm FinePix S9100", 114},
    {"Fujifilm FinePix S6000fd", 115},
    {"M8 Digital Camera", 116},
    {"Leica M8", 116},
    {"Leica M8 Digital", 116},
    {"Leica M8 Digital Camera", 116},
    {"Nikon D80", 117},
    {"Olympus SP-510UZ", 118},
    {"Olympus E-400", 119},
    {"Panasonic DMC-LX2", 120},
    {"Leica D-LUX 3", 120},
    {"Pentax K100D", 121},
    {"Pentax K100D Super", 121},
    {"Pentax K110D", 121},
    {"Samsung GX-1S", 122},
    {"Samsung GX-1L", 122},
    {"Nikon D40", 123},
    {"Panasonic DMC-FZ8", 124},
    {"Canon EOS-1D Mark III", 125},
    {"Fujifilm FinePix S5Pro", 126},
    {"Nikon D40X", 127},
    {"Olympus SP-550UZ", 128},
    {"Olympus E-410", 129},
    {"Phase One P25", 130},
    {"Phase One P25+", 130},
    {"Phase One P20", 130},
    {"Phase One P20+", 130},
    {"Phase One H25", 130},
    {"Phase One P21", 131},
    {"Phase One P21+", 131},
    {"Phase One P30", 132},
    {"Phase One P30+", 132},
    {"Phase One P45", 133},
    {"Phase One P45+", 133},
    {"Canon EOS 40D", 134},
    {"Fujifilm IS-1", 135},
    {"Olympus E-510", 136},
    {"Panasonic DMC-FZ18", 137},
    {"Sony DSLR-A700", 138},
    {"Canon EOS-1Ds Mark III", 139},
    {"Canon PowerShot G9", 140},
    {"Nikon D3", 141},
    {"Nikon D300", 142},
    {"Olympus SP-560UZ", 143},
    {"Olympus E-3", 144},
    {"Panasonic DMC-L10", 145},
    {"Sony DSLR-A200", 146},
    {"Samsung GX10", 147},
    {"Canon EOS 450D", 148},
    {"Fujifilm FinePix S100FS", 149},
    {"Nikon D60", 150},
    {"Olympus SP-570UZ", 151},
    {"Pentax K20D", 152},
    {"SAMSUNG GX20", 152},
    {"Pentax K200D", 153},
    {"Sony DSLR-A300", 154},
    {"Sony DSLR-A350", 155},
    {"Olympus E-420", 156},
    {"Olympus E-520", 157},
    {"Canon EOS 50D", 158},
    {"Canon EOS 1000D", 159},
    {"Fujifilm IS Pro", 160},
    {"Kodak Z1015 IS", 161},
    {"Leaf AFi-II 6", 162},
    {"Leaf AFi-II 7", 162},
    {"Leaf Aptus-II 6", 162},
    {"Leaf Aptus-II 7", 162},
    {"Leaf Aptus-II 10", 162},
    {"Nikon Coolpix P6000", 163},
    {"Nikon D700", 164},
    {"Nikon D90", 165},
    {"Olympus SP-565UZ", 166},
    {"Sony DSLR-A900", 167},
    {"Canon EOS 5D Mark II", 168},
    {"Canon EOS 500D", 169},
    {"Canon PowerShot G10", 170},
    {"Canon PowerShot SX1 IS", 171},
    {"Epson R-D1x", 172},
    {"Hasselblad H3D-39", 173},
    {"Kodak Z980", 174},
    {"Leaf Aptus-II 5", 175},
    {"Mamiya DM22", 175},
    {"Mamiya DM28", 175},
    {"Mamiya DM33", 175},
    {"Mamiya DM56", 175},
    {"Nikon D3X", 176},
    {"Nikon D5000", 177},
    {"Nikon D3000", 178},
    {"Nikon D300S", 179},
    {"Olympus E-450", 180},
    {"Olympus E-30", 181},
    {"Olympus E-620", 182},
    {"Olympus E-P1", 183},
    {"Olympus E-P2", 183},
    {"Panasonic DMC-LX3", 184},
    {"Leica D-LUX 4", 184},
    {"Panasonic DMC-FZ28", 185},
    {"Panasonic DMC-FX150", 186},
    {"Panasonic DMC-G1", 187},
    {"Panasonic DMC-GH1", 188},
    {"Panasonic DMC-FZ35", 189},
    {"Panasonic DMC-GF1", 190},
    {"PENTAX K-7", 191},
    {"Mamiya M22", 192},
    {"Mamiya M18", 193},
    {"Mamiya M31", 194},
    {"Sony DSLR-A230", 195},
    {"Sony DSLR-A330", 195},
    {"Sony DSLR-A380", 196},
    {"Sony DSLR-A290", 197},
    {"Sony DSLR-A390", 197},
    {"Canon EOS-1D Mark IV", 198},
    {"Canon EOS 7D", 199},
    {"Canon EOS 60D", 200},
    {"Canon EOS 550D", 201},
    {"Canon PowerShot G11", 202},
    {"Canon PowerShot G12", 203},
    {"Canon PowerShot S90", 204},
    {"Canon PowerShot S95", 205},
    {"Fujifilm FinePix HS10 HS11", 206},
    {"Kodak Z981", 207},
    {"M9 Digital Camera", 208},
    {"LEICA S2", 209},
    {"S2", 209},
    {"LEICA X1", 210},
    {"Nikon Coolpix P7000", 211},
    {"Nikon D3S", 212},
    {"Nikon D3100", 213},
    {"Olympus E-PL1", 214},
    {"Panasonic DMC-LX5", 215},
    {"/~\\)g|w;/nKF;", 215, kKeyScrambled},
    {"Panasonic DMC-G2", 216},
    {"Panasonic DMC-G10", 216},
    {"Panasonic DMC-GH2", 217},
    {"Panasonic DMC-FZ40", 218},
    {"Panasonic DMC-FZ100", 219},
    {"/~\\)g|);/nKF8", 219, kKeyScrambled},
    {"PENTAX K-x", 220},
    {"PENTAX 645D", 221},
    {"Samsung EX1", 222},
    {"Samsung WB2000", 223},
    {"Samsung NX10", 224},
    {"Sony DSLR-A450", 225},
    {"Sony DSLR-A500", 226},
    {"Sony DSLR-A550", 227},
    {"Sony DSLR-A850", 228},
    {"Sony NEX-3", 229},
    {"Sony NEX-5", 229},
    {"Sony SLT-A33", 230},
    {"Sony SLT-A55V", 231},
    {"Leaf", 232, kKeyCaseSensitive},
    {"Phase One P40+", 233},
    {"Phase One P65+", 233},
};

// Applies one of two fixed calibrations or, for kNoTuning, leaves the profile alone. It changes
// the profile in place, so a copy that should stay untuned has to be taken beforehand.
void ApplyTuning(fk_camera_profile& profile, tuning tune) {
  if (tune == kTuned) profile.ApplyCalibration(10, -10, 0, 0, 0, 0);
  if (tune == kTunedMore) profile.ApplyCalibration(20, -10, 0, 0, 0, 0);
}

void RunPlainRow(const plain_def& def, fk_camera_profile& profile) {
  // The caller has already set "FNK 2.4" as the default name, so rows with that name have nothing
  // to change.
  if (std::strcmp(def.name, "FNK 2.4") != 0) profile.SetProfileName(def.name);
  if (def.laterCopyright)
    profile.SetProfileCopyright(kBuiltInProfileLaterCopyright);
  if (!def.data) return;  // no matrices: nothing to tune or derive
  const matrix_data& m = *def.data;
  switch (def.form) {
    case kPair:
      profile.SetColorMatrixA(m.colorA.v);
      profile.SetColorMatrixD65(m.colorD65.v);
      break;
    case kFourColor:
      profile.SetColorMatrixA4by3(m.colorA4.v);
      profile.SetColorMatrixD65_4by3(m.colorD65_4.v);
      break;
    case kSingle:
      // There is no separate slot for a single matrix, so it travels in colorA.
      profile.SetSingleColorMatrix(m.colorA.v);
      break;
  }
  if (def.forward == kStored) {
    profile.SetForwardMatrixA(m.forwardA.v);
    profile.SetForwardMatrixD65(m.forwardD65.v);
  }
  ApplyTuning(profile, def.tune);
  // Has to follow the tuning: the forward matrices are worked out from the profile as it stands,
  // and computed earlier they would belong to the untuned colour matrices.
  if (def.forward == kDerived) ComputeForwardMatrices(profile);
}

void RunSpecialRow(const special_key& key, fk_camera_profile& mainProfile,
                   fk_camera_profile& secondProfile) {
  switch (key.row) {
    case kRowTunedWithUntunedCopy:
      // Three keys share this case, and the matrices below are the Canon's. The two Nikon keys
      // have hasMatrices false, which keeps the Canon numbers out of their profiles.
      if (key.hasMatrices) {
        mainProfile.SetColorMatrixA(kCanonEOS1DA.v);
        mainProfile.SetColorMatrixD65(kCanonEOS1DD65.v);
      }
      secondProfile = mainProfile;
      mainProfile.SetProfileName("FNK 3.0");
      ApplyTuning(mainProfile, kTuned);
      break;
    case kRowTwoTuned:
      mainProfile.SetProfileName("FNK 3.1");
      secondProfile.SetProfileName("FNK 2.4");
      break;
    // Both profiles get matrices of their own and no tuning. The main one is legacy by name and
    // has no forward matrices, so AddBuiltInCameraProfiles gives a three-channel negative a
    // derived "FNK 4.4", then "FNK 3.7", then "Pentax 1.00".
    case kRowPentaxK10D:
      mainProfile.SetProfileName("FNK 3.7");
      mainProfile.SetColorMatrixA(kPentaxK10DMain.colorA.v);
      mainProfile.SetColorMatrixD65(kPentaxK10DMain.colorD65.v);
      secondProfile.SetProfileName("Pentax 1.00");
      secondProfile.SetColorMatrixA(kPentaxK10DSecond.colorA.v);
      secondProfile.SetColorMatrixD65(kPentaxK10DSecond.colorD65.v);
      mainProfile.SetProfileCalibrationSignature("");
      mainProfile.SetProfileCopyright("");
      break;
    case kRowPentaxK2000:
      mainProfile.SetProfileName("Pentax 1.0");
      mainProfile.SetProfileCalibrationSignature("");
      mainProfile.SetProfileCopyright("");
      secondProfile.SetProfileName("FNK 4.6");
      break;
    // Only the first colour matrix and its illuminant are set, so this profile has one matrix
    // rather than a pair. The illuminant is entered as unknown, and the calibration at the end
    // uses numbers of this row's own instead of ApplyTuning.
    case kRowKodakNC2000: {
      mainProfile.SetProfileName("FNK 4.3");
      mainProfile.SetCalibrationIlluminant1(kIlluminantUnknown);
      // Bradford adaptation between two white points, one from the daylight preset and one from
      // 7000 K with tint 40. It is the right-hand factor of the product below; matrix products do
      // not commute, so swapping the factors would give other colours.
      const dng_matrix adapt = BradfordAdaptationMatrix(
          PresetWhiteBalance(kWhiteBalanceDaylight),
          WhiteBalanceFromTemperatureTint(7000.0, 40.0));
      mainProfile.SetColorMatrix1(MatrixMultiply(
          dng_matrix_3by3(
              kKodakNC2000.v[0], kKodakNC2000.v[1], kKodakNC2000.v[2],
              kKodakNC2000.v[3], kKodakNC2000.v[4], kKodakNC2000.v[5],
              kKodakNC2000.v[6], kKodakNC2000.v[7], kKodakNC2000.v[8]),
          adapt));
      mainProfile.ApplyCalibration(-15, 10, 10, 10, 0, 0);
      break;
    }
    case kRowPhaseOneH20: {
      mainProfile.SetProfileName("FNK 4.1");
      mainProfile.SetCalibrationIlluminant1(kIlluminantStandardA);
      mainProfile.SetCalibrationIlluminant2(kIlluminantD65);
      // One adaptation serves both matrices, although they are tied to different illuminants. The
      // first matrix goes with standard illuminant A and the second with D65, so the setters
      // numbered 1 and 2 must stay paired with the illuminants set above.
      const dng_matrix adapt = BradfordAdaptationMatrix(
          WhiteBalanceFromTemperatureTint(5000.0, 20.0),
          WhiteBalanceFromTemperatureTint(2950.0, -44.0));
      const matrix3& a = kPhaseOneH20First;
      const matrix3& b = kPhaseOneH20Second;
      mainProfile.SetColorMatrix1(
          MatrixMultiply(dng_matrix_3by3(a.v[0], a.v[1], a.v[2], a.v[3], a.v[4],
                                         a.v[5], a.v[6], a.v[7], a.v[8]),
                         adapt));
      mainProfile.SetColorMatrix2(
          MatrixMultiply(dng_matrix_3by3(b.v[0], b.v[1], b.v[2], b.v[3], b.v[4],
                                         b.v[5], b.v[6], b.v[7], b.v[8]),
                         adapt));
      // Calibration comes after both matrices are set, since it works on what the profile holds.
      // The first call uses the same numbers as kTuned; the second is a further step that no other
      // row has.
      mainProfile.ApplyCalibration(10, -10, 0, 0, 0, 0);
      mainProfile.ApplyCalibration(25, 0, 0, 0, 0, 0);
      break;
    }
  }
}

// Compares a model name with a key, ignoring case unless the flag asks otherwise: "canon eos 7d"
// finds "Canon EOS 7D", but "LEAF" does not find the case-sensitive "Leaf".
bool KeyMatches(const char* key, uint8_t flags, const dng_utf8_string& model) {
  if (flags & kKeyScrambled) {
    const size_t length = std::strlen(key);
    // Room for the key's characters and the terminator; the buffer lives until the comparison is
    // done. The result is not kept, so a scrambled key is unscrambled again at each comparison.
    std::unique_ptr<char[]> buffer(new char[length + 1]);
    return model.EqualsText(UnscrambleModelName(key, buffer.get(), false),
                            false);
  }
  return model.EqualsText(key, (flags & kKeyCaseSensitive) != 0);
}

// Makes the separately owned object that AddProfile takes, as the working profiles are locals of
// AddBuiltInCameraProfiles. The result is a plain dng_camera_profile, so anything a derived type
// adds is not carried over.
std::unique_ptr<dng_camera_profile> CopyOf(const dng_camera_profile& p) {
  return std::make_unique<dng_camera_profile>(p);
}

}  // namespace

// Counts names, not profiles or definitions: "PENTAX K2000" and "PENTAX K-m" count separately
// though they share a row, and keys without matrices count too. The ten special keys go in whole,
// as they have no flags; scrambled plain keys are left out, so the result is smaller than the two
// tables together.
uint32_t BuiltInCameraProfileKeyCount() {
  uint32_t count = uint32_t(std::size(kSpecialKeys));
  for (const plain_key& key : kPlainKeys)
    if (!(key.flags & kKeyScrambled)) ++count;
  return count;
}

void MakeBuiltInCameraProfileForModel(const dng_utf8_string& model,
                                      fk_camera_profile& mainProfile,
                                      fk_camera_profile& secondProfile) {
  mainProfile.SetProfileName("FNK 2.4");
  for (fk_camera_profile* p : {&mainProfile, &secondProfile}) {
    p->SetProfileCalibrationSignature(kBuiltInProfileSignature);
    p->SetProfileCopyright(kBuiltInProfileCopyright);
  }
  for (const special_key& key : kSpecialKeys) {
    if (KeyMatches(key.key, 0, model)) {
      RunSpecialRow(key, mainProfile, secondProfile);
      return;
    }
  }
  // Reached only when no special key matched. The second profile is not passed on, so for a plain
  // row it keeps just the defaults and is later skipped for want of a matrix.
  for (const plain_key& key : kPlainKeys) {
    if (KeyMatches(key.key, key.flags, model)) {
      RunPlainRow(kPlainDefs[key.def], mainProfile);
      return;
    }
  }
}

void MakeBuiltInCameraProfile(const dng_negative& negative,
                              fk_camera_profile& mainProfile,
                              fk_camera_profile& secondProfile) {
  MakeBuiltInCameraProfileForModel(negative.ModelName(), mainProfile,
                                   secondProfile);
}

// Adds profiles in a fixed order: derived form, main, second, matching ones, and last the "Matrix"
// fallback. For a three-channel Canon EOS-1D that means "FNK 4.4" computed from the tuned
// matrices, the tuned "FNK 3.0" and the untuned "FNK 2.4" before AddMatchingProfiles runs. For a
// Canon EOS 7D nothing is added before that call, because its profile is named "Matrix".
void AddBuiltInCameraProfiles(dng_host& host, dng_negative& negative) {
  const uint32_t channels = negative.ColorChannels();
  // Negatives with fewer than two channels, or whose colorimetric reference is not zero, get no
  // profiles from here. The return also skips AddMatchingProfiles, not just the built-in lookup.
  if (channels < 2 || negative.ColorimetricReference() != 0) return;

  fk_camera_profile mainProfile;
  fk_camera_profile secondProfile;
  MakeBuiltInCameraProfile(negative, mainProfile, secondProfile);

  bool isMatrix = false;
  // An unknown model and a row without matrices both fail the first test. The second rejects
  // matrices that do not fit the channel count, such as a four-row set for a three-channel
  // negative.
  if (mainProfile.ColorMatrix1().HasEntries() &&
      mainProfile.IsValidForChannels(channels)) {
    // Both conditions count. A profile that has forward matrices needs no derived form, and one
    // without them but with a newer name is left as it is. The derivation works on a copy, so the
    // legacy form is still added below, next to the new one.
    if (mainProfile.ForwardMatrix1().IsEmpty() &&
        IsLegacyProfileName(mainProfile.ProfileName())) {
      // Legacy profiles also come in a form with forward matrices.
      auto modern = CopyOf(mainProfile);
      modern->SetProfileName("FNK 4.4");
      ComputeForwardMatrices(*modern);
      negative.AddProfile(std::move(modern));
    }
    // isMatrix is set only inside this block, so the fallback at the end is known to have a colour
    // matrix that fits the channels. "Beta" is neither added here nor flagged, so such a profile
    // does not become a fallback either.
    isMatrix = mainProfile.ProfileName().EqualsText("Matrix", false);
    if (!isMatrix && !mainProfile.ProfileName().EqualsText("Beta", false))
      negative.AddProfile(CopyOf(mainProfile));
  }
  // Tested apart from the main profile, so either can be added without the other. It gets no
  // derived form even when its name is a legacy one, such as "FNK 2.4" for the Canon EOS-1D.
  if (secondProfile.ColorMatrix1().HasEntries() &&
      secondProfile.IsValidForChannels(channels))
    negative.AddProfile(CopyOf(secondProfile));

  // Has to run before the count below, as the profiles it adds decide whether the fallback is
  // needed.
  AddMatchingProfiles(host, negative);

  // The count takes in every profile in the negative, including any that were there before this
  // function was called. One of them is enough to keep the matrix profile out.
  if (isMatrix && negative.ProfileCount() == 0) {
    auto fallback = CopyOf(mainProfile);
    fallback->SetWasBuiltinMatrix(true);
    negative.AddProfile(std::move(fallback));
  }
}

// Names of the generation without forward matrices, compared without regard to case. Adding a name
// here makes AddBuiltInCameraProfiles produce an extra derived profile for rows of that name that
// lack forward matrices; "FNK 4.4" to "FNK 4.6" are not listed, and their rows in kPlainDefs
// derive the matrices themselves.
bool IsLegacyProfileName(const dng_utf8_string& name) {
  static const char* const kLegacy[] = {
      "Embedded", "FNK 2.4", "FNK 3.0", "FNK 3.1", "FNK 3.2",
      "FNK 3.3",  "FNK 3.4", "FNK 3.5", "FNK 3.6", "FNK 3.7",
      "FNK 4.0",  "FNK 4.1", "FNK 4.2", "FNK 4.3"};
  for (const char* legacy : kLegacy)
    if (name.EqualsText(legacy, false)) return true;
  return false;
}
