/*
 * Adds camera-specific parsing to the DNG layer's walk over a raw file. ParseStream runs the base
 * parse first, and the overrides here divert certain tags, directories and maker notes on the way.
 * The fk_shared record carries the camera index, offsets and keys between steps, so the follow-up
 * passes in ParseStream must come after the base parse. Enciphered Sony blocks are copied to
 * memory, deciphered with fk_raw_keystream and then parsed as directories through a stream over
 * the result.
 */
#include "fk/read/fk_info.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_host.h"
#include "dng/base/dng_string.h"
#include "dng/io/dng_ifd.h"
#include "dng/io/dng_parse_utils.h"
#include "dng/io/dng_stream.h"
#include "dng/io/dng_tag_codes.h"
#include "dng/io/dng_tag_types.h"
#include "dng/metadata/dng_exif.h"
#include "fk/read/fk_exif.h"
#include "fk/read/fk_raw_keystream.h"
#include "fk/read/fk_shared.h"

namespace {

// Parent codes of the blocks this parse adds.
constexpr uint32_t kSonyNoteSubDirectory = 0x30019;

// MRW block names, their four bytes read as a big-endian number.
constexpr uint32_t kMRWBlockPRD = 0x00505244;
constexpr uint32_t kMRWBlockWBG = 0x00574247;

constexpr uint32_t kTagImageResources = 34377;
constexpr uint32_t kResourceIPTC = 1028;
constexpr uint32_t kResourceIPTCDigest = 1061;

// Maker notes of these two cameras are enciphered from this size on.
constexpr uint32_t kSonyEncipheredNoteSize = 50000;
constexpr uint32_t kSonyKeyIndexByte = 36316;

bool InRange(uint32_t index, uint32_t first, uint32_t last) {
  return index >= first && index <= last;
}

// A negative delta turns into a large unsigned number and the sum wraps back to the right place:
// 100 with -40 gives 60. A sum below zero comes out as a huge offset.
uint64_t AddDelta(uint64_t value, int64_t delta) {
  return value + uint64_t(delta);
}

// Reads byte by byte, so the result does not depend on the byte order set on the stream. MRW block
// names need this, because the lengths beside them follow the header's own order.
uint32_t ReadBigEndian32(dng_stream& stream) {
  uint32_t x = 0;
  for (int i = 0; i < 4; ++i) x = (x << 8) | stream.ReadU8();
  return x;
}

uint32_t ReadBig16(dng_stream& stream) {
  const uint32_t high = stream.ReadU8();
  return (high << 8) | stream.ReadU8();
}

uint32_t LittleEndian32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) |
         (uint32_t(p[3]) << 24);
}

uint32_t BigEndian32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) |
         (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// Only the engine's offset of an original file survives a sub-stream.
uint64_t ShiftedFilePosition(uint64_t position, uint64_t by) {
  // The unknown marker must pass through unchanged, since adding to it would make it look like a
  // real position.
  return position == dng_stream::kUnknownOffset ? position : position + by;
}

// TIFF type of a Phase One entry from its element-size code and tag.
uint32_t PhaseOneTagType(uint32_t tag, uint32_t sizeCode) {
  switch (tag) {
    case 0x102:
    case 0x203:
    case 0x204:
    case 0x301:
      return ttAscii;
    case 0x106:
    case 0x107:
    case 0x112:
    case 0x210:
    case 0x211:
    case 0x212:
    case 0x221:
      return ttFloat;
    case 0x21F:
    case 0x223:
      return ttSShort;
    default:
      break;
  }
  // Other size codes become ttUndefined, whose one-byte elements make the tag count equal to the
  // byte count.
  return sizeCode == 2 ? ttShort : sizeCode == 4 ? ttLong : ttUndefined;
}

}  // namespace

// Gives null when the shared record is absent or is not the engine's own type. The engine's extra
// steps are then skipped.
fk_shared* fk_info::EngineShared() const {
  return dynamic_cast<fk_shared*>(fShared.get());
}

// ------------------------------------------------------------ ParseStream

