/*
 * Gives the negative its pixels from the first source that serves: a stored preview, the negative
 * cache, or the raw data. The main image's size is checked before a negative is made, and the
 * negative is parsed before sizes are compared, because the selector completes the host's limits
 * from the negative's output size. The directory nearest in size goes to the preview reader, which
 * checks digest and size again on its own. A refusal there falls through to the cache and the raw
 * data, while an exception ends the read.
 */
#include "fk/host/fk_negative_from_info.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_memory.h"
#include "dng/image/dng_image.h"
#include "dng/io/dng_ifd.h"
#include "dng/io/dng_info.h"
#include "dng/io/dng_shared.h"
#include "dng/io/dng_stream.h"
#include "fk/host/fk_host.h"
#include "fk/host/fk_negative.h"
#include "fk/read/fk_ifd.h"

namespace {

constexpr uint32_t kReducedResolution = 1;
constexpr uint32_t kAlternatePreview = 65537;

constexpr uint32_t kPhotometricGray = 1;
constexpr uint32_t kPhotometricRGB = 2;
constexpr uint32_t kPhotometricYCbCr = 6;
constexpr uint32_t kCompressionJPEG = 7;

// Parent code of directory i of the first-and-sub-directory list.
uint32_t ParentCode(uint32_t i) { return i == 0 ? 0 : 0xFFFF + i; }

uint32_t LongSide(const dng_rect_int32& r) {
  return uint32_t(std::max<int64_t>(0, std::max(r.H(), r.W())));
}

// Preview colour spaces of the file to the output options' codes.
int32_t PreviewColorSpaceCode(uint32_t space) {
  switch (space) {
    case 1:
      return 11;  // Gray Gamma 2.2
    case 2:
      return 5;  // sRGB
    case 3:
      return 2;  // Nelvo RGB
    case 4:
      return 4;  // ProPhoto RGB
    default:
      return 0;
  }
}

// Size 0 stands for "not set" and passes through, so Init can still recognise it; a zero, negative
// or NaN factor leaves the size alone. Otherwise the quotient is rounded to nearest: 1000 with a
// factor of 1.5 is 666.67 and gives 667. The clamp comes before the cast because converting an
// out-of-range double to an integer is undefined.
uint32_t ScaledSize(uint32_t size, double factor) {
  if (size == 0 || !(factor > 0.0)) return size;
  return uint32_t(
      std::clamp(std::floor(size / factor + 0.5), 0.0, 4294967295.0));
}

// The first tile's bytes, or null when they do not lie in the stream.
std::unique_ptr<dng_memory_block> ReadFirstTile(fk_host& host,
                                                dng_stream& stream,
                                                const dng_ifd& ifd) {
  if (ifd.fTileOffsetsCount == 0 || ifd.fTileByteCountsCount == 0)
    return nullptr;
  const uint64_t offset = ifd.fTileOffset[0];
  const uint32_t count = ifd.fTileByteCount[0];
  const uint64_t length = stream.TotalLength();
  // Compared by subtraction because offset + count could wrap for a huge offset; the test before
  // it keeps length - offset from wrapping in turn.
  if (count == 0 || offset > length || count > length - offset) return nullptr;

  std::unique_ptr<dng_memory_block> block = host.AllocateBlock(count);
  // The caller's position is put back once the tile is read; an exception from the read skips
  // that.
  const uint64_t saved = stream.Position();
  stream.SeekForReading(offset);
  stream.ReadBytes(block->Data(), count);
  stream.Seek(saved);
  return block;
}

}  // namespace

void ThrowImageTooLarge() {
  ThrowDngError(kErrorImageTooLarge, "Main image too large");
}

void CheckMainImageSize(uint32_t width, uint32_t length) {
  // Both limits count: 30000 by 20000 passes the side test, but its 600,000,000 pixels exceed the
  // 536,870,912 allowed.
  if (width > kMaxMainImageSide || length > kMaxMainImageSide ||
      uint64_t(width) * length > kMaxMainImagePixels)
    ThrowImageTooLarge();
}

void ThrowIfError(int32_t code) {
  if (code != 0) ThrowDngError(code);
}

// Selector

