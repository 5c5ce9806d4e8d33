/*
 * Walks a TIFF-structured stream and hands its tags to dng_ifd, dng_exif and dng_shared objects
 * made by the host. ParseStream must run first: it reads the header, IFD 0, the chained and nested
 * directories, then the directories and private blocks whose offsets those tags supplied.
 * ParseTagEntry is the meeting point, offering a tag to the directory, EXIF and shared objects in
 * turn and descending into nested maker-note directories. FinishParse then settles derived values
 * and picks the main image, which IsValidDng depends on. Stored offsets become stream positions
 * through a signed delta passed down the calls.
 */
#include "dng/io/dng_info.h"

#include <cstring>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_host.h"
#include "dng/base/dng_memory.h"
#include "dng/base/dng_string.h"
#include "dng/io/dng_ifd.h"
#include "dng/io/dng_shared.h"
#include "dng/io/dng_stream.h"
#include "dng/io/dng_tag_codes.h"
#include "dng/io/dng_tag_types.h"
#include "dng/io/dng_tag_values.h"
#include "dng/metadata/dng_exif.h"

namespace {

// Both bytes of a mark are equal, so it reads the same in either byte order. That lets the code
// read a mark before it knows which order to set.
constexpr uint16_t kLittleEndianMark = 0x4949;  // "II"
constexpr uint16_t kBigEndianMark = 0x4D4D;     // "MM"

constexpr uint32_t kMagicTIFF = 42;
constexpr uint32_t kMagicPanasonic = 85;
constexpr uint32_t kMagicExtendedProfile = 0x4352;
constexpr uint32_t kMagicOlympusA = 0x4F52;
constexpr uint32_t kMagicOlympusB = 0x5352;

// Olympus tags that hold sub-directories, in the order of their parent
// codes.
constexpr uint32_t kOlympusSubIFDTags[6] = {8208, 8224, 8240,
                                            8256, 8272, 12288};

// The index is added to pcOlympusSubIFDFirst to form a parent code, so the table order matters:
// tag 8240 gives 2 and hence pcOlympusSubIFDFirst + 2. Returns -1 for a tag that holds no
// sub-directory.
int32_t OlympusSubIFDIndex(uint32_t tagCode) {
  for (int32_t i = 0; i < 6; ++i) {
    if (kOlympusSubIFDTags[i] == tagCode) return i;
  }
  return -1;
}

// A stored 32-bit offset moved by the block's delta. A negative result
// wraps to a position no stream has, which the seek then rejects.
uint64_t AddDelta(uint64_t value, int64_t delta) {
  // The unsigned sum is modular, so a negative delta subtracts: 5100 with delta -5000 gives 100,
  // while 100 with delta -300 gives 2^64 - 200.
  return value + uint64_t(delta);
}

// [offset, offset + size) lies within [minOffset, maxOffset].
bool RangeWithin(uint64_t offset, uint64_t size, uint64_t minOffset,
                 uint64_t maxOffset) {
  // The size is compared with the room left rather than added to the offset, so a huge size cannot
  // wrap round and pass. With limits 0 and 100, offset 90 takes size 10 but not 11. An empty range
  // at maxOffset itself is accepted.
  return offset >= minOffset && offset <= maxOffset &&
         size <= maxOffset - offset;
}

// Packs four characters with the first in the top byte, matching a key read big-endian: "RAF "
// gives 0x52414620, trailing space included. The casts through uint8_t stop a negative char from
// spreading its sign bits over the other bytes. The text must have at least four characters.
uint32_t FourCC(const char* text) {
  return (uint32_t(uint8_t(text[0])) << 24) |
         (uint32_t(uint8_t(text[1])) << 16) |
         (uint32_t(uint8_t(text[2])) << 8) | uint32_t(uint8_t(text[3]));
}

// Folds ASCII letters only, so the result does not depend on the locale. A text shorter than the
// prefix ends the loop at its terminator, which differs from the prefix character there, so
// nothing past the terminator is read. An empty prefix matches.
bool HasPrefixNoCase(const char* text, const char* prefix) {
  for (; *prefix; ++text, ++prefix) {
    char a = *text;
    char b = *prefix;
    if (a >= 'a' && a <= 'z') a = char(a - 'a' + 'A');
    if (b >= 'a' && b <= 'z') b = char(b - 'a' + 'A');
    if (a != b) return false;
  }
  return true;
}

// Sets the stream's order from a byte-order mark for a scope; any other
// value keeps `otherwise`.
bool OrderFromMark(uint16_t mark, bool otherwise) {
  if (mark == kBigEndianMark) return true;
  if (mark == kLittleEndianMark) return false;
  return otherwise;
}

}  // namespace

dng_info::dng_info() = default;

dng_info::~dng_info() = default;

// The pointer is borrowed: fIFD keeps ownership. Null when the index is negative or lies beyond
// the parsed directories, so callers must test it. The negative case is tested first because the
// cast would turn it into a large unsigned number.
dng_ifd* dng_info::MainIFD() const {
  if (fMainIndex < 0 || uint32_t(fMainIndex) >= fIFDCount) return nullptr;
  return fIFD[fMainIndex].get();
}

// Accepts several magic numbers besides the TIFF one so that related raw files can be parsed too.
// IsValidDng later narrows this to kMagicTIFF.
void dng_info::ValidateMagic() {
  switch (fMagic) {
    case kMagicTIFF:
    case kMagicPanasonic:
    case kMagicExtendedProfile:
    case kMagicOlympusA:
    case kMagicOlympusB:
      return;
    default:
      ThrowBadFormat();
  }
}