void fk_info::ParseStream(dng_host& host, dng_stream& stream) {
  stream.SeekForReading(0);
  dng_info::ParseStream(host, stream);

  fk_shared* shared = EngineShared();
  if (!shared) return;
  const uint64_t length = stream.TotalLength();

  const uint64_t sr2 = shared->fSonySR2Offset;
  if (sr2 != 0 && InRange(shared->fCameraIndex, 270, 289) && fIFDCount >= 2 &&
      sr2 < length && sr2 <= 0xFFFFFFFFu) {
    // The section's length is not known here, so it is taken to run to the end of the stream,
    // capped at 32 bits. Old and new offset are the same, which makes the delta zero.
    const uint64_t count = std::min<uint64_t>(length - sr2, 0xFFFFFFFFu);
    ParseSR2PrivateSection(host, stream, uint32_t(count), uint32_t(sr2), sr2);
  }

  if (shared->fSonyMRWOffset != 0)
    ParseMRWHeader(stream, shared->fSonyMRWOffset);

  const uint32_t index = shared->fCameraIndex;
  if (host.NeedsMeta() &&
      (InRange(index, 223, 228) || InRange(index, 230, 232)))
    ReadEmbeddedJPEGExif(host, stream, *shared);

  if (index == 263 || index == 266 || index == 267)
    ParseSamsungDirectory(host, stream);
}

// Walks the blocks that follow the MRW header. The header's fourth byte selects the byte order,
// 'M' for big-endian and 'I' for little-endian, and any other value ends the parse.
void fk_info::ParseMRWHeader(dng_stream& stream, uint64_t offset) {
  stream.SeekForReading(offset + 3);
  const uint8_t order = stream.ReadU8();
  if (order != 'M' && order != 'I') return;
  TempBigEndian byteOrder(stream, order == 'M');
  uint64_t remaining = stream.ReadU32();
  while (remaining > 8) {
    const uint32_t name = ReadBigEndian32(stream);
    const uint64_t blockLength = stream.ReadU32();
    const uint64_t position = stream.Position();
    // A block longer than what is left of the header ends the walk rather
    // than wrapping the count.
    if (blockLength + 8 > remaining) break;
    (void)ParseMRWBlock(stream, name, uint32_t(blockLength), position);
    // Seeking from the saved position keeps the walk in step however much of the block was read.
    stream.SeekForReading(position + blockLength);
    // A block takes its data plus eight bytes for name and length: with 100 bytes left, a 32-byte
    // block leaves 60.
    remaining -= blockLength + 8;
  }
}

// Parses the single sub-directory of the single chained directory into a second chained slot. Any
// other layout is left alone, so slot 1 is not in use when it is filled.
void fk_info::ParseSamsungDirectory(dng_host& host, dng_stream& stream) {
  if (fChainedIFDCount != 1 || !fChainedIFD[0] ||
      fChainedIFD[0]->fSubIFDsCount != 1) {
    return;
  }
  fChainedIFD[1] = host.MakeIfd();
  // The stored position is where the sub-directory's offset is kept, not the directory itself,
  // hence the extra read. That offset counts from the start of the TIFF block.
  stream.SeekForReading(fChainedIFD[0]->fSubIFDsOffset);
  const uint64_t value = stream.ReadU32();
  fChainedIFDCount = 2;
  ParseDirectory(host, stream, fExif.get(), fShared.get(), fChainedIFD[1].get(),
                 value + fTIFFBlockOffset, int64_t(fTIFFBlockOffset),
                 pcSubIFD1);
}

void fk_info::FinishParse(dng_host& host) {
  fk_shared* shared = EngineShared();
  auto* exif = dynamic_cast<fk_exif*>(fExif.get());
  // Exposure text from the image description goes in before the base class finishes, so that it
  // works on the completed record. Passing false makes a bare shutter value of 125 mean 1/125 of a
  // second.
  if (shared && exif && InRange(shared->fCameraIndex, 107, 112) &&
      exif->fImageDescription.NotEmpty()) {
    exif->ParseExposureText(exif->fImageDescription.Text(), false);
  }
  dng_info::FinishParse(host);
}

// ---------------------------------------------------------- tag routing

