// Everything about an image that is neither pixels nor colour: base
// orientation, maker note, EXIF, IPTC and XMP, kept in step with each other.
#pragma once

#include <cstdint>
#include <memory>

#include "dng/base/dng_fingerprint.h"
#include "dng/base/dng_orientation.h"

class dng_calendar_time_info;
class dng_exif;
class dng_host;
class dng_memory_allocator;
class dng_memory_block;
class dng_resolution;
class dng_xmp;

class dng_metadata {
 public:
  static constexpr uint64_t kNoIPTCOffset = ~uint64_t(0);

  // EXIF and XMP come from the host's factories.
  explicit dng_metadata(dng_host& host);
  // Blocks are copied into blocks from `allocator`; the EXIF records and
  // the XMP through their own Clone, and the XMP tree is then copied so
  // that the copy never changes this object's XMP.
  dng_metadata(const dng_metadata& other, dng_memory_allocator& allocator);
  dng_metadata& operator=(const dng_metadata&) = delete;
  virtual ~dng_metadata();

  virtual std::unique_ptr<dng_metadata> Clone(
      dng_memory_allocator& allocator) const;

  bool HasBaseOrientation() const { return fHasBaseOrientation; }
  const dng_image_orientation& BaseOrientation() const {
    return fBaseOrientation;
  }
  void SetBaseOrientation(const dng_image_orientation& orientation);
  // Composes the base orientation with `orientation` and records the
  // result in the XMP.
  void ApplyOrientation(const dng_image_orientation& orientation);

  bool IsMakerNoteSafe() const { return fIsMakerNoteSafe; }
  void SetMakerNoteSafety(bool safe) { fIsMakerNoteSafe = safe; }
  void SetMakerNote(std::unique_ptr<dng_memory_block> block);
  void ClearMakerNote();
  const void* MakerNoteData() const;
  uint32_t MakerNoteLength() const;

  dng_exif* GetExif() { return fExif.get(); }
  const dng_exif* GetExif() const { return fExif.get(); }
  dng_exif* GetOriginalExif() { return fOriginalExif.get(); }
  const dng_exif* GetOriginalExif() const { return fOriginalExif.get(); }
  void ResetExif(std::unique_ptr<dng_exif> exif);

  void SetIPTC(std::unique_ptr<dng_memory_block> block, uint64_t offset);
  void SetIPTCBlock(std::unique_ptr<dng_memory_block> block);
  void ClearIPTC();
  const void* IPTCData() const;
  uint32_t IPTCLength() const;
  uint64_t IPTCOffset() const;
  // Zero without a block. Without `includePadding` up to three trailing
  // zero bytes are left out of the digest.
  dng_md5_fingerprint IPTCDigest(bool includePadding = true) const;
  void RebuildIPTCFromXMP(dng_memory_allocator& allocator,
                          bool padForTIFF = true, bool forceUTF8 = false);
  bool IPTCCharSetUTF8() const { return fIPTCCharSetUTF8; }
  void SetIPTCCharSetUTF8(bool utf8) { fIPTCCharSetUTF8 = utf8; }

  dng_xmp* GetXMP() { return fXMP.get(); }
  const dng_xmp* GetXMP() const { return fXMP.get(); }
  void ResetXMP(std::unique_ptr<dng_xmp> xmp);
  void ResetXMPSidecarNewer(std::unique_ptr<dng_xmp> xmp, bool inSidecar,
                            bool isNewer);
  // False, with the held XMP unchanged, when the packet does not parse
  // (abort and memory conditions are thrown).
  bool SetXMP(dng_host& host, const void* buffer, uint32_t count,
              bool inSidecar = false, bool isNewer = false);
  void SetEmbeddedXMP(dng_host& host, const void* buffer, uint32_t count);
  bool IsEmbeddedXMPValid() const { return fEmbeddedXMPDigestValid; }
  bool IsXMPInSidecar() const { return fXMPInSidecar; }
  bool IsXMPNewer() const { return fXMPIsNewer; }

  // Brings EXIF, IPTC, XMP and the base orientation in step after a parse.
  void SynchronizeMetadata();

  void UpdateDateTime(const dng_calendar_time_info& dateTime);
  void UpdateDateTimeToNow();

  // A small TIFF file with resolution, IPTC and EXIF tags and optionally a
  // JPEG thumbnail directory; an empty block when directory 0 gets no tag.
  std::unique_ptr<dng_memory_block> BuildTiffMetadataBlock(
      dng_memory_allocator& allocator, const dng_resolution* resolution,
      bool includeIPTC, bool leaveOutExif,
      const dng_memory_block* jpegThumbnail) const;

 private:
  bool fHasBaseOrientation = false;
  dng_image_orientation fBaseOrientation;
  bool fIsMakerNoteSafe = false;
  std::unique_ptr<dng_memory_block> fMakerNote;
  std::unique_ptr<dng_exif> fExif;
  std::unique_ptr<dng_exif> fOriginalExif;
  std::unique_ptr<dng_memory_block> fIPTCBlock;
  uint64_t fIPTCOffset = kNoIPTCOffset;
  bool fIPTCCharSetUTF8 = false;
  std::unique_ptr<dng_xmp> fXMP;
  bool fEmbeddedXMPDigestValid = false;
  bool fXMPInSidecar = false;
  bool fXMPIsNewer = false;
};
