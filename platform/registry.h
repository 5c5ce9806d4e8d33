// The registry's calls as the framework makes them, over the stand-in store
// (platform/registry_store.h): keys opened and created by handle, values
// read and written as bytes of a registry type, answers as the system's
// error codes. Names arrive as UTF-16; REG_SZ data is UTF-16 with its
// terminating zero, as the system hands it out. Any thread.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

struct RegistryHandle {
  uint32_t value = 0;
  explicit operator bool() const { return value != 0; }
  friend bool operator==(const RegistryHandle&, const RegistryHandle&) = default;
};

inline constexpr RegistryHandle kHKeyCurrentUser{0x80000001u};
inline constexpr RegistryHandle kHKeyLocalMachine{0x80000002u};

inline constexpr int32_t kRegSuccess = 0;
inline constexpr int32_t kRegFileNotFound = 2;
inline constexpr int32_t kRegAccessDenied = 5;
inline constexpr int32_t kRegInvalidHandle = 6;
inline constexpr int32_t kRegInvalidParameter = 87;
inline constexpr int32_t kRegMoreData = 234;
inline constexpr int32_t kRegCannotWrite = 1013;  // ERROR_REGISTRY_IO_FAILED

inline constexpr uint32_t kRegNone = 0;
inline constexpr uint32_t kRegSz = 1;
inline constexpr uint32_t kRegBinary = 3;
inline constexpr uint32_t kRegDword = 4;

inline constexpr uint32_t kKeyRead = 0x20019;
inline constexpr uint32_t kKeyAllAccess = 0xF003F;
inline constexpr uint32_t kRegOptionNonVolatile = 0;
inline constexpr uint32_t kRegCreatedNewKey = 1;
inline constexpr uint32_t kRegOpenedExistingKey = 2;

int32_t RegOpenKeyExW(RegistryHandle key, std::u16string_view subKey, uint32_t options,
                      uint32_t access, RegistryHandle* result);
// Makes every missing level; disposition (when given) says whether the key
// was new.
int32_t RegCreateKeyExW(RegistryHandle key, std::u16string_view subKey, uint32_t options,
                        uint32_t access, RegistryHandle* result, uint32_t* disposition);
int32_t RegCloseKey(RegistryHandle key);
// Without data, the size alone; with data too small, kRegMoreData and the
// size needed. type and data may be null.
int32_t RegQueryValueExW(RegistryHandle key, std::u16string_view name, uint32_t* type,
                         uint8_t* data, uint32_t* size);
int32_t RegSetValueExW(RegistryHandle key, std::u16string_view name, uint32_t type,
                       const uint8_t* data, uint32_t size);
int32_t RegDeleteValueW(RegistryHandle key, std::u16string_view name);

}  // namespace platform
