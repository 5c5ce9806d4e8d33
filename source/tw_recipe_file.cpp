/*
 * Saves a recipe as an XMP document and loads it back. Writing gathers the edit lists, tone curve,
 * tuners, settings and base profile into one TXMPMeta, serialises it and only then replaces the
 * target file. Reading parses the file into local values first and changes the recipe after the
 * last of them has been accepted, so a TextError on the way leaves the recipe as it was. Lists are
 * stored as numbered structs that the reader follows until one is missing, and the profile and its
 * fingerprint travel as hex text. Broken structs and bad profiles throw, while absent or
 * out-of-range settings fall back to defaults.
 */
#include "source/tw_recipe_file.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <iterator>

#include "dng/base/dng_memory.h"
#include "dng/io/dng_camera_profile_file.h"
#include "dng/io/dng_memory_stream.h"
#include "ormund/core/CFilePort.h"
#include "ormund/core/CVolEntry.h"
#include "ormund/core/FilePaths.h"
#include "platform/files.h"
#include "source/tw_assert.h"
#include "source/tw_save_file.h"
#include "source/tw_text_error.h"
#include "source/tw_utils.h"

namespace Project {

namespace {

// The position is the tuner's index in tuners_ and for SetMatrixTuner. The strings are property
// names in saved files, so after a renaming older files would load that tuner as 0.
const char* const kTunerNames[Recipe::kTunerCount] = {
    "TunerRedHue1",          "TunerRedSaturation1", "TunerGreenHue1",
    "TunerGreenSaturation1", "TunerBlueHue1",       "TunerBlueSaturation1",
    "TunerTemperature1",     "TunerTint1"};

// Numbering starts at 0, and the tone curve's points use the same names. Reader and writer both
// build their paths from this, so a change here cuts off existing files.
std::string ItemName(int32_t index) { return "Edit" + std::to_string(index); }

std::string ItemPath(const char* listName, int32_t index) {
  std::string path;
  TXMPUtils::ComposeStructFieldPath(kRecipeNamespace, listName,
                                    kRecipeNamespace, ItemName(index).c_str(),
                                    &path);
  return path;
}

// Answers false when the property is absent, which lets the caller choose between a default and an
// error.
bool GetText(const TXMPMeta& meta, const char* name, std::string& value) {
  return meta.GetProperty(kRecipeNamespace, name, &value, nullptr);
}

bool GetField(const TXMPMeta& meta, const std::string& structPath,
              const char* field, std::string& value) {
  return meta.GetStructField(kRecipeNamespace, structPath.c_str(),
                             kRecipeNamespace, field, &value, nullptr);
}

void SetInteger(TXMPMeta& meta, const char* name, int32_t value) {
  meta.SetProperty(kRecipeNamespace, name, std::to_string(value));
}

void SetFieldInteger(TXMPMeta& meta, const std::string& structPath,
                     const char* field, int32_t value) {
  meta.SetStructField(kRecipeNamespace, structPath.c_str(), kRecipeNamespace,
                      field, std::to_string(value).c_str());
}

void WriteColorEdits(TXMPMeta& meta, const char* listName,
                     const std::vector<ColorEdit>& edits) {
  // An empty list writes nothing, and the reader, finding no first item, returns an empty list
  // again. For an edit that exists the whole set of fields must be written, because the reader
  // takes a gap as damage.
  for (size_t i = 0; i < edits.size(); ++i) {
    const std::string path = ItemPath(listName, int32_t(i));
    for (int32_t f = 0; f < ColorEdit::kFieldCount; ++f)
      SetFieldInteger(meta, path, EditFieldName(f), *edits[i].FieldAt(f));
  }
}

int32_t PinToInt32(double x) {
  // NaN fails both comparisons below and would reach the cast, where converting it is undefined.
  if (std::isnan(x)) return 0;
  // The limits are tested before the cast, since converting a double outside the int32_t range is
  // undefined: 3000000000 becomes 2147483647.
  if (x <= double(INT32_MIN)) return INT32_MIN;
  if (x >= double(INT32_MAX)) return INT32_MAX;
  return int32_t(x);
}

// Saves the bytes whole over the target: a failure midway keeps the old
// recipe (unless, in place, not even its bytes could go back, which
// DamagedFileError says), and a shared folder cannot slip another file in.
void ReplaceFileContents(const Ormund::CFile& target,
                         const std::string& bytes) {
  // Through links to the file itself: a linked recipe keeps its link.
  std::string targetPath = Ormund::NativePath(target.GetPathBuffer());
  std::string resolved;
  if (platform::ResolvePath(targetPath, resolved)) targetPath = resolved;
  // A recipe the user may write in a folder they may not still saves.
  SaveFileWhole(targetPath, bytes);
}

}  // namespace

// Entry i must name the member that ColorEdit::FieldAt(i) returns, because reading and writing
// pair the two by index; a different order would put values into the wrong fields.
const char* EditFieldName(int32_t index) {
  static const char* const kNames[ColorEdit::kFieldCount] = {
      "SrcHue",    "SrcSat",        "HueAdjust", "SatAdjust",
      "ValAdjust", "FeatherAdjust", "HueLow",    "HueHigh",
      "SatLow",    "SatHigh",       "Enabled"};
  TW_ASSERT(index >= 0 && index < ColorEdit::kFieldCount, "invalid param");
  return kNames[index];
}

int32_t ReadDecimalReal(const std::string& text) {
  // The fraction is cut off, not rounded: "12.7" gives 12. Text that does not begin with a number
  // gives 0.
  return PinToInt32(std::strtod(text.c_str(), nullptr));
}

// Reading stops at the first character that is not a digit, so "1e2" gives 1 here but 100 in
// ReadDecimalReal. Numbers too long for strtoll stop at its limits and are then pinned to int32_t.
int32_t ReadDecimalInteger(const std::string& text) {
  const long long value = std::strtoll(text.c_str(), nullptr, 10);
  return PinToInt32(double(value));
}

std::string HexEncodeStream(dng_stream& stream) {
  static const char kDigits[] = "0123456789ABCDEF";
  // Bytes still in the write buffer have to land before the length is taken and the stream is read
  // back.
  stream.FlushWriteBuffer();
  const uint64_t length = stream.TotalLength();
  std::string text;
  text.reserve(size_t(length) * 2);
  stream.SeekForReading(0);
  for (uint64_t i = 0; i < length; ++i) {
    const uint8_t byte = stream.ReadU8();
    // The high half goes first, the order HexDecodeToStream expects: byte 165 becomes "A5".
    text.push_back(kDigits[byte >> 4]);
    text.push_back(kDigits[byte & 15]);
  }
  return text;
}

void HexDecodeToStream(const std::string& text, dng_stream& stream) {
  // Indexed by the code minus that of "0": digits, then the seven
  // characters before "A" (read as 0), then "A" to "F".
  static const uint8_t kValues[23] = {0, 1, 2, 3, 4, 5,  6,  7,  8,  9,  0, 0,
                                      0, 0, 0, 0, 0, 10, 11, 12, 13, 14, 15};
  auto value = [](char c) {
    // The subtraction is unsigned, so a character below "0" wraps to a huge index and one test
    // catches both ends. "F" gives 22, the last entry; lower-case "a" gives 49 and is refused.
    const uint32_t index = uint32_t(uint8_t(c)) - uint32_t('0');
    if (index > 22) throw TextError("bad base profile");
    return kValues[index];
  };
  // The text is decoded in full before the stream is touched, so a bad character throws with the
  // stream unchanged. "3F" becomes 3 * 16 + 15 = 63, and an odd last character is ignored.
  std::vector<uint8_t> bytes(text.size() / 2);
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = uint8_t(value(text[2 * i]) * 16 + value(text[2 * i + 1]));
  // Drops whatever the stream held, so a shorter result leaves no old bytes behind it.
  stream.ChangeLength(0);
  stream.Seek(0);
  if (!bytes.empty()) stream.WriteBytes(bytes.data(), uint32_t(bytes.size()));
  stream.FlushWriteBuffer();
}

TXMPMeta ParseRecipeFile(const Ormund::CString& path) {
  const Ormund::CFile file(path);
  Ormund::CFilePort port(file, Ormund::CFilePort::kReadShareAll);
  const uint64_t length = port.GetLength();
  // A recipe is a few hundred kilobytes; anything this large is not one.
  if (length > kMaxRecipeFileBytes) throw TextError("corrupt");
  std::string buffer(size_t(length), '\0');
  if (length > 0) port.Read(buffer.data(), uint32_t(length));
  TXMPMeta meta;
  meta.ParseFromBuffer(buffer.data(), XMP_StringLen(length), 0);
  return meta;
}

std::vector<ColorEdit> ReadColorEdits(const TXMPMeta& meta,
                                      const char* listName, int32_t limit) {
  std::vector<ColorEdit> edits;
  // Reading ends at the first missing number or at the limit; items beyond either are ignored.
  for (int32_t k = 0; int32_t(edits.size()) < limit; ++k) {
    const std::string path = ItemPath(listName, k);
    ColorEdit edit;
    for (int32_t f = 0; f < ColorEdit::kFieldCount; ++f) {
      std::string text;
      if (!GetField(meta, path, EditFieldName(f), text)) {
        // A missing first field means there is no such item and the list is complete. A later
        // field missing means an item that was begun but is not whole, and the load fails.
        if (f == 0) return edits;
        throw TextError("corrupt");
      }
      *edit.FieldAt(f) = ReadDecimalReal(text);
    }
    // So far the values are merely within int32_t. Normalize brings them into the ranges the edit
    // keeps and puts the saturation window in order.
    edit.Normalize();
    edits.push_back(edit);
  }
  return edits;
}

fk_tone_curve ReadToneCurve(const TXMPMeta& meta) {
  fk_tone_curve curve;
  curve.fCount = 0;
  for (int32_t k = 0; k < fk_tone_curve::kMaxPoints; ++k) {
    const std::string path = ItemPath("ToneCurve", k);
    std::string x;
    // No X means no further point, whereas an X without its Y is damage and throws.
    if (!GetField(meta, path, "X", x)) break;
    std::string y;
    if (!GetField(meta, path, "Y", y)) throw TextError("corrupt");
    curve.fPoint[k].x = ReadDecimalInteger(x);
    curve.fPoint[k].y = ReadDecimalInteger(y);
    curve.fCount = k + 1;
  }
  // A curve that fails its validity check is replaced by the reset curve and does not stop the
  // load.
  if (!curve.IsValid()) curve.Reset();
  return curve;
}

// Answers false just when the recipe holds no base profile. Once that property is there, its
// fingerprint, model name and display name are required and a missing one throws; the entry may be
// partly filled by then, so callers must discard it.
bool ReadBaseProfile(const TXMPMeta& meta, BaseProfileEntry& entry) {
  std::string hex;
  if (!GetText(meta, "BaseProfile", hex)) return false;
  dng_memory_stream profileStream(DefaultMemoryAllocator());
  HexDecodeToStream(hex, profileStream);
  // Decoding leaves the position at the end of the written bytes, so the stream is rewound before
  // the profile is read.
  profileStream.SeekForReading(0);
  // A profile that does not read, or has no colour matrix, cannot serve as
  // a base profile whatever its fingerprint says.
  if (!entry.profile.ReadFromStream(profileStream) ||
      !entry.profile.HasColorMatrix1())
    throw TextError("bad base profile");

  std::string fingerprintHex;
  if (!GetText(meta, "BaseProfileFingerprint", fingerprintHex))
    throw TextError("need base profile fingerprint");
  dng_memory_stream fingerprintStream(DefaultMemoryAllocator());
  HexDecodeToStream(fingerprintHex, fingerprintStream);
  fingerprintStream.SeekForReading(0);
  dng_md5_fingerprint stored;
  fingerprintStream.ReadBytes(stored.data, 16);
  // The stored value is compared with the fingerprint of the profile as it was read back, not with
  // a hash of the hex text.
  if (!(stored == entry.profile.GetFingerprint()))
    throw TextError("base profile fingerprint mismatch");

  if (!GetText(meta, "BaseProfileModelName", entry.modelName))
    throw TextError("missing base profile modelname");
  if (!GetText(meta, "BaseProfileUIName", entry.displayName))
    throw TextError("missing base profile UI name");
  return true;
}

void WriteBaseProfile(TXMPMeta& meta, const BaseProfileEntry* entry) {
  TW_ASSERT(entry != nullptr, "bad base profile");
  dng_memory_stream stream(DefaultMemoryAllocator());
  tiff_dng_extended_color_profile writer(entry->profile);
  // The profile is written to memory first because an XMP property holds text, not raw bytes.
  writer.Put(stream, true);
  stream.FlushWriteBuffer();
  meta.SetProperty(kRecipeNamespace, "BaseProfile", HexEncodeStream(stream));

  dng_memory_stream fingerprint(DefaultMemoryAllocator());
  // The 16 raw bytes become 32 hex digits, which ReadBaseProfile turns back into 16 bytes.
  fingerprint.WriteBytes(entry->profile.GetFingerprint().data, 16);
  meta.SetProperty(kRecipeNamespace, "BaseProfileFingerprint",
                   HexEncodeStream(fingerprint));
  meta.SetProperty(kRecipeNamespace, "BaseProfileModelName", entry->modelName);
  meta.SetProperty(kRecipeNamespace, "BaseProfileUIName", entry->displayName);
}

// ---- Recipe members ----

void Recipe::WriteFile(const Ormund::CString& path) {
  TXMPMeta meta;
  meta.SetProperty(kRecipeNamespace, "Version", "1.0");
  WriteColorEdits(meta, "ColorAdjustments1", edits1_);
  WriteColorEdits(meta, "ColorAdjustments2", edits2_);
  // The count is pinned so that the loop cannot run past the end of fPoint, whatever fCount holds.
  const int32_t points =
      std::max(0, std::min(toneCurve_.fCount, fk_tone_curve::kMaxPoints));
  for (int32_t k = 0; k < points; ++k) {
    const std::string item = ItemPath("ToneCurve", k);
    SetFieldInteger(meta, item, "X", toneCurve_.fPoint[k].x);
    SetFieldInteger(meta, item, "Y", toneCurve_.fPoint[k].y);
  }
  for (int32_t i = 0; i < kTunerCount; ++i)
    SetInteger(meta, kTunerNames[i], tuners_[i]);
  meta.SetProperty(kRecipeNamespace, "InternalName", internalName_.Text());
  meta.SetProperty(kRecipeNamespace, "Copyright", copyright_.Text());
  SetInteger(meta, "EmbedPolicy", embedPolicy_);
  SetInteger(meta, "BaseToneCurve", baseToneCurve_);
  // This throws before the target file is touched, so a refused save leaves the earlier recipe on
  // disk. ReadFile, by contrast, accepts a recipe with no base profile.
  if (!baseProfile_)
    throw TextError("cannot save profile worksheet without valid base profile");
  WriteBaseProfile(meta, baseProfile_.get());

  std::string packet;
  // The wrapper option leaves out the packet markers and padding, which a file that is nothing but
  // XMP does not need.
  meta.SerializeToString(&packet, kXMP_OmitPacketWrapper, 0);
  // The save commands create the file; a missing one is an error here.
  const Ormund::CFile file(path);
  ReplaceFileContents(file, packet);
}

void Recipe::ReadFile(const Ormund::CString& path, bool refresh) {
  const TXMPMeta meta = ParseRecipeFile(path);
  std::string text;
  (void)GetText(meta, "Version", text);  // not checked; may be missing

  // From here to Reset the results go into locals, because a later step may still throw.
  const std::vector<ColorEdit> edits1 =
      ReadColorEdits(meta, "ColorAdjustments1", kMaxColorEdits);
  const std::vector<ColorEdit> edits2 =
      ReadColorEdits(meta, "ColorAdjustments2", kMaxColorEdits);
  const fk_tone_curve curve = ReadToneCurve(meta);

  // Zeroed first, so a tuner the file lacks loads as 0; one that is present is pinned, 250
  // becoming 100.
  int32_t tuners[kTunerCount] = {};
  for (int32_t i = 0; i < kTunerCount; ++i)
    if (GetText(meta, kTunerNames[i], text))
      tuners[i] = PinInt32(-100, ReadDecimalInteger(text), 100);

  std::string internalName;
  (void)GetText(meta, "InternalName", internalName);
  std::string copyright;
  (void)GetText(meta, "Copyright", copyright);

  int32_t embedPolicy = 3;
  if (GetText(meta, "EmbedPolicy", text)) {
    embedPolicy = ReadDecimalInteger(text);
    // An out-of-range policy becomes the default, not the nearest valid value: -1 gives 3, the
    // same as a missing property.
    if (embedPolicy < 0 || embedPolicy > 3) embedPolicy = 3;
  }
  int32_t baseToneCurve = 0;
  if (GetText(meta, "BaseToneCurve", text)) {
    baseToneCurve = ReadDecimalInteger(text);
    // Likewise 7 becomes 0 here, not 2.
    if (baseToneCurve < 0 || baseToneCurve > 2) baseToneCurve = 0;
  }

  BaseProfileEntry entry;
  const bool hasBase = ReadBaseProfile(meta, entry);

  // Everything read: only now does the recipe change.
  Reset();
  // These assignments have to follow Reset, which would otherwise discard what was just loaded.
  edits1_ = edits1;
  edits2_ = edits2;
  toneCurve_ = curve;
  SetCopyright(copyright.c_str());
  SetEmbedPolicy(embedPolicy);
  SetBaseToneCurve(baseToneCurve);
  SetInternalName(internalName.c_str(), false);
  for (int32_t i = 0; i < kTunerCount; ++i) SetMatrixTuner(i, tuners[i]);
  // Without a stored profile the base profile stays as Reset left it.
  if (hasBase) {
    (void)AddBaseProfileToList(entry);  // a listed copy is fine
    SetBaseProfile(entry, false);
  }
  // The setters mark what they change; a recipe just read is as on disk,
  // so closing it must not ask to save.
  SetModified(false, refresh);

  // The recipe is read; a failing refresh must not undo that.
  try {
    // The menu and controls are updated on request, but the images are rendered again either way,
    // since the recipe behind them has changed. If one of these calls throws, the ones after it
    // are skipped.
    if (refresh) {
      host_->UpdateFromRecipe();
      host_->RebuildBaseProfileMenu();
    }
    host_->RerenderAllImages(*this, true);
  } catch (...) {
  }
}

}  // namespace Project
