// The system colour library: a set of twelve operations (profiles opened
// from memory, multi-profile transforms, colour translation, the system
// colour folder, profile enumeration, device-model conversion) that a host
// may offer, each possibly missing. This host has none, so loading answers
// null; tests install a table of their own to exercise the callers.
#pragma once

#include <cstdint>

namespace platform {

struct ColorProfileObject;
struct ColorTransformObject;
using ColorProfileHandle = ColorProfileObject*;
using ColorTransformHandle = ColorTransformObject*;

// Where a profile to open lives: type 1 a file name, 2 a memory buffer.
struct ColorProfileSource {
  uint32_t type = 0;
  const void* data = nullptr;
  uint32_t size = 0;
};

// What a profile enumeration asks for; `fields` says which members count.
struct ColorProfileQuery {
  uint32_t version = 0x300;
  uint32_t fields = 0;
  const char* deviceName = nullptr;
  uint32_t deviceClass = 0;  // four-character code, 'mntr' for monitors
  uint32_t dataColorSpace = 0;
};

inline constexpr uint32_t kColorQueryDeviceName = 0x1;
inline constexpr uint32_t kColorQueryDeviceClass = 0x4;

// The library's operations. Any member may be null: callers test the one
// they need. Boolean answers are non-zero for success.
struct ColorLibrary {
  ColorProfileHandle (*openColorProfileW)(const ColorProfileSource* source, uint32_t access,
                                          uint32_t sharing, uint32_t creation) = nullptr;
  int32_t (*closeColorProfile)(ColorProfileHandle profile) = nullptr;
  int32_t (*selectCMM)(uint32_t matcher) = nullptr;
  ColorTransformHandle (*createMultiProfileTransform)(ColorProfileHandle* profiles,
                                                      uint32_t profileCount,
                                                      const uint32_t* intents, uint32_t intentCount,
                                                      uint32_t flags,
                                                      uint32_t preferredMatcherIndex) = nullptr;
  int32_t (*translateColors)(ColorTransformHandle transform, void* colors, uint32_t count,
                             uint32_t sourceType, void* destination,
                             uint32_t destinationType) = nullptr;
  int32_t (*checkColors)(ColorTransformHandle transform, const void* colors, uint32_t count,
                         uint32_t colorType, uint8_t* results) = nullptr;
  int32_t (*deleteColorTransform)(ColorTransformHandle transform) = nullptr;
  // Size in bytes in and out; the folder as UTF-16 with a terminating 0.
  int32_t (*getColorDirectoryW)(const char16_t* machine, char16_t* buffer,
                                uint32_t* size) = nullptr;
  // Fills `buffer` with NUL-separated names ending in a double NUL.
  int32_t (*enumColorProfilesA)(const char* machine, const ColorProfileQuery* query,
                                uint8_t* buffer, uint32_t* size, uint32_t* count) = nullptr;
  int32_t (*enumColorProfilesW)(const char16_t* machine, const ColorProfileQuery* query,
                                uint8_t* buffer, uint32_t* size, uint32_t* count) = nullptr;
  int32_t (*getColorProfileFromHandle)(ColorProfileHandle profile, uint8_t* buffer,
                                       uint32_t* size) = nullptr;
  ColorProfileHandle (*wcsCreateIccProfile)(ColorProfileHandle profile, uint32_t options) = nullptr;
};

// Loads the library; null when the host has none. Each successful load is
// matched by one UnloadColorLibrary.
const ColorLibrary* LoadColorLibrary();
void UnloadColorLibrary(const ColorLibrary* library);

// Whether the host's colour system keeps device-model profiles of its own
// that callers convert to ICC profiles. Never on this host; tests turn it
// on to exercise the conversion.
bool HasDeviceModelProfiles();
void SetDeviceModelProfilesForTesting(bool on);

// Tests install a table that LoadColorLibrary then hands out (null: back to
// the host's answer), and read how many loads are outstanding.
void SetColorLibraryForTesting(const ColorLibrary* library);
int ColorLibraryLoadsForTesting();

}  // namespace platform
