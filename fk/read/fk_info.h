// The raw engine's parse of one file: the DNG layer's walk plus what the
// engine needs beyond it. Image resources (IPTC and its digest), the raw
// file's own private data (MRW blocks, RAF header directories, the SR2
// directory and its enciphered sub-directory), the enciphered maker notes
// of two Sony models, the Nikon cipher keys, Phase One maker notes, lens
// data from an embedded JPEG's EXIF, one more Samsung directory and early
// Kodak capture text.
#pragma once

#include <cstdint>
#include <memory>

#include "dng/base/dng_fingerprint.h"
#include "dng/base/dng_memory.h"
#include "dng/io/dng_info.h"

class dng_exif;
class dng_host;
class dng_ifd;
class dng_shared;
class dng_stream;
class fk_shared;

class fk_info : public dng_info {
 public:
  // The IPTC-NAA resource's bytes, kept only when the stream has no
  // position in an original file; null otherwise.
  std::unique_ptr<dng_memory_block> fIPTCData;
  // Digest of resource 1061; zero when none.
  dng_md5_fingerprint fIPTCDigest;
  // An extended XMP packet that goes with the file's main packet, for
  // callers that carry one beside the file; the parse never fills it.
  std::unique_ptr<dng_memory_block> fExtendedXMP;

  fk_info() = default;

  void ParseStream(dng_host& host, dng_stream& stream) override;
  void FinishParse(dng_host& host) override;

  [[nodiscard]] bool ParseMRWBlock(dng_stream& stream, uint32_t name,
                                   uint32_t length, uint64_t offset);
  [[nodiscard]] bool ParseRAFHeaderBlock(dng_stream& stream, uint32_t tagCode);
  void ParsePhaseOneMakerNote(dng_host& host, dng_stream& stream,
                              uint64_t offset, uint32_t count);
  // The stream stands at the first block.
  void ParseImageResources(dng_host& host, dng_stream& stream,
                           uint32_t byteCount);
  void ParseImageResource(dng_host& host, dng_stream& stream,
                          uint32_t signature, uint32_t id, uint32_t size);
  void ReadEmbeddedJPEGExif(dng_host& host, dng_stream& stream,
                            fk_shared& shared);

 protected:
  void ParseTagEntry(dng_host& host, dng_stream& stream, dng_exif* exif,
                     dng_shared* shared, dng_ifd* ifd, uint32_t parentCode,
                     uint32_t tagCode, uint32_t tagType, uint32_t tagCount,
                     uint64_t tagOffset, int64_t offsetDelta) override;

  void ParseDirectory(dng_host& host, dng_stream& stream, dng_exif* exif,
                      dng_shared* shared, dng_ifd* ifd, uint64_t offset,
                      int64_t offsetDelta, uint32_t parentCode) override;

  [[nodiscard]] bool ParseMakerNoteDirectory(dng_host& host, dng_stream& stream,
                                             uint64_t size, uint64_t offset,
                                             int64_t offsetDelta,
                                             uint64_t minOffset,
                                             uint64_t maxOffset,
                                             uint32_t parentCode) override;

  void ParseMakerNote(dng_host& host, dng_stream& stream,
                      uint32_t makerNoteCount, uint64_t makerNoteOffset,
                      int64_t offsetDelta, uint64_t minOffset,
                      uint64_t maxOffset) override;

  // The Sony SR2 private directory and its enciphered sub-directory.
  void ParseSR2PrivateSection(dng_host& host, dng_stream& stream,
                              uint32_t count, uint32_t oldOffset,
                              uint64_t newOffset) override;

 private:
  fk_shared* EngineShared() const;
  void ParseSonyPrivateData(dng_host& host, dng_stream& stream, uint32_t count,
                            uint32_t oldOffset, uint64_t newOffset);
  void ParseEncipheredSonyNote(dng_host& host, dng_stream& stream,
                               uint32_t count, uint64_t offset,
                               int64_t offsetDelta);
  void FindNikonKeys(dng_stream& stream, uint64_t offset, uint32_t count,
                     int64_t offsetDelta);
  void ParseMRWHeader(dng_stream& stream, uint64_t offset);
  void ParseSamsungDirectory(dng_host& host, dng_stream& stream);
};
