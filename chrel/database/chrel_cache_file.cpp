/*
 * Turns scan records into the bytes of the cache file and reads them back. ChrelEncodeCacheRecord
 * and ChrelCacheReader::ReadRecord handle the same fields in the same order, so a change to one
 * needs the matching change in the other. The reader moves forward through one buffer, and
 * ReadHeader has to come before the first ReadRecord. The writer runs from Create through Write
 * and WriteNull to Commit, and its temporary file is dropped if Commit is not reached.
 */
#include "chrel/database/chrel_cache_file.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "chrel/core/chrel_status.h"
#include "chrel/database/chrel_database.h"
#include "platform/sysinfo.h"

namespace chrel {

namespace {

constexpr size_t kReadChunk = 65536;

// Fixed part of a 'good' record after its length field, without the path
// and the two texts.
constexpr uint32_t kRecordFixedBytes = 110;

// Shifting the value out byte by byte makes the file the same on every host: the 'null' tag
// 0x6E756C6C goes out as 6C 6C 75 6E.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}

void PutDate(std::vector<uint8_t>& out, const ChrelCalendarTime& d) {
  for (uint16_t v : {d.year, d.month, d.day, d.hours, d.minutes, d.seconds})
    Put16(out, v);
}

void PutBytes(std::vector<uint8_t>& out, const void* data, size_t count) {
  const auto* b = static_cast<const uint8_t*>(data);
  out.insert(out.end(), b, b + count);
}

ChrelCalendarTime DateOf(const uint16_t f[6]) {
  ChrelCalendarTime d;
  d.year = f[0];
  d.month = f[1];
  d.day = f[2];
  d.hours = f[3];
  d.minutes = f[4];
  d.seconds = f[5];
  return d;
}

}  // namespace

std::vector<uint8_t> ChrelEncodeCacheRecord(const ChrelScanRecord& record) {
  const std::string path = ChrelWideToUTF8(record.path);
  // A path whose UTF-8 form does not fit the 16-bit length cannot be
  // stored; the caller writes a 'null' record for it.
  if (path.empty() || path.size() > 0xFFFF)
    ThrowChrelException(kChrelBadParameter);
  std::vector<uint8_t> out;
  // The 8 is the tag and the length field, neither of which the stored length counts.
  out.reserve(8 + kRecordFixedBytes + path.size() + record.descLength +
              record.dscmLength);
  Put32(out, kChrelCacheGood);
  // The 110 fixed bytes are 2 for the path length, 24 for the two dates, 52 for the thirteen
  // 32-bit fields before the identity, 24 for the identity and the two fields after it, and 8 for
  // the text lengths. A 20-byte path with a 100-byte 'desc' and no 'dscm' stores 230, and the
  // whole record takes 238 bytes.
  Put32(out, kRecordFixedBytes + uint32_t(path.size()) + record.descLength +
                 record.dscmLength);
  // High byte first, unlike Put16: a length of 300 is written as 01 2C.
  out.push_back(uint8_t(path.size() >> 8));
  out.push_back(uint8_t(path.size()));
  PutBytes(out, path.data(), path.size());
  PutDate(out, record.fileDate);
  Put32(out, record.recommended);
  Put32(out, record.mp);
  Put32(out, record.converted);
  Put32(out, record.version);
  Put32(out, record.deviceClass);
  Put32(out, record.space);
  Put32(out, record.connectionSpace);
  Put32(out, record.technology);
  PutDate(out, record.profileDate);
  Put32(out, record.platform);
  Put32(out, record.descLength);
  PutBytes(out, record.text, record.descLength);
  Put32(out, record.dscmLength);
  PutBytes(out, record.text + record.descLength, record.dscmLength);
  Put32(out, record.toPCS);
  Put32(out, record.fromPCS);
  Put32(out, record.sceneOrVideo);
  // This fills the place from which ReadRecord takes `filled`.
  Put32(out, 1);
  PutBytes(out, record.identity, 16);
  Put32(out, record.headerIDValid);
  Put32(out, record.size);
  return out;
}

// ---- Reading ---------------------------------------------------------------

ChrelCacheReader::ChrelCacheReader(const ChrelPath& path) {
  fFile.OpenForReading(path);
  fLength = fFile.Length();
  if (fLength < 0) ThrowChrelException(kChrelIOFailure);
}

// Copies across refills, so a field or text may straddle two chunks. When the file ends partway,
// the bytes copied so far stay in the caller's buffer and the read throws.
void ChrelCacheReader::Read(void* buffer, uint32_t count) {
  auto* out = static_cast<uint8_t*>(buffer);
  while (count > 0) {
    // Also true for the empty buffer of a new reader and after a long skip, so those cases need no
    // code of their own.
    if (fIndex == fBuffer.size()) {
      fBase += int64_t(fBuffer.size());
      const int64_t left = fLength - fBase;
      if (left <= 0) ThrowChrelException(kChrelEndOfData);
      fBuffer.resize(size_t(left < int64_t(kReadChunk) ? left : kReadChunk));
      fIndex = 0;
      fFile.SetPosition(fBase);
      fFile.Read(fBuffer.data(), uint32_t(fBuffer.size()));
    }
    const size_t n = std::min<size_t>(count, fBuffer.size() - fIndex);
    std::memcpy(out, fBuffer.data() + fIndex, n);
    fIndex += n;
    out += n;
    count -= uint32_t(n);
  }
}

uint32_t ChrelCacheReader::ReadUInt32() {
  uint8_t b[4];
  Read(b, 4);
  return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) |
         (uint32_t(b[3]) << 24);
}

