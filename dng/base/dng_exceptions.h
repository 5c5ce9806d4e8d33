// The DNG layer's one exception type and its numbered error codes. Every
// failure is thrown; nothing returns an error value.
#pragma once

#include <cstdint>

enum dng_error_code : int32_t {
  dng_error_none = 0,
  dng_error_program = 100000,
  dng_error_unsupported_pixels = 100001,
  dng_error_ignorable = 100002,
  dng_error_cancelled = 100003,
  dng_error_reserved = 100004,
  dng_error_memory_full = 100005,
  dng_error_malformed = 100006,
  dng_error_matrix = 100007,
  dng_error_open_failed = 100008,
  dng_error_read_failed = 100009,
  dng_error_write_failed = 100010,
  dng_error_past_end = 100011,
  dng_error_damaged = 100012,
  dng_error_dng_over_4gb = 100013,
  dng_error_tiff_over_4gb = 100014,
  dng_error_dng_too_new = 100015
};

// Thrown by value, caught by reference. Carries the code only; the raw
// engine's own codes (200000 and up) travel in the same field.
class dng_exception {
 public:
  explicit dng_exception(int32_t code) : fErrorCode(code) {}
  virtual ~dng_exception() = default;

  int32_t ErrorCode() const { return fErrorCode; }

 private:
  int32_t fErrorCode;
};

// Throws `code`. The texts and the silent flag are accepted for callers'
// readability and dropped: nothing but the code reaches the catcher.
[[noreturn]] void ThrowDngError(int32_t code, const char* message = nullptr,
                                const char* subMessage = nullptr,
                                bool silent = false);

[[noreturn]] void ThrowProgramError(const char* subMessage = nullptr);
[[noreturn]] void ThrowUnsupportedPixels(const char* subMessage = nullptr);
[[noreturn]] void ThrowIgnorable(const char* subMessage = nullptr);
[[noreturn]] void ThrowCancelled(const char* subMessage = nullptr);
[[noreturn]] void ThrowOutOfMemory(const char* subMessage = nullptr);
[[noreturn]] void ThrowBadFormat(const char* subMessage = nullptr);
[[noreturn]] void ThrowMatrixMathError(const char* subMessage = nullptr);
[[noreturn]] void ThrowOpenFailed(const char* subMessage = nullptr,
                                  bool silent = false);
[[noreturn]] void ThrowReadFailed(const char* subMessage = nullptr);
[[noreturn]] void ThrowWriteFailed(const char* subMessage = nullptr);
[[noreturn]] void ThrowEndOfFile(const char* subMessage = nullptr);
[[noreturn]] void ThrowDamagedFile(const char* subMessage = nullptr);
[[noreturn]] void ThrowDngTooBig(const char* subMessage = nullptr);
[[noreturn]] void ThrowTiffTooBig(const char* subMessage = nullptr);
[[noreturn]] void ThrowUnsupportedDng(const char* subMessage = nullptr);

// Diagnostic hook; has no effect and never throws.
void ReportError(const char* message);

// True for the failures that must never be swallowed while skipping bad
// optional data: cancelled and memory-full.
bool IsAbortOrMemoryError(int32_t code);
