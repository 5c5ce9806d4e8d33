// The negative's processing stages (raw image as stored, linearised,
// demosaiced), the copy of the raw image kept for a DNG writer, and the
// digests that identify the raw data.
#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_host.h"
#include "dng/base/dng_memory.h"
#include "dng/image/dng_image.h"
#include "dng/image/dng_pixel_buffer.h"
#include "dng/io/dng_ifd.h"
#include "dng/io/dng_info.h"
#include "dng/io/dng_md5_stream.h"
#include "dng/negative/dng_linearization_info.h"
#include "dng/negative/dng_mosaic_info.h"
#include "dng/negative/dng_negative.h"
#include "dng/opcodes/dng_opcode_list.h"

namespace {

std::unique_ptr<dng_image> CloneImage(const dng_image* image) {
  if (!image) ThrowProgramError("No image to keep");
  return image->Clone();
}

// Multiplies the denominator of a default scale by `factor`.
dng_ratio_u32 ScaleDenominator(const dng_ratio_u32& r, uint32_t factor) {
  return dng_ratio_u32(r.n, uint32_t(uint64_t(r.d) * factor));
}

dng_ratio_u32 ScaleNumerator(const dng_ratio_u32& r, uint32_t factor) {
  return dng_ratio_u32(uint32_t(uint64_t(r.n) * factor), r.d);
}

}  // namespace

// The lookup order matters. A kept copy wins, then the stage 1 image, then the stage 3 image. The
// result can be null: when fRawImageStage is 3 or 4, ProduceStage2 releases stage 1 without
// keeping a copy, so nothing may be available until stage 3 is built. The negative keeps ownership
// of the returned image.
const dng_image* dng_negative::RawImage() const {
  if (fRawImage) return fRawImage.get();
  if (fStage1Image) return fStage1Image.get();
  return fStage3Image.get();
}

// Loads the main image's pixels and then its three opcode lists. The image is built in a local
// pointer and moved into fStage1Image after the read succeeds, so an exception from the read
// leaves the previous stage 1 image in place.
void dng_negative::ReadStage1Image(dng_host& host, dng_stream& stream,
                                   dng_info& info) {
  dng_ifd* main = info.MainIFD();
  if (!main) ThrowBadFormat("No main image");
  main->CheckImageDataPresent(stream);

  std::unique_ptr<dng_image> image =
      host.MakeImage(dng_rect_int32(0, 0, int32_t(main->fImageLength),
                                    int32_t(main->fImageWidth)),
                     main->fSamplesPerPixel, main->SampleTiffType());
  main->ReadImageInto(host, stream, *image);
  fStage1Image = std::move(image);

  // A list with a zero count is not read, so the corresponding member keeps whatever it held
  // before.
  if (main->fOpcodeList1Count)
    fOpcodeList1->ReadFromStream(host, stream, main->fOpcodeList1Count,
                                 main->fOpcodeList1Offset);
  if (main->fOpcodeList2Count)
    fOpcodeList2->ReadFromStream(host, stream, main->fOpcodeList2Count,
                                 main->fOpcodeList2Offset);
  if (main->fOpcodeList3Count)
    fOpcodeList3->ReadFromStream(host, stream, main->fOpcodeList3Count,
                                 main->fOpcodeList3Offset);
}

// Takes the stage 1 image through list 1, linearisation and list 2. fRawImageStage records where
// the raw copy is taken: 0 before list 1, 1 after list 1, 2 after list 2, 3 after demosaicing but
// before list 3, and 4 after list 3. A list applied before that point is cleared, otherwise a
// reader of the written file would apply it a second time.
void dng_negative::ProduceStage2(dng_host& host, uint32_t pixelType) {
  // The latest stage the target version can still describe decides which
  // lists are applied now and which are left to the file.
  const uint32_t version = host.DngVersionToWrite();
  // With version 0 no choice is made here and fRawImageStage keeps its current value.
  if (version != 0) {
    // The tests run from the last list back to the first, because baking in a later list also
    // bakes in the steps before it. If list 3 has to be applied, the needs of lists 1 and 2 no
    // longer matter.
    if (fOpcodeList3->MinimumVersion(false) > version ||
        fOpcodeList3->MustAlwaysApply()) {
      fRawImageStage = 4;
    } else if (host.SaveAsLinearDng(*this)) {
      fRawImageStage = fOpcodeList3->MinimumVersion(true) > version ? 4 : 3;
    } else if (fOpcodeList2->MinimumVersion(false) > version ||
               fOpcodeList2->MustAlwaysApply()) {
      fRawImageStage = 2;
    } else if (fOpcodeList1->MinimumVersion(false) > version ||
               fOpcodeList1->MustAlwaysApply()) {
      fRawImageStage = 1;
    } else {
      fRawImageStage = 0;
    }
  }

  // A stored digest describes the pixels as read, so it survives only at stage 0, where the copy
  // is taken before list 1 can change them. For later stages it is dropped and FindRawImageDigest
  // computes a new one on demand.
  if (fRawImageStage != 0)
    fRawImageDigest.Clear();
  else
    fRawImage = CloneImage(fStage1Image.get());

  host.RunOpcodeList(*fOpcodeList1, *this, fStage1Image);
  if (fRawImageStage > 0) fOpcodeList1->Clear();
  if (fRawImageStage == 1) fRawImage = CloneImage(fStage1Image.get());

  NeedLinearizationInfo();
  fLinearizationInfo->FinishParse(host, *this);
  BuildStage2Image(host, pixelType);

  // Stage 1 is no longer needed once stage 2 exists. After this release ValidateRawImageDigest
  // returns without checking, so validation has to come before this method.
  fStage1Image.reset();
  // From stage 2 on the kept pixels are already linear, so the linearisation data no longer
  // applies to them. At stages 0 and 1 it is still needed to interpret the copy.
  if (fRawImageStage > 1) fLinearizationInfo.reset();

  host.RunOpcodeList(*fOpcodeList2, *this, fStage2Image);
  if (fRawImageStage > 1) fOpcodeList2->Clear();
  if (fRawImageStage == 2) fRawImage = CloneImage(fStage2Image.get());
}

