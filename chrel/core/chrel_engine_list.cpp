#include "chrel/core/chrel_engine_list.h"

#include "chrel/core/chrel_globals.h"
#include "chrel/text/chrel_string.h"

namespace chrel {

ChrelEngineListEntry::ChrelEngineListEntry(ChrelGlobals* context,
                                           uint32_t engine, uint32_t matcher,
                                           ChrelString* name)
    : ChrelRoot(context), fEngine(engine), fMatcher(matcher), fName(name) {}

ChrelEngineListEntry::~ChrelEngineListEntry() {
  if (fName) fName->Release();
  // Iteratively, so a long chain cannot exhaust the stack.
  ChrelEngineListEntry* next = fNext;
  while (next) {
    ChrelEngineListEntry* after = next->fNext;
    next->fNext = nullptr;
    delete next;
    next = after;
  }
}

ChrelEngineList::~ChrelEngineList() { delete fFirst; }

void ChrelEngineList::Append(ChrelEngineListEntry* entry) {
  ChrelEngineListEntry** link = &fFirst;
  while (*link) link = &(*link)->fNext;
  *link = entry;
  ++fCount;
}

bool ChrelEngineList::Lookup(uint32_t& engine, uint32_t& matcher) const {
  bool engineSeen = false;
  for (ChrelEngineListEntry* e = fFirst; e; e = e->fNext) {
    if (e->fEngine != engine) continue;
    if (e->fMatcher == matcher) return true;
    engineSeen = true;
  }
  if (engineSeen) {
    matcher = 0;
    return true;
  }
  engine = matcher = 0;
  return false;
}

ChrelEngineListEntry* ChrelEngineList::EntryAt(uint32_t index) const {
  ChrelEngineListEntry* e = fFirst;
  for (uint32_t i = 0; e && i < index; ++i) e = e->fNext;
  if (!e) ThrowChrelException(kChrelBadParameter);
  return e;
}

namespace {

void AppendEntry(ChrelGlobals* context, ChrelEngineList* list, uint32_t engine,
                 const char* key) {
  ChrelRef<ChrelString> name(ChrelMakeLocalizedString(context, key));
  list->Append(new (context->Allocator())
                   ChrelEngineListEntry(context, engine, 0, name.Get()));
  (void)name.Take();  // the entry holds it now
}

}  // namespace

ChrelEngineList* ChrelMakeEngineList(ChrelGlobals* context) {
  ChrelEngineList* list = new (context->Allocator()) ChrelEngineList(context);
  try {
    AppendEntry(context, list, 0, "$$$/Chrel/NelvoChrel=Nelvo (Chrel)");
    if (context->LoadColorLibrary()) {
      context->UnloadColorLibrary();
      AppendEntry(context, list, kChrelSystemEngine,
                  "$$$/Chrel/MicrosoftICM=Microsoft ICM");
    }
  } catch (...) {
    delete list;
    throw;
  }
  return list;
}

bool ChrelResolveEngine(ChrelGlobals* context, uint32_t& engine,
                        uint32_t& matcher) {
  if (engine == 0) {
    matcher = 0;
    return true;
  }
  return context->GetOrMakeEngineList()->Lookup(engine, matcher);
}

}  // namespace chrel