void fk_info::ParseTagEntry(dng_host& host, dng_stream& stream, dng_exif* exif,
                            dng_shared* shared, dng_ifd* ifd,
                            uint32_t parentCode, uint32_t tagCode,
                            uint32_t tagType, uint32_t tagCount,
                            uint64_t tagOffset, int64_t offsetDelta) {
  // The single LONG is the offset of a nested directory. The entry is consumed here even when that
  // offset is out of range, so the base class does not get it.
  if (parentCode == pcSonyMakerNote && tagCode == 2 && tagType == ttLong &&
      tagCount == 1) {
    stream.SeekForReading(tagOffset);
    const uint64_t at = AddDelta(stream.ReadU32(), offsetDelta);
    const uint64_t length = stream.TotalLength();
    // An offset at or past the end names no directory; the size would wrap.
    if (at < length) {
      (void)ParseMakerNoteDirectory(host, stream, length - at, at, offsetDelta,
                                    0, length, kSonyNoteSubDirectory);
    }
    return;
  }
  // For these records the tag code carries the block name and the count its length. Blocks that
  // ParseMRWBlock does not claim go on to the base class.
  if (parentCode == pcMinoltaMRWRecord &&
      ParseMRWBlock(stream, tagCode, tagCount, tagOffset)) {
    return;
  }
  if (parentCode == pcFujiRAFRecord) {
    // ParseRAFHeaderBlock reads from the current position, so the seek has to come first.
    stream.SeekForReading(tagOffset);
    if (ParseRAFHeaderBlock(stream, tagCode)) return;
  }
  if (parentCode == pcMainIFD && tagCode == kTagImageResources) {
    stream.SeekForReading(tagOffset);
    ParseImageResources(host, stream, tagCount);
    return;
  }
  dng_info::ParseTagEntry(host, stream, exif, shared, ifd, parentCode, tagCode,
                          tagType, tagCount, tagOffset, offsetDelta);
}

void fk_info::ParseDirectory(dng_host& host, dng_stream& stream, dng_exif* exif,
                             dng_shared* shared, dng_ifd* ifd, uint64_t offset,
                             int64_t offsetDelta, uint32_t parentCode) {
  dng_info::ParseDirectory(host, stream, exif, shared, ifd, offset, offsetDelta,
                           parentCode);
  // The test follows the base call because that parse is what fills the directory's sub-directory
  // count.
  const fk_shared* engine = EngineShared();
  // A file with an MRW header keeps its raw data in its one sub-directory,
  // which the DNG walk must not read.
  if (parentCode == pcMainIFD && engine && engine->fSonyMRWOffset != 0 && ifd &&
      ifd->fSubIFDsCount == 1) {
    ifd->fSubIFDsCount = 0;
  }
}

// Claims a block by its name alone. Its contents are not read and the stream does not move.
bool fk_info::ParseMRWBlock(dng_stream&, uint32_t name, uint32_t, uint64_t) {
  return name == kMRWBlockPRD || name == kMRWBlockWBG;
}

// Steps over the entries of a raw info block without storing them. False means the code is not one
// of the three handled here, and in that case nothing has been read.
bool fk_info::ParseRAFHeaderBlock(dng_stream& stream, uint32_t tagCode) {
  if (tagCode == pcFujiHeader) return true;
  if (tagCode != pcFujiRawInfo1 && tagCode != pcFujiRawInfo2) return false;
  const uint32_t entries = stream.ReadU32();
  for (uint32_t i = 0; i < entries; ++i) {
    stream.ReadU16();  // tag
    const uint32_t size = stream.ReadU16();
    stream.SkipBytes(size);
    // Each entry takes at least four bytes, so a lying count ends at the
    // stream's end.
    if (stream.Position() > stream.TotalLength()) ThrowEndOfFile();
  }
  return true;
}

// ------------------------------------------------------------ maker notes

bool fk_info::ParseMakerNoteDirectory(dng_host& host, dng_stream& stream,
                                      uint64_t size, uint64_t offset,
                                      int64_t offsetDelta, uint64_t minOffset,
                                      uint64_t maxOffset, uint32_t parentCode) {
  if (parentCode == pcNikonMakerNote) {
    stream.SeekForReading(offset);
    const uint32_t count = stream.ReadU16();
    // A directory needs two bytes for the count and twelve for each entry, so 10 entries need 122.
    // The count has 16 bits, so a size of 4 GiB or more is large enough for the longest directory.
    if (count == 0 || (size < 0x100000000ull && size < 12ull * count + 2))
      return false;
    // A separate pass puts both keys in the shared record before the base class walks the entries,
    // whatever order the entries come in.
    FindNikonKeys(stream, offset, count, offsetDelta);
  }
  return dng_info::ParseMakerNoteDirectory(host, stream, size, offset,
                                           offsetDelta, minOffset, maxOffset,
                                           parentCode);
}

