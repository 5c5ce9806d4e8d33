// Decodes one PNG image read through a framework stream into a new planar
// 8-bit CMemoryPixmap with rows aligned to 4 bytes. It takes the subset the
// program's own pictures use: 8-bit samples of every colour type, palettes,
// simple transparency and Adam7 interlacing. Ancillary chunks are skipped
// and chunk check values are not verified.
//
// Every count read from the data is checked before it sizes anything: a
// chunk against the bytes left, the image against 2^28 pixels, and the
// inflated size against what the compressed bytes can inflate to.
#pragma once

#include <cstdint>
#include <memory>

#include "ormund/core/CBlock.h"
#include "ormund/pixmaps/png/CPNGFormat.h"
#include "ormund/pixmaps/raster/CMemoryPixmap.h"

namespace Ormund {

class CContainer;
class CMemoryContainer;
class CStream;

// The decoder's error texts; each is raised as CError(text, not silent, alert).
inline constexpr const char* kPNGInvalidSig =
    "$$$/Ormund/PNGDecoder/Error/InvalidSig=This is not valid PNG data. It does not begin with a "
    "proper signature.";
inline constexpr const char* kPNGInvalidHeader =
    "$$$/Ormund/PNGDecoder/Error/InvalidHeader=The PNG header data is not valid.";
inline constexpr const char* kPNGInvalidDepth =
    "$$$/Ormund/PNGDecoder/Error/InvalidDepth=The PNG pixel depth is not supported.";
inline constexpr const char* kPNGInvalidData =
    "$$$/Ormund/PNGDecoder/Error/InvalidData=The PNG image data is damaged.";

class CPNGDecoder : public CPNGFormat {
 public:
  // Limits that keep a damaged header from sizing anything large.
  static constexpr uint64_t kMaxPixels = uint64_t{1} << 28;
  // zlib's best ratio: no deflate stream inflates to more than this many
  // bytes per compressed byte.
  static constexpr uint64_t kMaxInflateRatio = 1032;

  CPNGDecoder();
  CPNGDecoder(const CPNGDecoder&) = delete;
  CPNGDecoder& operator=(const CPNGDecoder&) = delete;
  ~CPNGDecoder() override;

  // The format's reset, and the gathered compressed data released.
  void Reset() override;

  // Reads 8 bytes and tells whether they are the PNG signature.
  virtual bool CheckSignature(CStream& stream);
  virtual void ReadSignature(CStream& stream);
  // Reads one chunk: its length and type, its data into the container
  // (rewound, with the stream's byte order) and its check value, which is
  // returned and compared by nobody.
  virtual uint32_t ReadChunk(CStream& stream, CMemoryContainer& chunk, uint32_t& type,
                             uint32_t& length);
  virtual void ReadHeader(CStream& stream);

  // The chunk readers: each answers whether reading goes on.
  virtual bool ReadImageData(CMemoryContainer& chunk, uint32_t length);
  virtual bool ReadPalette(CMemoryContainer& chunk, uint32_t length);
  virtual bool ReadChromaticities(CMemoryContainer& chunk, uint32_t length);
  virtual bool ReadGamma(CMemoryContainer& chunk, uint32_t length);
  virtual bool ReadIccProfile(CMemoryContainer& chunk, uint32_t length);
  virtual bool ReadSignificantBits(CMemoryContainer& chunk, uint32_t length);
  virtual bool ReadStandardRgb(CMemoryContainer& chunk, uint32_t length);
  virtual bool ReadBackground(CMemoryContainer& chunk, uint32_t length);
  virtual bool ReadHistogram(CMemoryContainer& chunk, uint32_t length);
  virtual bool ReadTransparency(CMemoryContainer& chunk, uint32_t length);
  virtual bool ReadPhysicalSize(CMemoryContainer& chunk, uint32_t length);
  virtual bool ReadSuggestedPalette(CMemoryContainer& chunk, uint32_t length);
  virtual bool ReadTime(CMemoryContainer& chunk, uint32_t length);
  virtual bool ReadInternationalText(CMemoryContainer& chunk, uint32_t length);
  virtual bool ReadText(CMemoryContainer& chunk, uint32_t length);
  virtual bool ReadCompressedText(CMemoryContainer& chunk, uint32_t length);
  virtual bool ReadOtherChunk(CMemoryContainer& chunk, uint32_t type, uint32_t length);
  virtual bool DispatchChunk(CMemoryContainer& chunk, uint32_t type, uint32_t length);
  // Reads and dispatches chunks up to IEND.
  virtual void ReadChunks(CStream& stream);

  // Decodes from the stream's position. Null for a colour type without a
  // pixmap form; errors leave the decoder reset.
  virtual std::unique_ptr<CMemoryPixmap> Decode(CStream& stream);
  // Decodes from the container's first byte.
  virtual std::unique_ptr<CMemoryPixmap> DecodeFromStart(CContainer& container);

  // Bytes of compressed image data gathered so far.
  uint32_t GetCompressedSize() const { return compressedSize_; }

 private:
  // Refuses a header whose image data the compressed bytes cannot hold.
  void CheckInflatedSize() const;
  int32_t PlaneCount() const;
  // Inflates the image data row by row, undoes the row filters of every
  // pass and, given a pixmap, converts the samples into its planes.
  void DecodeRows(CMemoryPixmap* pixmap) const;

  // The block has room to spare; compressedSize_ bytes of it are data.
  CMemoryBlock compressedData_;
  uint32_t compressedSize_ = 0;
};

}  // namespace Ormund
