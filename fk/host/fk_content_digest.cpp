/*
 * Gives a file a 16-byte key and avoids computing it twice. FileContentDigest looks the file's
 * identity up in the fingerprint cache and, on a miss, computes the digest and stores it. The
 * computation opens a stream, tries the identifier stored in the TIFF directory, and hashes
 * content bytes when there is none. The stream functions seek for themselves, so callers need not
 * position the stream, but they do find its position changed afterwards.
 */
#include "fk/host/fk_content_digest.h"

#include <algorithm>
#include <memory>

#include "dng/base/dng_memory.h"
#include "dng/base/dng_string.h"
#include "dng/io/dng_stream.h"
#include "fk/runtime/fk_file_system.h"
#include "fk/runtime/fk_fingerprint_cache.h"

namespace {

constexpr uint32_t kRawDataUniqueIDTag = 50781;
constexpr uint32_t kTypeByte = 1;
constexpr uint64_t kContentCap = 0x1000000;    // 16 MiB
constexpr uint64_t kWholeFileLimit = 0x40000;  // 256 KiB
constexpr uint32_t kSampleSize = 65536;

// Shifting makes the bytes independent of the machine's own byte order: 0x0102 is hashed as 02 01
// and six zero bytes.
void AddLittleEndian64(dng_md5_printer& printer, uint64_t value) {
  uint8_t bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = uint8_t(value >> (8 * i));
  printer.AddBytes(bytes, 8);
}

}  // namespace

dng_md5_fingerprint FileIdentityDigest(const fk_file& file) {
  dng_md5_printer printer;
  const dng_utf8_string path = file.Path();
  printer.AddBytes(path.Text(), path.ByteLength());
  AddLittleEndian64(printer, file.CreationTime());
  AddLittleEndian64(printer, file.ModificationTime());
  return printer.DigestResult();
}

dng_md5_fingerprint ReadStoredRawDataDigest(dng_stream& stream) {
  dng_md5_fingerprint result;
  // The header decides the byte order below, so the caller's setting is put back at the end. The
  // early return for an unknown order mark comes before any change and needs no restoring.
  const bool oldSwap = stream.SwapsBytes();
  try {
    stream.SeekForReading(0);
    const uint16_t order = stream.ReadU16();
    // Both marks consist of two equal bytes, so they read the same whatever byte order the stream
    // has at this point.
    if (order == 0x4949)
      stream.SetLittleEndian();
    else if (order == 0x4D4D)
      stream.SetBigEndian();
    else
      return result;
    if (stream.ReadU16() == 42) {
      stream.SeekForReading(stream.ReadU32());
      const uint32_t count = stream.ReadU16();
      for (uint32_t i = 0; i < count; ++i) {
        const uint32_t tag = stream.ReadU16();
        const uint32_t type = stream.ReadU16();
        const uint32_t valueCount = stream.ReadU32();
        const uint32_t value = stream.ReadU32();
        // Sixteen bytes do not fit in the entry's four-byte value field, so the field holds their
        // offset. Seeking there loses the place in the directory, which is fine because the loop
        // ends.
        if (tag == kRawDataUniqueIDTag && type == kTypeByte &&
            valueCount == 16) {
          dng_md5_fingerprint stored;
          stream.SeekForReading(value);
          stream.ReadBytes(stored.data, 16);
          result = stored;
          break;
        }
      }
    }
  } catch (...) {
    // Anything that is not a readable TIFF structure has no stored key.
    result.Clear();
  }
  stream.SetSwapBytes(oldSwap);
  return result;
}

dng_md5_fingerprint StreamContentDigest(dng_stream& stream) {
  const uint64_t n = std::min(stream.TotalLength(), kContentCap);
  dng_owned_buffer buffer(kSampleSize);
  auto* data = static_cast<uint8_t*>(buffer.Buffer());
  dng_md5_printer printer;
  if (n <= kWholeFileLimit) {
    stream.SeekForReading(0);
    for (uint64_t done = 0; done < n;) {
      const uint32_t chunk =
          uint32_t(std::min<uint64_t>(kSampleSize, n - done));
      stream.ReadBytes(data, chunk);
      printer.AddBytes(data, chunk);
      done += chunk;
    }
  } else {
    // Each sample sits in the middle of its quarter, rounded down to a 4096-byte boundary. For n =
    // 16 MiB, q is 4194304 and the first start is 2064384. For n = 262145, q is 65536, so the
    // subtraction gives 0 and cannot wrap.
    const uint64_t q = n / 4;
    for (uint64_t k = 0; k < 4; ++k) {
      const uint64_t start = ((q - kSampleSize) / 2 + k * q) & ~uint64_t(4095);
      stream.SeekForReading(start);
      stream.ReadBytes(data, kSampleSize);
      printer.AddBytes(data, kSampleSize);
    }
  }
  return printer.DigestResult();
}

dng_md5_fingerprint StreamDigest(dng_stream& stream, bool preferStored) {
  if (preferStored) {
    const dng_md5_fingerprint stored = ReadStoredRawDataDigest(stream);
    if (stored.IsValid()) return stored;
  }
  return StreamContentDigest(stream);
}

dng_md5_fingerprint ComputeFileDigest(const fk_file& file) {
  const std::unique_ptr<dng_stream> stream = file.OpenStream(0, 4096);
  return StreamDigest(*stream, true);
}

dng_md5_fingerprint FileContentDigest(const fk_file& file) {
  if (!FingerprintCacheExists()) return ComputeFileDigest(file);
  const dng_md5_fingerprint identity = FileIdentityDigest(file);
  // A null identity cannot tell files apart, so the cache is bypassed.
  if (identity.IsNull()) return ComputeFileDigest(file);
  dng_md5_fingerprint digest;
  if (LookupFingerprint(identity, digest)) return digest;
  // If this throws, nothing has been stored and a later call tries again.
  digest = ComputeFileDigest(file);
  StoreFingerprint(identity, digest);
  return digest;
}
