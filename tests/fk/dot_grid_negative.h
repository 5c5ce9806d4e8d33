// Dot-grid pictures for the geometric corrections: Gaussian dots placed
// per plane where a lens or a tilted camera would have captured them,
// written as a linear DNG by our writer and read back, and the centroids
// of the dots found again in what the engine makes of them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "dng/base/dng_host.h"
#include "dng/color/dng_camera_profile.h"
#include "dng/color/dng_matrix.h"
#include "dng/image/dng_pixel_buffer.h"
#include "dng/image/dng_simple_image.h"
#include "dng/io/dng_memory_stream.h"
#include "dng/metadata/dng_exif.h"
#include "dng/metadata/dng_metadata.h"
#include "dng/writer/dng_image_writer.h"
#include "fk/host/fk_host.h"
#include "fk/host/fk_negative.h"
#include "fk/host/fk_read_negative.h"
#include "fk/runtime/fk_file_system.h"
#include "tests/fk/fk_test_support.h"
#include "tests/fk/lcp_fixture.h"

namespace fktest {

// All samples of a 16-bit image, read once.
class ImageSamples {
 public:
  explicit ImageSamples(const dng_image& image)
      : fBounds(image.Bounds()), fPlanes(image.Planes()) {
    fData.resize(size_t(fBounds.H()) * fBounds.W() * fPlanes);
    dng_pixel_buffer b;
    b.fArea = fBounds;
    b.fPlanes = fPlanes;
    b.fPixelType = kPixelType_uint16;
    b.fPixelSize = 2;
    b.fPlaneStep = 1;
    b.fColStep = int32_t(fPlanes);
    b.fRowStep = int32_t(fBounds.W() * fPlanes);
    b.fData = fData.data();
    image.ReadPixels(b);
  }
  int32_t Rows() const { return int32_t(fBounds.H()); }
  int32_t Cols() const { return int32_t(fBounds.W()); }
  uint32_t Planes() const { return fPlanes; }
  double At(int32_t r, int32_t c, uint32_t p) const {
    r = std::clamp(r - fBounds.t, 0, Rows() - 1);
    c = std::clamp(c - fBounds.l, 0, Cols() - 1);
    return fData[(size_t(r) * Cols() + c) * fPlanes + p];
  }

 private:
  dng_rect_int32 fBounds;
  uint32_t fPlanes;
  std::vector<uint16_t> fData;
};

constexpr double kDotSigma = 1.5;
constexpr int32_t kDotRadius = 6;

// Where each plane of a dot was captured, for a dot whose corrected place
// is `d` (rows, columns in pixels).
using DotCapture = std::function<dng_point_real64(dng_point_real64 d, int p)>;

// The dots' corrected places: a grid `step` apart, `margin` from the edges.
inline std::vector<dng_point_real64> DotGrid(int32_t rows, int32_t cols,
                                             double margin, double step) {
  std::vector<dng_point_real64> dots;
  for (double v = margin; v < rows - margin + 0.5; v += step)
    for (double h = margin; h < cols - margin + 0.5; h += step)
      dots.emplace_back(v, h);
  return dots;
}

// `background` with a Gaussian dot of `peak` over it in each plane where
// `capture` says the plane saw it.
inline std::unique_ptr<dng_simple_image> DotPicture(
    dng_host& host, int32_t rows, int32_t cols,
    const std::vector<dng_point_real64>& dots, const DotCapture& capture,
    uint16_t background = 2000, double peak = 40000) {
  auto image = std::make_unique<dng_simple_image>(
      dng_rect_int32(0, 0, rows, cols), 3, kPixelType_uint16, host.Allocator());
  dng_pixel_buffer b;
  image->GetPixelBuffer(b);
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < cols; ++c)
      for (int p = 0; p < 3; ++p) *b.DirtyPixel_uint16(r, c, p) = background;
  for (const dng_point_real64& d : dots)
    for (int p = 0; p < 3; ++p) {
      const dng_point_real64 at = capture(d, p);
      const int32_t r0 = int32_t(std::lround(at.v));
      const int32_t c0 = int32_t(std::lround(at.h));
      for (int32_t r = r0 - kDotRadius; r <= r0 + kDotRadius; ++r)
        for (int32_t c = c0 - kDotRadius; c <= c0 + kDotRadius; ++c) {
          if (r < 0 || r >= rows || c < 0 || c >= cols) continue;
          const double dr = r - at.v, dc = c - at.h;
          const double g =
              std::exp(-(dr * dr + dc * dc) / (2 * kDotSigma * kDotSigma));
          *b.DirtyPixel_uint16(r, c, p) += uint16_t(std::lround(peak * g));
        }
    }
  return image;
}