// Parses from the stream's current position, which need not be 0: the TIFF block may be embedded
// in a larger file. An error in the main directories reaches the caller, while one inside maker
// notes or private data is swallowed unless it is an abort or memory error.
void dng_info::ParseStream(dng_host& host, dng_stream& stream) {
  fTIFFBlockOffset = stream.Position();
  fTIFFBlockOriginalOffset = stream.OriginalFilePosition();

  const uint16_t byteOrder = stream.ReadU16();
  if (byteOrder == kLittleEndianMark) {
    fBigEndian = false;
  } else if (byteOrder == kBigEndianMark) {
    fBigEndian = true;
  } else {
    ThrowBadFormat();
  }
  // Must precede the next reads, since the magic number, the first offset and the directories are
  // all stored in this order.
  stream.SetBigEndian(fBigEndian);

  fMagic = stream.ReadU16();
  ValidateMagic();

  const uint32_t firstOffset = stream.ReadU32();

  fExif = host.MakeExif();
  fShared = host.MakeShared();
  fIFD[0] = host.MakeIfd();

  // Offsets in the file count from the start of the TIFF block. With the block at 1000, a stored 8
  // means stream position 1008.
  const int64_t delta = int64_t(fTIFFBlockOffset);

  ParseDirectory(host, stream, fExif.get(), fShared.get(), fIFD[0].get(),
                 fTIFFBlockOffset + firstOffset, delta, pcMainIFD);
  fIFDCount = 1;

  // Directories chained after IFD 0.
  uint64_t next = fIFD[0]->fNextIFD;
  // Chained directories get null EXIF and shared objects, so their tags can reach only their own
  // dng_ifd and cannot overwrite values from the main directories. The chain stops quietly at a
  // directory that fails validation, and the kMaxChainedIFDs cap ends one that links back to
  // itself.
  while (next != 0) {
    if (next >= stream.TotalLength()) break;
    if (!ValidateDirectoryOffset(stream, fTIFFBlockOffset + next, delta)) break;
    if (fChainedIFDCount == kMaxChainedIFDs) break;

    fChainedIFD[fChainedIFDCount] = host.MakeIfd();
    dng_ifd* ifd = fChainedIFD[fChainedIFDCount].get();
    ParseDirectory(host, stream, nullptr, nullptr, ifd, fTIFFBlockOffset + next,
                   delta, pcFirstChainedIFD + fChainedIFDCount);
    next = ifd->fNextIFD;
    ++fChainedIFDCount;
  }

  // Sub-directories, breadth first.
  uint32_t searched = 0;
  bool full = false;
  // New directories are appended to fIFD while it is being walked. The limit taken before the
  // inner loop marks the end of the current level, and the next outer pass takes up what that
  // level added. The walk ends when a pass adds nothing or when fIFD is full.
  while (!full && searched < fIFDCount) {
    const uint32_t limit = fIFDCount;
    for (uint32_t index = searched; index < limit && !full; ++index) {
      const dng_ifd& parent = *fIFD[index];
      for (uint32_t sub = 0; sub < parent.fSubIFDsCount; ++sub) {
        if (fIFDCount == kMaxIFDs) {
          full = true;
          break;
        }
        // fSubIFDsOffset is used as a stream position as it stands, but the 4-byte values found
        // there are relative to the TIFF block and get fTIFFBlockOffset added below. The seek is
        // repeated for each value because parsing the previous sub-directory moved the stream.
        stream.SeekForReading(parent.fSubIFDsOffset + uint64_t(sub) * 4);
        const uint32_t subOffset = stream.ReadU32();

        fIFD[fIFDCount] = host.MakeIfd();
        // The parent code follows the slot: slot 1 gets pcSubIFD1, slot 2 gets pcSubIFD1 + 1.
        // IsValidDng rebuilds the code from the index with the same rule, so the two must change
        // together.
        ParseDirectory(host, stream, fExif.get(), fShared.get(),
                       fIFD[fIFDCount].get(), fTIFFBlockOffset + subOffset,
                       delta, pcSubIFD1 + fIFDCount - 1);
        // Counted only after the parse returns, so a directory that throws halfway is not included
        // in fIFDCount.
        ++fIFDCount;
      }
      searched = index + 1;
    }
  }

  dng_shared& shared = *fShared;

  // These directories wait until the image directories are done because their offsets come from
  // tags read there; 0 means the tag was not met. They have no dng_ifd, so their tags go to the
  // EXIF and shared objects alone.
  if (shared.fExifIFD != 0) {
    ParseDirectory(host, stream, fExif.get(), fShared.get(), nullptr,
                   fTIFFBlockOffset + shared.fExifIFD, delta, pcExifIFD);
  }
  if (shared.fGPSInfo != 0) {
    ParseDirectory(host, stream, fExif.get(), fShared.get(), nullptr,
                   fTIFFBlockOffset + shared.fGPSInfo, delta, pcGPSInfo);
  }
  // Comes after the EXIF directory, which is where the EXIF standard keeps this pointer. It is
  // checked beforehand, so a malformed one is passed over instead of failing the whole parse.
  if (shared.fInteroperabilityIFD != 0 &&
      ValidateDirectoryOffset(
          stream, fTIFFBlockOffset + shared.fInteroperabilityIFD, delta)) {
    ParseDirectory(host, stream, fExif.get(), fShared.get(), nullptr,
                   fTIFFBlockOffset + shared.fInteroperabilityIFD, delta,
                   pcInteroperabilityIFD);
  }
  // The maker-private directories in file-format order: 33424, then 65024,
  // so a value both set keeps the later one's.
  if (shared.fKodakKDCPrivateIFD != 0) {
    ParseDirectory(host, stream, fExif.get(), fShared.get(), nullptr,
                   fTIFFBlockOffset + shared.fKodakKDCPrivateIFD, delta,
                   tcKodakKDCPrivateIFD);
  }
  if (shared.fKodakDCRPrivateIFD != 0) {
    ParseDirectory(host, stream, fExif.get(), fShared.get(), nullptr,
                   fTIFFBlockOffset + shared.fKodakDCRPrivateIFD, delta,
                   tcKodakDCRPrivateIFD);
  }

  // Maker notes and private data are optional: a failure inside them only
  // loses them.
  if (shared.fMakerNoteCount != 0) {
    try {
      // The count is widened by the block offset on purpose: notes whose
      // offsets run past their stated size still parse within the stream.
      ParseMakerNote(host, stream,
                     uint32_t(shared.fMakerNoteCount + fTIFFBlockOffset),
                     shared.fMakerNoteOffset, delta, 0, stream.TotalLength());
    } catch (const dng_exception& e) {
      // Damaged notes are tolerated, but a user abort or lack of memory is not a property of the
      // notes and must still stop the parse.
      if (host.IsAbortOrMemoryError(e.ErrorCode())) throw;
    }
  }

  if (shared.fDNGPrivateDataCount != 0 && shared.fDNGVersion != 0) {
    try {
      ParseDNGPrivateData(host, stream);
    } catch (const dng_exception& e) {
      if (host.IsAbortOrMemoryError(e.ErrorCode())) throw;
    }
  }
}