void fk_info::FindNikonKeys(dng_stream& stream, uint64_t offset, uint32_t count,
                            int64_t offsetDelta) {
  fk_shared* shared = EngineShared();
  if (!shared) return;
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t entry = offset + 2 + 12ull * i;
    stream.SeekForReading(entry);
    const uint32_t tag = stream.ReadU16();
    const uint32_t type = stream.ReadU16();
    const uint32_t tagCount = stream.ReadU32();
    if (tag == 29 && type == ttAscii && tagCount != 0) {
      // TIFF keeps a value of up to four bytes inside the entry, where the stream already stands.
      // Longer text lies at an offset that needs the delta.
      if (tagCount > 4)
        stream.SeekForReading(AddDelta(stream.ReadU32(), offsetDelta));
      dng_utf8_string serial;
      ParseTagString(stream, pcNikonMakerNote, tag, tagCount, serial);
      uint32_t number = 0;
      // Characters other than digits count as their code modulo 10. For "A123", 'A' is 65 and
      // gives 5, the number is 5123 and the key is 3. Long serials wrap at 32 bits, which does not
      // disturb the low eight bits that are kept.
      for (const char* p = serial.Text(); *p; ++p) {
        const uint32_t c = uint8_t(*p);
        const uint32_t digit = (c >= '0' && c <= '9') ? c - '0' : c % 10;
        number = number * 10 + digit;
      }
      shared->fNikonSerialKey = int32_t(number & 0xFF);
    } else if (tag == 167 && type == ttLong && tagCount == 1) {
      const uint32_t value = stream.ReadU32();
      // Folds the four bytes into one by exclusive or: 0x00001234 gives 0x12 ^ 0x34, which is
      // 0x26.
      shared->fNikonCountKey = int32_t(
          (value ^ (value >> 8) ^ (value >> 16) ^ (value >> 24)) & 0xFF);
    }
  }
}

void fk_info::ParseMakerNote(dng_host& host, dng_stream& stream,
                             uint32_t makerNoteCount, uint64_t makerNoteOffset,
                             int64_t offsetDelta, uint64_t minOffset,
                             uint64_t maxOffset) {
  const fk_shared* shared = EngineShared();
  // A note enciphered this way does not reach the base parser, even when the host wants neither
  // metadata nor image.
  if (shared && (shared->fCameraIndex == 268 || shared->fCameraIndex == 269) &&
      makerNoteCount >= kSonyEncipheredNoteSize) {
    if (host.NeedsMeta() || host.NeedsImage())
      ParseEncipheredSonyNote(host, stream, makerNoteCount, makerNoteOffset,
                              offsetDelta);
    return;
  }
  // There is no return after this pass, so the base class gets the same note as well.
  if (fExif && (fExif->fMake.HasPrefix("Phase One") ||
                fExif->fMake.HasPrefix("Mamiya"))) {
    ParsePhaseOneMakerNote(host, stream, makerNoteOffset, makerNoteCount);
  }
  dng_info::ParseMakerNote(host, stream, makerNoteCount, makerNoteOffset,
                           offsetDelta, minOffset, maxOffset);
}

