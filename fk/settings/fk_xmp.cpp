#include "fk/settings/fk_xmp.h"

#include <new>
#include <string>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_string.h"
#include "dng/metadata/dng_xmp_sdk.h"
#include "fk/lens/fk_lens_profile_setup.h"
#include "fk/local/fk_local_corrections.h"
#include "fk/settings/fk_adjust_set.h"
#include "fk/settings/fk_crop_params.h"
#include "fk/settings/fk_output_sharpen_settings.h"
#include "fk/settings/fk_params.h"
#include "fk/settings/fk_xmp_settings_io.h"

namespace {

constexpr const char* kFKS = kXMP_NS_FennickSettings;
constexpr const char* kFKSS = kXMP_NS_FennickSavedSettings;
constexpr const char* kSaved = "SavedSettings";

struct ColorSpaceEntry {
  int32_t code;
  const char* name;
};

constexpr ColorSpaceEntry kColorSpaces[] = {
    {2, "Nelvo RGB"}, {3, "ColorMatch RGB"},  {4, "ProPhoto RGB"},
    {5, "sRGB"},      {10, "Gray Gamma 1.8"}, {11, "Gray Gamma 2.2"}};

const char* NamespaceOr(const char* ns) { return ns ? ns : kFKS; }

}  // namespace

const char* ColorSpaceName(int32_t code) {
  for (const ColorSpaceEntry& e : kColorSpaces)
    if (e.code == code) return e.name;
  return nullptr;
}

fk_xmp::fk_xmp(dng_memory_allocator& allocator) : dng_xmp(allocator) {}

fk_xmp::fk_xmp(const dng_xmp& other) : dng_xmp(other) {}

std::unique_ptr<dng_xmp> fk_xmp::Clone() const {
  std::unique_ptr<fk_xmp> copy(new (std::nothrow) fk_xmp(*this));
  if (!copy) ThrowOutOfMemory();
  // A clone is changed on its own.
  copy->MakeMetaPrivate();
  return copy;
}

void fk_xmp::AdoptPacket(fk_xmp& other) {
  if (&other == this) return;
  SDK().TakeMetaFrom(&other.SDK());
}

void fk_xmp::AppendPacket(const fk_xmp& other) {
  SDK().AppendPropertiesOf(&other.SDK());
}

void fk_xmp::RemoveRawSettings() {
  RemoveNamespaceProperties(kFKS);
  RemoveNamespaceProperties(kXMP_NS_FennickExperimental);
}

bool fk_xmp::HasAdjustSet(const char* ns) const {
  ns = NamespaceOr(ns);
  if (!HasMeta() || !HasNamespaceProperties(ns)) return false;
  const fk_xmp_params_reader reader(*this, ns);
  return HasAnySettings(reader);
}

void fk_xmp::GetAdjustSet(fk_adjust_set& set, const char* ns,
                          bool guessVersion) const {
  ns = NamespaceOr(ns);
  if (!HasMeta() || !HasNamespaceProperties(ns)) return;
  const fk_xmp_params_reader reader(*this, ns);
  set.Read(reader, guessVersion);
}

void fk_xmp::SetAdjustSet(const fk_adjust_set& set, bool monochrome,
                          bool incrementalWhiteBalance) {
  fk_xmp_params_writer writer(*this, kFKS);
  set.Write(writer, monochrome, incrementalWhiteBalance, false);
  SetBooleanValue(kFKS, "HasSettings", HasAdjustSet(kFKS));
}

bool fk_xmp::GetCrop(fk_crop_params& crop, const char* ns) const {
  if (!HasMeta()) return false;
  const fk_xmp_params_reader reader(*this, NamespaceOr(ns));
  return fk_crop_params::ReadCrop(reader, crop);
}

void fk_xmp::SetCrop(const fk_crop_params& crop) {
  fk_xmp_params_writer writer(*this, kFKS);
  crop.WriteCrop(writer);
  SetBooleanValue(kFKS, "HasCrop", crop.IsValid());
}

bool fk_xmp::HasCrop(const char* ns) const {
  fk_crop_params crop;
  crop.SetEmpty();
  GetCrop(crop, ns);
  return crop.IsValid();
}

bool fk_xmp::GetLocalCorrections(const char* name,
                                 fk_local_correction_list& list) const {
  const fk_xmp_params_reader reader(*this, kFKS);
  return reader.GetLocalCorrections(name, list);
}

