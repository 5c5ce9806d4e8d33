// The colour engine's status codes, its one exception type, the caller's
// description of itself (ChrelClientInfo) and per-call option lists. Every
// failure inside the engine is a thrown ChrelException with a four-character
// code; the flat entry points turn it into their return value.
#pragma once

#include <cstddef>
#include <cstdint>

namespace chrel {

class ChrelString;

// A four-character code: first character in the most significant byte.
constexpr uint32_t ChrelFourCC(const char (&text)[5]) {
  return (uint32_t(uint8_t(text[0])) << 24) |
         (uint32_t(uint8_t(text[1])) << 16) |
         (uint32_t(uint8_t(text[2])) << 8) | uint32_t(uint8_t(text[3]));
}

inline constexpr uint32_t kChrelOK = 0;
inline constexpr uint32_t kChrelBadParameter = ChrelFourCC("parm");
inline constexpr uint32_t kChrelBadVersion = ChrelFourCC("ver ");
inline constexpr uint32_t kChrelGeneralFailure = ChrelFourCC("gen ");
inline constexpr uint32_t kChrelOutOfMemory = ChrelFourCC("memF");
inline constexpr uint32_t kChrelScratchFailure = ChrelFourCC("scrF");
inline constexpr uint32_t kChrelStackExhausted = ChrelFourCC("stkF");
inline constexpr uint32_t kChrelBadProfile = ChrelFourCC("bPro");
inline constexpr uint32_t kChrelUnsupportedProfile = ChrelFourCC("uPro");
inline constexpr uint32_t kChrelUnsupportedSpace = ChrelFourCC("uSpc");
inline constexpr uint32_t kChrelUnsupportedLayout = ChrelFourCC("uPac");
inline constexpr uint32_t kChrelMisalignedPlane = ChrelFourCC("alig");
inline constexpr uint32_t kChrelCannotConcat = ChrelFourCC("bCat");
inline constexpr uint32_t kChrelCannotMerge = ChrelFourCC("bMrg");
inline constexpr uint32_t kChrelBadDescription = ChrelFourCC("bDes");
inline constexpr uint32_t kChrelUnknownEngine = ChrelFourCC("uCMS");
inline constexpr uint32_t kChrelSystemEngineError = ChrelFourCC("icmE");
inline constexpr uint32_t kChrelUnknownOption = ChrelFourCC("uOpt");
inline constexpr uint32_t kChrelUnknownQuery = ChrelFourCC("uQry");
inline constexpr uint32_t kChrelNoStandardProfile = ChrelFourCC("uPrC");
inline constexpr uint32_t kChrelMissingProfile = ChrelFourCC("misP");
inline constexpr uint32_t kChrelFileNotFound = ChrelFourCC("fnf ");
inline constexpr uint32_t kChrelEndOfData = ChrelFourCC("eof ");
inline constexpr uint32_t kChrelIOFailure = ChrelFourCC("io  ");
inline constexpr uint32_t kChrelFileLocked = ChrelFourCC("flck");
inline constexpr uint32_t kChrelAborted = ChrelFourCC("abrt");
inline constexpr uint32_t kChrelNoSingleByteText = ChrelFourCC("noA ");
inline constexpr uint32_t kChrelNoUnicodeText = ChrelFourCC("noU ");
inline constexpr uint32_t kChrelNoLocalizedText = ChrelFourCC("noL ");
inline constexpr uint32_t kChrelTextOverflow = ChrelFourCC("strO");
// Not a failure: the warning of a profile whose media white Y exceeds 1.
inline constexpr uint32_t kChrelWhiteAboveOneWarning = ChrelFourCC("mwpy");

class ChrelException {
 public:
  explicit ChrelException(uint32_t code) : fCode(code) {}
  uint32_t Code() const { return fCode; }

 private:
  uint32_t fCode;
};

[[noreturn]] void ThrowChrelException(uint32_t code);

// Throws and catches a ChrelException of code 0 and returns what was caught;
// context creation refuses to run when this is not 0.
[[nodiscard]] uint32_t ChrelCheckExceptions();

// True for the resource failures that every fallback passes on unchanged.
[[nodiscard]] bool ChrelIsResourceError(uint32_t code);

// Caller callbacks. Statuses are four-character codes, 0 for success.
using ChrelAllocateProc = void* (*)(size_t byteCount, void* userData);
using ChrelFreeProc = void (*)(void* block, void* userData);
using ChrelLocaliseProc = uint32_t (*)(ChrelString** result, const char* key,
                                       uint32_t one);
using ChrelCompareStringsProc = uint32_t (*)(ChrelString* a, ChrelString* b,
                                             int32_t* result);
using ChrelScratchCreateProc = uint32_t (*)(void** handle, uint32_t byteCount,
                                            uint32_t hint,
                                            uint32_t* grantedBytes);
using ChrelScratchDisposeProc = void (*)(void* handle);
using ChrelScratchLockProc = uint32_t (*)(void* handle, uint32_t offset,
                                          uint32_t length, uint8_t write,
                                          void** data);
using ChrelScratchUnlockProc = void (*)(void* handle, uint32_t offset,
                                        uint32_t length, uint8_t write,
                                        void* data);
// Non-zero when the reservation (positive) or release (negative) is taken.
using ChrelReserveMemoryProc = int32_t (*)(int32_t deltaBytes);

// The caller's description of itself. Version 1 carries the fields up to
// scratchUnlock; version 2 adds reserveMemory.
struct ChrelClientInfo {
  uint32_t version = 0;
  ChrelAllocateProc allocate = nullptr;
  ChrelFreeProc free = nullptr;
  void* userData = nullptr;
  ChrelLocaliseProc localise = nullptr;
  ChrelCompareStringsProc compareStrings = nullptr;
  ChrelScratchCreateProc scratchCreate = nullptr;
  ChrelScratchDisposeProc scratchDispose = nullptr;
  ChrelScratchLockProc scratchLock = nullptr;
  ChrelScratchUnlockProc scratchUnlock = nullptr;
  ChrelReserveMemoryProc reserveMemory = nullptr;
};

inline constexpr uint32_t kChrelClientInfoVersion1 = 1;
inline constexpr uint32_t kChrelClientInfoVersion2 = 2;

// Copies the fields that `version` carries; the rest of `to` is untouched.
void ChrelCopyClientInfo(const ChrelClientInfo& from, uint32_t version,
                         ChrelClientInfo& to);

// Per-call options: a count and that many (code, value) pairs.
struct ChrelOptionPair {
  uint32_t code;
  uint32_t value;
};

struct ChrelOptionList {
  uint32_t count = 0;
  const ChrelOptionPair* pairs = nullptr;
};

}  // namespace chrel
