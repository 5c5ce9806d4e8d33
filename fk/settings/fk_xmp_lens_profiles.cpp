// The lens-profile records of the engine XMP object.
#include "fk/settings/fk_xmp.h"

#include <string>
#include <utility>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_string.h"
#include "dng/metadata/dng_xmp_sdk.h"
#include "fk/lens/profiles/fk_lens_profile.h"
#include "fk/settings/fk_xmp_settings_io.h"

namespace {

constexpr const char* kNS = kXMP_NS_Graviel;
constexpr const char* kArray = "CameraProfiles";
// Bounds the search for a model in ReadLensProfileHeader and doubles there as its "none found"
// value. It must match the cases of ModelName, which throws for a type it doesn't know.
constexpr uint32_t kModelTypeCount = 2;

// The model structure of each model type.
const char* ModelName(uint32_t type) {
  switch (type) {
    case 0:
      return "PerspectiveModel";
    case 1:
      return "FisheyeModel";
    default:
      ThrowProgramError("Bad lens model type");
  }
}
// The index is the plane number handed to WritePlane and ReadPlane, so the order ties each
// structure to its plane on both sides.
const char* const kChannelNames[3] = {
    "ChromaticRedGreenModel", "ChromaticGreenModel", "ChromaticBlueGreenModel"};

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
    // Take "CameraProfiles[2]/stCamera:x", 28 characters with an item path of 17: the substring
    // starts at 18, past the slash, and runs 28 - 17 - 2 = 9 characters, giving "stCamera:".
    fStPrefix = p.substr(fItem.size() + 1, p.size() - fItem.size() - 2);
  }
  std::string Fields() const { return fItem + "/" + fStPrefix; }
  // Names the structure itself, for existence tests. ModelFields and Sub end in the field prefix
  // instead, so that a reader or writer can append a bare field name.
  std::string Model(uint32_t kind) const {
    return fItem + "/" + fStPrefix + ModelName(kind);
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

// Rebuilds the array from nothing, because items are only ever appended and `index` must equal
// each item's position. A profile without nodes therefore leaves no array and answers 0.
uint32_t fk_xmp::WriteLensProfiles(const fk_lens_profile& profile) {
  RemoveProperty(kNS, kArray);
  const fk_lens_profile_info& info = profile.Info();
  int32_t index = 0;
  for (const fk_lens_profile_node& node : profile.Nodes()) {
    ++index;
    AppendArrayItem(kNS, kArray, nullptr, false, true);
    const fk_lens_item_paths paths(*this, index);
    // The writer keeps a pointer to its prefix, so the string needs a name that lives as long as
    // the writer. The same holds for each reader and writer below.
    const std::string fields = paths.Fields();
    fk_xmp_params_writer w(*this, kNS, fields.c_str());
    // An empty string writes no property. For the optional fields the reader then keeps its
    // default, but Make and CameraPrettyName are required when reading.
    auto text = [&w](const char* name, const dng_utf8_string& s) {
      if (s.NotEmpty()) w.SetString(name, s);
    };
    // Zero, negative and NaN values are all left out. A focus distance left out here reads back as
    // 10000.
    auto real = [&w](const char* name, double v) {
      if (v > 0) w.SetReal(name, v, 6, true, false);
    };
    text("Author", info.fAuthor);
    text("Make", info.fMake);
    text("Model", info.fModel);
    text("UniqueCameraModel", info.fUniqueCameraModel);
    // Written even when false, since the header reader refuses a record without it.
    w.SetBoolean("FennickProfile", info.fRawProfile);
    info.fLens.Write(w, fk_lens_info::kProfileNames);
    text("CameraPrettyName", info.fCameraPrettyName);
    text("LensPrettyName", info.fLensPrettyName);
    text("ProfileName", info.fProfileName);
    real("SensorFormatFactor", info.fSensorFormatFactor);
    // The two sizes are written together or not at all.
    if (info.fImageWidth != 0 && info.fImageLength != 0) {
      w.SetReal("ImageWidth", info.fImageWidth, 6, true, false);
      w.SetReal("ImageLength", info.fImageLength, 6, true, false);
    }
    real("FocalLength", node.fFocalLength);
    real("FocusDistance", node.fFocusDistance);
    real("ApertureValue", node.fApertureValue);

    const std::string model = paths.ModelFields(info.fModelType);
    fk_xmp_params_writer mw(*this, kNS, model.c_str());
    // Written for every node, whatever corrections it has: this field makes the model structure
    // exist, and the reader learns the model type from which structure it finds.
    mw.SetInteger("Version", int32_t(info.fVersion), false);
    if (node.HasDistortion()) node.fDistortion.Write(mw);
    if (node.HasLateralCA())
      for (uint32_t c = 0; c < 3; ++c) {
        const std::string sub = paths.Sub(info.fModelType, kChannelNames[c]);
        fk_xmp_params_writer cw(*this, kNS, sub.c_str());
        node.fLateralCA.WritePlane(cw, c);
      }
    if (node.HasVignetting()) {
      const std::string sub = paths.Sub(info.fModelType, "VignetteModel");
      fk_xmp_params_writer vw(*this, kNS, sub.c_str());
      node.fVignetting.Write(vw);
    }
  }
  return uint32_t(index);
}

bool fk_xmp::ReadLensProfileHeader(fk_lens_profile_info& info) const {
  // Everything is gathered in a local record and moved out at the end, so a false answer leaves
  // the caller's `info` untouched.
  fk_lens_profile_info h;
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
  // The rest is optional.
  (void)r.GetString("ProfileName", h.fProfileName);
  (void)r.GetString("Author", h.fAuthor);
  (void)r.GetString("Model", h.fModel);
  (void)r.GetString("UniqueCameraModel", h.fUniqueCameraModel);
  // Sizes are stored as reals, so they are read as reals and converted. An absent one leaves the
  // default in place.
  double size = 0;
  if (r.GetReal("ImageWidth", size))
    h.fImageWidth = LensProfileSizeFromReal(size);
  if (r.GetReal("ImageLength", size))
    h.fImageLength = LensProfileSizeFromReal(size);
  h.fLens.Read(r, fk_lens_info::kProfileNames);
  (void)r.GetReal("SensorFormatFactor", h.fSensorFormatFactor);

  // The type isn't stored as a value; the first model structure present decides it. With both
  // present, type 0 (PerspectiveModel) wins.
  uint32_t type = kModelTypeCount;
  for (uint32_t k = 0; k < kModelTypeCount; ++k)
    if (HasProperty(kNS, paths.Model(k).c_str())) {
      type = k;
      break;
    }
  if (type == kModelTypeCount) return false;
  const std::string model = paths.ModelFields(type);
  const fk_xmp_params_reader mr(*this, kNS, model.c_str());
  int32_t version = 0;
  if (!mr.GetInteger("Version", version)) return false;
  h.fModelType = type;
  h.fVersion = uint32_t(version);
  info = std::move(h);
  return true;
}

// The shared fields come from item 1 alone; the loop then takes only the per-node values and
// corrections from each item. From SetInfo on the profile is being changed, so after a false
// answer it may hold the new info and just some of the nodes.
bool fk_xmp::ReadLensProfiles(fk_lens_profile& profile,
                              const dng_utf8_string& source) const {
  const int32_t count = HasMeta() ? CountArrayItems(kNS, kArray) : 0;
  fk_lens_profile_info info;
  if (count < 1 || !ReadLensProfileHeader(info)) return false;
  profile.SetInfo(info);
  profile.SetIdentity(info.DisplayName(), source);
  profile.ClearNodes();
  // Item 1's model type applies to all items. An item holding only the other model gets no
  // corrections here, and IsUsable decides whether it can stay.
  const int32_t type = int32_t(info.fModelType);

  for (int32_t i = 1; i <= count; ++i) {
    fk_lens_profile_node node;
    const fk_lens_item_paths paths(*this, i);
    const std::string fields = paths.Fields();
    const fk_xmp_params_reader r(*this, kNS, fields.c_str());
    double v = 0;
    if (r.GetReal("FocalLength", v)) {
      // Written as a negation so that NaN is refused too. An absent value is no error and keeps
      // the node's default.
      if (!(v > 0)) return false;
      node.fFocalLength = v;
    }
    if (r.GetReal("ApertureValue", v)) {
      if (!(v > 0)) return false;
      node.fApertureValue = v;
    }
    // Unlike the focal length and the aperture, a missing or non-positive distance doesn't refuse
    // the item: it becomes 10000.
    if (r.GetReal("FocusDistance", v) && v > 0)
      node.fFocusDistance = v;
    else
      node.fFocusDistance = 10000;

    if (HasProperty(kNS, paths.Model(uint32_t(type)).c_str())) {
      const std::string model = paths.ModelFields(uint32_t(type));
      const fk_xmp_params_reader mr(*this, kNS, model.c_str());
      // A failed read is replaced by a fresh profile, so that no partly read values stay in the
      // node.
      if (!node.fDistortion.Read(mr, type))
        node.fDistortion = fk_lens_distortion_profile();
      // The three planes stand or fall together: the first failure ends the loop and the whole
      // lateral correction is reset.
      bool caRead = true;
      for (uint32_t c = 0; c < 3 && caRead; ++c) {
        const std::string sub = paths.Sub(uint32_t(type), kChannelNames[c]);
        const fk_xmp_params_reader cr(*this, kNS, sub.c_str());
        caRead = node.fLateralCA.ReadPlane(cr, type, c);
      }
      if (!caRead) node.fLateralCA = fk_lens_lateral_ca_profile();
      const std::string sub = paths.Sub(uint32_t(type), "VignetteModel");
      const fk_xmp_params_reader vr(*this, kNS, sub.c_str());
      if (!node.fVignetting.Read(vr))
        node.fVignetting = fk_lens_vignetting_profile();
    }
    // One unusable node fails the whole read; it isn't skipped.
    if (!node.IsUsable()) return false;
    profile.AppendNode(node);
  }
  return true;
}