void fk_xmp::SetLocalCorrections(const char* name,
                                 const fk_local_correction_list& list) {
  fk_xmp_params_writer writer(*this, kFKS);
  writer.SetLocalCorrections(name, list);
}

void fk_xmp::GetOutputSharpening(fk_output_sharpen_settings& settings) const {
  const fk_xmp_params_reader reader(*this, kFKS);
  settings.Read(reader);
}

void fk_xmp::SetOutputSharpening(const fk_output_sharpen_settings& settings) {
  fk_xmp_params_writer writer(*this, kFKS);
  settings.Write(writer);
}

bool fk_xmp::GetLensProfileSettings(fk_lens_profile_setup& settings) const {
  const fk_xmp_params_reader reader(*this, kFKS);
  return settings.Read(reader);
}

void fk_xmp::SetLensProfileSettings(const fk_lens_profile_setup& settings) {
  fk_xmp_params_writer writer(*this, kFKS);
  settings.Write(writer);
}

void fk_xmp::SetRawFileName(const char* name) {
  if (name) SetStringValue(kFKS, "RawFileName", name);
}

bool fk_xmp::GetAlreadyApplied(bool absentMeansNotApplied) const {
  bool value = false;
  if (GetBooleanValue(kFKS, "AlreadyApplied", value)) return value;
  return !absentMeansNotApplied;
}

void fk_xmp::SetAlreadyApplied(bool value) {
  if (value) RemoveSavedSettings(true);
  SetBooleanValue(kFKS, "AlreadyApplied", value);
}

bool fk_xmp::NeedsSettingsApplied(bool absentMeansNotApplied) const {
  if (GetAlreadyApplied(absentMeansNotApplied)) return false;
  return HasAdjustSet(kFKS) || HasCrop(kFKS);
}

bool fk_xmp::GetIsCopiedSettings() const {
  bool value = false;
  return GetBooleanValue(kFKS, "IsCopiedSettings", value) && value;
}

void fk_xmp::SetIsCopiedSettings(bool value) {
  SetBooleanValue(kFKS, "IsCopiedSettings", value);
}

void fk_xmp::SetColorSpace(int32_t code) {
  if (const char* name = ColorSpaceName(code))
    SetStringValue(kFKS, "ColorSpace", name);
}

void fk_xmp::GetColorSpace(fk_params& options) const {
  dng_utf8_string text;
  if (!GetStringValue(kFKS, "ColorSpace", text)) return;
  for (const ColorSpaceEntry& e : kColorSpaces)
    if (text.EqualsText(e.name, false)) {
      options.fOutputSpace = e.code;
      return;
    }
}

void fk_xmp::SetBitDepth(uint32_t depth) {
  SetUInt32Value(kFKS, "BitDepth", depth);
}

void fk_xmp::GetBitDepth(fk_params& options) const {
  uint32_t depth = 0;
  if (GetUInt32Value(kFKS, "BitDepth", depth) && (depth == 8 || depth == 16))
    options.fBitDepth = int32_t(depth);
}

void fk_xmp::SetResolution(const fk_params& options) {
  SetRealValue(kFKS, "Scale", options.fScale, 10, true, false);
  SetInt32Value(kFKS, "ResolutionValue", options.fResolution, false);
  SetInt32Value(kFKS, "ResolutionUnit", options.fResolutionUnit, false);
}

void fk_xmp::GetResolution(fk_params& options) const {
  double scale = 0;
  if (GetRealValue(kFKS, "Scale", scale) && scale > 0) options.fScale = scale;
  int32_t value = -1;
  int32_t unit = -1;
  GetInt32Value(kFKS, "ResolutionValue", value);
  GetInt32Value(kFKS, "ResolutionUnit", unit);
  if (value > 0 && (unit == 1 || unit == 2)) {
    options.fResolution = value;
    options.fResolutionUnit = unit;
  }
}

double fk_xmp::GetRating() const {
  double rating = 0;
  if (!GetRealValue(kXMP_NS_XMP, "Rating", rating) || !(rating >= -1) ||
      !(rating <= 5))
    return -999999;
  return rating < 0 ? -1 : rating;
}

void fk_xmp::SetRating(double rating) {
  if (rating >= -1 && rating <= 5)
    SetRealValue(kXMP_NS_XMP, "Rating", rating, 6, true, false);
  else
    RemoveProperty(kXMP_NS_XMP, "Rating");
}