// The centroid of plane `p`'s dot near `near`, over a window of `radius`
// whose outermost ring gives the background. `radius` 0 is the dots'.
inline dng_point_real64 DotCentroid(const ImageSamples& s,
                                    dng_point_real64 near, uint32_t p,
                                    int32_t radius = 0) {
  if (radius == 0) radius = kDotRadius + 1;
  const int32_t r0 = int32_t(std::lround(near.v));
  const int32_t c0 = int32_t(std::lround(near.h));
  double ring = 0;
  int n = 0;
  for (int32_t r = r0 - radius; r <= r0 + radius; ++r)
    for (int32_t c = c0 - radius; c <= c0 + radius; ++c)
      if (std::max(std::abs(r - r0), std::abs(c - c0)) == radius) {
        ring += s.At(r, c, p);
        ++n;
      }
  ring /= n;
  double sum = 0, sv = 0, sh = 0;
  for (int32_t r = r0 - radius + 1; r < r0 + radius; ++r)
    for (int32_t c = c0 - radius + 1; c < c0 + radius; ++c) {
      const double w = std::max(0.0, s.At(r, c, p) - ring);
      sum += w;
      sv += w * r;
      sh += w * c;
    }
  if (sum <= 0) return near;
  return dng_point_real64(sv / sum, sh / sum);
}

// Dots captured through a lens with barrel distortion k1 and lateral
// aberration (per plane a radial term and a scale over green's distorted
// position), in the lens-profile model's normalised radius (the focal
// length 0.7 of the long side).
struct DotLens {
  int32_t rows, cols;
  double k1;
  double c1[3];     // radial aberration term of each plane (green unused)
  double scale[3];  // scale of each plane over green
  double s = 1;     // the master's scale

  // Where plane p's dot of corrected position d was captured: the model
  // solved in double.
  dng_point_real64 Captured(dng_point_real64 d, int p) const {
    const double f = 0.7 * std::max(rows, cols);
    const double cy = (rows - 1) / 2.0, cx = (cols - 1) / 2.0;
    const double u0 = (cy * cy + cx * cx) / (f * f);
    const double e = std::sqrt(u0) * (1 + k1 * u0);  // the corner, distorted
    const double nv = (d.v - cy) / f * s, nh = (d.h - cx) / f * s;
    const double dist = 1 + k1 * (nv * nv + nh * nh);
    const double mv = nv * dist, mh = nh * dist;
    double ca = 1;
    if (p != 1) {
      const double u = std::min(mv * mv + mh * mh, e * e);
      ca = (1 + c1[p] * u) * scale[p];
    }
    return dng_point_real64(cy + mv * ca * f, cx + mh * ca * f);
  }

  std::vector<dng_point_real64> Dots() const {
    return DotGrid(rows, cols, 25, 30);
  }

  std::unique_ptr<dng_simple_image> Picture(dng_host& host) const {
    return DotPicture(
        host, rows, cols, Dots(),
        [this](dng_point_real64 d, int p) { return Captured(d, p); });
  }