uint16_t ChrelCacheReader::ReadUInt16() {
  uint8_t b[2];
  Read(b, 2);
  return uint16_t(b[0] | (b[1] << 8));
}

void ChrelCacheReader::ReadDate(uint16_t fields[6]) {
  for (int i = 0; i < 6; ++i) fields[i] = ReadUInt16();
}

void ChrelCacheReader::SkipTo(int64_t position) {
  const int64_t here = Position();
  if (position < here) ThrowChrelException(kChrelIOFailure);
  if (position > fLength) ThrowChrelException(kChrelEndOfData);
  // A position right at the buffer's end still counts as inside. With a full chunk at base 65536,
  // a skip to 131072 sets fIndex to 65536 and the next Read refills.
  if (position - fBase <= int64_t(fBuffer.size())) {
    fIndex = size_t(position - fBase);
    return;
  }
  // Past the buffer: the next read refills from there.
  fBase = position;
  fBuffer.clear();
  fIndex = 0;
}

void ChrelCacheReader::ReadHeader(ChrelCacheHeader& header) {
  header.magic = ReadUInt32();
  header.version = ReadUInt32();
  (void)ReadUInt32();  // written as 0, not checked
  header.fileCount = ReadUInt32();
  header.fingerprintCRC = ReadUInt32();
}