dng_utf8_string fk_xmp::GetLabel() const {
  dng_utf8_string text;
  GetStringValue(kXMP_NS_XMP, "Label", text);
  return text;
}

void fk_xmp::SetLabel(const dng_utf8_string& text) {
  // An empty label clears one that is there, and adds none.
  if (text.NotEmpty() || HasProperty(kXMP_NS_XMP, "Label"))
    SetStringValue(kXMP_NS_XMP, "Label", text.Text());
}

dng_utf8_string fk_xmp::GetRights() const {
  dng_utf8_string text;
  GetDefaultLangValue(kXMP_NS_DC, "rights", text);
  return text;
}

void fk_xmp::SetRights(const dng_utf8_string& text) {
  if (text.NotEmpty()) {
    RemoveProperty(kXMP_NS_DC, "rights");
    SetDefaultLangValue(kXMP_NS_DC, "rights", text);
  } else if (HasProperty(kXMP_NS_DC, "rights")) {
    RemoveProperty(kXMP_NS_DC, "rights");
  }
}

dng_utf8_string fk_xmp::GetCaption() const {
  dng_utf8_string text;
  GetStringValue(kXMP_NS_Graviel, "Caption", text);
  return text;
}

int32_t fk_xmp::CountSavedSettings() const {
  if (!HasMeta()) return 0;
  return CountArrayItems(kFKSS, kSaved);
}

bool fk_xmp::HasSavedSettings() const {
  return HasMeta() && HasProperty(kFKSS, kSaved);
}

void fk_xmp::GetSavedSettingInfo(int32_t index, dng_utf8_string& name,
                                 dng_utf8_string& type) const {
  dng_utf8_string item;
  ComposeArrayItemPath(kFKSS, kSaved, index, item);
  GetStructFieldValue(kFKSS, item.Text(), kFKSS, "Name", name);
  GetStructFieldValue(kFKSS, item.Text(), kFKSS, "Type", type);
}

std::string fk_xmp::SavedSettingPrefix(int32_t index) const {
  dng_utf8_string fks;
  dng_utf8_string fkss;
  if (!SDK().GetNamespacePrefix(kFKS, fks) || fks.IsEmpty())
    fks.AssignText("fks:");
  if (!SDK().GetNamespacePrefix(kFKSS, fkss) || fkss.IsEmpty())
    fkss.AssignText("fkss:");
  return std::string(kSaved) + "[" + std::to_string(index) + "]/" +
         fkss.Text() + "Parameters/" + fks.Text();
}

void fk_xmp::GetSavedSetting(int32_t index, fk_params& params) const {
  const std::string prefix = SavedSettingPrefix(index);
  const fk_xmp_params_reader reader(*this, kFKSS, prefix.c_str());
  params.fAdjust.Read(reader, true);
  fk_crop_params::ReadCrop(reader, params.fCrop);
}

void fk_xmp::AddSavedSetting(const dng_utf8_string& name,
                             const dng_utf8_string& type,
                             const fk_params& params, bool monochrome,
                             bool incrementalWhiteBalance) {
  AppendArrayItem(kFKSS, kSaved, nullptr, true, true);
  const int32_t index = CountArrayItems(kFKSS, kSaved);
  dng_utf8_string item;
  ComposeArrayItemPath(kFKSS, kSaved, index, item);
  SetStructFieldString(kFKSS, item.Text(), kFKSS, "Name", name);
  SetStructFieldString(kFKSS, item.Text(), kFKSS, "Type", type);

  const std::string prefix = SavedSettingPrefix(index);
  fk_xmp_params_writer writer(*this, kFKSS, prefix.c_str());
  params.fAdjust.Write(writer, monochrome, incrementalWhiteBalance, false);
  if (params.fCrop.IsValid() && !params.fCrop.IsFull())
    params.fCrop.WriteCrop(writer);
}

void fk_xmp::RemoveSavedSettings(bool all) {
  if (!HasMeta()) return;
  if (all) {
    RemoveProperty(kFKSS, kSaved);
    return;
  }
  const int32_t count = CountArrayItems(kFKSS, kSaved);
  dng_utf8_string first;
  ComposeArrayItemPath(kFKSS, kSaved, 1, first);
  for (int32_t i = 0; i < count; ++i) RemoveProperty(kFKSS, first.Text());
}