  // The worst distance of a dot's centroid from where it belongs, and the
  // worst distance of a red or blue centroid from the green one.
  void Check(const dng_image& out, double& worst, double& worstOnGreen) const {
    const ImageSamples samples(out);
    worst = worstOnGreen = 0;
    for (const dng_point_real64& d : Dots()) {
      dng_point_real64 at[3];
      for (uint32_t p = 0; p < 3; ++p) {
        at[p] = DotCentroid(samples, d, p);
        worst = std::max(worst, std::hypot(at[p].v - d.v, at[p].h - d.h));
      }
      for (int p : {0, 2})
        worstOnGreen = std::max(
            worstOnGreen, std::hypot(at[p].v - at[1].v, at[p].h - at[1].h));
    }
  }
};

// `picture` as the raw image of a linear three-channel DNG of camera
// "Tintwell" `model` (an identity colour matrix), written by our writer
// and read back with its levels.
inline std::unique_ptr<fk_negative> WriteAndReadDotDng(fk_host& host,
                                                       const dng_image& picture,
                                                       const char* model) {
  auto negative = host.MakeNegative();
  negative->SetModelName((std::string("Tintwell ") + model).c_str());
  negative->SetColorChannels(3);
  auto profile = std::make_unique<dng_camera_profile>();
  profile->SetProfileName("Plain");
  profile->SetCalibrationIlluminant1(21);
  profile->SetColorMatrix1(dng_matrix_3by3(1, 0, 0, 0, 1, 0, 0, 0, 1));
  negative->AddProfile(std::move(profile));
  negative->SetDefaultCropSize(uint32_t(picture.Width()),
                               uint32_t(picture.Height()));
  negative->SetWhiteLevel(65535);
  negative->SetBlackLevel(0);
  negative->Metadata().ResetExif(std::make_unique<dng_exif>());
  negative->Metadata().GetExif()->fMake.AssignText("Tintwell");
  negative->Metadata().GetExif()->fModel.AssignText(model);
  negative->SetStage1Image(picture.Clone());
  dng_memory_stream stream(host.Allocator());
  dng_image_writer writer;
  writer.WriteDng(host, stream, *negative, nullptr, 1, nullptr);
  stream.SeekForReading(0);
  auto read = ReadNegative(host, stream);
  if (read->Stage3Image() && !read->HasLevel(1)) read->BuildLevelImages(host);
  return read;
}

// The lens profile "Dots" of the Tintwell Dot Camera in the engine's
// profile folder: barrel distortion -0.08, red and blue scaled by 1.001
// and 0.999 over green, vignetting -0.3 (all at focal length 0.7 of the
// long side), as DotLens models them.
inline void InstallDotCameraLcp() {
  auto dir = GetEngineDataFolder(fk_folder_lens_profiles, true, true);
  ASSERT_TRUE(dir);
  LcpFixture lcp;
  lcp.fFields = St("Make", "Tintwell") + St("Model", "Dot Camera") +
                St("UniqueCameraModel", "Tintwell Dot Camera") +
                St("CameraPrettyName", "Tintwell Dot Camera") +
                St("LensPrettyName", "Dot lens") + St("ProfileName", "Dots") +
                St("FennickProfile", "True");
  const std::string head =
      St("FocalLengthX", "0.7") + St("FocalLengthY", "0.7");
  lcp.fItems = {{St("FocalLength", "35"),
                 head + St("RadialDistortParam1", "-0.08") +
                     StStruct("ChromaticRedGreenModel",
                              head + St("ScaleFactor", "1.001")) +
                     StStruct("ChromaticGreenModel",
                              head + St("RadialDistortParam1", "-0.08")) +
                     StStruct("ChromaticBlueGreenModel",
                              head + St("ScaleFactor", "0.999")) +
                     StStruct("VignetteModel",
                              head + St("VignetteModelParam1", "-0.3"))}};
  WriteFile(std::string(dir->Path().Text()) + "/dots.lcp", lcp.Text());
}

}  // namespace fktest