// Reads a 2-byte entry count, then 12-byte entries (code 2, type 2, count 4, value 4), then the
// 4-byte link to the next directory. In a directory at 8, entry 1 starts at 8 + 2 + 12 = 22 and
// its value field at 30. The ifd may be null; then neither the position nor the link is kept.
void dng_info::ParseDirectory(dng_host& host, dng_stream& stream,
                              dng_exif* exif, dng_shared* shared, dng_ifd* ifd,
                              uint64_t offset, int64_t offsetDelta,
                              uint32_t parentCode) {
  stream.SeekForReading(offset);
  if (ifd) ifd->fThisIFD = offset;

  const uint32_t count = stream.ReadU16();

  for (uint32_t index = 0; index < count; ++index) {
    const uint64_t entry = offset + 2 + uint64_t(index) * 12;
    // An absolute seek per entry, because handling the previous tag may have left the stream
    // anywhere.
    stream.SeekForReading(entry);

    const uint32_t tagCode = stream.ReadU16();
    const uint32_t tagType = stream.ReadU16();

    // A zero entry ends the directory; no link follows it.
    if (tagCode == 0 && tagType == 0) return;

    const uint32_t tagCount = stream.ReadU32();
    const uint32_t typeSize = TagTypeByteSize(tagType);
    // The size of an unknown type cannot be computed, so its value cannot be located. The entry is
    // skipped and the rest of the directory is still read.
    if (typeSize == 0) continue;

    uint64_t tagOffset = entry + 8;
    // Values of up to 4 bytes sit in the entry itself; larger ones are replaced by an offset. Two
    // 2-byte values stay inline, three take 6 bytes and are stored elsewhere. The product is
    // formed in 64 bits so that a large count cannot wrap to a small size.
    if (uint64_t(tagCount) * typeSize > 4) {
      tagOffset = AddDelta(stream.ReadU32(), offsetDelta);
      stream.SeekForReading(tagOffset);
    }

    ParseTagEntry(host, stream, exif, shared, ifd, parentCode, tagCode, tagType,
                  tagCount, tagOffset, offsetDelta);
  }

  stream.SeekForReading(offset + 2 + uint64_t(count) * 12);
  const uint32_t next = stream.ReadU32();
  // Stored as found, relative to the TIFF block; ParseStream adds the block offset.
  if (ifd) ifd->fNextIFD = next;
}

// A dry run for directories that may be garbage. It is stricter than ParseDirectory: an empty
// table, one unknown type or one value outside the stream rejects the whole directory. It moves
// the stream, which does not matter to ParseDirectory since that seeks for itself.
bool dng_info::ValidateDirectoryOffset(dng_stream& stream, uint64_t offset,
                                       int64_t offsetDelta) {
  const uint64_t length = stream.TotalLength();
  // The length is tested first because length - 2 would wrap for a shorter stream.
  if (length < 2 || offset > length - 2) return false;

  stream.SeekForReading(offset);
  const uint32_t count = stream.ReadU16();
  if (count == 0) return false;

  // The final 4 bytes are the link to the next directory. At offset 100 with 2 entries the table
  // ends at 100 + 2 + 24 + 4 = 130.
  const uint64_t tableEnd = offset + 2 + uint64_t(count) * 12 + 4;
  if (tableEnd > length) return false;

  for (uint32_t index = 0; index < count; ++index) {
    stream.SeekForReading(offset + 2 + uint64_t(index) * 12);
    stream.ReadU16();  // tag code
    const uint32_t tagType = stream.ReadU16();
    const uint32_t tagCount = stream.ReadU32();

    const uint32_t typeSize = TagTypeByteSize(tagType);
    if (typeSize == 0) return false;

    const uint64_t bytes = uint64_t(tagCount) * typeSize;
    if (bytes > 4) {
      const uint64_t dataOffset = AddDelta(stream.ReadU32(), offsetDelta);
      if (!RangeWithin(dataOffset, bytes, 0, length)) return false;
    }
  }
  return true;
}

