// The engine's stored defaults, kept as XMP files in one per-user folder:
// the engine preferences ("Preferences.xmp"), the settings last used
// ("Previous.xmp"), and default settings per camera key ("Default_" and a
// digest of the key). Files on disk are the truth: a newer file is read
// again, the preferences at most once a second. Files are replaced whole,
// so a failed write leaves the old one.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "dng/base/dng_fingerprint.h"
#include "dng/base/dng_mutex.h"
#include "dng/base/dng_string.h"
#include "fk/settings/fk_adjust_set.h"

class dng_memory_block;
class fk_defaults_source;
class fk_directory;

// How files of another kind are opened.
enum : uint32_t {
  kHandlingDisable = 0,
  kHandlingOpenIfHasSettings = 1,
  kHandlingOpenIfSupported = 2
};

const char* HandlingName(uint32_t code);
// Ignoring case; any other name reads 1.
uint32_t HandlingFromName(const dng_utf8_string& name);

class fk_engine_preferences {
 public:
  bool operator==(const fk_engine_preferences& other) const;
  bool operator!=(const fk_engine_preferences& other) const {
    return !(*this == other);
  }

  bool fDefaultAutoTone = false;
  bool fDefaultAutoGray = true;
  bool fDefaultsSpecificToSerial = false;
  bool fDefaultsSpecificToISO = false;
  bool fDNGIgnoreSidecars = false;
  dng_utf8_string fNegativeCachePath;
  double fNegativeCacheMaximumSize = 1.0;  // gigabytes
  uint32_t fNegativeCacheLargePreviewSize = 1024;
  uint32_t fJPEGHandling = kHandlingOpenIfHasSettings;
  uint32_t fTIFFHandling = kHandlingOpenIfHasSettings;
};

// The key text of an image's defaults and its file name.
dng_utf8_string DefaultsKeyText(const fk_defaults_source& image,
                                const fk_engine_preferences& prefs);
dng_utf8_string DefaultsFileName(const dng_utf8_string& keyText);

class fk_default_manager {
 public:
  // Seconds from a tick count; injectable for tests.
  using clock_function = std::function<double()>;
  // Writes the bytes to an open file; false on failure.
  using write_function =
      std::function<bool(int handle, const void* data, uint32_t count)>;

  static constexpr uint32_t kMaxFileBytes = 16u << 20;

  // Becomes the process-wide manager.
  explicit fk_default_manager(clock_function clock = nullptr);
  ~fk_default_manager();
  fk_default_manager(const fk_default_manager&) = delete;
  fk_default_manager& operator=(const fk_default_manager&) = delete;

  void SetWriteFunction(write_function write);

  void GetPreferences(fk_engine_preferences& prefs);
  void SetPreferences(const fk_engine_preferences& prefs);
  void RefreshPreferences();

  void GetDefaults(fk_adjust_set& set, const fk_defaults_source& image,
                   bool applyAutoPreferences);
  void SetDefaults(const fk_adjust_set& set, const fk_defaults_source& image);
  void ResetDefaults(const fk_defaults_source& image);
  void GetPreviousSettings(fk_adjust_set& set, const fk_defaults_source& image);
  void SetPreviousSettings(const fk_adjust_set& set,
                           const fk_defaults_source& image);
  void ResetAllDefaults();

  uint64_t ChangeCount() const { return fChangeCount; }

  // File operations in the defaults folder, visible for tests.
  uint64_t FileTime(const char* name);
  std::unique_ptr<dng_memory_block> ReadFileBytes(const char* name);
  bool WriteFileBytes(const char* name, const void* data, uint32_t count);

 private:
  struct entry {
    dng_md5_fingerprint digest;
    dng_utf8_string keyText;
    fk_adjust_set set;
    dng_utf8_string fileName;
    uint64_t time = 0;
  };

  bool FindFolder(bool needCreate);
  bool ReadPreferencesFile(fk_engine_preferences& prefs);
  bool WritePreferencesFile(const fk_engine_preferences& prefs);
  entry& FindOrAddEntry(const fk_defaults_source& image, bool& isNew);
  void ReadDefaultsFile(fk_adjust_set& set, const fk_defaults_source& image,
                        const char* name);
  void WriteSettingsFile(const fk_adjust_set& set,
                         const fk_defaults_source& image, const char* name,
                         const dng_utf8_string& keyText);
  double Now() const;

  dng_mutex fMutex{"fk_default_manager", 26};
  clock_function fClock;
  write_function fWrite;
  fk_engine_preferences fPrefs;
  uint64_t fPrefsTime = 0;
  double fLastCheck = 0;
  std::vector<std::unique_ptr<entry>> fEntries;
  fk_adjust_set fPrevious{kAdjustDefaultsStandard};
  uint64_t fPreviousTime = 0;
  uint64_t fChangeCount = 0;
  std::unique_ptr<fk_directory> fFolder;
};

fk_default_manager* GetDefaultManager();
void CreateDefaultManager();
void DestroyDefaultManager();
// False without a manager.
bool GetDNGIgnoreSidecars();
// Through the manager, else the image's built-in defaults.
void GetDefaultsFor(fk_adjust_set& set, const fk_defaults_source& image,
                    bool applyAutoPreferences);
