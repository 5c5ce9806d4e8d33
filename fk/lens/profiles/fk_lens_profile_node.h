// The models of one lens-profile node: geometric distortion, vignetting and
// lateral chromatic aberration (three distortion planes), each with a
// common head of focal lengths and optical centre. They read and write
// their named values through params readers and writers, feed their
// fields into fingerprints, and blend two nodes into one for a shooting
// condition between them. Plain values; points are (vertical, horizontal)
// and "X" is the horizontal axis.
#pragma once

#include <cstdint>

#include "dng/color/dng_matrix.h"

class dng_stream;
class fk_params_reader;
class fk_params_writer;

// The blend of two equal-length vectors: a + t (b - a).
dng_vector BlendVector(const dng_vector& a, const dng_vector& b, double t);

// Writes entries 1 up to the last non-zero one of the first `maxCount`
// under prefix + number; nothing when all are zero.
void WriteParamVector(fk_params_writer& writer, const char* prefix,
                      uint32_t maxCount, const dng_vector& v);

struct fk_lens_profile_common {
  double fFocalLengthX = 0;
  double fFocalLengthY = 0;
  double fImageXCenter = 0.5;
  double fImageYCenter = 0.5;
  double fResidualMeanError = -1;
  double fResidualStandardDeviation = -1;

  bool HasFocalLengths() const {
    return fFocalLengthX > 0 && fFocalLengthY > 0;
  }
  // sqrt(fx * fy); the head's focal length in units of the longest side.
  double GeometricFocalLength() const;

  bool operator==(const fk_lens_profile_common&) const = default;
  void Fingerprint(dng_stream& stream) const;
  [[nodiscard]] bool Read(const fk_params_reader& reader);
  void Write(fk_params_writer& writer) const;

  static fk_lens_profile_common Blend(const fk_lens_profile_common& a,
                                      const fk_lens_profile_common& b,
                                      double t);
};

struct fk_lens_distortion_profile {
  enum : int32_t { kRectilinear = 0, kFisheye = 1 };

  fk_lens_distortion_profile();

  fk_lens_profile_common fCommon;
  int32_t fModelType = kRectilinear;
  double fScaleFactor = 1.0;
  dng_vector fRadial;      // 3 entries
  dng_vector fTangential;  // 2 entries, stored but not applied
  dng_vector fFisheye;     // 2 entries

  bool IsValid() const;
  bool IsIdentity() const;

  bool operator==(const fk_lens_distortion_profile& other) const;
  void Fingerprint(dng_stream& stream) const;
  // The profile read with `modelType`; false leaves this one unchanged.
  [[nodiscard]] bool Read(const fk_params_reader& reader, int32_t modelType);
  void Write(fk_params_writer& writer) const;

  // `fa`, `fb`: the focal lengths (mm) of the nodes carrying a and b.
  static fk_lens_distortion_profile Blend(const fk_lens_distortion_profile& a,
                                          const fk_lens_distortion_profile& b,
                                          double t, double fa, double fb);
};

struct fk_lens_vignetting_profile {
  fk_lens_vignetting_profile();

  fk_lens_profile_common fCommon;
  dng_vector fParams;  // 3 entries

  bool IsIdentity() const;

  bool operator==(const fk_lens_vignetting_profile& other) const;
  void Fingerprint(dng_stream& stream) const;
  // True only when a parameter was present.
  [[nodiscard]] bool Read(const fk_params_reader& reader);
  void Write(fk_params_writer& writer) const;

  static fk_lens_vignetting_profile Blend(const fk_lens_vignetting_profile& a,
                                          const fk_lens_vignetting_profile& b,
                                          double t, double fa, double fb);
};

struct fk_lens_lateral_ca_profile {
  static constexpr uint32_t kMaxPlanes = 4;

  // Plane 0 red against green, 1 green, 2 blue against green, 3 spare.
  uint32_t fPlaneCount = 3;
  fk_lens_distortion_profile fPlanes[kMaxPlanes];

  bool IsValid() const;
  bool IsAbsent() const;

  bool operator==(const fk_lens_lateral_ca_profile& other) const;
  void Fingerprint(dng_stream& stream) const;
  // Planes 0 and 2 are rectilinear whatever `modelType` says.
  [[nodiscard]] bool ReadPlane(const fk_params_reader& reader,
                               int32_t modelType, uint32_t plane);
  void WritePlane(fk_params_writer& writer, uint32_t plane) const;

  static fk_lens_lateral_ca_profile Blend(const fk_lens_lateral_ca_profile& a,
                                          const fk_lens_lateral_ca_profile& b,
                                          double t, double fa, double fb);
};

struct fk_lens_profile_node {
  bool fSynthesised = false;
  double fFocalLength = -1;    // mm; present when > 0
  double fFocusDistance = -1;  // present when > 0
  double fApertureValue = -1;  // APEX; present when > 0
  fk_lens_distortion_profile fDistortion;
  fk_lens_vignetting_profile fVignetting;
  fk_lens_lateral_ca_profile fLateralCA;

  bool HasFocalLength() const { return fFocalLength > 0; }
  bool HasFocusDistance() const { return fFocusDistance > 0; }
  bool HasApertureValue() const { return fApertureValue > 0; }
  bool HasDistortion() const { return !fDistortion.IsIdentity(); }
  bool HasVignetting() const { return !fVignetting.IsIdentity(); }
  bool HasLateralCA() const { return !fLateralCA.IsAbsent(); }
  bool IsUsable() const {
    return HasDistortion() || HasVignetting() || HasLateralCA();
  }

  bool operator==(const fk_lens_profile_node& other) const;
  void Fingerprint(dng_stream& stream) const;
};
