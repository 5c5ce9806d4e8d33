// Lens profiles made in code for the lens-profile targets and their seeds
// (a zoom with distortion, vignetting and lateral CA over two nodes, a
// camera-only profile of JPEG data, a fisheye), the match key of a
// profile's own camera and lens, and the folders of the
// lens-profile database held in memory: the user's "LensProfiles" folder
// with a subfolder and the shared one, each file at a fixed path and time,
// so that an "Index.dat" written in one run names the same files in the
// next.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dng/base/dng_memory.h"
#include "dng/io/dng_memory_stream.h"
#include "fk/lens/profiles/fk_lens_profile.h"
#include "fk/lens/profiles/fk_lens_profile_db.h"
#include "fk/lens/profiles/fk_lens_profile_match_key.h"
#include "fuzz/fuzz_memory_folders.h"

namespace fuzz {

inline fk_lens_profile ZoomLensProfile() {
  fk_lens_profile_info info;
  info.fAuthor = Utf8("Seeds");
  info.fMake = Utf8("Canon");
  info.fModel = Utf8("Canon EOS 5D");
  info.fUniqueCameraModel = Utf8("Canon EOS 5D");
  info.fLens.fLensID = Utf8("230");
  info.fLens.fLens = Utf8("EF 24-70mm f/2.8L USM");
  // Entries 0 and 1 are the focal range, 24 to 70. Entries 2 and 3 are both 28/10, which holds 2.8
  // exactly as a ratio of whole numbers.
  info.fLens.fLensInfo[0] = dng_ratio_u32(24, 1);
  info.fLens.fLensInfo[1] = dng_ratio_u32(70, 1);
  info.fLens.fLensInfo[2] = dng_ratio_u32(28, 10);
  info.fLens.fLensInfo[3] = dng_ratio_u32(28, 10);
  info.fLens.fAlternateIDs.push_back(Utf8("230 1"));
  info.fSensorFormatFactor = 1;
  info.fCameraPrettyName = Utf8("Canon EOS 5D");
  info.fLensPrettyName = Utf8("EF 24-70mm f/2.8L USM");
  info.fImageWidth = 4368;
  info.fImageLength = 2912;

  fk_lens_profile profile;
  profile.SetInfo(info);
  fk_lens_profile_node wide;
  wide.fFocalLength = 24;
  wide.fFocusDistance = 2;
  // 2 * log2(2.8) = 2.970854, the APEX value of f/2.8; the 5 of the second node is about f/5.7.
  wide.fApertureValue = 2.970854;
  wide.fDistortion.fCommon.fFocalLengthX = 0.7;
  wide.fDistortion.fCommon.fFocalLengthY = 0.71;
  wide.fDistortion.fRadial[0] = -0.08;
  wide.fDistortion.fRadial[1] = 0.012;
  // Copied after the focal lengths are set, so the vignetting model gets 0.7 and 0.71 too; a copy
  // made earlier would hold the defaults.
  wide.fVignetting.fCommon = wide.fDistortion.fCommon;
  wide.fVignetting.fParams[0] = -0.4;
  wide.fVignetting.fParams[1] = 0.1;
  profile.AppendNode(wide);
  // Starting from a copy means that what is not set again carries over, such as fRadial[1] = 0.012
  // and the vignetting's fParams[1] = 0.1.
  fk_lens_profile_node tele = wide;
  tele.fFocalLength = 70;
  tele.fFocusDistance = 10;
  tele.fApertureValue = 5;
  tele.fDistortion.fCommon.fFocalLengthX = 2.0;
  tele.fDistortion.fCommon.fFocalLengthY = 2.0;
  tele.fDistortion.fRadial[0] = 0.01;
  tele.fVignetting.fParams[0] = -0.2;
  // Planes 0, 1 and 2 get scales 1.001, 1.000 and 0.999 and first radial terms 0.0001, 0 and
  // -0.0001, so the outer two shift in opposite directions around plane 1. The 1.0 keeps the
  // subtraction in double; an unsigned 1 - p would wrap at p = 2.
  for (uint32_t p = 0; p < 3; ++p) {
    fk_lens_distortion_profile& plane = tele.fLateralCA.fPlanes[p];
    plane.fCommon = tele.fDistortion.fCommon;
    plane.fScaleFactor = 1.001 - 0.001 * p;
    plane.fRadial[0] = 0.0001 * (1.0 - p);
  }
  profile.AppendNode(tele);
  return profile;
}

// fLens is left at its default, so MatchKeyFor gives this record a key with a default lens, and
// the fRawProfile of false becomes the key's fIsRaw.
inline fk_lens_profile CameraLensProfile() {
  fk_lens_profile_info info;
  info.fMake = Utf8("Canon");
  info.fModel = Utf8("Canon EOS Kiss X4");
  info.fUniqueCameraModel = Utf8("Canon EOS Kiss X4");
  info.fRawProfile = false;
  info.fCameraPrettyName = Utf8("Canon EOS Kiss X4");
  info.fLensPrettyName = Utf8("Built in");
  info.fProfileName = Utf8("Kiss jpeg");
  fk_lens_profile profile;
  profile.SetInfo(info);
  fk_lens_profile_node node;
  node.fDistortion.fCommon.fFocalLengthX = 1.1;
  node.fDistortion.fCommon.fFocalLengthY = 1.1;
  node.fDistortion.fRadial[2] = 0.003;
  profile.AppendNode(node);
  return profile;
}

inline fk_lens_profile FisheyeLensProfile() {
  fk_lens_profile_info info;
  info.fMake = Utf8("NIKON CORPORATION");
  info.fModel = Utf8("NIKON D300");
  info.fUniqueCameraModel = Utf8("Nikon D300");
  info.fLens.fLens = Utf8("10.5 mm f/2.8");
  info.fLens.fLensInfo[0] = dng_ratio_u32(105, 10);
  info.fLens.fLensInfo[1] = dng_ratio_u32(105, 10);
  info.fLens.fLensInfo[2] = dng_ratio_u32(28, 10);
  info.fLens.fLensInfo[3] = dng_ratio_u32(28, 10);
  info.fSensorFormatFactor = 1.5;
  info.fCameraPrettyName = Utf8("Nikon D300");
  info.fLensPrettyName = Utf8("Tamron 10.5mm Fisheye");
  info.fModelType = 1;
  fk_lens_profile profile;
  profile.SetInfo(info);
  fk_lens_profile_node node;
  node.fFocalLength = 10.5;
  // The model type is set on the node as well as in the record, and the coefficients go to
  // fFisheye, not to the fRadial that the other two profiles use.
  node.fDistortion.fModelType = fk_lens_distortion_profile::kFisheye;
  node.fDistortion.fCommon.fFocalLengthX = 0.55;
  node.fDistortion.fCommon.fFocalLengthY = 0.55;
  node.fDistortion.fFisheye[0] = -0.02;
  node.fDistortion.fFisheye[1] = 0.004;
  profile.AppendNode(node);
  return profile;
}

// The key an image of the record's camera and lens makes.
inline fk_lens_profile_match_key MatchKeyFor(const fk_lens_profile_info& info) {
  fk_lens_profile_match_key key;
  key.fExifMake = info.fMake;
  key.fExifModel = info.fModel;
  key.fCameraModelName = info.fUniqueCameraModel;
  key.fIsRaw = info.fRawProfile;
  key.fSensorFormatFactor = info.fSensorFormatFactor;
  key.fLens = info.fLens;
  // Must follow the assignments, since the digest covers the fields as they stand. Code that edits
  // a key afterwards has to compute it again, as KeysFor does.
  key.ComputeDigest();
  return key;
}

// The profile is written to a memory stream, which is then rewound and read out whole. An empty
// result skips the read, as an empty vector may have a null data pointer.
inline std::vector<uint8_t> LensProfileFile(const fk_lens_profile& profile) {
  dng_memory_stream stream(DefaultMemoryAllocator());
  profile.WriteXMP(stream);
  stream.SeekForReading(0);
  std::vector<uint8_t> bytes(size_t(stream.TotalLength()));
  if (!bytes.empty()) stream.ReadBytes(bytes.data(), uint32_t(bytes.size()));
  return bytes;
}

// The database's folders in memory: three profiles, no index yet.
class LensFolders {
 public:
  // The closing "/" is required: MemoryDirectory joins names straight onto its path and finds its
  // files by that prefix.
  static constexpr const char* kUser = "/user/LensProfiles/";
  static constexpr const char* kShared = "/shared/LensProfiles/";

