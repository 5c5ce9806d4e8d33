/*
 * Holds an image's orientation, maker note, EXIF, IPTC and XMP, brings them in step, and packs
 * some of them into a small TIFF. Callers fill the parts through the setters; SynchronizeMetadata
 * then lets the XMP object settle conflicts, and that object calls back here for the IPTC block
 * and the base orientation. The sidecar and newer flags kept beside the XMP steer this step, so
 * they have to be set before it. The IPTC block and its offset change together, and
 * RebuildIPTCFromXMP makes a new block from the XMP.
 */
#include "dng/metadata/dng_metadata.h"

#include <new>
#include <utility>

#include "dng/base/dng_date_time.h"
#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_host.h"
#include "dng/base/dng_memory.h"
#include "dng/io/dng_memory_stream.h"
#include "dng/io/dng_resolution.h"
#include "dng/io/dng_tag_codes.h"
#include "dng/io/dng_tag_writer.h"
#include "dng/metadata/dng_exif.h"
#include "dng/metadata/dng_exif_tag_set.h"
#include "dng/metadata/dng_xmp.h"

namespace {

// Null in gives null out, so the copy constructor can pass optional blocks without testing them.
std::unique_ptr<dng_memory_block> CopyBlock(const dng_memory_block* block,
                                            dng_memory_allocator& allocator) {
  if (!block) return nullptr;
  return block->Duplicate(allocator);
}

}  // namespace

dng_metadata::dng_metadata(dng_host& host)
    : fExif(host.MakeExif()), fXMP(host.MakeXmp()) {}

// Fields are copied by hand: one added to the class but not here would silently take its default
// initialiser. The XMP does not use `allocator`; its clone keeps the allocator of the source XMP.
dng_metadata::dng_metadata(const dng_metadata& other,
                           dng_memory_allocator& allocator)
    : fHasBaseOrientation(other.fHasBaseOrientation),
      fBaseOrientation(other.fBaseOrientation),
      fIsMakerNoteSafe(other.fIsMakerNoteSafe),
      fMakerNote(CopyBlock(other.fMakerNote.get(), allocator)),
      fExif(other.fExif ? other.fExif->Clone() : nullptr),
      fOriginalExif(other.fOriginalExif ? other.fOriginalExif->Clone()
                                        : nullptr),
      fIPTCBlock(CopyBlock(other.fIPTCBlock.get(), allocator)),
      fIPTCOffset(other.fIPTCOffset),
      fIPTCCharSetUTF8(other.fIPTCCharSetUTF8),
      fXMP(other.fXMP ? other.fXMP->Clone() : nullptr),
      fEmbeddedXMPDigestValid(other.fEmbeddedXMPDigestValid),
      fXMPInSidecar(other.fXMPInSidecar),
      fXMPIsNewer(other.fXMPIsNewer) {
  // A clone of the XMP shares its tree with the source; exports and
  // renders change their copy, never the open image's XMP.
  if (fXMP) fXMP->MakeMetaPrivate();
}

// Defined here because the header only forward-declares the held types, and unique_ptr needs them
// complete to delete them.
dng_metadata::~dng_metadata() = default;

// A derived class has to override this, or its clone would be a plain dng_metadata.
std::unique_ptr<dng_metadata> dng_metadata::Clone(
    dng_memory_allocator& allocator) const {
  dng_metadata* copy = new (std::nothrow) dng_metadata(*this, allocator);
  if (!copy) ThrowOutOfMemory();
  return std::unique_ptr<dng_metadata>(copy);
}

// Orientation ---------------------------------------------------------------

void dng_metadata::SetBaseOrientation(
    const dng_image_orientation& orientation) {
  // With this flag set, SyncOrientation lets only a sidecar XMP replace the value.
  fHasBaseOrientation = true;
  fBaseOrientation = orientation;
}

void dng_metadata::ApplyOrientation(const dng_image_orientation& orientation) {
  // Rotations and mirrorings do not commute, so the existing base has to stay the left operand.
  // The XMP then gets the composed value, not the single step.
  fBaseOrientation = fBaseOrientation.Compose(orientation);
  if (fXMP) fXMP->SetTiffOrientation(fBaseOrientation);
}

// Maker note ----------------------------------------------------------------

void dng_metadata::SetMakerNote(std::unique_ptr<dng_memory_block> block) {
  fMakerNote = std::move(block);
}

void dng_metadata::ClearMakerNote() {
  // The safety flag goes with the block, so a note set later has to be declared safe again through
  // SetMakerNoteSafety.
  fIsMakerNoteSafe = false;
  fMakerNote.reset();
}

const void* dng_metadata::MakerNoteData() const {
  return fMakerNote ? fMakerNote->Data() : nullptr;
}

uint32_t dng_metadata::MakerNoteLength() const {
  return fMakerNote ? fMakerNote->ByteCount() : 0;
}

// EXIF ----------------------------------------------------------------------

