// The lens-profile records of the engine XMP object.
#include "fk/settings/fk_xmp.h"

#include <string>

#include "dng/base/dng_string.h"
#include "dng/metadata/dng_xmp_sdk.h"
#include "fk/lens/fk_lens_profile.h"
#include "fk/settings/fk_xmp_settings_io.h"

namespace {

constexpr const char* kNS = kXMP_NS_Graviel;
constexpr const char* kArray = "CameraProfiles";
const char* const kChannelNames[3] = {
    "ChromaticRedGreenModel", "ChromaticGreenModel", "ChromaticBlueGreenModel"};

// A size read as a real: the nearest whole number, 0 below zero.
uint32_t SizeFromReal(double v) {
  if (!(v > 0)) return 0;
  if (v >= 4294967295.0) return 0xFFFFFFFFu;
  return uint32_t(v + 0.5);
}

// Paths of one item: "CameraProfiles[i]/stCamera:" and the structures
// below it.
struct fk_lens_item_paths {
  fk_lens_item_paths(const dng_xmp& xmp, int32_t index) {
    dng_utf8_string item;
    xmp.ComposeArrayItemPath(kNS, kArray, index, item);
    fItem = item.Text();
    dng_utf8_string prefix;
    xmp.ComposeStructFieldPath(kNS, item.Text(), kXMP_NS_CameraProfile, "x",
                               prefix);
    // The field path ends "stCamera:x"; what precedes the x is the prefix.
    const std::string p = prefix.Text();
    fStPrefix = p.substr(fItem.size() + 1, p.size() - fItem.size() - 2);
  }
  std::string Fields() const { return fItem + "/" + fStPrefix; }
  std::string Model(uint32_t kind) const {
    return fItem + "/" + fStPrefix + LensModelKindName(kind);
  }
  std::string ModelFields(uint32_t kind) const {
    return Model(kind) + "/" + fStPrefix;
  }
  std::string Sub(uint32_t kind, const char* name) const {
    return ModelFields(kind) + name + "/" + fStPrefix;
  }

  std::string fItem;
  std::string fStPrefix;
};

}  // namespace

uint32_t fk_xmp::WriteLensProfiles(const fk_lens_profile& profile) {
  RemoveProperty(kNS, kArray);
  const fk_lens_profile_header& h = profile.fHeader;
  int32_t index = 0;
  for (const fk_lens_profile_record& record : profile.fRecords) {
    ++index;
    AppendArrayItem(kNS, kArray, nullptr, false, true);
    const fk_lens_item_paths paths(*this, index);
    const std::string fields = paths.Fields();
    fk_xmp_params_writer w(*this, kNS, fields.c_str());
    auto text = [&w](const char* name, const dng_utf8_string& s) {
      if (s.NotEmpty()) w.SetString(name, s);
    };
    auto real = [&w](const char* name, double v) {
      if (v > 0) w.SetReal(name, v, 6, true, false);
    };
    text("Author", h.fAuthor);
    text("Make", h.fMake);
    text("Model", h.fModel);
    text("UniqueCameraModel", h.fUniqueCameraModel);
    w.SetBoolean("FennickProfile", h.fRawProfile);
    h.fLensID.Write(w);
    text("CameraPrettyName", h.fCameraPrettyName);
    text("LensPrettyName", h.fLensPrettyName);
    text("ProfileName", h.fProfileName);
    real("SensorFormatFactor", h.fSensorFormatFactor);
    if (h.fImageWidth != 0 && h.fImageLength != 0) {
      w.SetReal("ImageWidth", h.fImageWidth, 6, true, false);
      w.SetReal("ImageLength", h.fImageLength, 6, true, false);
    }
    real("FocalLength", record.fFocalLength);
    real("FocusDistance", record.fFocusDistance);
    real("ApertureValue", record.fApertureValue);

    const std::string model = paths.ModelFields(h.fModelKind);
    fk_xmp_params_writer mw(*this, kNS, model.c_str());
    mw.SetInteger("Version", h.fModelVersion, false);
    if (!record.fDistortion->IsEmpty()) record.fDistortion->Write(mw);
    if (record.HasChromatic())
      for (uint32_t c = 0; c < 3; ++c) {
        const std::string sub = paths.Sub(h.fModelKind, kChannelNames[c]);
        fk_xmp_params_writer cw(*this, kNS, sub.c_str());
        record.fChromatic[c]->Write(cw);
      }
    if (record.HasVignette()) {
      const std::string sub = paths.Sub(h.fModelKind, "VignetteModel");
      fk_xmp_params_writer vw(*this, kNS, sub.c_str());
      record.fVignette->Write(vw);
    }
  }
  return uint32_t(index);
}