// Deciphers in two passes, the first of which uncovers the key for the second. ParseMakerNote has
// already made sure that the shared record is an fk_shared and that the note has at least 50000
// bytes, and the fixed positions below rely on both.
void fk_info::ParseEncipheredSonyNote(dng_host& host, dng_stream& stream,
                                      uint32_t count, uint64_t offset,
                                      int64_t offsetDelta) {
  fk_shared* shared = EngineShared();
  // The note must lie in the stream before a block of its size is made.
  const uint64_t length = stream.TotalLength();
  if (offset > length || count > length - offset) return;

  std::unique_ptr<dng_memory_block> block = host.AllocateBlock(count);
  uint8_t* note = block->Buffer_uint8();
  stream.SeekForReading(offset);
  const uint64_t filePosition = stream.OriginalFilePosition();
  stream.ReadBytes(note, count);

  fk_raw_keystream keystream;
  // This byte is the distance to the first key in 32-bit words. At its largest, 255, the key ends
  // at 36316 + 1020 + 4 = 37340, still inside the smallest note accepted.
  const uint32_t b = note[kSonyKeyIndexByte];
  keystream.Init(BigEndian32(note + kSonyKeyIndexByte + 4 * b));
  // The count is in 32-bit words: 9074 of them from byte 20 end at 36316, just before the key
  // index byte.
  keystream.Apply(note + 20, 9074);

  // Both keys lie in the part just deciphered, so they cannot be read earlier. The one at byte 42
  // is kept in the shared record for ParseSonyPrivateData.
  const uint32_t secondKey = LittleEndian32(note + 30);
  shared->fSonySR2Key = LittleEndian32(note + 42);

  keystream.Init(secondKey);
  // The 15 words taken off are the 60 bytes skipped at the front. Up to three bytes after the last
  // full word stay as they are.
  keystream.Apply(note + 60, count / 4 - 15);

  // The new stream starts 60 bytes into the note, so the delta passed below takes off the note's
  // offset and those 60 bytes. With the note at 1000 and a delta of 0, an entry pointing at 1100
  // lands on byte 40.
  dng_stream body(note + 60, count - 60, ShiftedFilePosition(filePosition, 60));
  body.SetLittleEndian();
  (void)ParseMakerNoteDirectory(host, body, count - 60, 0,
                                offsetDelta - int64_t(offset) - 60, 0,
                                count - 60, pcSonyMakerNote);
}

void fk_info::ParsePhaseOneMakerNote(dng_host& host, dng_stream& stream,
                                     uint64_t offset, uint32_t count) {
  if (count < 12) return;
  stream.SeekForReading(offset);
  const uint32_t mark = stream.ReadU32();
  // All four bytes of either mark are equal, so it reads the same before the byte order is known.
  if (mark != 0x49494949 && mark != 0x4D4D4D4D) return;
  TempBigEndian order(stream, mark == 0x4D4D4D4D);
  if ((stream.ReadU32() >> 8) != 0x526177) return;
  const uint32_t directory = stream.ReadU32();
  // The directory must start behind the 12-byte header and leave four bytes for its entry count.
  if (directory < 12 || directory > count - 4) return;

  stream.SeekForReading(offset + directory);
  uint32_t entries = stream.ReadU32();
  if (entries == 0) return;
  // Only entries that lie inside the note are read.
  const uint64_t room = count - directory >= 8 ? count - directory - 8 : 0;
  // For a note of 1000 bytes with its directory at 200, the room is 792 bytes and at most 49
  // entries are read.
  entries = uint32_t(std::min<uint64_t>(entries, room / 16));
  const uint64_t end = offset + count;

  for (uint32_t i = 0; i < entries; ++i) {
    const uint64_t entry = offset + directory + 8 + 16ull * i;
    stream.SeekForReading(entry);
    const uint32_t tag = stream.ReadU32();
    const uint32_t sizeCode = stream.ReadU32();
    const uint32_t bytes = stream.ReadU32();
    const uint32_t value = stream.ReadU32();
    // Data of up to four bytes sits in the entry's own last field, 12 bytes in. Longer data lies
    // at an offset from the start of the note.
    const uint64_t data = bytes > 4 ? offset + value : entry + 12;
    if (data > end || bytes > end - data) continue;
    const uint32_t type = PhaseOneTagType(tag, sizeCode);
    // Entries join the ordinary tag route, with the byte count turned into elements: 12 bytes of
    // ttFloat make a count of 3.
    ParseTagEntry(host, stream, fExif.get(), fShared.get(), nullptr,
                  pcPhaseOneMakerNote, tag, type, bytes / TagTypeByteSize(type),
                  data, int64_t(offset));
  }
}

// ------------------------------------------------------ Sony private data

