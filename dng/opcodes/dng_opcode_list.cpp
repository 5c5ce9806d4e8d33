/*
 * Builds opcodes from the big-endian list format, runs them in order on an image and writes them
 * back in the same format. ReadFromStream takes each id and lets the host make the opcode, whose
 * constructor must consume the rest of its own bytes so that the next id follows. Everything
 * enters through Add, which hands over the stage and notes private opcodes; that note later blocks
 * WriteToBlock. ApplyAll passes one image pointer down the list, so each opcode works on the
 * result of those before it.
 */
#include "dng/opcodes/dng_opcode_list.h"

#include <algorithm>
#include <new>
#include <utility>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_host.h"
#include "dng/base/dng_memory.h"
#include "dng/image/dng_image.h"
#include "dng/io/dng_memory_stream.h"
#include "dng/io/dng_stream.h"
#include "dng/opcodes/dng_bad_pixels.h"
#include "dng/opcodes/dng_gain_map.h"
#include "dng/opcodes/dng_misc_opcodes.h"
#include "dng/opcodes/dng_vignette.h"
#include "dng/opcodes/dng_warp_opcodes.h"

namespace {

// Id, minimum version, flags and parameter byte count.
constexpr uint64_t kOpcodeHeaderBytes = 16;

template <typename T, typename... Args>
std::unique_ptr<dng_opcode> NewOpcode(Args&&... args) {
  // The nothrow form turns a failed allocation into the library's own memory error instead of
  // std::bad_alloc. Exceptions from T's constructor still pass through, and the language then
  // frees the memory.
  T* opcode = new (std::nothrow) T(std::forward<Args>(args)...);
  if (!opcode) ThrowOutOfMemory();
  return std::unique_ptr<dng_opcode>(opcode);
}

}  // namespace

std::unique_ptr<dng_opcode> MakeStandardOpcode(dng_host& host,
                                               uint32_t opcodeID,
                                               dng_stream& stream) {
  switch (opcodeID) {
    case dngOpcode_WarpRectilinear:
      return NewOpcode<dng_opcode_WarpRectilinear>(stream);
    case dngOpcode_WarpFisheye:
      return NewOpcode<dng_opcode_WarpFisheye>(stream);
    case dngOpcode_FixVignetteRadial:
      return NewOpcode<dng_opcode_FixVignetteRadial>(stream);
    case dngOpcode_FixBadPixelsConstant:
      return NewOpcode<dng_opcode_FixBadPixelsConstant>(stream);
    case dngOpcode_FixBadPixelsList:
      return NewOpcode<dng_opcode_FixBadPixelsList>(stream);
    case dngOpcode_TrimBounds:
      return NewOpcode<dng_opcode_TrimBounds>(stream);
    case dngOpcode_MapTable:
      return NewOpcode<dng_opcode_MapTable>(host, stream);
    case dngOpcode_MapPolynomial:
      return NewOpcode<dng_opcode_MapPolynomial>(stream);
    case dngOpcode_GainMap:
      return NewOpcode<dng_opcode_GainMap>(host, stream);
    case dngOpcode_DeltaPerRow:
      return NewOpcode<dng_opcode_DeltaPerRow>(host, stream);
    case dngOpcode_DeltaPerColumn:
      return NewOpcode<dng_opcode_DeltaPerColumn>(host, stream);
    case dngOpcode_ScalePerRow:
      return NewOpcode<dng_opcode_ScalePerRow>(host, stream);
    case dngOpcode_ScalePerColumn:
      return NewOpcode<dng_opcode_ScalePerColumn>(host, stream);
    default:
      // Keeps the parameters as raw bytes, so the rest of the list can still be read and the
      // opcode can be written back. Whether its absence matters is decided when the list is
      // applied.
      return NewOpcode<dng_opcode_Unknown>(host, opcodeID, stream);
  }
}

dng_opcode_sequence::dng_opcode_sequence(uint32_t stage) : fStage(stage) {}

dng_opcode_sequence::~dng_opcode_sequence() = default;

