// System error codes in the numbering the system's code was written for
// (2 file not found, 5 access denied, ...): a per-thread last error, the
// mapping of errno values onto those codes, and their message texts.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

inline constexpr uint32_t kErrorSuccess = 0;
inline constexpr uint32_t kErrorFileNotFound = 2;
inline constexpr uint32_t kErrorPathNotFound = 3;
inline constexpr uint32_t kErrorAccessDenied = 5;
inline constexpr uint32_t kErrorInvalidHandle = 6;
inline constexpr uint32_t kErrorOutOfMemory = 14;
inline constexpr uint32_t kErrorInvalidDrive = 15;
inline constexpr uint32_t kErrorNoMoreFiles = 18;
inline constexpr uint32_t kErrorSharingViolation = 32;
inline constexpr uint32_t kErrorHandleEOF = 38;
inline constexpr uint32_t kErrorInvalidParameter = 87;
inline constexpr uint32_t kErrorDiskFull = 112;
inline constexpr uint32_t kErrorNegativeSeek = 131;
inline constexpr uint32_t kErrorBusy = 170;
inline constexpr uint32_t kErrorAlreadyExists = 183;
inline constexpr uint32_t kErrorDirectory = 267;
inline constexpr uint32_t kErrorInvalidData = 13;
inline constexpr uint32_t kErrorResourceNameNotFound = 1814;

// An errno value without a counterpart above is kept as this bit plus the
// errno value, so that no failure turns into "no error".
inline constexpr uint32_t kErrnoCodeBit = 0x20000000;

// The calling thread's last error (0 until set).
uint32_t GetLastError();
void SetLastError(uint32_t code);

// The code for an errno value (0 for 0).
uint32_t ErrorFromErrno(int errnoValue);

// Sets the last error from an errno value and returns the code.
uint32_t SetLastErrorFromErrno(int errnoValue);

// The system's message for a code, as UTF-16 ending in "\r\n" like the
// system's own texts. False (text cleared) when there is none.
bool FormatSystemMessage(uint32_t code, std::u16string& text);

}  // namespace platform
