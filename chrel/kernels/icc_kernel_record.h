// The record every engine step carries for the pixel kernels: an op code
// and 25 parameter words, each an integer, a float or an address as the op
// code says. Kernels read records alone, without the step objects.
#pragma once

#include <cstdint>

namespace chrel {

union ICCKernelWord {
  int32_t i;
  uint32_t u;
  float f;
  const void* p;
};

inline constexpr int kICCKernelWordCount = 25;

struct ICCKernelRecord {
  int32_t opCode = 0;  // 0: no operation set yet
  ICCKernelWord words[kICCKernelWordCount] = {};
};

// A node of the list the chain evaluator walks: the next node (null for the
// last) and the record of one step. Compiling a chain links its steps'
// nodes, so kernels walk records without the step objects.
struct ICCStepLink {
  const ICCStepLink* next = nullptr;
  const ICCKernelRecord* record = nullptr;
};

// Op codes of the step kinds.
enum ICCOpCode : int32_t {
  kOpMatrix3by4Fixed = 1,
  kOpMatrix3by3 = 2,
  kOpDiagonal = 3,
  kOpColumn0 = 4,
  kOpRow0 = 5,
  kOpLCompandedToLab = 6,
  kOpLabToLCompanded = 7,
  kOpMatrix3by4Float = 8,
  kOpSmallTableFirst = 9,  // to 14, curve types 0 to 5
  kOpLargeTableType0 = 15,
  kOpLargeTableType5 = 16,
  kOpGridTable = 17,
  kOpGridTableClipped = 18,
  kOpMatrixQbyP = 19,
  kOpMPECurve = 20,
  kOpNone = 21,
  kOpCopyChannel0 = 22,
};

}  // namespace chrel