void dng_opcode_sequence::ReadFromStream(dng_host& host, dng_stream& stream,
                                         uint32_t byteCount, uint64_t offset) {
  Clear();

  TempBigEndian bigEndian(stream);
  stream.SeekForReading(offset);

  const uint32_t count = stream.ReadU32();

  // Every opcode takes at least its header, so a count the list cannot
  // hold is refused before anything is made.
  const uint64_t listEnd = offset + byteCount;
  // A byteCount reaching past the end of the stream must not raise the limit, so the smaller end
  // counts.
  const uint64_t dataEnd = std::min(listEnd, stream.TotalLength());
  // Both values are unsigned; without the comparison, a position past the end would wrap to a huge
  // remainder.
  const uint64_t left =
      dataEnd > stream.Position() ? dataEnd - stream.Position() : 0;
  // With a byteCount of 20, 16 bytes are left after the count: one opcode passes, two would need
  // 32 and are refused. The product is taken in 64 bits because the count may be close to 2^32.
  if (uint64_t(count) * kOpcodeHeaderBytes > left)
    ThrowBadFormat("Error parsing opcode list");

  for (uint32_t index = 0; index < count; ++index) {
    const uint32_t opcodeID = stream.ReadU32();
    Add(host.MakeOpcode(opcodeID, stream));
  }

  // Catches leftover bytes as well as an opcode that read beyond the list.
  if (stream.Position() != listEnd) ThrowBadFormat("Error parsing opcode list");
}

void dng_opcode_sequence::ApplyAll(dng_host& host, dng_negative& negative,
                                   std::unique_ptr<dng_image>& image) {
  for (const auto& opcode : fList) {
    // Asked just before each opcode runs, not for the whole list up front, so a required opcode
    // that is refused throws after earlier ones have already changed the image.
    if (opcode->ShouldApply(host, negative))
      opcode->Apply(host, negative, image);
  }
}

std::unique_ptr<dng_memory_block> dng_opcode_sequence::WriteToBlock(
    dng_host& host) const {
  if (IsEmpty()) return nullptr;
  if (MustAlwaysApply())
    ThrowProgramError("A list with a private opcode cannot be stored");

  dng_memory_stream stream(host.Allocator(), nullptr, 65536);
  stream.SetBigEndian();
  stream.WriteU32(Count());
  for (const auto& opcode : fList) {
    stream.WriteU32(opcode->OpcodeID());
    stream.WriteU32(opcode->MinVersion());
    stream.WriteU32(opcode->Flags());
    opcode->WriteParameters(stream);
  }
  // Bytes still in the write buffer would otherwise be absent from the block read back below.
  stream.FlushWriteBuffer();
  return stream.ReadWholeIntoBlock(host.Allocator());
}

// Follows the field order of WriteToBlock but sets no byte order, so digests compare only between
// streams set up alike. An empty list adds nothing, not even a zero count.
void dng_opcode_sequence::DigestInto(dng_stream& stream) const {
  if (IsEmpty()) return;
  stream.WriteU32(Count());
  for (const auto& opcode : fList) {
    stream.WriteU32(opcode->OpcodeID());
    stream.WriteU32(opcode->MinVersion());
    stream.WriteU32(opcode->Flags());
    // A private opcode's parameters are its own business.
    if (opcode->OpcodeID() != dngOpcode_Private)
      opcode->WriteParameters(stream);
  }
}

// Gives 0 when no opcode counts. With a required opcode of version 3 and an optional one of
// version 5, the result is 3, or 5 with includeOptional.
uint32_t dng_opcode_sequence::MinimumVersion(bool includeOptional) const {
  uint32_t result = 0;
  for (const auto& opcode : fList) {
    if (includeOptional || !opcode->Optional())
      result = std::max(result, opcode->MinVersion());
  }
  return result;
}

void dng_opcode_sequence::Clear() {
  fList.clear();
  fAlwaysApply = false;
}

void dng_opcode_sequence::Add(std::unique_ptr<dng_opcode> opcode) {
  if (!opcode) ThrowProgramError("Null opcode");
  if (opcode->OpcodeID() == dngOpcode_Private) fAlwaysApply = true;
  // An opcode built from a stream does not know its stage; it has to be set before the opcode is
  // applied.
  opcode->SetStage(fStage);
  fList.push_back(std::move(opcode));
}

// The sequence keeps ownership. The reference survives later calls to Add, which move the pointers
// and not the opcodes, but not Clear.
dng_opcode& dng_opcode_sequence::OpcodeAt(uint32_t index) const {
  if (index >= fList.size()) ThrowProgramError("Opcode index");
  return *fList[index];
}
