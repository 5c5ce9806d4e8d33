/*
 * Chooses inline storage or an allocation once, from the requested size, and the destructor frees
 * only an allocation.
 */
#include "chrel/io/chrel_temp_buffer.h"

#include "chrel/core/chrel_globals.h"

namespace chrel {

ChrelTempBuffer::ChrelTempBuffer(ChrelGlobals* context, size_t size)
    : fData(fInline), fContext(context), fAllocated(size > kInlineBytes) {
  if (fAllocated) fData = context->Allocate(size);
}

ChrelTempBuffer::~ChrelTempBuffer() {
  if (fAllocated) fContext->Free(fData);
}

}  // namespace chrel
