// The per-user settings database: a binary file ("Database" in the
// engine's per-user "Nelvo/Fennick" folder) of settings keyed by the MD5 of
// an image file's content, so that settings follow an image that was moved
// or renamed. A hash table of record chains; a record holds an XMP packet
// or the older fixed layout of the main settings. This program only reads
// it: when an image is opened its record, when newer than the image's own
// settings, replaces them.
#pragma once

#include <cstdint>
#include <memory>

#include "dng/base/dng_fingerprint.h"
#include "dng/base/dng_memory.h"
#include "fk/host/fk_image_settings.h"

class dng_stream;
class fk_file;
class fk_host;
class fk_negative;

// What a lookup found.
struct fk_settings_record {
  enum : uint32_t { kLegacy = 1, kXMP = 2 };

  uint32_t fKind = 0;
  // When the settings were stored, on the clock of the engine's file times.
  uint64_t fTime = 0;
  // The packet of an XMP record.
  std::unique_ptr<dng_memory_block> fPacket;
  // The settings of a legacy record.
  std::unique_ptr<fk_image_settings> fSettings;
};

// The database file, or null when it is not there. Without `create` a
// failed search is remembered and never repeated in this process.
std::unique_ptr<fk_file> OpenSettingsDatabase(bool create);

// Looks the key up in the database file. False when there is no file or
// no usable record; a damaged header is bad engine data (100002), bytes
// past the end the stream's end-of-file error.
bool FindSettingsRecord(dng_memory_allocator& allocator,
                        const dng_md5_fingerprint& key,
                        fk_settings_record& record);
// The same on an open stream of the database.
bool FindSettingsRecord(dng_memory_allocator& allocator, dng_stream& stream,
                        const dng_md5_fingerprint& key,
                        fk_settings_record& record);

// The open-time step: a record newer than `imageSettingsTime` (or standing
// in for settings the image lacks) becomes the negative's settings. Every
// failure is quiet except cancellation and lack of memory.
void ApplySettingsFromDatabase(fk_host& host, fk_negative& negative,
                               uint64_t imageSettingsTime);

// Forgets the outcome of the first search, so a test can search again.
void ResetSettingsDatabaseLookupForTesting();

// Engine error 200000, "Unsupported color mode".
[[noreturn]] void ThrowUnsupportedColorMode();