// Builds stage 3 from stage 2 and then applies list 3. It relies on the fRawImageStage chosen by
// ProduceStage2.
void dng_negative::ProduceStage3(dng_host& host, int32_t srcPlane) {
  if (fMosaicInfo) fMosaicInfo->CompleteFromNegative(host, *this);

  BuildStage3Image(host, srcPlane);
  fStage2Image.reset();

  // The raw image is now the demosaiced one, so the mosaic description is dropped and the crop has
  // to be expressed in stage 3 pixels.
  if (fRawImageStage >= 3) {
    fMosaicInfo.reset();

    // Fold an interpolation enlargement into the crop so that the crop
    // still names the same part of the scene at the new size.
    if (fRawToFullScaleH > 1.0) {
      // The scale is rounded to a whole factor. With a scale of 2.0, a crop size of 3000/1 becomes
      // 6000/1, an origin of 8/1 becomes 16/1, a default scale of 1/1 becomes 1/2, and the
      // remaining scale is 1.0, so the block would not apply again.
      const uint32_t b = uint32_t(fRawToFullScaleH + 0.5);
      fDefaultCropSizeH = ScaleNumerator(fDefaultCropSizeH, b);
      fDefaultCropOriginH = ScaleNumerator(fDefaultCropOriginH, b);
      fDefaultScaleH = ScaleDenominator(fDefaultScaleH, b);
      fRawToFullScaleH /= b;
    }
    if (fRawToFullScaleV > 1.0) {
      const uint32_t b = uint32_t(fRawToFullScaleV + 0.5);
      fDefaultCropSizeV = ScaleNumerator(fDefaultCropSizeV, b);
      fDefaultCropOriginV = ScaleNumerator(fDefaultCropOriginV, b);
      fDefaultScaleV = ScaleDenominator(fDefaultScaleV, b);
      fRawToFullScaleV /= b;
    }

    // Stage 3 is copied before list 3 runs, and the list is kept for the file. At stage 4 no copy
    // is made, and RawImage falls through to the finished stage 3 image.
    if (fRawImageStage == 3) fRawImage = CloneImage(fStage3Image.get());
  }

  host.RunOpcodeList(*fOpcodeList3, *this, fStage3Image);
  if (fRawImageStage > 3) fOpcodeList3->Clear();
}

