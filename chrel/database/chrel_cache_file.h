// The profile database's cache file "ChrelCache11.lst": a 20-byte header
// (magic 'NLPC', format version 4, the file count and checksum of the
// fingerprint walk) and one record per profile file in walk order, 'null'
// for a file that failed or 'good' with the file's scan record. Numbers are
// least significant byte first, except the 16-bit path length.
//
// A new cache is written under a temporary name in the same folder and
// renamed into place once complete, so no reader ever sees half of one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "chrel/io/chrel_files.h"

namespace chrel {

struct ChrelScanRecord;

inline constexpr uint32_t kChrelCacheMagic = 0x4E4C5043;  // 'NLPC'
inline constexpr uint32_t kChrelCacheVersion = 4;
inline constexpr uint32_t kChrelCacheHeaderBytes = 20;
inline constexpr uint32_t kChrelCacheGood = 0x676F6F64;  // 'good'
inline constexpr uint32_t kChrelCacheNull = 0x6E756C6C;  // 'null'

struct ChrelCacheHeader {
  uint32_t magic = kChrelCacheMagic;
  uint32_t version = kChrelCacheVersion;
  uint32_t fileCount = 0;
  uint32_t fingerprintCRC = 0;
};

// The bytes of one 'good' record, tag included.
[[nodiscard]] std::vector<uint8_t> ChrelEncodeCacheRecord(
    const ChrelScanRecord& record);

// Reads a cache file through a buffer; a read past its end gives 'eof '.
class ChrelCacheReader {
 public:
  // 'fnf ' when the file cannot be opened.
  explicit ChrelCacheReader(const ChrelPath& path);

  void ReadHeader(ChrelCacheHeader& header);
  // What the next record holds: false for a 'null' record, true for a
  // 'good' one read into `record` with `usable` telling whether its texts
  // fit ('io  ' for another tag or a record shorter than its fields).
  [[nodiscard]] bool ReadRecord(ChrelScanRecord& record, bool& usable);

 private:
  void Read(void* buffer, uint32_t count);
  uint32_t ReadUInt32();
  uint16_t ReadUInt16();
  void ReadDate(uint16_t fields[6]);
  int64_t Position() const { return fBase + int64_t(fIndex); }
  // 'io  ' for a position before the current one.
  void SkipTo(int64_t position);

  ChrelFileHandle fFile;
  int64_t fLength = 0;
  int64_t fBase = 0;  // file position of fBuffer[0]
  std::vector<uint8_t> fBuffer;
  size_t fIndex = 0;
};

// Writes a new cache under a temporary name; Commit renames it into place.
// A writer dropped without Commit deletes its file.
class ChrelCacheWriter {
 public:
  ChrelCacheWriter() = default;
  ~ChrelCacheWriter() { Abandon(); }
  ChrelCacheWriter(const ChrelCacheWriter&) = delete;
  ChrelCacheWriter& operator=(const ChrelCacheWriter&) = delete;

  // 'io  ' when the file cannot be made or the header written.
  void Create(const ChrelPath& target, const ChrelCacheHeader& header);
  bool IsOpen() const { return fFile.IsOpen(); }
  // A failed write spoils the cache, which is then not committed; the
  // caller's scan goes on.
  void Write(const std::vector<uint8_t>& bytes);
  void WriteNull();
  bool Spoiled() const { return fSpoiled; }
  // Closes the file and renames it over the target ('flck' when that
  // fails); a spoiled cache is deleted instead.
  void Commit();
  // Closes and deletes the file.
  void Abandon();

 private:
  ChrelFileHandle fFile;
  ChrelPath fTarget;
  ChrelPath fTemporary;
  bool fSpoiled = false;
};

}  // namespace chrel