void fk_info::ParseSR2PrivateSection(dng_host& host, dng_stream& stream,
                                     uint32_t count, uint32_t oldOffset,
                                     uint64_t newOffset) {
  if (!host.NeedsMeta() && !host.NeedsImage()) return;
  try {
    ParseSonyPrivateData(host, stream, count, oldOffset, newOffset);
  } catch (const dng_exception& e) {
    // Damaged private data must not fail the whole file, so errors end here. An abort or a memory
    // error still has to reach the host.
    if (host.IsAbortOrMemoryError(e.ErrorCode())) throw;
  } catch (...) {
  }
}

void fk_info::ParseSonyPrivateData(dng_host& host, dng_stream& stream,
                                   uint32_t count, uint32_t oldOffset,
                                   uint64_t newOffset) {
  // The section's offsets count from where it stood at oldOffset, while its bytes are now at
  // newOffset. The delta turns one into the other.
  const int64_t delta = int64_t(newOffset) - int64_t(oldOffset);
  ParseDirectory(host, stream, fExif.get(), fShared.get(), nullptr, newOffset,
                 delta, pcSonyPrivateIFD1);

  fk_shared* shared = EngineShared();
  if (!shared) return;
  // Read only after the directory above has been parsed, because the sub-directory's place and
  // length come from the shared record.
  const uint64_t subOffset = shared->fSonySR2SubOffset;
  const uint64_t regionEnd = uint64_t(oldOffset) + count;
  if (!(oldOffset < subOffset && subOffset < regionEnd)) return;

  // The part of [oldOffset, oldOffset + length) behind the sub-directory's
  // start, in 64 bits: it must lie in the region and in the stream.
  const uint64_t lengthEnd = uint64_t(oldOffset) + shared->fSonySR2SubLength;
  if (lengthEnd <= subOffset) return;
  // With the section at 1000, a length of 5000 and the sub-directory at 1200, n is 6000 - 1200 =
  // 4800.
  const uint64_t n = lengthEnd - subOffset;
  if (n < 256 || n > regionEnd - subOffset || n > 0xFFFFFFFFu) return;
  // The checks so far used old offsets; from here on the position is the real one in this stream.
  const uint64_t at = AddDelta(subOffset, delta);
  const uint64_t length = stream.TotalLength();
  if (at > length || n > length - at) return;

  std::unique_ptr<dng_memory_block> block = host.AllocateBlock(uint32_t(n));
  stream.SeekForReading(at);
  const uint64_t filePosition = stream.OriginalFilePosition();
  stream.ReadBytes(block->Data(), uint32_t(n));

  fk_raw_keystream keystream;
  keystream.Init(shared->fSonySR2Key);
  keystream.Apply(block->Buffer_uint8(), uint32_t(n / 4));

  dng_stream body(block->Data(), uint32_t(n), filePosition);
  body.SetLittleEndian();
  // The delta moves the sub-directory's start to byte 0 of the new stream. With subOffset 1200, an
  // entry pointing at 1300 reads byte 100.
  ParseDirectory(host, body, fExif.get(), fShared.get(), nullptr, 0,
                 -int64_t(int32_t(uint32_t(subOffset))), pcSonyPrivateIFD2);
}

// -------------------------------------------------------- image resources

void fk_info::ParseImageResources(dng_host& host, dng_stream& stream,
                                  uint32_t byteCount) {
  // Resource fields are big-endian even inside a little-endian TIFF. The guard restores the
  // stream's byte order on return.
  TempBigEndian order(stream);
  const uint64_t start = stream.Position();
  const uint64_t end = start + byteCount;
  uint64_t block = start;
  // The smallest block has 12 bytes: four of signature, two of id, two of name and four of size.
  // Padding can put block one past the end, so the first test must come before the unsigned
  // subtraction.
  while (block <= end && end - block >= 12) {
    stream.SeekForReading(block);
    const uint32_t signature = stream.ReadU32();
    const uint32_t id = stream.ReadU16();
    const uint32_t nameLength = stream.ReadU8();
    stream.SkipBytes(nameLength);
    // Name length byte and name together fill an even number of bytes.
    if ((nameLength & 1) == 0) stream.SkipBytes(1);
    const uint64_t size = stream.ReadU32();
    const uint64_t data = stream.Position();
    if (data > end || size > end - data) break;
    ParseImageResource(host, stream, signature, id, uint32_t(size));
    // Data is padded to an even length, so a size of 5 moves on by 6. Counting from data makes it
    // irrelevant how much the resource parser read.
    block = data + size + (size & 1);
  }
}