// Offers one tag to its possible owners in a fixed order and stops at the first that consumes it,
// so a tag taken by the dng_ifd does not reach the EXIF or shared object. What remains may be a
// nested maker-note directory, which leads back here through ParseMakerNoteDirectory. A tag nobody
// wants is dropped without an error.
void dng_info::ParseTagEntry(dng_host& host, dng_stream& stream, dng_exif* exif,
                             dng_shared* shared, dng_ifd* ifd,
                             uint32_t parentCode, uint32_t tagCode,
                             uint32_t tagType, uint32_t tagCount,
                             uint64_t tagOffset, int64_t offsetDelta) {
  // Judged from the fields of ifd as filled so far, so the answer depends on the order of entries
  // in the directory. It must also be computed before ifd is cleared below.
  const bool isMainIFD =
      (parentCode == pcMainIFD ||
       (parentCode >= pcSubIFD1 && parentCode < pcFirstChainedIFD)) &&
      ifd != nullptr && ifd->fUsesNewSubFileType &&
      ifd->fNewSubFileType == sfMainImage;

  // These files keep their raw description in the low tags of IFD 0.
  if (fMagic == kMagicPanasonic && parentCode == pcMainIFD &&
      (tagCode < tcNewSubFileType ||
       (tagCode >= tcMinSampleValue && tagCode <= tcYResolution))) {
    // With ifd cleared, dng_ifd cannot take these low codes for ordinary TIFF tags; the EXIF and
    // shared objects see them under their own parent code.
    parentCode = pcPanasonicRawRecord;
    ifd = nullptr;
  }

  stream.SeekForReading(tagOffset);
  if (ifd && ifd->ParseTag(stream, parentCode, tagCode, tagType, tagCount,
                           tagOffset)) {
    return;
  }

  if (exif && shared) {
    // An owner that declined the tag may still have read from the stream, so the position is
    // restored before the next one is asked.
    stream.SeekForReading(tagOffset);
    if (exif->ParseTag(stream, shared, parentCode, isMainIFD, tagCode, tagType,
                       tagCount, tagOffset)) {
      return;
    }
    stream.SeekForReading(tagOffset);
    if (shared->ParseTag(stream, exif, parentCode, isMainIFD, tagCode, tagType,
                         tagCount, tagOffset, offsetDelta)) {
      return;
    }
  }

  // The maker notes' nested directories are read as far as they go: one
  // that does not parse is left unread.
  if (parentCode == pcLeicaMakerNote) {
    // 14 bytes is the smallest directory with an entry: a 2-byte count and one 12-byte entry.
    // Values may lie from the block's start up to the end of the stream, so they can run past
    // tagCount.
    if (tagType == ttUndefined && tagCount >= 14) {
      (void)ParseMakerNoteDirectory(host, stream, tagCount, tagOffset,
                                    offsetDelta, tagOffset,
                                    stream.TotalLength(), pcLeicaMakerNote);
    }
    return;
  }

  if (parentCode == pcOlympusMakerNote && tagType == ttUndefined &&
      tagCount >= 14) {
    const int32_t index = OlympusSubIFDIndex(tagCode);
    if (index >= 0) {
      const uint64_t length = stream.TotalLength();
      // The directory is given all bytes up to the end of the stream, not just tagCount.
      // Sub-directories stored with type ttIFD are handled in ParseMakerNoteDirectory instead.
      if (tagOffset < length) {
        (void)ParseMakerNoteDirectory(host, stream, length - tagOffset,
                                      tagOffset, offsetDelta, tagOffset, length,
                                      pcOlympusSubIFDFirst + uint32_t(index));
      }
    }
    return;
  }

  // The directory follows a 20-byte header, of which the first 19 bytes are compared. Its values
  // must stay within the tag's own bytes, unlike the nested directories above.
  if (parentCode == pcRicohMakerNote && tagCode == 0x2001 &&
      tagType == ttUndefined && tagCount > 22) {
    char header[20];
    stream.SeekForReading(tagOffset);
    stream.ReadBytes(header, 20);
    if (std::memcmp(header, "[Ricoh Camera Info]", 19) == 0) {
      (void)ParseMakerNoteDirectory(host, stream, tagCount - 20, tagOffset + 20,
                                    offsetDelta, tagOffset + 20,
                                    tagOffset + tagCount, pcRicohCameraInfo);
    }
  }
}

// Parses one maker-note directory of at most size bytes at offset. Stored values are shifted by
// offsetDelta and must lie within minOffset and maxOffset. Returns false, with no tag handed on,
// when the block does not look like a directory; otherwise true, even if some entries were
// skipped. The link to a following directory is left in fMakerNoteNextIFD.
bool dng_info::ParseMakerNoteDirectory(dng_host& host, dng_stream& stream,
                                       uint64_t size, uint64_t offset,
                                       int64_t offsetDelta, uint64_t minOffset,
                                       uint64_t maxOffset,
                                       uint32_t parentCode) {
  // Cleared before the early returns, so a failed call does not leave the link of an earlier
  // directory behind.
  fMakerNoteNextIFD = 0;

  if (size < 14) return false;

  // Directories that point into each other would otherwise be walked
  // forever or in exponentially many ways.
  if (fMakerNoteDirectories >= kMaxMakerNoteDirectories) return false;

  stream.SeekForReading(offset);
  const uint32_t count = stream.ReadU16();
  if (count == 0 || 2 + uint64_t(count) * 12 > size) return false;

  // The types are checked over the whole table before the first tag is handed on, since a bad type
  // suggests that this is no directory at all. Type 0 is tolerated in Canon notes alone, and the
  // second loop skips such entries.
  for (uint32_t index = 0; index < count; ++index) {
    stream.SeekForReading(offset + 2 + uint64_t(index) * 12);
    stream.ReadU16();  // tag code
    const uint32_t tagType = stream.ReadU16();
    if (tagType == 0 && parentCode == pcCanonMakerNote) continue;
    if (TagTypeByteSize(tagType) == 0) return false;
  }

  // Counted after the checks, so rejected blocks use up none of the allowance, and before the
  // entries, so that nested calls already see this directory counted.
  ++fMakerNoteDirectories;

  for (uint32_t index = 0; index < count; ++index) {
    const uint64_t entry = offset + 2 + uint64_t(index) * 12;
    stream.SeekForReading(entry);

    const uint32_t tagCode = stream.ReadU16();
    const uint32_t tagType = stream.ReadU16();
    const uint32_t tagCount = stream.ReadU32();
    if (tagType == 0) continue;

    const uint64_t bytes = uint64_t(tagCount) * TagTypeByteSize(tagType);
    uint64_t tagOffset = entry + 8;
    if (bytes > 4) tagOffset = AddDelta(stream.ReadU32(), offsetDelta);

    // An out-of-range value costs only its own entry. Inline values are checked too, as entry + 8
    // must also lie between the limits.
    if (!RangeWithin(tagOffset, bytes, minOffset, maxOffset)) continue;

    // Here the value is the offset of a sub-directory whose length is not given, so it may extend
    // to maxOffset. If it does not parse, the entry falls through and is treated as an ordinary
    // tag.
    if (parentCode == pcOlympusMakerNote && tagType == ttIFD && tagCount == 1) {
      const int32_t sub = OlympusSubIFDIndex(tagCode);
      if (sub >= 0) {
        stream.SeekForReading(entry + 8);
        const uint64_t subOffset = AddDelta(stream.ReadU32(), offsetDelta);
        if (subOffset >= minOffset && subOffset < maxOffset &&
            ParseMakerNoteDirectory(
                host, stream, maxOffset - subOffset, subOffset, offsetDelta,
                minOffset, maxOffset, pcOlympusSubIFDFirst + uint32_t(sub))) {
          continue;
        }
      }
    }

    ParseTagEntry(host, stream, fExif.get(), fShared.get(), nullptr, parentCode,
                  tagCode, tagType, tagCount, tagOffset, offsetDelta);
  }

  const uint64_t linkOffset = offset + 2 + uint64_t(count) * 12;
  // The link is optional: with 2 entries the table takes 26 bytes, and the link is read only if
  // size is at least 30. It is read after the entries because nested directories write the same
  // field.
  if (size >= linkOffset - offset + 4) {
    stream.SeekForReading(linkOffset);
    fMakerNoteNextIFD = stream.ReadU32();
  }
  return true;
}