void fk_preview_selector::Init(const fk_host& host, const fk_negative& negative,
                               bool scaleByCropFactor) {
  fCount = 0;
  const double factor = scaleByCropFactor ? host.CropFactor() : 1.0;
  fMinimum = ScaledSize(host.MinimumSize(), factor);
  fPreferred = ScaledSize(host.PreferredSize(), factor);
  fMaximum = ScaledSize(host.MaximumSize(), factor);

  const uint32_t longSide =
      std::max(negative.DefaultOutputWidth(), negative.DefaultOutputHeight());
  // A size of 0 is filled in here, and the order matters: the minimum falls back on the preferred
  // size just completed. With no host sizes and a 6000 by 4000 negative, preferred and minimum
  // both become 6000, so smaller previews are refused.
  if (fPreferred == 0) fPreferred = longSide;
  if (fMinimum == 0) fMinimum = fPreferred;
  if (fMaximum == 0) fMaximum = 0xFFFFFFFFu;
  // An image smaller than the host's minimum can still offer its full size. A minimum of 0 becomes
  // 1, which keeps empty candidates out, and the maximum is raised to the minimum because
  // std::clamp needs ordered bounds.
  fMinimum = std::min(fMinimum, longSide);
  if (fMinimum < 2) fMinimum = 1;
  fMaximum = std::max(fMaximum, fMinimum);
  fPreferred = std::clamp(fPreferred, fMinimum, fMaximum);
}

void fk_preview_selector::AddCandidate(int32_t id, uint32_t size) {
  if (size < fMinimum || size > fMaximum || size > kMaxCandidateSize ||
      fCount >= kMaxCandidates)
    return;
  fIDs[fCount] = id;
  fSizes[fCount] = size;
  ++fCount;
}

int32_t fk_preview_selector::Pick() const {
  // A negative value means nothing is chosen yet, so candidate ids must be 0 or more. The strict
  // comparison below keeps the earlier of two equals: with 1000 preferred, 800 added before 1200
  // wins, both being 200 away.
  int32_t best = -1;
  uint64_t bestDistance = 0;
  for (uint32_t i = 0; i < fCount; ++i) {
    const uint64_t distance = fSizes[i] > fPreferred
                                  ? uint64_t(fSizes[i] - fPreferred)
                                  : uint64_t(fPreferred - fSizes[i]);
    if (best < 0 || distance < bestDistance) {
      best = fIDs[i];
      bestDistance = distance;
    }
  }
  return best;
}

// Directory copy

std::unique_ptr<fk_ifd> CopyEngineIfd(const dng_ifd& ifd) {
  std::unique_ptr<fk_ifd> copy;
  if (const auto* engine = dynamic_cast<const fk_ifd*>(&ifd)) {
    copy.reset(new (std::nothrow) fk_ifd(*engine));
  } else {
    copy.reset(new (std::nothrow) fk_ifd());
    // Assigns the base part alone; the engine's own fields keep what the default constructor gave
    // them.
    if (copy) static_cast<dng_ifd&>(*copy) = ifd;
  }
  if (!copy) ThrowOutOfMemory();
  return copy;
}

// Stored previews

