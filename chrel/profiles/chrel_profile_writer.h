// The profile writer: a 128-byte header and a list of tag objects become
// the bytes of an ICC profile. A tag listed under several signatures is
// stored once; every element is padded to four bytes. Version 4 builders
// stamp the profile identifier on the finished bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "chrel/core/chrel_calendar_time.h"

namespace chrel {

class ChrelGlobals;

// The bytes of a finished profile, until the core's memory profiles take
// them over.
using ChrelProfileBytes = std::vector<uint8_t>;
class ChrelStream;
class CProfileTag;

// The PCS white of every profile written here (Z is 0x0000D32D / 65536).
inline constexpr double kChrelD50White[3] = {0.964202880859375, 1.0,
                                             54061.0 / 65536.0};

// The header in host byte order.
struct ChrelProfileHeader {
  uint32_t size = 0;
  uint32_t cmm = 0;
  uint32_t version = 0;
  uint32_t deviceClass = 0;
  uint32_t space = 0;
  uint32_t pcs = 0;
  ChrelCalendarTime date;
  uint32_t magic = 0;  // "acsp"
  uint32_t platform = 0;
  uint32_t flags = 0;
  uint32_t manufacturer = 0;
  uint32_t model = 0;
  uint32_t attributes[2] = {};
  uint32_t intent = 0;
  uint32_t illuminant[3] = {};  // s15Fixed16
  uint32_t creator = 0;
  uint8_t id[16] = {};
  uint8_t reserved[28] = {};
};

inline constexpr uint32_t kChrelHeaderBytes = 128;

// The header of existing profile bytes (at least 128).
[[nodiscard]] ChrelProfileHeader ChrelReadProfileHeader(const uint8_t* bytes);
void ChrelWriteProfileHeader(ChrelStream& stream,
                             const ChrelProfileHeader& header);

// For a header taken from an existing profile: at most version 2.4.0, no
// identifier, no reserved bytes.
void ChrelPrepareCopiedHeader(ChrelProfileHeader& header);

class ChrelProfileWriter {
 public:
  ChrelProfileWriter(ChrelGlobals* context, const ChrelProfileHeader& header);
  // The standard header; without a date the current UTC time.
  ChrelProfileWriter(ChrelGlobals* context, uint32_t deviceClass,
                     uint32_t space, uint32_t pcs, uint32_t intent,
                     const ChrelCalendarTime* date);

  // Tags stay the caller's and must live until the profile is made.
  void AddTag(CProfileTag* tag);

  const ChrelProfileHeader& Header() const { return fHeader; }
  // For builders that learn the connection space only from their data.
  void SetConnectionSpace(uint32_t pcs) { fHeader.pcs = pcs; }
  uint32_t Size() const { return fHeader.size; }

  void WriteTo(ChrelStream& stream) const;

  // Writes the profile into a buffer held only for the call (inside the
  // holder up to 256 bytes) and hands the bytes to `use`. The step under
  // MakeProfile, which turns them into a memory profile.
  void WithBytes(const std::function<void(const uint8_t* bytes, uint32_t size)>&
                     use) const;
  [[nodiscard]] ChrelProfileBytes MakeProfileBytes() const;

 private:
  ChrelGlobals* fContext;
  ChrelProfileHeader fHeader;
  // Grows with the tags: no fixed limit on their number.
  std::vector<CProfileTag*> fTags;
};

// Clears what the profile identifier leaves out of its digest: the flags,
// the rendering intent and the identifier itself, in a header's bytes.
void ChrelClearIDFields(uint8_t header[kChrelHeaderBytes]);

// Stamps bytes 84..99 with the MD5 profile identifier of the profile in
// `bytes` (flags, intent and identifier counted as zero).
void ChrelSetProfileID(uint8_t* bytes, uint32_t size);

}  // namespace chrel