// Maker notes are read as far as they go: one whose directory does not
// parse is left unread, so the calls here drop ParseMakerNoteDirectory's
// answer.
void dng_info::ParseMakerNote(dng_host& host, dng_stream& stream,
                              uint32_t makerNoteCount, uint64_t makerNoteOffset,
                              int64_t offsetDelta, uint64_t minOffset,
                              uint64_t maxOffset) {
  const uint64_t count = makerNoteCount;
  const uint64_t offset = makerNoteOffset;
  // For formats whose offsets count from the note itself rather than the TIFF block: in a note at
  // 1000, a stored 50 means position 1050.
  const int64_t noteDelta = int64_t(offset);

  // Zero-filled, so a note shorter than 16 bytes is compared against defined values. Padding can
  // complete a signature that ends in zeros, which is why the branches test count as well.
  uint8_t firstBytes[16] = {};
  stream.SeekForReading(offset);
  stream.ReadBytes(firstBytes, uint32_t(count < 16 ? count : 16));
  const char* head = reinterpret_cast<const char*>(firstBytes);

  // Takes an explicit length because several signatures contain zero bytes, at which a string
  // comparison would stop. The length must not exceed the 16 bytes of firstBytes.
  const auto matches = [head](const char* signature, size_t length) {
    return std::memcmp(head, signature, length) == 0;
  };

  if (matches("EPSON\0\1\0", 8)) {
    if (count > 8) {
      (void)ParseMakerNoteDirectory(host, stream, count - 8, offset + 8,
                                    offsetDelta, minOffset, maxOffset,
                                    pcEpsonMakerNote);
    }
    return;
  }

  if (matches("FUJIFILM", 8)) {
    if (count >= 12) {
      // The start offset and the directory are read little-endian whatever the order of the
      // enclosing file; the guard covers this block only.
      TempLittleEndian littleEndian(stream);
      stream.SeekForReading(offset + 8);
      const uint64_t start = stream.ReadU32();
      // The directory cannot begin inside the 8-byte signature and 4-byte offset, and start <
      // count keeps count - start from wrapping.
      if (start >= 12 && start < count) {
        (void)ParseMakerNoteDirectory(host, stream, count - start,
                                      offset + start, noteDelta, minOffset,
                                      maxOffset, pcFujiMakerNote);
      }
    }
    return;
  }

  if (matches("LEICA\0\0\0", 8) || matches("LEICA0\3\0", 8) ||
      matches("LEICA\0\1\0", 8)) {
    if (count > 8) {
      (void)ParseMakerNoteDirectory(host, stream, count - 8, offset + 8,
                                    noteDelta, minOffset, maxOffset,
                                    pcLeicaMakerNote);
    }
    return;
  }

  if (matches("LEICA\0\2\xFF", 8)) {
    if (count > 8) {
      (void)ParseMakerNoteDirectory(host, stream, count - 8, offset + 8,
                                    offsetDelta, minOffset, maxOffset,
                                    pcLeicaMakerNote);
    }
    return;
  }

  if (matches("Nikon\0\2", 7)) {
    // An embedded TIFF header at +10 gives the order and the directory.
    if (count > 18) {
      stream.SeekForReading(offset + 10);
      const uint16_t mark = stream.ReadU16();
      if (mark != kBigEndianMark && mark != kLittleEndianMark) return;
      TempBigEndian order(stream, mark == kBigEndianMark);
      if (stream.ReadU16() != kMagicTIFF) return;
      const uint64_t start = stream.ReadU32();
      // The start counts from the embedded header at +10, as do the values inside. With count 1000
      // and start 8, the directory is at +18 and has 982 bytes left. The upper test keeps that
      // subtraction from going below zero.
      if (start >= 8 && start < count - 10) {
        (void)ParseMakerNoteDirectory(host, stream, count - start - 10,
                                      offset + start + 10, int64_t(offset + 10),
                                      minOffset, maxOffset, pcNikonMakerNote);
      }
    }
    return;
  }

  // Must be tested before the shorter "OLYMP", which matches this signature as well but has its
  // directory at +8 and offsets from the TIFF block. Here a byte-order mark at +8 and the number 3
  // at +10 precede the directory at +12.
  if (matches("OLYMPUS\0", 8)) {
    if (count > 12) {
      stream.SeekForReading(offset + 8);
      const uint16_t mark = stream.ReadU16();
      if (mark != kBigEndianMark && mark != kLittleEndianMark) return;
      TempBigEndian order(stream, mark == kBigEndianMark);
      if (stream.ReadU16() != 3) return;
      (void)ParseMakerNoteDirectory(host, stream, count - 12, offset + 12,
                                    noteDelta, minOffset, maxOffset,
                                    pcOlympusMakerNote);
    }
    return;
  }

  if (matches("OLYMP", 5)) {
    if (count > 8) {
      (void)ParseMakerNoteDirectory(host, stream, count - 8, offset + 8,
                                    offsetDelta, minOffset, maxOffset,
                                    pcOlympusMakerNote);
    }
    return;
  }

  if (matches("Panasonic\0\0\0", 12)) {
    if (count > 12) {
      (void)ParseMakerNoteDirectory(host, stream, count - 12, offset + 12,
                                    offsetDelta, minOffset, maxOffset,
                                    pcPanasonicMakerNote);
    }
    return;
  }

  if (matches("AOC\0", 4)) {
    if (count >= 7) {
      stream.SeekForReading(offset + 4);
      const uint16_t mark = stream.ReadU16();
      // A mark that is neither value keeps the stream's current order, whereas the Nikon and
      // longer Olympus forms give up on it.
      TempBigEndian order(stream, OrderFromMark(mark, stream.BigEndian()));
      (void)ParseMakerNoteDirectory(host, stream, count - 6, offset + 6,
                                    offsetDelta, minOffset, maxOffset,
                                    pcPentaxMakerNote);
    }
    return;
  }

  if (matches("RICOH", 5) || matches("Ricoh", 5)) {
    if (count > 8) {
      TempBigEndian bigEndian(stream);
      (void)ParseMakerNoteDirectory(host, stream, count - 8, offset + 8,
                                    offsetDelta, minOffset, maxOffset,
                                    pcRicohMakerNote);
    }
    return;
  }

  // Notes without a known signature are told apart by the make text, so fMake must already be
  // parsed; ParseStream therefore reads the notes after the directories. Most of these formats
  // start with the directory at the first byte.
  if (!fExif) return;
  const char* make = fExif->fMake.Text();

  if (HasPrefixNoCase(make, "NIKON")) {
    (void)ParseMakerNoteDirectory(host, stream, count, offset, offsetDelta,
                                  minOffset, maxOffset, pcNikonMakerNote);
  } else if (HasPrefixNoCase(make, "CANON")) {
    (void)ParseMakerNoteDirectory(host, stream, count, offset, offsetDelta,
                                  minOffset, maxOffset, pcCanonMakerNote);
  } else if (HasPrefixNoCase(make, "MINOLTA") ||
             HasPrefixNoCase(make, "KONICA MINOLTA")) {
    (void)ParseMakerNoteDirectory(host, stream, count, offset, offsetDelta,
                                  minOffset, maxOffset, pcMinoltaMakerNote);
  } else if (HasPrefixNoCase(make, "SONY")) {
    (void)ParseMakerNoteDirectory(host, stream, count, offset, offsetDelta,
                                  minOffset, maxOffset, pcSonyMakerNote);
  } else if (HasPrefixNoCase(make, "EASTMAN KODAK")) {
    (void)ParseMakerNoteDirectory(host, stream, count, offset, offsetDelta,
                                  minOffset, maxOffset, pcKodakMakerNote);
  } else if (HasPrefixNoCase(make, "Mamiya")) {
    (void)ParseMakerNoteDirectory(host, stream, count, offset, offsetDelta,
                                  minOffset, maxOffset, pcMamiyaMakerNote);
    // Capped like the main chain, so links that loop end.
    for (uint32_t chained = 0;
         fMakerNoteNextIFD != 0 && chained < kMaxChainedIFDs; ++chained) {
      // Each call replaces fMakerNoteNextIFD with the link of the directory it just read, or 0,
      // and that drives the loop.
      if (!ParseMakerNoteDirectory(
              host, stream, count, AddDelta(fMakerNoteNextIFD, offsetDelta),
              offsetDelta, minOffset, maxOffset, pcMamiyaMakerNote)) {
        break;
      }
    }
  } else if (HasPrefixNoCase(make, "Hasselblad")) {
    (void)ParseMakerNoteDirectory(host, stream, count, offset, offsetDelta,
                                  minOffset, maxOffset, pcHasselbladMakerNote);
  } else if (HasPrefixNoCase(make, "Samsung")) {
    (void)ParseMakerNoteDirectory(host, stream, count, offset, noteDelta,
                                  minOffset, maxOffset, pcSamsungMakerNote);
  } else if (HasPrefixNoCase(make, "CASIO COMPUTER")) {
    if (matches("QVC\0\0\0", 6) && count > 6) {
      (void)ParseMakerNoteDirectory(host, stream, count - 6, offset + 6,
                                    noteDelta, minOffset, maxOffset,
                                    pcCasioMakerNote);
    }
  }
}

