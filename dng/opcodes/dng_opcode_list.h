// The opcode list of one processing stage: read from and written to the
// big-endian list format of the OpcodeList tags, applied in order.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "dng/opcodes/dng_opcodes.h"

class dng_host;
class dng_image;
class dng_memory_block;
class dng_negative;
class dng_stream;

// The opcode of `opcodeID` built from the stream just after its id: the
// layer's own class for the ids it implements, dng_opcode_Unknown for any
// other id (0 included). The host's opcode factory calls it.
std::unique_ptr<dng_opcode> MakeStandardOpcode(dng_host& host,
                                               uint32_t opcodeID,
                                               dng_stream& stream);

class dng_opcode_sequence {
 public:
  explicit dng_opcode_sequence(uint32_t stage);
  ~dng_opcode_sequence();
  dng_opcode_sequence(const dng_opcode_sequence&) = delete;
  dng_opcode_sequence& operator=(const dng_opcode_sequence&) = delete;

  // Replaces the contents with the list of `byteCount` bytes at `offset`.
  // Opcodes read before a failure stay in the sequence.
  void ReadFromStream(dng_host& host, dng_stream& stream, uint32_t byteCount,
                      uint64_t offset);

  // Applies the opcodes in order; `image` may end up holding a new image.
  void ApplyAll(dng_host& host, dng_negative& negative,
                std::unique_ptr<dng_image>& image);

  // The list in file form, or null when empty. A private opcode cannot be
  // stored: program error.
  std::unique_ptr<dng_memory_block> WriteToBlock(dng_host& host) const;

  // The identifying content, for a digest.
  void DigestInto(dng_stream& stream) const;

  // Largest minimum version, optional opcodes counted only on request.
  uint32_t MinimumVersion(bool includeOptional) const;

  void Clear();
  void Add(std::unique_ptr<dng_opcode> opcode);

  bool MustAlwaysApply() const { return fAlwaysApply && !IsEmpty(); }
  bool IsEmpty() const { return fList.empty(); }
  uint32_t Count() const { return uint32_t(fList.size()); }
  dng_opcode& OpcodeAt(uint32_t index) const;
  uint32_t Stage() const { return fStage; }

 private:
  std::vector<std::unique_ptr<dng_opcode>> fList;
  bool fAlwaysApply = false;
  uint32_t fStage;
};
