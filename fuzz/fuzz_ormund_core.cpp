// The framework's readers of outside bytes: typed stream reads (each
// operation chosen by the next byte of the stream itself), PackBits
// decoding, and string-table resources. The first byte picks the reader.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "ormund/core/CBlock.h"
#include "ormund/core/CContainer.h"
#include "ormund/core/CException.h"
#include "ormund/core/CGeometry.h"
#include "ormund/core/CPackBits.h"
#include "ormund/core/CString.h"
#include "ormund/core/CStringTable.h"

namespace {

using namespace Ormund;

// The stream picks its own operations, so the input can reach the reads in any order. The loop
// ends after 4096 operations or when a read throws, which the entry point catches.
void ReadTyped(const uint8_t* data, uint32_t size) {
  CMemoryBlock block(data, 0, size);
  CBlockContainer stream(block);
  for (int op = 0; op < 4096; ++op) {
    switch (stream.ReadUInt8() % 12) {
      case 0:
        stream.ReadUInt16();
        break;
      case 1:
        stream.ReadUInt32();
        break;
      case 2:
        stream.ReadUInt64();
        break;
      case 3:
        stream.ReadFloat64();
        break;
      case 4:
        stream.ReadString();
        break;
      case 5:
        stream.ReadRect();
        break;
      case 6: {
        int16_t a = 0, b = 0;
        stream.ReadPair16(a, b);
        break;
      }
      case 7:
        // The signed byte can step backwards. An operation byte of 7 followed by 0xFE moves back
        // 2, onto the same 7, and would repeat for ever without the loop's cap.
        stream.MoveReadPosition(int8_t(stream.ReadUInt8()));
        break;
      case 8: {
        CMemoryContainer inner;
        stream.ReadIntoContainer(inner, stream.ReadUInt16());
        inner.ReadUInt8();
        break;
      }
      case 9:
        // The switch stays in force for later operations, so one input can mix both byte orders.
        stream.SetSwapBytes(!stream.GetSwapBytes());
        break;
      case 10: {
        CMemoryBlock run(stream.ReadUInt8());
        stream.ReadBlock(run);
        break;
      }
      default:
        stream.ReadBoolean32();
        break;
    }
  }
}

// Decoding never leaves its buffers; encoding what was decoded and decoding
// that again gives the same bytes.
void PackBits(const uint8_t* data, size_t size) {
  if (size < 2) return;
  // Twelve bits of length, 0 to 4095: bytes 0x12 0x34 give 0x123, or 291. The low four bits of the
  // second byte go unused.
  const size_t outLength = size_t(data[0]) << 4 | data[1] >> 4;
  std::vector<uint8_t> out(outLength, 0xA5);
  size_t written = 0;
  const size_t used =
      PackBitsDecode(data + 2, size - 2, out.data(), out.size(), &written);
  // This must hold before the encoder below takes the written count as its input length.
  fuzz::Require(used <= size - 2 && written <= out.size(),
                "PackBits stays inside its buffers");

  // The encoder is given no capacity, so the buffer has to be sized by the bound beforehand.
  std::vector<uint8_t> packed(PackBitsEncodedBound(written));
  const size_t packedSize = PackBitsEncode(out.data(), packed.data(), written);
  fuzz::Require(packedSize <= packed.size(), "PackBits encode bound");
  std::vector<uint8_t> back(written);
  size_t backWritten = 0;
  PackBitsDecode(packed.data(), packedSize, back.data(), back.size(),
                 &backWritten);
  fuzz::Require(backWritten == written &&
                    std::equal(back.begin(), back.end(), out.begin()),
                "PackBits round trip");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  const uint8_t* rest = data + 1;
  const uint32_t restSize = uint32_t(size - 1);
  try {
    switch (data[0] % 3) {
      case 0:
        ReadTyped(rest, restSize);
        break;
      case 1:
        PackBits(rest, restSize);
        break;
      default: {
        CStringTable table;
        // The first byte serves twice here: 2 and 128 both leave remainder 2, but only 128 sets
        // the flag.
        table.LoadResource(rest, restSize, (data[0] & 0x80) != 0);
        CString text;
        table.Lookup("$$$/Fuzz/Key", text);
        break;
      }
    }
  } catch (const CException&) {
  }
  return 0;
}
