/*
 * Turns each named failure into its numeric code. The helpers all go through ThrowDngError, which
 * raises the exception, so a change to what is thrown belongs there. They pass the caller's text
 * as the sub-message and leave the message null.
 */
#include "dng/base/dng_exceptions.h"

// Must not return on any path: the helpers are [[noreturn]] and rely on it.
void ThrowDngError(int32_t code, const char*, const char*, bool) {
  throw dng_exception(code);
}

void ThrowProgramError(const char* sub) {
  ThrowDngError(dng_error_program, nullptr, sub);
}
void ThrowUnsupportedPixels(const char* sub) {
  ThrowDngError(dng_error_unsupported_pixels, nullptr, sub);
}
void ThrowIgnorable(const char* sub) {
  ThrowDngError(dng_error_ignorable, nullptr, sub);
}
void ThrowCancelled(const char* sub) {
  ThrowDngError(dng_error_cancelled, nullptr, sub);
}
void ThrowOutOfMemory(const char* sub) {
  ThrowDngError(dng_error_memory_full, nullptr, sub);
}
void ThrowBadFormat(const char* sub) {
  ThrowDngError(dng_error_malformed, nullptr, sub);
}
void ThrowMatrixMathError(const char* sub) {
  ThrowDngError(dng_error_matrix, nullptr, sub);
}
// The silent flag is handed on but changes nothing in the exception thrown.
void ThrowOpenFailed(const char* sub, bool silent) {
  ThrowDngError(dng_error_open_failed, nullptr, sub, silent);
}
void ThrowReadFailed(const char* sub) {
  ThrowDngError(dng_error_read_failed, nullptr, sub);
}
void ThrowWriteFailed(const char* sub) {
  ThrowDngError(dng_error_write_failed, nullptr, sub);
}
void ThrowEndOfFile(const char* sub) {
  ThrowDngError(dng_error_past_end, nullptr, sub);
}
void ThrowDamagedFile(const char* sub) {
  ThrowDngError(dng_error_damaged, nullptr, sub);
}
void ThrowDngTooBig(const char* sub) {
  ThrowDngError(dng_error_dng_over_4gb, nullptr, sub);
}
void ThrowTiffTooBig(const char* sub) {
  ThrowDngError(dng_error_tiff_over_4gb, nullptr, sub);
}
void ThrowUnsupportedDng(const char* sub) {
  ThrowDngError(dng_error_dng_too_new, nullptr, sub);
}

void ReportError(const char*) {}

// A handler that skips bad optional data should rethrow when this is true; dng_error_malformed,
// for instance, gives false.
bool IsAbortOrMemoryError(int32_t code) {
  return code == dng_error_cancelled || code == dng_error_memory_full;
}
