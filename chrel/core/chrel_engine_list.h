// The colour engines a client may choose with option 'CMS ': the engine's
// own (code 0) and, where the host has a system colour library, the system
// engine 'icm2' with the colour matchers registered with it (option
// 'CMM '), sorted by name. Made on first use and owned by the context.
#pragma once

#include <cstdint>

#include "chrel/core/chrel_root.h"

namespace chrel {

class ChrelString;

inline constexpr uint32_t kChrelSystemEngine = 0x69636D32;  // 'icm2'

class ChrelEngineListEntry : public ChrelRoot {
 public:
  // Takes over the caller's reference to `name`.
  ChrelEngineListEntry(ChrelGlobals* context, uint32_t engine, uint32_t matcher,
                       ChrelString* name);
  ~ChrelEngineListEntry() override;  // deletes the rest of the chain

  uint32_t Engine() const { return fEngine; }
  uint32_t Matcher() const { return fMatcher; }
  ChrelString* Name() const { return fName; }
  ChrelEngineListEntry* Next() const { return fNext; }

 private:
  friend class ChrelEngineList;
  uint32_t fEngine;
  uint32_t fMatcher;
  ChrelString* fName;
  ChrelEngineListEntry* fNext = nullptr;
};

class ChrelEngineList : public ChrelRoot {
 public:
  explicit ChrelEngineList(ChrelGlobals* context) : ChrelRoot(context) {}
  ~ChrelEngineList() override;

  void Append(ChrelEngineListEntry* entry);
  // In display order of the names after the first `first` entries.
  void InsertSorted(ChrelEngineListEntry* entry, uint32_t first);
  // True when the engine is registered; an unknown matcher of a known
  // engine becomes 0, an unknown engine sets both to 0.
  [[nodiscard]] bool Lookup(uint32_t& engine, uint32_t& matcher) const;
  // 'parm' at or past the end.
  ChrelEngineListEntry* EntryAt(uint32_t index) const;
  uint32_t Count() const { return fCount; }

 private:
  uint32_t fCount = 0;
  ChrelEngineListEntry* fFirst = nullptr;
};

// The engine's own entry, then the system engine when its library loads,
// then its matchers that describe themselves, by name.
ChrelEngineList* ChrelMakeEngineList(ChrelGlobals* context);

// Engine 0 is always there (its matcher becomes 0); any other is looked up
// in the context's list, made when missing.
[[nodiscard]] bool ChrelResolveEngine(ChrelGlobals* context, uint32_t& engine,
                                      uint32_t& matcher);

}  // namespace chrel
