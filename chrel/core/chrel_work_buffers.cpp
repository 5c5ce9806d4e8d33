/*
 * Measures how much stack a thread has left and throws before a large on-stack buffer would
 * overrun it.
 */
#include "chrel/core/chrel_work_buffers.h"

#include "chrel/core/chrel_status.h"

namespace chrel {

uintptr_t ChrelStackPosition() {
  return reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
}

void ChrelCheckStack(const ChrelEvalContext& context, size_t need) {
  if (!context.stackCheck) return;
  if (need == 0) need = kChrelDefaultStackNeed;
  const uintptr_t here = ChrelStackPosition();
  // The stack grows down from its base.
  const size_t used = context.stackBase > here ? context.stackBase - here : 0;
  // Clamped at zero, since an unsigned difference would wrap to a huge remainder and pass.
  const size_t left = context.stackSize > used ? context.stackSize - used : 0;
  if (left < need) ThrowChrelException(kChrelStackExhausted);
}

}  // namespace chrel