bool ReadStoredPreview(fk_host& host, fk_negative& negative, dng_stream& stream,
                       const dng_ifd& source) {
  if (!host.ReadStoredPreviews()) return false;
  const dng_md5_fingerprint& digest = source.fPreviewInfo.fSettingsDigest;
  if (host.WantedPreviewDigest().IsValid() &&
      host.WantedPreviewDigest() != digest)
    return false;

  std::unique_ptr<fk_ifd> ifd = CopyEngineIfd(source);

  // Sides are capped before the cast, so a huge width or length from the file cannot turn into a
  // negative coordinate.
  const dng_rect_int32 whole(
      0, 0, int32_t(std::min<uint32_t>(ifd->fImageLength, INT32_MAX)),
      int32_t(std::min<uint32_t>(ifd->fImageWidth, INT32_MAX)));
  dng_rect_int32 area = whole;
  // The active area counts only when it lies wholly inside the image; otherwise the whole image is
  // used.
  if (ifd->fActiveArea.NotEmpty() &&
      IntersectRects(ifd->fActiveArea, whole) == ifd->fActiveArea)
    area = ifd->fActiveArea;

  fk_preview_selector selector;
  selector.Init(host, negative, false);
  // A single candidate with id 0 serves as a range test: Pick answers 0 when the size fits and -1
  // when it was refused.
  selector.AddCandidate(0, LongSide(area));
  if (selector.Pick() != 0) return false;

  const uint32_t bits = ifd->fBitsPerSample[0];
  uint32_t photometric = ifd->fPhotometricInterpretation;
  const uint32_t planes = ifd->fSamplesPerPixel;
  const bool ycbcrJPEG =
      photometric == kPhotometricYCbCr && ifd->fCompression == kCompressionJPEG;
  // Only the local value changes, so the format test below accepts it as three-plane RGB; the
  // directory still says YCbCr, which the takeData test reads.
  if (ycbcrJPEG) photometric = kPhotometricRGB;
  if (!ifd->ImageReadable() || (bits != 8 && bits != 16) ||
      !((photometric == kPhotometricGray && planes == 1) ||
        (photometric == kPhotometricRGB && planes == 3)))
    return false;

  std::unique_ptr<dng_memory_block> data;
  dng_point_int32 dataSize;
  uint32_t dataChannels = 0;
  const bool takeData = (ifd->fPhotometricInterpretation == kPhotometricYCbCr &&
                         host.TakeColorJPEGPreviewData()) ||
                        (ifd->fPhotometricInterpretation == kPhotometricGray &&
                         host.TakeGrayJPEGPreviewData());
  // The compressed bytes can stand for the preview only if the first tile is the whole image,
  // needs no separate JPEG tables and has no border to trim away.
  if (ifd->IsPlainJpeg() && area == whole &&
      ifd->fTileWidth == ifd->fImageWidth &&
      ifd->fTileLength == ifd->fImageLength && ifd->fJPEGTablesCount == 0 &&
      takeData) {
    // Bytes claimed beyond the file make the preview unusable: the raw
    // data is read instead.
    data = ReadFirstTile(host, stream, *ifd);
    if (!data) return false;
    dataSize =
        dng_point_int32(int32_t(ifd->fImageLength), int32_t(ifd->fImageWidth));
    dataChannels = planes;
  }

  std::unique_ptr<dng_image> image;
  // Decoding is skipped when the bytes were taken and the host does not want pixels too; the image
  // then stays null.
  if (!data || host.DecodeTakenPreviewData()) {
    ifd->CheckImageDataPresent(stream);
    image = host.MakeImage(whole, planes,
                           bits == 8 ? kPixelType_uint8 : kPixelType_uint16);
    ifd->ReadImageInto(host, stream, *image);
    image->TrimTo(area);
  }

  negative.SetPreviewSource(
      image, data, dataSize, dataChannels,
      PreviewColorSpaceCode(ifd->fPreviewInfo.fColorSpace), digest);
  return true;
}

// The negative

std::unique_ptr<fk_negative> MakeNegativeFromInfo(fk_host& host,
                                                  dng_stream& stream,
                                                  dng_info& info) {
  if (!info.IsValidDng()) return nullptr;

  const dng_ifd* main = info.MainIFD();
  if (!main) return nullptr;
  CheckMainImageSize(main->fImageWidth, main->fImageLength);

  std::unique_ptr<dng_negative> made = host.MakeNegative();
  // Both pointers hold the object until the release below, with nothing in between that can throw
  // on success. If the cast fails, `made` alone still owns it and frees it during the throw.
  std::unique_ptr<fk_negative> negative(dynamic_cast<fk_negative*>(made.get()));
  if (!negative) ThrowProgramError("The host makes no engine negative");
  (void)made.release();  // owned by `negative` now

  negative->ParseInfo(host, stream, info);

  if (host.ReadStoredPreviews() && info.fShared) {
    fk_preview_selector selector;
    selector.Init(host, *negative, false);
    const dng_md5_fingerprint& wanted = host.WantedPreviewDigest();
    for (uint32_t i = 0; i < info.fIFDCount && i < dng_info::kMaxIFDs; ++i) {
      dng_ifd* ifd = info.fIFD[i].get();
      if (!ifd) continue;
      const uint32_t kind = ifd->fNewSubFileType;
      if (kind != kReducedResolution && kind != kAlternatePreview) continue;
      if (!ifd->IsValidDng(*info.fShared, ParentCode(i))) continue;
      // With a wanted digest either kind of directory may match by its settings; without one, only
      // plain reduced-resolution copies are considered.
      const bool wantedOne = wanted.IsValid()
                                 ? ifd->fPreviewInfo.fSettingsDigest == wanted
                                 : kind == kReducedResolution;
      if (wantedOne)
        selector.AddCandidate(int32_t(i), LongSide(ifd->fActiveArea));
    }
    const int32_t picked = selector.Pick();
    // Only the best candidate is tried. If it cannot serve, no second choice follows and the image
    // comes from the cache or the raw data.
    if (picked >= 0 &&
        ReadStoredPreview(host, *negative, stream, *info.fIFD[picked]))
      return negative;
  }

  if (host.NeedsImage() && !host.LoadFromNegativeCache(*negative))
    negative->ReadStage1Image(host, stream, info);
  return negative;
}
