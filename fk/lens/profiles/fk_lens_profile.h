// One parsed lens profile: its identity (name, source, digest of its file
// bytes), its descriptive fields (camera, lens, author, image size, model
// type and version), its nodes, and the bytes of the file it was read from
// or serialised to. The descriptive fields and the lens description also
// serve the database's index and the matcher.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "dng/base/dng_fingerprint.h"
#include "dng/base/dng_rational.h"
#include "dng/base/dng_string.h"
#include "fk/lens/fk_lens_profile_setup.h"
#include "fk/lens/profiles/fk_lens_profile_node.h"

class dng_memory_block;
class dng_negative;
class dng_stream;
class fk_lens_profile_interpolator_key;
class fk_params_reader;
class fk_params_writer;

// Lens-profile files are small; anything larger is refused unread.
inline constexpr uint64_t kMaxLensProfileFileBytes = 16 * 1024 * 1024;

// Parses "%u/%u %u/%u %u/%u %u/%u"; false unless all eight numbers read
// and each fits 32 bits. `info` changes only on success.
[[nodiscard]] bool ParseLensInfoText(const char* text, dng_ratio_u32 info[4]);
// A size field's real value rounded: value + 0.5 truncated; 0 for
// negatives, non-numbers and results past 32 bits.
uint32_t LensProfileSizeFromReal(double value);

// What identifies a lens.
class fk_lens_info {
 public:
  // The value names `Read` and `Write` use, in the order LensID, Lens,
  // LensInfo, alternate IDs.
  struct names {
    const char* fLensID;
    const char* fLens;
    const char* fLensInfo;
    const char* fAlternateIDs;
  };
  static const names kProfileNames;  // the lens-profile file's

  dng_utf8_string fLensID;
  dng_utf8_string fLens;
  dng_ratio_u32 fLensInfo[4];  // shortest, longest focal; f-numbers at each
  std::vector<dng_utf8_string> fAlternateIDs;

  void FromNegative(const dng_negative& negative);

  bool HasLensInfo() const {
    return fLensInfo[0].d != 0 && fLensInfo[1].d != 0;
  }
  dng_utf8_string LensInfoText() const;

  bool IdsMatch(const fk_lens_info& other) const;
  bool NameEquals(const fk_lens_info& other) const {
    return fLens == other.fLens;
  }
  bool LensInfoEquals(const fk_lens_info& other) const;
  bool FocalRangeEquals(const fk_lens_info& other) const;
  bool Matches(const fk_lens_info& other) const {
    return IdsMatch(other) && NameEquals(other) && LensInfoEquals(other);
  }
  bool IsUsable() const;
  // Only focal lengths and apertures: " \t\r\n0123456789.,fF/:-mM".
  bool IsGenericName() const;
  bool HasDistinctName() const { return !IsGenericName(); }

  void Fingerprint(dng_stream& stream) const;
  void Write(fk_params_writer& writer, const names& n) const;
  void Read(const fk_params_reader& reader, const names& n);
};

// The descriptive fields of a profile.
class fk_lens_profile_info {
 public:
  dng_utf8_string fAuthor;
  dng_utf8_string fMake;
  dng_utf8_string fModel;
  dng_utf8_string fUniqueCameraModel;
  fk_lens_info fLens;
  bool fRawProfile = true;  // "FennickProfile": measured on raw data
  double fSensorFormatFactor = 0;
  dng_utf8_string fCameraPrettyName;
  dng_utf8_string fLensPrettyName;
  dng_utf8_string fProfileName;
  uint32_t fImageWidth = 0;
  uint32_t fImageLength = 0;
  uint32_t fVersion = 2;
  uint32_t fModelType = 0;  // 0 rectilinear, 1 fisheye

  bool IsValid() const;
  dng_utf8_string DisplayName() const;
  dng_utf8_string LensDisplayName() const;
  // The first of 24 maker names found in the pretty names, lens, model or
  // make; else the make; false when there is neither.
  bool MakerName(dng_utf8_string& name) const;
  dng_utf8_string MakerNameOrUnknown() const;
  bool HasImageSize() const { return fImageWidth != 0 && fImageLength != 0; }
  bool LacksImageSize() const { return fImageWidth == 0 && fImageLength == 0; }

  void Fingerprint(dng_stream& stream) const;
  bool operator==(const fk_lens_profile_info& other) const;

  // The descriptive fields of a whole lens-profile file.
  [[nodiscard]] bool ReadFromStream(dng_stream& stream);
  void Reset() { *this = fk_lens_profile_info(); }
};

class fk_lens_profile {
 public:
  fk_lens_profile();
  ~fk_lens_profile();
  fk_lens_profile(const fk_lens_profile& other);
  fk_lens_profile& operator=(const fk_lens_profile& other);
  fk_lens_profile(fk_lens_profile&& other) noexcept;
  fk_lens_profile& operator=(fk_lens_profile&& other) noexcept;

  const fk_lens_profile_id& Identity() const { return fId; }
  const fk_lens_profile_info& Info() const { return fInfo; }
  const std::vector<fk_lens_profile_node>& Nodes() const { return fNodes; }
  const dng_memory_block* FileData() const { return fFileData.get(); }

  // The identity keeps its texts and loses its digest; the file data goes.
  void Changed();
  void SetInfo(const fk_lens_profile_info& info);
  // The identity's name and source, its digest emptied.
  void SetIdentity(const dng_utf8_string& name, const dng_utf8_string& source);
  void AppendNode(const fk_lens_profile_node& node);
  void ReplaceNode(uint32_t index, const fk_lens_profile_node& node);
  void DeleteNode(uint32_t index);
  void ClearNodes();
  void Clear();

  bool HasDistortion() const;
  bool HasVignetting() const;
  bool HasLateralCA() const;
  bool HasSeveralNodes() const { return fNodes.size() > 1; }
  bool HasFocalLengthVariation() const;
  [[nodiscard]] bool FocusDistanceRange(double& minimum, double& maximum) const;
  std::vector<double> SortedFocalLengths() const;
  bool IsValid() const;
  // Typical focal length in millimetres of the 35 mm format; -1 unknown.
  double AverageFocalLength35() const;

  // Serialises the profile at the stream's position and cuts it there.
  void WriteXMP(dng_stream& stream) const;
  void EnsureFileData();
  void WriteFileData(dng_stream& stream);
  void ComputeDigest();
  const fk_lens_profile_id& GetId();

  // A node for the key's shooting condition, or null. The flag takes the
  // requested aperture for distortion and lateral CA instead of f/11.
  std::unique_ptr<fk_lens_profile_node> Interpolate(
      const fk_lens_profile_interpolator_key& key,
      bool useRequestedAperture) const;
  // The node for the negative's shot, through the manager's node cache.
  std::shared_ptr<const fk_lens_profile_node> GetInterpolatedNode(
      const dng_negative& negative);

  // The whole file; false, and the profile unusable, when it does not read.
  [[nodiscard]] bool ReadFromStream(dng_stream& stream,
                                    const dng_utf8_string& source);

 private:
  fk_lens_profile_id fId;
  fk_lens_profile_info fInfo;
  std::vector<fk_lens_profile_node> fNodes;
  std::unique_ptr<dng_memory_block> fFileData;
};

// Whole stream in a block, refusing one past the lens-profile file limit
// (null then); the stream's position moves to its end.
std::unique_ptr<dng_memory_block> ReadLensProfileBytes(dng_stream& stream);
