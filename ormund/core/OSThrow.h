// Turning failed system results into CSystemError. Each function returns
// when its condition does not hold and throws otherwise; the last error is
// the calling thread's (platform::GetLastError). Each has a twin that also
// takes the source file and line and writes one line to the debug log just
// before throwing.
#pragma once

#include <cstdint>

namespace Ormund {

// Throws the code when it is not 0.
void OSThrow(uint32_t code);
// Throws the last error when it is not 0.
void OSThrowLast();
// Throws for a null pointer or handle: the last error, or 14 (out of memory)
// when that is 0.
void OSThrowLastNull(const void* pointer);
// Throws the last error (even 0) when the value is 0.
void OSThrowLastZero(uint32_t value);
void OSThrowLastFalse(int32_t result);
// Throws 14 (out of memory) for a null pointer.
void OSThrowNull(const void* pointer);
// Throw the given code when the value or result is 0.
void OSThrowZero(uint32_t value, uint32_t code);
void OSThrowFalse(int32_t result, uint32_t code);

void OSThrow(uint32_t code, const char* file, int32_t line);
void OSThrowLast(const char* file, int32_t line);
void OSThrowLastNull(const void* pointer, const char* file, int32_t line);
void OSThrowLastZero(uint32_t value, const char* file, int32_t line);
void OSThrowLastFalse(int32_t result, const char* file, int32_t line);
void OSThrowNull(const void* pointer, const char* file, int32_t line);
void OSThrowZero(uint32_t value, uint32_t code, const char* file, int32_t line);
void OSThrowFalse(int32_t result, uint32_t code, const char* file, int32_t line);

}  // namespace Ormund