void dng_info::ParseSR2PrivateSection(dng_host&, dng_stream&, uint32_t,
                                      uint32_t, uint64_t) {}

// Handles two layouts: a Pentax or Samsung block holding a single maker-note directory, and a
// "Nelvo" block made of keyed sections. Other content is ignored.
void dng_info::ParseDNGPrivateData(dng_host& host, dng_stream& stream) {
  if (!fShared) return;

  const uint64_t count = fShared->fDNGPrivateDataCount;
  const uint64_t offset = fShared->fDNGPrivateDataOffset;
  if (count < 2) return;

  // The whole block must lie in the stream before any section length is
  // trusted against it.
  if (!RangeWithin(offset, count, 0, stream.TotalLength())) return;

  // At most 63 of the 64 zeroed bytes are filled, so the name is terminated whatever the block
  // contains.
  char name[64] = {};
  stream.SeekForReading(offset);
  stream.ReadBytes(name, uint32_t(count < 63 ? count : 63));

  if (HasPrefixNoCase(name, "PENTAX") || HasPrefixNoCase(name, "SAMSUNG")) {
    if (count <= 10) return;
    stream.SeekForReading(offset + 8);
    const uint16_t mark = stream.ReadU16();
    // The mark sits at +8 and the directory at +10. Offsets count from the start of the block, and
    // the limits passed below keep values inside it.
    TempBigEndian order(stream, OrderFromMark(mark, stream.BigEndian()));
    // Left unread when it is no directory, as a maker note.
    (void)ParseMakerNoteDirectory(host, stream, count - 10, offset + 10,
                                  int64_t(offset), offset, offset + count,
                                  pcPentaxMakerNote);
    return;
  }

  dng_utf8_string blockName;
  blockName.AssignText(name);
  if (!blockName.EqualsText("Nelvo")) return;

  TempBigEndian bigEndian(stream);

  // Sections follow the 6-byte name; each is a key, a length and a body,
  // and the next starts on an even byte. Every step moves forward.
  uint64_t section = 6;
  // The condition leaves at least one byte after the 8-byte section header, so the subtraction in
  // the length check cannot wrap.
  while (section + 8 < count) {
    stream.SeekForReading(offset + section);
    const uint32_t key = stream.ReadU32();
    const uint64_t length = stream.ReadU32();

    if (length > count - section - 8) break;

    ParseNelvoSection(host, stream, key, offset + section + 8, length, offset,
                      section);

    section += 8 + length;
    // Evenness is measured from the start of the block: a section at 6 with 5 body bytes ends at
    // 19, so the next starts at 20.
    section += section & 1;
  }
}

