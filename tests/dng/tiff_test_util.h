// Helpers for the TIFF-reading tests: a small TIFF writer that lays out
// directories and data blocks in either byte order, and a plain directory
// walk that hands every entry to the IFD and shared-record parsers.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "dng/base/dng_exceptions.h"
#include "dng/io/dng_ifd.h"
#include "dng/io/dng_shared.h"
#include "dng/io/dng_stream.h"
#include "dng/io/dng_tag_types.h"
#include "dng_test_util.h"

namespace twtest {

// Bytes of values in a chosen byte order.
class ByteSink {
 public:
  explicit ByteSink(bool bigEndian) : fBig(bigEndian) {}

  void U8(uint32_t x) { fBytes.push_back(uint8_t(x)); }
  void U16(uint32_t x) {
    if (fBig) {
      U8(x >> 8);
      U8(x);
    } else {
      U8(x);
      U8(x >> 8);
    }
  }
  void U32(uint32_t x) {
    if (fBig) {
      U16(x >> 16);
      U16(x);
    } else {
      U16(x);
      U16(x >> 16);
    }
  }
  void F32(float f) {
    uint32_t x;
    std::memcpy(&x, &f, 4);
    U32(x);
  }
  void F64(double d) {
    uint64_t x;
    std::memcpy(&x, &d, 8);
    if (fBig) {
      U32(uint32_t(x >> 32));
      U32(uint32_t(x));
    } else {
      U32(uint32_t(x));
      U32(uint32_t(x >> 32));
    }
  }
  void Raw(const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    fBytes.insert(fBytes.end(), b, b + n);
  }

  bool BigEndian() const { return fBig; }
  std::vector<uint8_t>& Bytes() { return fBytes; }

 private:
  bool fBig;
  std::vector<uint8_t> fBytes;
};

struct TiffEntry {
  uint16_t tag = 0;
  uint16_t type = 0;
  uint32_t count = 0;
  std::vector<uint8_t> value;  // already in the file's byte order
};

// One directory's entries, with typed adders.
class TiffDir {
 public:
  explicit TiffDir(bool bigEndian) : fBig(bigEndian) {}

  TiffDir& Add(uint16_t tag, uint16_t type, uint32_t count,
               std::vector<uint8_t> value) {
    fEntries.push_back({tag, type, count, std::move(value)});
    return *this;
  }
  TiffDir& Bytes(uint16_t tag, const std::vector<uint8_t>& v,
                 uint16_t type = ttByte) {
    return Add(tag, type, uint32_t(v.size()), v);
  }
  TiffDir& Ascii(uint16_t tag, const std::string& s) {
    std::vector<uint8_t> v(s.begin(), s.end());
    v.push_back(0);
    return Add(tag, ttAscii, uint32_t(v.size()), v);
  }
  TiffDir& Shorts(uint16_t tag, const std::vector<uint32_t>& v) {
    ByteSink b(fBig);
    for (uint32_t x : v) b.U16(x);
    return Add(tag, ttShort, uint32_t(v.size()), b.Bytes());
  }
  TiffDir& Longs(uint16_t tag, const std::vector<uint32_t>& v,
                 uint16_t type = ttLong) {
    ByteSink b(fBig);
    for (uint32_t x : v) b.U32(x);
    return Add(tag, type, uint32_t(v.size()), b.Bytes());
  }
  TiffDir& Rationals(uint16_t tag, const std::vector<uint32_t>& nd) {
    ByteSink b(fBig);
    for (uint32_t x : nd) b.U32(x);
    return Add(tag, ttRational, uint32_t(nd.size() / 2), b.Bytes());
  }
  TiffDir& SRationals(uint16_t tag, const std::vector<int32_t>& nd) {
    ByteSink b(fBig);
    for (int32_t x : nd) b.U32(uint32_t(x));
    return Add(tag, ttSRational, uint32_t(nd.size() / 2), b.Bytes());
  }
  TiffDir& Floats(uint16_t tag, const std::vector<float>& v) {
    ByteSink b(fBig);
    for (float x : v) b.F32(x);
    return Add(tag, ttFloat, uint32_t(v.size()), b.Bytes());
  }
  TiffDir& Doubles(uint16_t tag, const std::vector<double>& v) {
    ByteSink b(fBig);
    for (double x : v) b.F64(x);
    return Add(tag, ttDouble, uint32_t(v.size()), b.Bytes());
  }

  const std::vector<TiffEntry>& Entries() const { return fEntries; }

 private:
  bool fBig;
  std::vector<TiffEntry> fEntries;
};

// Lays out a TIFF block: header, then blobs and directories in the order
// they are added. Offsets are relative to the block's start.
class TiffBuilder {
 public:
  explicit TiffBuilder(bool bigEndian, uint16_t magic = 42) : fOut(bigEndian) {
    fOut.U16(bigEndian ? 0x4D4D : 0x4949);
    fOut.U16(magic);
    fOut.U32(0);  // first directory, patched later
  }

