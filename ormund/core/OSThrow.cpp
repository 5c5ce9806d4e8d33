/*
 * Tests a result and, when it signals failure, raises CSystemError with a code taken from the
 * caller, from the platform's last error or from the fixed 14. The checks end in Throw, directly
 * or through CheckCode and CheckLastNull. The short and long forms share that path and differ in
 * the text they pass: a null text keeps the debug log quiet.
 */
#include "ormund/core/OSThrow.h"

#include "ormund/core/CAlertHost.h"
#include "ormund/core/CException.h"
#include "platform/syserror.h"

namespace Ormund {

namespace {

constexpr uint32_t kOutOfMemory = 14;

[[noreturn]] void Throw(uint32_t code, const char* what, const char* file, int32_t line) {
  if (what) DebugSink(what, file, line, false);
  throw CSystemError(code);
}

void CheckCode(uint32_t code, const char* what, const char* file, int32_t line) {
  if (code != 0) Throw(code, what, file, line);
}

void CheckLastNull(const void* p, const char* what, const char* file, int32_t line) {
  if (p) return;
  // The last error is read before Throw runs, because writing to the debug log could replace it.
  const uint32_t last = platform::GetLastError();
  // With a last error of 5 the exception carries 5; with 0 it carries 14, so a null pointer is not
  // reported with the success code.
  Throw(last ? last : kOutOfMemory, what, file, line);
}

}  // namespace

void OSThrow(uint32_t code) { CheckCode(code, nullptr, nullptr, 0); }
// A last error of 0 returns normally here, while OSThrowLastZero and OSThrowLastFalse throw it as
// code 0, since their own argument has already shown the failure.
void OSThrowLast() { CheckCode(platform::GetLastError(), nullptr, nullptr, 0); }
void OSThrowLastNull(const void* p) { CheckLastNull(p, nullptr, nullptr, 0); }
void OSThrowLastZero(uint32_t v) {
  if (v == 0) Throw(platform::GetLastError(), nullptr, nullptr, 0);
}
void OSThrowLastFalse(int32_t r) {
  if (r == 0) Throw(platform::GetLastError(), nullptr, nullptr, 0);
}
void OSThrowNull(const void* p) {
  if (!p) Throw(kOutOfMemory, nullptr, nullptr, 0);
}
void OSThrowZero(uint32_t v, uint32_t code) {
  if (v == 0) Throw(code, nullptr, nullptr, 0);
}
void OSThrowFalse(int32_t r, uint32_t code) {
  if (r == 0) Throw(code, nullptr, nullptr, 0);
}

void OSThrow(uint32_t code, const char* file, int32_t line) {
  CheckCode(code, "Exception thrown: \"CSystemError from OSThrow\".", file, line);
}
void OSThrowLast(const char* file, int32_t line) {
  CheckCode(platform::GetLastError(), "Exception thrown: \"CSystemError from OSThrowLast\".", file,
            line);
}
void OSThrowLastNull(const void* p, const char* file, int32_t line) {
  CheckLastNull(p, "Exception thrown: \"CSystemError from OSThrowLastNull\".", file, line);
}
void OSThrowLastZero(uint32_t v, const char* file, int32_t line) {
  if (v == 0)
    Throw(platform::GetLastError(), "Exception thrown: \"CSystemError from OSThrowLastZero\".",
          file, line);
}
void OSThrowLastFalse(int32_t r, const char* file, int32_t line) {
  if (r == 0)
    Throw(platform::GetLastError(), "Exception thrown: \"CSystemError from OSThrowLastFalse\".",
          file, line);
}
void OSThrowNull(const void* p, const char* file, int32_t line) {
  if (!p) Throw(kOutOfMemory, "Exception thrown: \"CSystemError from OSThrowNull\".", file, line);
}
void OSThrowZero(uint32_t v, uint32_t code, const char* file, int32_t line) {
  if (v == 0) Throw(code, "Exception thrown: \"CSystemError from OSThrowZero\".", file, line);
}
void OSThrowFalse(int32_t r, uint32_t code, const char* file, int32_t line) {
  if (r == 0) Throw(code, "Exception thrown: \"CSystemError from OSThrowFalse\".", file, line);
}

}  // namespace Ormund