bool ChrelCacheReader::ReadRecord(ChrelScanRecord& record, bool& usable) {
  usable = false;
  const uint32_t tag = ReadUInt32();
  if (tag == kChrelCacheNull) return false;
  if (tag != kChrelCacheGood) ThrowChrelException(kChrelIOFailure);
  const uint32_t length = ReadUInt32();
  // The length counts from here, after the tag and the length field. Skipping to this end,
  // whatever was read, puts the next ReadRecord on a tag.
  const int64_t end = Position() + int64_t(length);

  uint8_t pathLength[2];
  Read(pathLength, 2);
  std::string path(size_t((pathLength[0] << 8) | pathLength[1]), '\0');
  if (!path.empty()) Read(path.data(), uint32_t(path.size()));
  record.path = ChrelUTF8ToWide(path);
  // A path that is not UTF-8 was never written by this engine.
  if (record.path.empty()) ThrowChrelException(kChrelIOFailure);

  uint16_t date[6];
  ReadDate(date);
  record.fileDate = DateOf(date);
  record.recommended = ReadUInt32() != 0;
  record.mp = ReadUInt32() != 0;
  record.converted = ReadUInt32() != 0;
  record.version = ReadUInt32();
  record.deviceClass = ReadUInt32();
  record.space = ReadUInt32();
  record.connectionSpace = ReadUInt32();
  record.technology = ReadUInt32();
  ReadDate(date);
  record.profileDate = DateOf(date);
  record.platform = ReadUInt32();

  record.descLength = ReadUInt32();
  // The fields after the description are not read on this path and keep what the caller's record
  // held before, so the record must not be used while `usable` is false.
  if (record.descLength == 0 || record.descLength > kChrelDescriptionBytes) {
    record.descLength = 0;
    SkipTo(end);
    return true;
  }
  Read(record.text, record.descLength);
  record.dscmLength = ReadUInt32();
  // The subtraction cannot wrap, because descLength has just been checked against the same limit.
  if (record.dscmLength > kChrelDescriptionBytes - record.descLength) {
    record.dscmLength = 0;
    SkipTo(end);
    return true;
  }
  Read(record.text + record.descLength, record.dscmLength);

  record.toPCS = ReadUInt32() != 0;
  record.fromPCS = ReadUInt32() != 0;
  record.sceneOrVideo = ReadUInt32() != 0;
  record.filled = ReadUInt32() != 0;
  Read(record.identity, 16);
  record.headerIDValid = ReadUInt32() != 0;
  record.size = ReadUInt32();
  if (Position() > end) ThrowChrelException(kChrelIOFailure);
  SkipTo(end);
  usable = true;
  return true;
}

// ---- Writing ---------------------------------------------------------------

void ChrelCacheWriter::Create(const ChrelPath& target,
                              const ChrelCacheHeader& header) {
  // A writer used a second time first drops the temporary file it still holds.
  Abandon();
  fTarget = target;
  // The process ID keeps two processes that write the same cache out of each other's temporary
  // file. Process 1234 adds ".1234.tmp" to the target's name.
  const std::string suffix =
      "." + std::to_string(platform::CurrentProcessId()) + ".tmp";
  fTemporary = target + ChrelUTF8ToWide(suffix);
  fSpoiled = false;
  try {
    fFile.CreateForWriting(fTemporary);
    std::vector<uint8_t> bytes;
    Put32(bytes, header.magic);
    Put32(bytes, header.version);
    Put32(bytes, 0);
    Put32(bytes, header.fileCount);
    Put32(bytes, header.fingerprintCRC);
    fFile.Write(bytes.data(), uint32_t(bytes.size()));
  } catch (const ChrelException&) {
    Abandon();
    ThrowChrelException(kChrelIOFailure);
  }
}

void ChrelCacheWriter::Write(const std::vector<uint8_t>& bytes) {
  // Once one write has failed, later records are ignored, since a file with a gap would no longer
  // hold one record per profile.
  if (!fFile.IsOpen() || fSpoiled) return;
  try {
    fFile.Write(bytes.data(), uint32_t(bytes.size()));
  } catch (const ChrelException&) {
    // The scan goes on; only the cache is given up.
    fSpoiled = true;
  }
}

void ChrelCacheWriter::WriteNull() {
  std::vector<uint8_t> bytes;
  Put32(bytes, kChrelCacheNull);
  Write(bytes);
}

void ChrelCacheWriter::Commit() {
  if (!fFile.IsOpen()) return;
  // Closed first, so the rename or the deletion works on a file this writer no longer holds open.
  fFile.Close();
  if (fSpoiled) {
    Abandon();
    return;
  }
  const ChrelPath temporary = fTemporary;
  // With the name cleared before the rename, Abandon deletes nothing from here on, even when the
  // destructor runs it.
  fTemporary.clear();
  ChrelReplaceFile(fTarget, temporary);
}

// May run any number of times: Create and the destructor call it on writers that hold no file, and
// the cleared name prevents a second deletion.
void ChrelCacheWriter::Abandon() {
  fFile.Close();
  if (!fTemporary.empty()) {
    (void)ChrelDeleteFile(fTemporary);  // best effort: nothing else to do
    fTemporary.clear();
  }
}

}  // namespace chrel