  bool BigEndian() const { return fOut.BigEndian(); }
  TiffDir NewDir() const { return TiffDir(fOut.BigEndian()); }

  uint32_t AddBlob(const std::vector<uint8_t>& data) {
    Align();
    const uint32_t offset = uint32_t(fOut.Bytes().size());
    fOut.Raw(data.data(), data.size());
    return offset;
  }

  // Writes the directory and its out-of-line values; returns its offset.
  uint32_t AddDirectory(const TiffDir& dir, uint32_t next = 0) {
    Align();
    const auto& entries = dir.Entries();
    const uint32_t offset = uint32_t(fOut.Bytes().size());
    uint32_t data = offset + 2 + 12 * uint32_t(entries.size()) + 4;
    std::vector<uint32_t> dataOffsets;
    for (const TiffEntry& e : entries) {
      dataOffsets.push_back(data);
      if (e.value.size() > 4)
        data += uint32_t((e.value.size() + 1) & ~size_t(1));
    }
    fOut.U16(uint32_t(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
      const TiffEntry& e = entries[i];
      fOut.U16(e.tag);
      fOut.U16(e.type);
      fOut.U32(e.count);
      if (e.value.size() > 4) {
        fOut.U32(dataOffsets[i]);
      } else {
        uint8_t field[4] = {};
        std::memcpy(field, e.value.data(), e.value.size());
        fOut.Raw(field, 4);
      }
    }
    fOut.U32(next);
    for (const TiffEntry& e : entries) {
      if (e.value.size() > 4) {
        fOut.Raw(e.value.data(), e.value.size());
        if (e.value.size() & 1) fOut.U8(0);
      }
    }
    if (!fFirstSet) SetFirstDirectory(offset);
    return offset;
  }

  void SetFirstDirectory(uint32_t offset) {
    fFirstSet = true;
    ByteSink b(fOut.BigEndian());
    b.U32(offset);
    std::memcpy(fOut.Bytes().data() + 4, b.Bytes().data(), 4);
  }

  const std::vector<uint8_t>& Bytes() { return fOut.Bytes(); }

 private:
  void Align() {
    while (fOut.Bytes().size() & 3) fOut.U8(0);
  }

  ByteSink fOut;
  bool fFirstSet = false;
};

// Calls visit(tag, type, count, valuePosition) for each entry of the
// directory at `offset`, the stream standing at the value, and returns the
// next-directory link. Entries of unknown types are skipped.
inline uint32_t WalkDirectory(
    dng_stream& stream, uint64_t offset,
    const std::function<void(uint32_t, uint32_t, uint32_t, uint64_t)>& visit) {
  stream.SeekForReading(offset);
  const uint32_t entries = stream.ReadU16();
  for (uint32_t i = 0; i < entries; ++i) {
    const uint64_t entry = offset + 2 + 12 * uint64_t(i);
    stream.SeekForReading(entry);
    const uint32_t tag = stream.ReadU16();
    const uint32_t type = stream.ReadU16();
    const uint32_t count = stream.ReadU32();
    const uint32_t size = TagTypeByteSize(type);
    if (size == 0) continue;
    uint64_t position = entry + 8;
    if (uint64_t(count) * size > 4) position = stream.ReadU32();
    stream.SeekForReading(position);
    visit(tag, type, count, position);
  }
  stream.SeekForReading(offset + 2 + 12 * uint64_t(entries));
  return stream.ReadU32();
}

// Reads the header and the first directory into `ifd` and `shared` the way
// the file walker hands entries on (IFD parser first, then the shared
// record), then finishes both. Returns the first directory's offset.
inline uint64_t ParseFirstDirectory(dng_stream& stream, dng_ifd& ifd,
                                    dng_shared& shared) {
  stream.SeekForReading(0);
  const uint16_t order = stream.ReadU16();
  if (order == 0x4949)
    stream.SetLittleEndian();
  else if (order == 0x4D4D)
    stream.SetBigEndian();
  else
    ThrowBadFormat();
  stream.ReadU16();
  const uint64_t first = stream.ReadU32();
  WalkDirectory(stream, first,
                [&](uint32_t tag, uint32_t type, uint32_t count, uint64_t pos) {
                  if (ifd.ParseTag(stream, 0, tag, type, count, pos)) return;
                  stream.SeekForReading(pos);
                  // A tag neither takes is skipped, as a reader skips it.
                  (void)shared.ParseTag(stream, nullptr, 0, false, tag, type,
                                        count, pos, 0);
                });
  shared.FinishParse();
  ifd.FinishParse();
  return first;
}

}  // namespace twtest