// Decodes one section body, which starts with a byte-order mark. The key selects the layout of
// what follows, and records are passed to ParseTagEntry with parent codes that name their source.
// Since the positions handed on are already stream positions, the delta there is 0. An unknown key
// is ignored.
void dng_info::ParseNelvoSection(dng_host& host, dng_stream& stream,
                                 uint32_t key, uint64_t bodyStart,
                                 uint64_t bodyLength, uint64_t privateOffset,
                                 uint64_t sectionStart) {
  const uint64_t bodyEnd = bodyStart + bodyLength;

  if (key == FourCC("MakN")) {
    if (bodyLength <= 6) return;
    stream.SeekForReading(bodyStart);
    const uint16_t mark = stream.ReadU16();
    // The note's position in the file it came from. It is read before the mark is applied, hence
    // in the big-endian order set by the caller.
    const uint32_t oldOffset = stream.ReadU32();
    const uint32_t noteCount = uint32_t(bodyLength - 6);

    std::unique_ptr<dng_memory_block> block = host.AllocateBlock(noteCount);
    const uint64_t notePosition = stream.Position();
    const uint64_t noteFilePosition = stream.OriginalFilePosition();
    stream.SeekForReading(notePosition);
    stream.ReadBytes(block->Data(), noteCount);

    // The note gets a stream of its own in which it starts at 0. Its stored offsets still refer to
    // the old file, so -oldOffset maps them: 5100 with an old offset of 5000 becomes 100. Offsets
    // before the note wrap to huge values and fail the range check.
    dng_stream noteStream(block->Data(), noteCount, noteFilePosition);
    noteStream.SetBigEndian(mark == kBigEndianMark);
    ParseMakerNote(host, noteStream, noteCount, 0, -int64_t(oldOffset), 0,
                   noteCount);
    return;
  }

  if (key == FourCC("SR2 ")) {
    if (bodyLength <= 6) return;
    stream.SeekForReading(bodyStart);
    const uint16_t mark = stream.ReadU16();
    const uint32_t oldOffset = stream.ReadU32();
    TempBigEndian order(stream, mark == kBigEndianMark);
    ParseSR2PrivateSection(host, stream, uint32_t(bodyLength - 6), oldOffset,
                           privateOffset + sectionStart + 14);
    return;
  }

  // The remaining layouts need the 2-byte mark and at least something after it. From here on the
  // mark sets the order, and anything but the big-endian mark means little-endian.
  if (bodyLength <= 4) return;

  stream.SeekForReading(bodyStart);
  const uint16_t mark = stream.ReadU16();
  TempBigEndian order(stream, mark == kBigEndianMark);

  if (key == FourCC("RAF ")) {
    static const uint32_t kCodes[3] = {pcFujiHeader, pcFujiRawInfo1,
                                       pcFujiRawInfo2};
    // Three blocks follow the mark in fixed order, with a 4-byte length before each. An empty
    // block is passed over but still takes its place, so the later ones keep their codes. A length
    // that overruns the body ends the section.
    uint64_t position = bodyStart + 2;
    for (uint32_t code : kCodes) {
      if (!RangeWithin(position, 4, bodyStart, bodyEnd)) return;
      stream.SeekForReading(position);
      const uint32_t bytes = stream.ReadU32();
      position += 4;
      if (!RangeWithin(position, bytes, bodyStart, bodyEnd)) return;
      if (bytes != 0) {
        ParseTagEntry(host, stream, fExif.get(), fShared.get(), nullptr,
                      pcFujiRAFRecord, code, ttUndefined, bytes, position, 0);
      }
      position += bytes;
    }
    return;
  }

  if (key == FourCC("Cntx")) {
    // A single record: its 4-byte length is at +2, where the stream already stands after the mark,
    // and its data begin at +6.
    if (!RangeWithin(bodyStart + 2, 4, bodyStart, bodyEnd)) return;
    const uint32_t bytes = stream.ReadU32();
    const uint64_t position = bodyStart + 6;
    if (bytes != 0 && RangeWithin(position, bytes, bodyStart, bodyEnd)) {
      ParseTagEntry(host, stream, fExif.get(), fShared.get(), nullptr,
                    pcContaxRecord, pcContaxHeader, ttUndefined, bytes,
                    position, 0);
    }
    return;
  }

  if (key == FourCC("CRW ")) {
    const uint32_t entries = stream.ReadU16();
    // The first pass hands on only the 0x5834 record, the second the rest.
    for (int pass = 0; pass < 2; ++pass) {
      // Each pass walks the list again from the first record, after the 2-byte mark and 2-byte
      // entry count. A record has a 6-byte header: a 2-byte code and a 4-byte length. Two passes
      // put 0x5834 ahead of the others wherever it is stored.
      uint64_t position = bodyStart + 4;
      for (uint32_t index = 0; index < entries; ++index) {
        if (!RangeWithin(position, 6, bodyStart, bodyEnd)) break;
        stream.SeekForReading(position);
        const uint32_t code = stream.ReadU16();
        const uint32_t bytes = stream.ReadU32();
        position += 6;
        if (!RangeWithin(position, bytes, bodyStart, bodyEnd)) break;
        if ((code == 0x5834) == (pass == 0)) {
          ParseTagEntry(host, stream, fExif.get(), fShared.get(), nullptr,
                        pcCRWRecord, code, ttUndefined, bytes, position, 0);
        }
        position += bytes;
      }
    }
    return;
  }

  if (key == FourCC("MRW ")) {
    const uint32_t entries = stream.ReadU16();
    uint64_t position = bodyStart + 4;
    for (uint32_t index = 0; index < entries; ++index) {
      // Unlike the records above, the code here takes 4 bytes, making the header 8 bytes long.
      if (!RangeWithin(position, 8, bodyStart, bodyEnd)) break;
      stream.SeekForReading(position);
      const uint32_t code = stream.ReadU32();
      const uint32_t bytes = stream.ReadU32();
      position += 8;
      if (!RangeWithin(position, bytes, bodyStart, bodyEnd)) break;
      ParseTagEntry(host, stream, fExif.get(), fShared.get(), nullptr,
                    pcMinoltaMRWRecord, code, ttUndefined, bytes, position, 0);
      position += bytes;
    }
    return;
  }

  uint32_t parentCode = 0;
  if (key == FourCC("Pano"))
    parentCode = pcPanasonicRawRecord;
  else if (key == FourCC("Leaf"))
    parentCode = pcLeafRecord;
  else if (key == FourCC("Koda"))
    parentCode = tcKodakKDCPrivateIFD;
  else if (key == FourCC("KDC "))
    parentCode = tcKodakDCRPrivateIFD;
  else
    return;

  // Entries resemble those of a TIFF directory, but the value follows its 8-byte header directly,
  // whatever its size, so there are no offsets to resolve. Three 2-byte values take 6 bytes and
  // the next entry starts 14 bytes after this one.
  const uint32_t entries = stream.ReadU16();
  uint64_t position = bodyStart + 4;
  for (uint32_t index = 0; index < entries; ++index) {
    if (!RangeWithin(position, 8, bodyStart, bodyEnd)) break;
    stream.SeekForReading(position);
    const uint32_t code = stream.ReadU16();
    const uint32_t type = stream.ReadU16();
    const uint32_t tagCount = stream.ReadU32();
    position += 8;
    const uint64_t bytes = uint64_t(tagCount) * TagTypeByteSize(type);
    if (!RangeWithin(position, bytes, bodyStart, bodyEnd)) break;
    ParseTagEntry(host, stream, fExif.get(), fShared.get(), nullptr, parentCode,
                  code, type, tagCount, position, 0);
    position += bytes;
  }
}

