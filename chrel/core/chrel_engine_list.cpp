/*
 * Builds and searches the singly linked list of colour engines. ChrelMakeEngineList appends the
 * fixed entries first, and AddMatchers then sorts the described matchers in behind them.
 * ChrelResolveEngine answers engine 0 without touching the list; any other code goes through
 * Lookup, which may rewrite both of the caller's values.
 */
#include "chrel/core/chrel_engine_list.h"

#include <cstring>
#include <string>
#include <vector>

#include "chrel/core/chrel_globals.h"
#include "chrel/text/chrel_string.h"
#include "platform/colormatchers.h"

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
    // The link is cut first, because the destructor of `next` would otherwise delete the rest of
    // the chain and leave `after` dangling.
    next->fNext = nullptr;
    delete next;
    next = after;
  }
}

ChrelEngineList::~ChrelEngineList() { delete fFirst; }

void ChrelEngineList::Append(ChrelEngineListEntry* entry) {
  // Starting from the address of the head pointer lets an empty list take the same path as a
  // filled one.
  ChrelEngineListEntry** link = &fFirst;
  while (*link) link = &(*link)->fNext;
  *link = entry;
  ++fCount;
}

void ChrelEngineList::InsertSorted(ChrelEngineListEntry* entry,
                                   uint32_t first) {
  // Nothing follows the fixed entries yet. This also catches the empty list, so the code below can
  // read fFirst; `first` must not exceed fCount.
  if (fCount == first) {
    Append(entry);
    return;
  }
  if (first == 0 && entry->fName->CompareLocale(*fFirst->fName) <= 0) {
    entry->fNext = fFirst;
    fFirst = entry;
    ++fCount;
    return;
  }
  // The first position counts from 1; 0 starts at the first entry too.
  ChrelEngineListEntry* at = fFirst;
  // With first = 2 this steps once and stops on the second entry, so the new one cannot land ahead
  // of either fixed entry.
  for (uint32_t i = 1; i < first && at->fNext; ++i) at = at->fNext;
  // The strict comparison stops at an equal name, so a duplicate goes in front of the one already
  // there, as it does at the head.
  while (at->fNext && at->fNext->fName->CompareLocale(*entry->fName) < 0)
    at = at->fNext;
  entry->fNext = at->fNext;
  at->fNext = entry;
  ++fCount;
}

bool ChrelEngineList::Lookup(uint32_t& engine, uint32_t& matcher) const {
  bool engineSeen = false;
  for (ChrelEngineListEntry* e = fFirst; e; e = e->fNext) {
    if (e->fEngine != engine) continue;
    if (e->fMatcher == matcher) return true;
    // Only remembered, since the exact pair may still come later in the list; the fallback to
    // matcher 0 waits until the walk ends.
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

ChrelEngineListEntry* MakeEntry(ChrelGlobals* context, uint32_t engine,
                                uint32_t matcher, ChrelRef<ChrelString>& name) {
  // If the allocation or the constructor throws, `name` still owns the string and releases it;
  // ownership passes only once the entry exists.
  auto* entry = new (context->Allocator())
      ChrelEngineListEntry(context, engine, matcher, name.Get());
  (void)name.Take();  // the entry holds it now
  return entry;
}

void AppendEntry(ChrelGlobals* context, ChrelEngineList* list, uint32_t engine,
                 const char* key) {
  ChrelRef<ChrelString> name(ChrelMakeLocalizedString(context, key));
  list->Append(MakeEntry(context, engine, 0, name));
}

// The system reads value names into 5 characters and data into 260 bytes,
// NULs included; a longer value is not read at all.
constexpr size_t kNameRoom = 5;
constexpr size_t kDataRoom = 260;
// Description texts are read into 260 characters, NUL included.
constexpr size_t kTextRoom = 260;

// Packs the first character into the highest byte and fills a short name with zeros: "AB" gives
// 0x41420000. The uint8_t cast keeps characters above 127 from sign-extending over the other
// bytes.
uint32_t MatcherCode(const std::string& name) {
  uint32_t code = 0;
  for (size_t i = 0; i < 4; ++i)
    code = (code << 8) | (i < name.size() ? uint8_t(name[i]) : 0u);
  return code;
}

void AddMatchers(ChrelGlobals* context, ChrelEngineList* list) {
  // Taken before any matcher is added, so the entries already in the list keep their places while
  // the matchers are sorted among themselves.
  const uint32_t fixed = list->Count();
  std::vector<platform::ColorMatcherValue> values;
  if (!platform::ReadColorMatcherValues(values)) return;
  for (const platform::ColorMatcherValue& value : values) {
    if (!value.isString || value.name.size() >= kNameRoom ||
        value.data.size() >= kDataRoom)
      continue;
    std::string text;
    if (!platform::DescribeColorMatcher(value.data, text)) continue;
    if (text.size() >= kTextRoom) text.resize(kTextRoom - 1);
    text.resize(std::strlen(text.c_str()));  // up to the first NUL
    if (text.empty()) continue;
    ChrelRef<ChrelString> name(ChrelMakeStringFromCodePage(
        context, text.c_str(), ChrelFourCC("MSFT")));
    list->InsertSorted(
        MakeEntry(context, kChrelSystemEngine, MatcherCode(value.name), name),
        fixed);
  }
}

}  // namespace

ChrelEngineList* ChrelMakeEngineList(ChrelGlobals* context) {
  ChrelEngineList* list = new (context->Allocator()) ChrelEngineList(context);
  try {
    AppendEntry(context, list, 0, "$$$/Chrel/NelvoChrel=Nelvo (Chrel)");
    // Loaded only to find out whether the library is present; the matching unload keeps the
    // context's load count balanced.
    if (context->LoadColorLibrary()) {
      context->UnloadColorLibrary();
      AppendEntry(context, list, kChrelSystemEngine,
                  "$$$/Chrel/MicrosoftICM=Microsoft ICM");
      AddMatchers(context, list);
    }
  } catch (...) {
    // Deleting the list also deletes the entries appended so far and releases their names.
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
