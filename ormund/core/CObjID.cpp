/*
 * Turns names into numbers and answers questions about them through one process-wide table. The
 * identifier constructors intern, so they may add a name, while the name queries and IsName just
 * look up. Finding a number by name is a hash lookup; finding a name by number walks the table.
 */
#include "ormund/core/CObjID.h"

#include "ormund/core/CByteStrings.h"
#include "ormund/core/CIdentifierTable.h"
#include "ormund/core/CString.h"

namespace Ormund {

namespace {

// Indexed by IDKind, like kLast and next_, so all three must keep the order Object, Command, Menu.
constexpr uint32_t kFirst[3] = {kFirstObjID, kFirstCommandID, kFirstMenuID};
constexpr uint32_t kLast[3] = {kLastObjID, kLastCommandID, kLastMenuID};

std::string_view View(const char* name) {
  return name ? std::string_view(name, CStringLength(name)) : std::string_view();
}

// A name given as a string: its bytes up to the first zero, like a C string.
std::string_view View(const CString& name) {
  const std::string_view bytes = name.GetUTF8View();
  // Cutting at the first zero gives a CString the same key as the equal C string. The view borrows
  // the string's bytes.
  return bytes.substr(0, bytes.find('\0'));
}

// Carries the wanted number into the table walk and the match back out.
struct NumberSearch {
  uint32_t number;
  std::string_view name;
  bool found;
};

bool MatchNumber(const char* key, uint32_t keyLength, uint32_t* value, void* userData) {
  auto* search = static_cast<NumberSearch*>(userData);
  // True continues the walk, false ends it.
  if (*value != search->number) return true;
  search->name = std::string_view(key, keyLength);
  search->found = true;
  return false;
}

}  // namespace

CIdentifierTable::CIdentifierTable()
    : table_(kNameTableBuckets), next_{kFirstObjID, kFirstCommandID, kFirstMenuID} {}

uint32_t CIdentifierTable::Intern(IDKind kind, std::string_view name, uint32_t reserve,
                                  uint32_t offset) {
  if (name.empty()) return 0;
  uint32_t number = 0;
  // For a known name, kind and reserve are ignored; the offset is added to the stored number
  // without a range check.
  if (table_.Find(name, number)) return number + offset;

  const int k = static_cast<int>(kind);
  if (reserve == 0) reserve = 1;  // a name always takes its own number
  // A kind whose range is used up refuses new names rather than handing out
  // numbers that belong to another kind.
  if (static_cast<uint64_t>(next_[k]) + reserve - 1 > kLast[k]) return 0;
  number = next_[k];
  table_.Insert(name, number, false);
  // Skips the whole block: a first command with reserve 3 gets 0x8000 and the next name 0x8003.
  // The numbers between are reached by offset and have no stored name.
  next_[k] += reserve;
  return number + offset;
}

uint32_t CIdentifierTable::LookUp(std::string_view name) const {
  uint32_t number = 0;
  if (name.empty() || !table_.Find(name, number)) return 0;
  return number;
}

bool CIdentifierTable::FindName(uint32_t number, std::string_view& name) {
  NumberSearch search{number, {}, false};
  table_.ForEach(MatchNumber, &search);
  // The view points at the key inside the table, so it must not outlive the table. Without a match
  // the caller's name is untouched.
  if (search.found) name = search.name;
  return search.found;
}

CIdentifierTable& IdentifierTable() {
  static CIdentifierTable table;
  return table;
}

bool IsObjIDNumber(uint32_t n) { return n >= kFirst[0] && n <= kLast[0]; }
bool IsCommandIDNumber(uint32_t n) { return n >= kFirst[1] && n <= kLast[1]; }
bool IsMenuIDNumber(uint32_t n) { return n >= kFirst[2] && n <= kLast[2]; }

uint32_t LookUpIDName(const char* name) { return IdentifierTable().LookUp(View(name)); }
uint32_t LookUpIDName(const CString& name) { return IdentifierTable().LookUp(View(name)); }
bool IsInternedName(const char* name) { return LookUpIDName(name) != 0; }
// An unknown name looks up as 0, which lies below all three ranges, so the answer is false.
bool IsObjIDName(const char* name) { return IsObjIDNumber(LookUpIDName(name)); }
bool IsCommandIDName(const char* name) { return IsCommandIDNumber(LookUpIDName(name)); }
bool IsMenuIDName(const char* name) { return IsMenuIDNumber(LookUpIDName(name)); }

namespace {
bool MatchesName(uint32_t number, std::string_view name) {
  if (name.empty()) return number == 0;
  const uint32_t stored = IdentifierTable().LookUp(name);
  // Without the test for 0, a name never interned would match the identifier that means none.
  return stored != 0 && stored == number;
}
}  // namespace

bool CIdentifier::IsName(const char* name) const { return MatchesName(number_, View(name)); }
bool CIdentifier::IsName(const CString& name) const { return MatchesName(number_, View(name)); }

CString CIdentifier::GetName() const {
  std::string_view name;
  // Testing for 0 first spares none identifiers the walk over the table.
  if (number_ == 0 || !IdentifierTable().FindName(number_, name)) return CString();
  return CString(name.data(), static_cast<int32_t>(name.size()));
}

CObjID::CObjID(const char* name)
    : CIdentifier(IdentifierTable().Intern(IDKind::Object, View(name))) {}
// The first use of a name fixes its block, so every use should pass the same reserve.
CObjID::CObjID(const char* name, uint32_t reserve, uint32_t offset)
    : CIdentifier(IdentifierTable().Intern(IDKind::Object, View(name), reserve, offset)) {}
CObjID::CObjID(const CString& name)
    : CIdentifier(IdentifierTable().Intern(IDKind::Object, View(name))) {}

// A name already interned as an object keeps its object number here, and IsCommandIDNumber is then
// false for it.
CCommandID::CCommandID(const char* name)
    : CIdentifier(IdentifierTable().Intern(IDKind::Command, View(name))) {}
CCommandID::CCommandID(const char* name, uint32_t reserve, uint32_t offset)
    : CIdentifier(IdentifierTable().Intern(IDKind::Command, View(name), reserve, offset)) {}
CCommandID::CCommandID(const CString& name)
    : CIdentifier(IdentifierTable().Intern(IDKind::Command, View(name))) {}

CMenuID::CMenuID(const char* name)
    : CIdentifier(IdentifierTable().Intern(IDKind::Menu, View(name))) {}
CMenuID::CMenuID(const char* name, uint32_t reserve, uint32_t offset)
    : CIdentifier(IdentifierTable().Intern(IDKind::Menu, View(name), reserve, offset)) {}
CMenuID::CMenuID(const CString& name)
    : CIdentifier(IdentifierTable().Intern(IDKind::Menu, View(name))) {}

}  // namespace Ormund