// Runs once parsing is done. The EXIF and shared objects are finished first, then the directories.
// The rest applies to files with a DNG version only; for others fMainIndex is left as it was.
void dng_info::FinishParse(dng_host& host) {
  if (fExif) fExif->PostParse(&host, fShared.get());
  if (fShared) fShared->FinishParse(&host, fExif.get());

  for (uint32_t index = 0; index < fIFDCount; ++index)
    fIFD[index]->FinishParse();
  for (uint32_t index = 0; index < fChainedIFDCount; ++index)
    fChainedIFD[index]->FinishParse();

  if (!fShared || fShared->fDNGVersion == 0) return;

  // The first directory marked as the main image wins. With none, the index stays -1, so MainIFD
  // returns null and IsValidDng returns false.
  fMainIndex = -1;
  for (uint32_t index = 0; index < fIFDCount; ++index) {
    const dng_ifd& ifd = *fIFD[index];
    if (ifd.fUsesNewSubFileType && ifd.fNewSubFileType == sfMainImage) {
      fMainIndex = int32_t(index);
      break;
    }
  }

  for (uint32_t index = 0; index < fIFDCount; ++index) {
    dng_ifd& ifd = *fIFD[index];
    // Fills in a colour space only where the file gave none; a stated value is kept.
    if ((ifd.fNewSubFileType == sfPreviewImage ||
         ifd.fNewSubFileType == sfAltPreviewImage) &&
        ifd.fPreviewInfo.fColorSpace == dng_preview_info::kColorSpaceNotGiven) {
      // Grey gamma 2.2 for one sample, else sRGB.
      ifd.fPreviewInfo.fColorSpace = ifd.fSamplesPerPixel == 1 ? 1 : 2;
    }
  }

  // Early writers stored a 16-bit difference category wrongly.
  if (fShared->fDNGVersion < dngVersion_1_1_0_0 && fMainIndex >= 0)
    fIFD[fMainIndex]->fLosslessJPEGBug16 = true;
}

// Call after FinishParse, which sets fMainIndex for DNG files. The shared data are checked before
// the main directory, and the other directories are not checked here.
bool dng_info::IsValidDng() {
  if (!fShared || !fShared->IsValidDng()) return false;
  if (fMagic != kMagicTIFF) return false;
  if (fMainIndex < 0 || uint32_t(fMainIndex) >= fIFDCount) return false;

  const uint32_t parentCode =
      fMainIndex == 0 ? pcMainIFD : pcSubIFD1 + uint32_t(fMainIndex) - 1;
  return fIFD[fMainIndex]->IsValidDng(*fShared, parentCode);
}
