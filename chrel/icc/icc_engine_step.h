// ICC engine steps: the stages of a colour conversion between profiles
// (matrices, curves, tables, channel copies), each carrying the kernel
// record through which the pixel kernels run it, linked into owning chains
// that simplify themselves by dropping identities and merging neighbours.
#pragma once

#include <cstdint>

#include "chrel/core/chrel_root.h"
#include "chrel/kernels/icc_kernel_record.h"

namespace chrel {

class ChrelGlobals;
class ChrelPixelChunk;

enum ICCStepKind : int32_t {
  kStep3by4Matrix = 0,
  kStep1toNCopy = 1,
  kStepSmall1DTable = 2,
  kStepLarge1DTable = 3,
  kStepMDTable = 4,
  kStepQxPMatrix = 5,
  kStepMPECurve = 6,
};

class ICCEngineStep : public ChrelRoot {
 public:
  ICCEngineStep(ChrelGlobals* context, ICCStepKind kind);
  // Destroys the steps behind this one too.
  ~ICCEngineStep() override;

  // Bytes of table data that can be dropped and reloaded, and where.
  virtual uint32_t DataSize() { return 0; }
  virtual void* Data() { return nullptr; }
  virtual void LoadData() {}
  virtual void UnloadData() {}
  virtual bool IsIdentity() = 0;
  // Folds the following step in where possible; true when the chain
  // changed (the folded step becomes an identity).
  virtual bool MergeWithNext() { return false; }

  ICCStepKind Kind() const { return fKind; }
  ICCEngineStep* Next() const { return fNext; }
  const ICCKernelRecord& Record() const { return fRecord; }
  ICCKernelRecord& Record() { return fRecord; }
  // Filled when the chain is compiled, so kernels can walk records alone.
  ICCStepLink fLink;

  // Puts `step` (or a chain) behind the last step; null does nothing.
  void Append(ICCEngineStep* step);
  // Runs this one step over `count` pixels of a chunk.
  void Evaluate(float* data, uint32_t count, uint32_t stride) const;
  void Evaluate(ChrelPixelChunk& chunk, uint32_t count) const;
  // Destroys the steps behind this one.
  void DeleteFollowing();
  // Gives up the following steps without destroying them.
  ICCEngineStep* DetachNext();

  // The new first step after removing every identity.
  [[nodiscard]] static ICCEngineStep* RemoveIdentitySteps(ICCEngineStep* first);
  // True when a merge changed the chain.
  [[nodiscard]] static bool MergeAdjacentSteps(ICCEngineStep* first);
  // Removes identities and merges until nothing changes; may give null.
  [[nodiscard]] static ICCEngineStep* Simplify(ICCEngineStep* first);

 protected:
  ICCKernelRecord fRecord;

 private:
  ICCStepKind fKind;
  ICCEngineStep* fNext = nullptr;
};

// Owns a chain through its first step.
class ICCStepChain {
 public:
  ICCStepChain() = default;
  explicit ICCStepChain(ICCEngineStep* first) : fFirst(first) {}
  ~ICCStepChain() { delete fFirst; }
  ICCStepChain(const ICCStepChain&) = delete;
  ICCStepChain& operator=(const ICCStepChain&) = delete;

  ICCEngineStep* Get() const { return fFirst; }
  void Reset(ICCEngineStep* first = nullptr);
  [[nodiscard]] ICCEngineStep* Release();
  void Prepend(ICCEngineStep* step);
  void Append(ICCEngineStep* step);
  // Removes identities and merges neighbours.
  void Simplify() { fFirst = ICCEngineStep::Simplify(fFirst); }

 private:
  ICCEngineStep* fFirst = nullptr;
};

// Copies channel 0 into channels 1 to N-1 (op 22).
class ICCStep1toNCopy : public ICCEngineStep {
 public:
  ICCStep1toNCopy(ChrelGlobals* context, uint32_t n);
  bool IsIdentity() override { return fRecord.words[0].u == 1; }
};

ICCStep1toNCopy* MakeICCStep1toNCopy(ChrelGlobals* context, uint32_t n);

// Q outputs from P inputs: Q rows of P coefficients, then Q offsets, in an
// array owned through the context's allocator.
struct ICCQxPMatrixSpec {
  ChrelGlobals* context = nullptr;
  uint32_t q = 0;
  uint32_t p = 0;
  float* values = nullptr;

  ICCQxPMatrixSpec() = default;
  ~ICCQxPMatrixSpec() { FreeValues(); }
  ICCQxPMatrixSpec(const ICCQxPMatrixSpec&) = delete;
  ICCQxPMatrixSpec& operator=(const ICCQxPMatrixSpec&) = delete;

  // Copies q * (p + 1) values; 'uPro' when q or p is above 4.
  void Init(ChrelGlobals* owner, uint32_t outputs, uint32_t inputs,
            const float* source);
  void FreeValues();
};

class ICCStepQxPMatrix : public ICCEngineStep {
 public:
  explicit ICCStepQxPMatrix(ChrelGlobals* context);
  ~ICCStepQxPMatrix() override;
  bool IsIdentity() override { return false; }
  // Copies the description's values into the step's own array.
  void SetMatrix(const ICCQxPMatrixSpec& spec);

 private:
  float* fValues = nullptr;
};

ICCStepQxPMatrix* MakeICCStepQxPMatrix(ChrelGlobals* context,
                                       const ICCQxPMatrixSpec& spec);

}  // namespace chrel
