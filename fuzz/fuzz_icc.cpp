// The colour engine's reader of ICC profiles: a profile made from the
// bytes, then every query that reads its tags (descriptions, copyright,
// colorants, identity, checksums, dates, capabilities, changed copies).
// Only the engine's own failures may come out.
#include <cstddef>
#include <cstdint>

#include "chrel/api/chrel_api.h"
#include "chrel/core/chrel_pooled.h"
#include "chrel/profiles/chrel_profile.h"
#include "chrel/profiles/chrel_profile_kinds.h"
#include "chrel/text/chrel_string.h"
#include "fuzz/fuzz_check.h"

namespace {

using namespace chrel;

template <class F>
void Quietly(F&& f) {
  try {
    f();
  } catch (const ChrelException&) {
  }
}

void Exercise(ChrelGlobals* context, const uint8_t* data, size_t size) {
  ChrelRef<ChrelProfile> p;
  try {
    p.Set(ChrelMakeMemoryProfileCopy(context, data, uint32_t(size)));
  } catch (const ChrelException&) {
    return;
  }
  Quietly([&] { ChrelRef<ChrelString> s(p->Description()); });
  Quietly([&] { ChrelRef<ChrelString> s(p->Copyright()); });
  Quietly([&] {
    ChrelColorants record;
    p->Colorants(record);
    fuzz::Require(record.count <= 15, "at most 15 colorants");
  });
  Quietly([&] {
    uint8_t id[16];
    p->ProfileID(id);
  });
  Quietly([&] { (void)p->ContentCRC(); });
  Quietly([&] { (void)p->CanConvertFromPCS(); });
  Quietly([&] { (void)p->IsSceneReferredOrVideo(); });
  Quietly([&] {
    ChrelCalendarTime date;
    p->Date(date);
  });
  for (uint32_t i = 0; i < p->TagCount(); ++i) {
    const uint32_t signature = p->TagAt(i).signature;
    Quietly([&] { ChrelRef<ChrelString> s(p->TextTag(signature)); });
    Quietly([&] { ChrelRef<ChrelProfile> q(p->WithoutTag(signature)); });
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  ChrelGlobals* context = nullptr;
  if (ChrelCreateGlobals(&context, nullptr) != 0) return 0;
  Exercise(context, data, size);
  fuzz::Require(ChrelDisposeGlobals(context) == 0, "context disposed");
  return 0;
}
