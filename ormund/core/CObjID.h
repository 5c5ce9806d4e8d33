// Interned identifiers: slash-path names ("Project/Command/ExportProfile")
// turned once into 32-bit numbers. Object, command and menu identifiers share
// one name table but count in three ranges; 0 means none.
#pragma once

#include <cstdint>
#include <string_view>

namespace Ormund {

class CString;

enum class IDKind { Object, Command, Menu };

inline constexpr uint32_t kFirstObjID = 0x10000;
inline constexpr uint32_t kLastObjID = 0xFFFFFF;
inline constexpr uint32_t kFirstCommandID = 0x8000;
inline constexpr uint32_t kLastCommandID = 0xFFFE;
inline constexpr uint32_t kFirstMenuID = 16000;
inline constexpr uint32_t kLastMenuID = 32766;

bool IsObjIDNumber(uint32_t n);
bool IsCommandIDNumber(uint32_t n);
bool IsMenuIDNumber(uint32_t n);

uint32_t LookUpIDName(const char* name);
uint32_t LookUpIDName(const CString& name);
bool IsInternedName(const char* name);
bool IsObjIDName(const char* name);
bool IsCommandIDName(const char* name);
bool IsMenuIDName(const char* name);

// What the three kinds share: the number and the queries on it.
class CIdentifier {
 public:
  constexpr uint32_t GetNumber() const { return number_; }
  constexpr bool IsNone() const { return number_ == 0; }
  constexpr bool IsBetween(uint32_t low, uint32_t high) const {
    return low <= number_ && number_ <= high;
  }
  // A null or empty name matches 0; a name never interned matches nothing.
  bool IsName(const char* name) const;
  bool IsName(const CString& name) const;
  // The name interned with exactly this number, or the empty string.
  CString GetName() const;
  // This number minus the other, as a signed 32-bit value.
  constexpr int32_t Compare(const CIdentifier& other) const {
    return static_cast<int32_t>(number_ - other.number_);
  }
  constexpr bool operator==(const CIdentifier& other) const { return number_ == other.number_; }

 protected:
  constexpr CIdentifier() = default;
  constexpr explicit CIdentifier(uint32_t number) : number_(number) {}
  uint32_t number_ = 0;
};

class CObjID : public CIdentifier {
 public:
  constexpr CObjID() = default;
  CObjID(const char* name);
  CObjID(const char* name, uint32_t reserve, uint32_t offset);
  CObjID(const CString& name);
  static constexpr CObjID FromNumber(uint32_t n) { return CObjID(n, 0); }

 private:
  constexpr CObjID(uint32_t n, int) : CIdentifier(n) {}
};

class CCommandID : public CIdentifier {
 public:
  constexpr CCommandID() = default;
  CCommandID(const char* name);
  CCommandID(const char* name, uint32_t reserve, uint32_t offset);
  CCommandID(const CString& name);
  static constexpr CCommandID FromNumber(uint32_t n) { return CCommandID(n, 0); }

 private:
  constexpr CCommandID(uint32_t n, int) : CIdentifier(n) {}
};

class CMenuID : public CIdentifier {
 public:
  constexpr CMenuID() = default;
  CMenuID(const char* name);
  CMenuID(const char* name, uint32_t reserve, uint32_t offset);
  CMenuID(const CString& name);
  static constexpr CMenuID FromNumber(uint32_t n) { return CMenuID(n, 0); }

 private:
  constexpr CMenuID(uint32_t n, int) : CIdentifier(n) {}
};

}  // namespace Ormund