void fk_info::ParseImageResource(dng_host& host, dng_stream& stream,
                                 uint32_t signature, uint32_t id,
                                 uint32_t size) {
  if (signature != 0x3842494D) return;
  if (id == kResourceIPTC && size > 0) {
    if (!fShared) return;
    // A position recorded earlier wins over this resource.
    if (fShared->fIPTC_NAA_Offset != 0 && fShared->fIPTC_NAA_Count != 0) return;
    // When the bytes can be traced to the original file, noting their place is enough. Otherwise
    // they are copied now, as no usable position exists.
    if (stream.OffsetInOriginalFile() != dng_stream::kUnknownOffset) {
      fShared->fIPTC_NAA_Offset = stream.OriginalFilePosition();
      fShared->fIPTC_NAA_Count = size;
    } else {
      std::unique_ptr<dng_memory_block> data = host.AllocateBlock(size);
      stream.ReadBytes(data->Data(), size);
      fIPTCData = std::move(data);
    }
  } else if (id == kResourceIPTCDigest && size == 16) {
    stream.ReadBytes(fIPTCDigest.data, 16);
  }
}

// ------------------------------------------------ embedded JPEG's EXIF

void fk_info::ReadEmbeddedJPEGExif(dng_host& host, dng_stream& stream,
                                   fk_shared& shared) {
  // Walks the preview's JPEG segments to the first "Exif" block, parses it into a record of its
  // own and copies over lens values the main record lacks.
  try {
    const uint64_t start = shared.fPreviewOffset;
    if (start == 0) return;
    stream.SeekForReading(start);
    if (stream.ReadU8() != 0xFF || stream.ReadU8() != 0xD8) return;
    const uint64_t end = start + shared.fPreviewLength;
    const uint64_t length = stream.TotalLength();
    uint64_t q = start + 2;
    while (q + 2 < end) {
      if (q >= length) return;
      stream.SeekForReading(q);
      stream.ReadU8();
      const uint32_t marker = stream.ReadU8();
      const uint32_t segment = ReadBig16(stream);
      if (segment < 2) return;
      // The length counts itself but not the two marker bytes: a segment at 100 with length 16 is
      // followed by one at 118.
      const uint64_t next = q + 2 + segment;
      // An APP1 too short for its "Exif" header holds no block.
      if (marker != 0xE1 || segment < 8) {
        q = next;
        continue;
      }
      char text[64] = {};
      // At most 63 of the 64 zeroed bytes are filled, so the text stays terminated. The zero byte
      // after "Exif" ends the string for the comparison.
      stream.ReadBytes(text, std::min<uint32_t>(segment - 2, 63));
      dng_utf8_string name;
      name.AssignText(text);
      if (!name.EqualsText("Exif")) {
        q = next;
        continue;
      }

      // The length covers its own two bytes and the six-byte "Exif" header. With the marker in
      // front, the TIFF data starts at q + 10.
      const uint32_t bytes = segment - 8;
      stream.SeekForReading(q + 10);
      if (q + 10 > length || bytes > length - (q + 10)) return;
      const uint64_t filePosition = stream.OriginalFilePosition();
      std::unique_ptr<dng_memory_block> block = host.AllocateBlock(bytes);
      stream.ReadBytes(block->Data(), bytes);
      dng_stream exifStream(block->Data(), bytes, filePosition);
      // A plain dng_info is used, so the engine's extra passes, this one included, do not run
      // again on the preview's block.
      dng_info parsed;
      parsed.ParseStream(host, exifStream);
      if (parsed.fExif && fExif) {
        if (fExif->fLensName.IsEmpty())
          fExif->fLensName = parsed.fExif->fLensName;
        if (fExif->fLensSerialNumber.IsEmpty())
          fExif->fLensSerialNumber = parsed.fExif->fLensSerialNumber;
        if (fExif->fFocalLengthIn35mmFilm == 0)
          fExif->fFocalLengthIn35mmFilm = parsed.fExif->fFocalLengthIn35mmFilm;
      }
      // The search ends at the first "Exif" segment, even if it supplied nothing.
      return;
    }
  } catch (...) {
    // Lens data from the preview is optional: any failure leaves the
    // records as they were.
  }
}