void dng_metadata::ResetExif(std::unique_ptr<dng_exif> exif) {
  // fOriginalExif is not touched: once SynchronizeMetadata has taken that snapshot, a new EXIF
  // record does not renew it.
  fExif = std::move(exif);
}

// IPTC ----------------------------------------------------------------------

// Out of line: the block's deleter needs the complete type.
void dng_metadata::SetIPTCBlock(std::unique_ptr<dng_memory_block> block) {
  SetIPTC(std::move(block), kNoIPTCOffset);
}

void dng_metadata::SetIPTC(std::unique_ptr<dng_memory_block> block,
                           uint64_t offset) {
  fIPTCBlock = std::move(block);
  // Tests the member, because `block` is already empty after the move. A null block thus never
  // carries an offset.
  fIPTCOffset = fIPTCBlock ? offset : kNoIPTCOffset;
}

void dng_metadata::ClearIPTC() {
  fIPTCBlock.reset();
  fIPTCOffset = kNoIPTCOffset;
}

const void* dng_metadata::IPTCData() const {
  return fIPTCBlock ? fIPTCBlock->Data() : nullptr;
}

uint32_t dng_metadata::IPTCLength() const {
  return fIPTCBlock ? fIPTCBlock->ByteCount() : 0;
}

uint64_t dng_metadata::IPTCOffset() const {
  return fIPTCBlock ? fIPTCOffset : kNoIPTCOffset;
}

dng_md5_fingerprint dng_metadata::IPTCDigest(bool includePadding) const {
  uint32_t length = IPTCLength();
  if (length == 0) return dng_md5_fingerprint();
  const uint8_t* data = fIPTCBlock->Buffer_uint8();
  // A 10-byte block padded to 12 gives the digest of its 10 bytes here, provided its own last byte
  // is not zero. SyncIPTC compares both forms with the stored digest.
  if (!includePadding) {
    // Writers pad blocks to a multiple of 4 bytes.
    for (int i = 0; i < 3 && length > 0 && data[length - 1] == 0; ++i) --length;
  }
  dng_md5_printer printer;
  printer.AddBytes(data, length);
  return printer.DigestResult();
}

// The old block goes first, so it does not survive when the XMP holds no IPTC values. In that case
// the digest is null and SetLegacyIPTCDigest removes the stored one.
void dng_metadata::RebuildIPTCFromXMP(dng_memory_allocator& allocator,
                                      bool padForTIFF, bool forceUTF8) {
  ClearIPTC();
  if (!fXMP) return;
  fXMP->RebuildIPTC(*this, allocator, padForTIFF, forceUTF8);
  fXMP->SetLegacyIPTCDigest(IPTCDigest(true));
}

// XMP -----------------------------------------------------------------------

void dng_metadata::ResetXMP(std::unique_ptr<dng_xmp> xmp) {
  fXMP = std::move(xmp);
}

void dng_metadata::ResetXMPSidecarNewer(std::unique_ptr<dng_xmp> xmp,
                                        bool inSidecar, bool isNewer) {
  fXMP = std::move(xmp);
  fXMPInSidecar = inSidecar;
  fXMPIsNewer = isNewer;
}

bool dng_metadata::SetXMP(dng_host& host, const void* buffer, uint32_t count,
                          bool inSidecar, bool isNewer) {
  // Parsing goes into a separate object, so a bad packet cannot leave the held XMP half replaced.
  std::unique_ptr<dng_xmp> xmp = host.MakeXmp();
  try {
    xmp->ParseBuffer(host, buffer, count);
  } catch (const dng_exception& error) {
    if (host.IsAbortOrMemoryError(error.ErrorCode())) throw;
    return false;
  } catch (...) {
    return false;
  }
  ResetXMPSidecarNewer(std::move(xmp), inSidecar, isNewer);
  return true;
}

void dng_metadata::SetEmbeddedXMP(dng_host& host, const void* buffer,
                                  uint32_t count) {
  // A packet that fails to parse clears the flag but leaves the earlier XMP and its sidecar and
  // newer flags in place.
  fEmbeddedXMPDigestValid = SetXMP(host, buffer, count, false, false);
}

// Synchronisation -----------------------------------------------------------

void dng_metadata::SynchronizeMetadata() {
  // The snapshot has to come before SyncExif, which is handed fExif itself and may change it.
  // Later calls keep the first snapshot.
  if (!fOriginalExif && fExif) fOriginalExif = fExif->Clone();
  if (!fXMP) return;
  fXMP->DropMalformedLists();
  fXMP->SyncIPTC(*this, fXMPIsNewer);
  if (fExif) fXMP->SyncExif(*fExif);
  fXMP->SyncOrientation(*this, fXMPInSidecar);
}

void dng_metadata::UpdateDateTime(const dng_calendar_time_info& dateTime) {
  if (fExif) fExif->SetDateTime(dateTime);
  if (fXMP) fXMP->UpdateDateTime(dateTime);
}

void dng_metadata::UpdateDateTimeToNow() {
  // The clock is read once, so EXIF and XMP get the same time.
  dng_calendar_time_info now;
  CurrentDateTimeAndZone(now);
  UpdateDateTime(now);
}