bool fk_xmp::ReadLensProfileHeader(fk_lens_profile_header& header) const {
  fk_lens_profile_header h;
  if (!HasMeta() || CountArrayItems(kNS, kArray) < 1) return false;
  const fk_lens_item_paths paths(*this, 1);
  const std::string fields = paths.Fields();
  const fk_xmp_params_reader r(*this, kNS, fields.c_str());
  if (!r.GetString("Make", h.fMake) ||
      !r.GetString("CameraPrettyName", h.fCameraPrettyName))
    return false;
  if (!r.GetString("LensPrettyName", h.fLensPrettyName))
    h.fLensPrettyName = h.fCameraPrettyName;
  if (!r.GetBoolean("FennickProfile", h.fRawProfile)) return false;
  r.GetString("ProfileName", h.fProfileName);
  r.GetString("Author", h.fAuthor);
  r.GetString("Model", h.fModel);
  r.GetString("UniqueCameraModel", h.fUniqueCameraModel);
  double size = 0;
  if (r.GetReal("ImageWidth", size)) h.fImageWidth = SizeFromReal(size);
  if (r.GetReal("ImageLength", size)) h.fImageLength = SizeFromReal(size);
  h.fLensID.Read(r);
  r.GetReal("SensorFormatFactor", h.fSensorFormatFactor);

  uint32_t kind = kLensModelKindCount;
  for (uint32_t k = 0; k < kLensModelKindCount; ++k)
    if (HasProperty(kNS, paths.Model(k).c_str())) {
      kind = k;
      break;
    }
  if (kind == kLensModelKindCount) return false;
  const std::string model = paths.ModelFields(kind);
  const fk_xmp_params_reader mr(*this, kNS, model.c_str());
  int32_t version = 0;
  if (!mr.GetInteger("Version", version)) return false;
  h.fModelKind = kind;
  h.fModelVersion = version;
  header = std::move(h);
  return true;
}

bool fk_xmp::ReadLensProfiles(fk_lens_profile& profile, uint32_t source) const {
  const int32_t count = HasMeta() ? CountArrayItems(kNS, kArray) : 0;
  fk_lens_profile_header header;
  if (count < 1 || !ReadLensProfileHeader(header)) return false;
  profile.fHeader = std::move(header);
  profile.fSource = source;
  profile.fRecords.clear();
  const uint32_t kind = profile.fHeader.fModelKind;

  for (int32_t i = 1; i <= count; ++i) {
    fk_lens_profile_record record(profile.Factory());
    const fk_lens_item_paths paths(*this, i);
    const std::string fields = paths.Fields();
    const fk_xmp_params_reader r(*this, kNS, fields.c_str());
    double v = 0;
    if (r.GetReal("FocalLength", v)) {
      if (!(v > 0)) return false;
      record.fFocalLength = v;
    }
    if (r.GetReal("ApertureValue", v)) {
      if (!(v > 0)) return false;
      record.fApertureValue = v;
    }
    if (r.GetReal("FocusDistance", v) && v > 0)
      record.fFocusDistance = v;
    else
      record.fFocusDistance = 10000;

    if (HasProperty(kNS, paths.Model(kind).c_str())) {
      const std::string model = paths.ModelFields(kind);
      const fk_xmp_params_reader mr(*this, kNS, model.c_str());
      if (!record.fDistortion->Read(mr)) record.fDistortion->SetDefault();
      bool chromaticRead = true;
      for (uint32_t c = 0; c < 3; ++c) {
        const std::string sub = paths.Sub(kind, kChannelNames[c]);
        const fk_xmp_params_reader cr(*this, kNS, sub.c_str());
        if (!record.fChromatic[c]->Read(cr)) chromaticRead = false;
      }
      if (!chromaticRead)
        for (auto& c : record.fChromatic) c->SetDefault();
      const std::string sub = paths.Sub(kind, "VignetteModel");
      const fk_xmp_params_reader vr(*this, kNS, sub.c_str());
      if (!record.fVignette->Read(vr)) record.fVignette->SetDefault();
    }
    if (record.fDistortion->IsEmpty() && !record.HasVignette() &&
        !record.HasChromatic())
      return false;
    profile.fRecords.push_back(record);
  }
  return true;
}