  LensFolders() {
    Put(std::string(kUser) + "Zoom.lcp", ZoomLensProfile(), 131000000000000000);
    Put(std::string(kUser) + "jpeg/Kiss.LCP", CameraLensProfile(),
        131000000000000001);
    Put(std::string(kUser) + "~old/Kiss.lcp", CameraLensProfile(), 7);
    Put(std::string(kShared) + "Fisheye.lcp", FisheyeLensProfile(),
        131000000000000002);
  }

  MemoryFileSystem& FileSystem() { return fFileSystem; }
  // Asking for the index creates it: the map slot starts as a null pointer and gets an empty file
  // on first use. The returned reference must not be used after RemoveIndex.
  std::vector<uint8_t>& Index() {
    auto& file = fFileSystem.files[std::string(kUser) + "Index.dat"];
    if (!file) file = std::make_shared<MemoryFile>();
    return file->bytes;
  }
  void RemoveIndex() {
    fFileSystem.files.erase(std::string(kUser) + "Index.dat");
  }
  // Each call builds a new database over the same files, so an index written by one is there for
  // the next to read.
  std::unique_ptr<fk_lens_profile_db> Db() {
    const MemoryDirectory user(fFileSystem.files, kUser);
    const MemoryDirectory shared(fFileSystem.files, kShared);
    return std::make_unique<fk_lens_profile_db>(fFileSystem, user, &shared);
  }

 private:
  void Put(const std::string& path, const fk_lens_profile& profile,
           uint64_t time) {
    auto file = std::make_shared<MemoryFile>();
    file->bytes = LensProfileFile(profile);
    file->modificationTime = time;
    fFileSystem.files[path] = file;
  }

  MemoryFileSystem fFileSystem;
};

}  // namespace fuzz