// Metadata block ------------------------------------------------------------

std::unique_ptr<dng_memory_block> dng_metadata::BuildTiffMetadataBlock(
    dng_memory_allocator& allocator, const dng_resolution* resolution,
    bool includeIPTC, bool leaveOutExif,
    const dng_memory_block* jpegThumbnail) const {
  dng_memory_stream stream(allocator, nullptr, 65536);

  dng_tiff_directory mainIFD;

  const dng_resolution noResolution;
  const dng_resolution& r = resolution ? *resolution : noResolution;
  // The directories keep pointers to their tags until Put, so the tags live at function scope even
  // when they are not added.
  tag_urational xResolution(tcXResolution, r.fXResolution);
  tag_urational yResolution(tcYResolution, r.fYResolution);
  tag_uint16 resolutionUnit(tcResolutionUnit, r.fResolutionUnit);
  if (resolution) {
    mainIFD.Add(&xResolution);
    mainIFD.Add(&yResolution);
    mainIFD.Add(&resolutionUnit);
  }

  tag_iptc iptcTag(IPTCData(), IPTCLength());
  if (includeIPTC && IPTCLength() != 0) mainIFD.Add(&iptcTag);

  dng_exif exif;
  if (!leaveOutExif && fExif) exif = *fExif;
  // Leaving out EXIF also withholds the maker note, whatever its safety flag says.
  const bool makerNoteSafe = fIsMakerNoteSafe && !leaveOutExif;
  dng_exif_tag_set exifSet(mainIFD, exif, makerNoteSafe, MakerNoteData(),
                           MakerNoteLength(), false);
  // The EXIF data follows the 8-byte header and directory 0, so tags for directory 0 have to be
  // added before this line.
  exifSet.Locate(8 + mainIFD.Size());

  dng_tiff_directory thumbnailIFD;
  tag_uint16 thumbCompression(tcCompression, 6);
  tag_urational thumbXResolution(tcXResolution, dng_ratio_u32(72, 1));
  tag_urational thumbYResolution(tcYResolution, dng_ratio_u32(72, 1));
  tag_uint16 thumbResolutionUnit(tcResolutionUnit, 2);
  uint32_t thumbOffset = 0;
  uint32_t thumbLength = jpegThumbnail ? jpegThumbnail->ByteCount() : 0;
  tag_uint32_ptr thumbOffsetTag(tcJPEGInterchangeFormat, &thumbOffset);
  tag_uint32_ptr thumbLengthTag(tcJPEGInterchangeFormatLength, &thumbLength);
  if (jpegThumbnail) {
    thumbnailIFD.Add(&thumbCompression);
    thumbnailIFD.Add(&thumbXResolution);
    thumbnailIFD.Add(&thumbYResolution);
    thumbnailIFD.Add(&thumbResolutionUnit);
    thumbnailIFD.Add(&thumbOffsetTag);
    thumbnailIFD.Add(&thumbLengthTag);
    // With a main directory of 100 bytes and 300 bytes of EXIF, the thumbnail directory starts at
    // 408; if it takes 94 bytes, the JPEG data starts at 502. The sums are 64-bit because TIFF
    // offsets hold only 32 bits and an overflow has to be seen.
    const uint64_t thumbIFDOffset =
        uint64_t(8) + mainIFD.Size() + exifSet.Size();
    const uint64_t dataOffset = thumbIFDOffset + thumbnailIFD.Size();
    if (dataOffset + thumbLength > 0xFFFFFFFFu) ThrowTiffTooBig();
    mainIFD.SetChained(uint32_t(thumbIFDOffset));
    // thumbOffsetTag points at this variable, so the value set here is the one Put writes.
    thumbOffset = uint32_t(dataOffset);
  }

  if (mainIFD.EntryCount() != 0) {
    stream.Seek(0);
    // TIFF header: "MM" or "II" for the byte order, the magic number 42, then the offset of
    // directory 0. The writes below have to keep the order assumed by the offsets above.
    stream.WriteU16(stream.BigEndian() ? 0x4D4D : 0x4949);
    stream.WriteU16(42);
    stream.WriteU32(8);
    mainIFD.Put(stream);
    exifSet.Put(stream);
    if (jpegThumbnail) {
      thumbnailIFD.Put(stream);
      stream.WriteBytes(jpegThumbnail->Data(), thumbLength);
    }
    stream.FlushWriteBuffer();
    stream.ChangeLength(stream.Position());
  }

  // Still zero when directory 0 got no tag, even if a thumbnail was given.
  const uint64_t length = stream.Position();
  if (length > 0xFFFFFFFFu) ThrowTiffTooBig();
  std::unique_ptr<dng_memory_block> block =
      allocator.NewBlock(uint32_t(length));
  if (length != 0) {
    stream.SeekForReading(0);
    stream.ReadBytes(block->Data(), uint32_t(length));
  }
  return block;
}
