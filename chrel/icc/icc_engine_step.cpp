/*
 * Links conversion steps into chains in which each step owns the ones behind it, and simplifies
 * such chains. Simplify alternates two passes: merging folds a step into the one before and leaves
 * an identity in its place, and removal then unlinks and deletes identities, which brings new
 * neighbours together. To run, a step hands its kernel record to a pixel kernel; the copy and QxP
 * matrix steps fill that record here.
 */
#include "chrel/icc/icc_engine_step.h"

#include <cstring>

#include "chrel/core/chrel_globals.h"
#include "chrel/core/chrel_work_buffers.h"
#include "chrel/kernels/chrel_kernel_suite.h"

namespace chrel {

ICCEngineStep::ICCEngineStep(ChrelGlobals* context, ICCStepKind kind)
    : ChrelRoot(context), fKind(kind) {}

ICCEngineStep::~ICCEngineStep() { DeleteFollowing(); }

void ICCEngineStep::DeleteFollowing() {
  // One at a time, so a long chain cannot exhaust the stack.
  ICCEngineStep* step = fNext;
  fNext = nullptr;
  while (step) {
    ICCEngineStep* next = step->fNext;
    // With its link cleared, the step's own destructor finds nothing to delete and does not
    // recurse.
    step->fNext = nullptr;
    delete step;
    step = next;
  }
}

ICCEngineStep* ICCEngineStep::DetachNext() {
  ICCEngineStep* next = fNext;
  fNext = nullptr;
  return next;
}

// Ownership of step passes to this chain; it must not already be linked in it, or the chain would
// become a loop.
void ICCEngineStep::Append(ICCEngineStep* step) {
  if (!step) return;
  ICCEngineStep* last = this;
  while (last->fNext) last = last->fNext;
  last->fNext = step;
}

void ICCEngineStep::Evaluate(float* data, uint32_t count,
                             uint32_t stride) const {
  if (auto apply = ChrelKernel<ChrelApplyStepKernel>(kSlotApplyStep))
    apply(data, count, stride, &fRecord);
}

void ICCEngineStep::Evaluate(ChrelPixelChunk& chunk, uint32_t count) const {
  Evaluate(chunk.Data(), count, chunk.Stride());
}

ICCEngineStep* ICCEngineStep::RemoveIdentitySteps(ICCEngineStep* first) {
  // Iterative form of: an identity is dropped, the rest is kept in order.
  ICCEngineStep* head = nullptr;
  ICCEngineStep** tail = &head;
  ICCEngineStep* step = first;
  while (step) {
    // Detached first, since deleting a step would take everything behind it along, and a kept step
    // must end the new list.
    ICCEngineStep* next = step->DetachNext();
    if (step->IsIdentity()) {
      delete step;
    } else {
      *tail = step;
      tail = &step->fNext;
    }
    step = next;
  }
  return head;
}

bool ICCEngineStep::MergeAdjacentSteps(ICCEngineStep* first) {
  bool changed = false;
  // A folded step stays linked as an identity and is skipped here. In A, B, C where A takes B, A
  // meets C only in the next pass, after removal.
  for (ICCEngineStep* step = first; step; step = step->fNext)
    if (!step->IsIdentity() && step->MergeWithNext()) changed = true;
  return changed;
}

ICCEngineStep* ICCEngineStep::Simplify(ICCEngineStep* first) {
  first = RemoveIdentitySteps(first);
  while (first && MergeAdjacentSteps(first)) first = RemoveIdentitySteps(first);
  return first;
}

void ICCStepChain::Reset(ICCEngineStep* first) {
  // Resetting to the chain already held must not delete it.
  if (first == fFirst) return;
  delete fFirst;
  fFirst = first;
}

ICCEngineStep* ICCStepChain::Release() {
  ICCEngineStep* first = fFirst;
  fFirst = nullptr;
  return first;
}

void ICCStepChain::Prepend(ICCEngineStep* step) {
  if (!step) return;
  step->Append(fFirst);
  fFirst = step;
}

void ICCStepChain::Append(ICCEngineStep* step) {
  if (fFirst)
    fFirst->Append(step);
  else
    fFirst = step;
}

ICCStep1toNCopy::ICCStep1toNCopy(ChrelGlobals* context, uint32_t n)
    : ICCEngineStep(context, kStep1toNCopy) {
  fRecord.opCode = kOpCopyChannel0;
  fRecord.words[0].u = n;
}

ICCStep1toNCopy* MakeICCStep1toNCopy(ChrelGlobals* context, uint32_t n) {
  return new (context->Allocator()) ICCStep1toNCopy(context, n);
}

void ICCQxPMatrixSpec::Init(ChrelGlobals* owner, uint32_t outputs,
                            uint32_t inputs, const float* source) {
  if (outputs > 4 || inputs > 4) ThrowChrelException(kChrelUnsupportedProfile);
  FreeValues();
  // Each output has one coefficient per input plus an offset: 3 by 3 takes 3 * 4 floats, 48 bytes.
  const size_t bytes = size_t(outputs) * (inputs + 1) * sizeof(float);
  float* copy = static_cast<float*>(owner->Allocate(bytes));
  if (bytes) std::memcpy(copy, source, bytes);
  context = owner;
  q = outputs;
  p = inputs;
  values = copy;
}

void ICCQxPMatrixSpec::FreeValues() {
  if (context) context->Free(values);
  values = nullptr;
}

ICCStepQxPMatrix::ICCStepQxPMatrix(ChrelGlobals* context)
    : ICCEngineStep(context, kStepQxPMatrix) {}

ICCStepQxPMatrix::~ICCStepQxPMatrix() { fOwner->Free(fValues); }

void ICCStepQxPMatrix::SetMatrix(const ICCQxPMatrixSpec& spec) {
  if (spec.q > 4 || spec.p > 4) ThrowChrelException(kChrelUnsupportedProfile);
  const size_t bytes = size_t(spec.q) * (spec.p + 1) * sizeof(float);
  // Copying before the old array is freed means that a failed allocation leaves the step with its
  // previous matrix and a record that still points at it.
  float* copy = static_cast<float*>(fOwner->Allocate(bytes));
  if (bytes) std::memcpy(copy, spec.values, bytes);
  fOwner->Free(fValues);
  fValues = copy;
  fRecord.opCode = kOpMatrixQbyP;
  fRecord.words[0].u = spec.q;
  fRecord.words[1].u = spec.p;
  fRecord.words[2].p = fValues;
}

ICCStepQxPMatrix* MakeICCStepQxPMatrix(ChrelGlobals* context,
                                       const ICCQxPMatrixSpec& spec) {
  ICCStepQxPMatrix* step = new (context->Allocator()) ICCStepQxPMatrix(context);
  try {
    step->SetMatrix(spec);
  } catch (...) {
    delete step;
    throw;
  }
  return step;
}

}  // namespace chrel