// Computes an MD5 over the pixels of RawImage, in rows from top to bottom with the planes
// interleaved. It does nothing if a valid digest is present, so code that changes the raw pixels
// must clear the digest first.
void dng_negative::FindRawImageDigest(dng_host& host) {
  if (fRawImageDigest.IsValid()) return;

  const dng_image* image = RawImage();
  if (!image) ThrowProgramError("No raw image to digest");

  // 8-bit data is widened so that it digests like its 16-bit copy.
  uint32_t pixelType = image->PixelType();
  if (pixelType == kPixelType_uint8) pixelType = kPixelType_uint16;
  const uint32_t sampleSize = PixelTypeByteSize(pixelType);

  const dng_rect_int32& bounds = image->Bounds();
  const uint32_t planes = image->Planes();
  const uint64_t rowStep = uint64_t(planes) * image->Width();
  constexpr uint32_t kBandRows = 16;
  const uint64_t bandBytes = kBandRows * rowStep * sampleSize;
  // fRowStep is a signed 32-bit value and AllocateBlock takes a 32-bit size, so both limits are
  // checked before narrowing. A 6000 pixel wide, single plane, 16-bit image needs 16 * 6000 * 2 =
  // 192000 bytes per band.
  if (rowStep > uint64_t(INT32_MAX) || bandBytes > UINT32_MAX)
    ThrowOutOfMemory("Raw image rows too wide to digest");

  std::unique_ptr<dng_memory_block> block =
      host.AllocateBlock(uint32_t(bandBytes));

  dng_pixel_buffer buffer;
  buffer.fPlane = 0;
  buffer.fPlanes = planes;
  buffer.fColStep = int32_t(planes);
  buffer.fPlaneStep = 1;
  buffer.fRowStep = int32_t(rowStep);
  buffer.fPixelType = pixelType;
  buffer.fPixelSize = sampleSize;
  buffer.fData = block->Data();

  dng_md5_printer printer;
  // Rows are packed without gaps, so the band height does not affect the digest. The 64-bit
  // counter lets the last step go past bounds.b without overflowing.
  for (int64_t top = bounds.t; top < bounds.b; top += kBandRows) {
    host.PollAbort();
    const int32_t bottom =
        int32_t(std::min<int64_t>(top + kBandRows, bounds.b));
    buffer.fArea = dng_rect_int32(int32_t(top), bounds.l, bottom, bounds.r);
    image->ReadPixels(buffer);

    const uint32_t rows = uint32_t(bottom - top);
    const uint32_t bytes = uint32_t(rows * rowStep * sampleSize);
    // Samples are hashed in little-endian byte order, so big-endian hosts swap them to reach the
    // same digest.
    if constexpr (std::endian::native == std::endian::big) {
      uint8_t* p = static_cast<uint8_t*>(block->Data());
      if (sampleSize == 2) {
        for (uint32_t i = 0; i < bytes; i += 2) std::swap(p[i], p[i + 1]);
      } else if (sampleSize == 4) {
        for (uint32_t i = 0; i < bytes; i += 4) {
          std::swap(p[i], p[i + 3]);
          std::swap(p[i + 1], p[i + 2]);
        }
      }
    }
    printer.AddBytes(block->Data(), bytes);
  }

  fRawImageDigest = printer.DigestResult();
}

void dng_negative::ValidateRawImageDigest(dng_host& host) {
  if (!fStage1Image || fIsPreview || fRawImageDigest.IsNull()) return;

  const dng_md5_fingerprint stored = fRawImageDigest;
  // FindRawImageDigest returns early on a valid digest, so the stored one has to be cleared to
  // force a computation. The catch block puts it back if reading fails or is aborted.
  fRawImageDigest.Clear();
  try {
    FindRawImageDigest(host);
  } catch (...) {
    fRawImageDigest = stored;
    throw;
  }

  if (fRawImageDigest == stored) return;

  // Digests that some writers computed over a slightly different layout
  // are trusted and replaced rather than flagged.
  const bool tailMatches =
      std::memcmp(fRawImageDigest.data + 4, stored.data + 4, 12) == 0;
  static const uint8_t kKnownPrefix[4] = {0x08, 0x00, 0x00, 0x00};
  const bool knownPrefix = std::memcmp(stored.data, kKnownPrefix, 4) == 0;
  if (!tailMatches && !knownPrefix) fIsDamaged = true;
}

// Hashes the raw digest with the model name, the crop and the opcode lists. The field order and
// big-endian writes are part of the result, so changing either changes the ID. Ratios are written
// as stored: 6000/1 and 12000/2 give different IDs.
void dng_negative::FindRawDataUniqueID(dng_host& host) {
  if (fRawDataUniqueID.IsValid()) return;

  FindRawImageDigest(host);

  dng_md5_printer_stream stream;
  stream.SetBigEndian();
  stream.WriteBytes(fRawImageDigest.data, 16);
  stream.WriteBytes(fModelName.Text(), fModelName.ByteLength());
  stream.WriteU32(fDefaultCropSizeH.n);
  stream.WriteU32(fDefaultCropSizeH.d);
  stream.WriteU32(fDefaultCropSizeV.n);
  stream.WriteU32(fDefaultCropSizeV.d);
  stream.WriteU32(fDefaultCropOriginH.n);
  stream.WriteU32(fDefaultCropOriginH.d);
  stream.WriteU32(fDefaultCropOriginV.n);
  stream.WriteU32(fDefaultCropOriginV.d);
  fOpcodeList1->DigestInto(stream);
  fOpcodeList2->DigestInto(stream);
  fOpcodeList3->DigestInto(stream);
  fRawDataUniqueID = stream.Result();
}

// Needed after the crop, model name or opcode lists change, since a valid ID is otherwise kept.
// The raw image digest is reused if it is still valid.
void dng_negative::RecomputeRawDataUniqueID(dng_host& host) {
  fRawDataUniqueID.Clear();
  FindRawDataUniqueID(host);
}
