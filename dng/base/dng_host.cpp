/*
 * Gives a host its default behaviour: memory comes from the lent allocator or else the
 * process-wide one, abort polls go to the current sniffer, and the writer queries answer from
 * stored settings. The size setters store what they are given, so NormalizeSizes has to run after
 * them to reconcile the three sizes.
 */
#include "dng/base/dng_host.h"

#include "dng/base/dng_abort_sniffer.h"
#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_memory.h"

dng_host::dng_host(dng_memory_allocator* allocator, dng_abort_sniffer* sniffer)
    : fAllocator(allocator), fSniffer(sniffer) {}

dng_host::~dng_host() = default;

dng_memory_allocator& dng_host::Allocator() {
  return fAllocator ? *fAllocator : DefaultMemoryAllocator();
}

std::unique_ptr<dng_memory_block> dng_host::AllocateBlock(uint32_t byteCount) {
  return Allocator().NewBlock(byteCount);
}

void dng_host::PollAbort() { dng_abort_sniffer::PollForAbort(fSniffer); }

uint32_t dng_host::DngVersionToWrite() { return fSaveDNGVersion; }

bool dng_host::SaveAsLinearDng(const dng_negative&) const {
  return fSaveLinearDNG;
}

bool dng_host::IsAbortOrMemoryError(int32_t errorCode) const {
  // The leading :: selects the free function; without it the member would call itself endlessly.
  return ::IsAbortOrMemoryError(errorCode);
}

void dng_host::NormalizeSizes() {
  if (fMaximumSize) {
    if (fMinimumSize > fMaximumSize) fMinimumSize = fMaximumSize;
    if (fPreferredSize > fMaximumSize) fPreferredSize = fMaximumSize;
  }
  if (fPreferredSize) {
    if (fMinimumSize > fPreferredSize) fMinimumSize = fPreferredSize;
  } else if (fMaximumSize) {
    fPreferredSize = fMaximumSize;
  }
  // A maximum of 1024 alone gives preferred 1024 and minimum 980; a preferred size of 1100 lies in
  // no band and becomes the minimum itself.
  if (fMinimumSize == 0) {
    const uint32_t p = fPreferredSize;
    if (p >= 160 && p <= 256)
      fMinimumSize = 160;
    else if (p >= 490 && p <= 512)
      fMinimumSize = 490;
    else if (p >= 980 && p <= 1024)
      fMinimumSize = 980;
    else if (p >= 1470 && p <= 1536)
      fMinimumSize = 1470;
    else if (p >= 1960 && p <= 2048)
      fMinimumSize = 1960;
    else
      fMinimumSize = p;
  }
}
