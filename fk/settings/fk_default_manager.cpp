/*
 * Serves default adjustment sets, the engine preferences and one set of previous settings from
 * memory, backed by XMP files in a single folder. A file is read again when its modification time
 * is later than the remembered one, which is how changes from outside arrive. An image finds its
 * defaults through a key text whose digest also names the file; the preferences shape that key, so
 * they are refreshed before the lookup. Methods that hold fMutex call others that lock it again,
 * so the mutex has to be re-entrant. The manager constructed last serves the free functions at the
 * end.
 */
#include "fk/settings/fk_default_manager.h"

#include <cstdio>
#include <string>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_host.h"
#include "dng/base/dng_memory.h"
#include "dng/io/dng_parse_utils.h"
#include "fk/runtime/fk_file_system.h"
#include "fk/settings/fk_defaults_source.h"
#include "fk/settings/fk_xmp.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/safe_files.h"

namespace {

constexpr const char* kDefaultsFKS = kXMP_NS_FennickSettings;
constexpr const char* kPreferencesFile = "Preferences.xmp";
constexpr const char* kPreviousFile = "Previous.xmp";

// The position in this array is the handling code, so the order must match the codes.
const char* const kHandlingNames[] = {"Disable", "OpenIfHasSettings",
                                      "OpenIfSupported"};

fk_default_manager* gInstalledDefaults = nullptr;

// The switches of the preferences and their properties.
struct BooleanPreference {
  const char* name;
  bool fk_engine_preferences::*member;
};

// Reading and writing both walk this table. A new switch needs a row here and a line in
// operator==, or GetPreferences would not notice that it changed.
constexpr BooleanPreference kBooleanPreferences[] = {
    {"DefaultAutoTone", &fk_engine_preferences::fDefaultAutoTone},
    {"DefaultAutoGray", &fk_engine_preferences::fDefaultAutoGray},
    {"DefaultsSpecificToSerial",
     &fk_engine_preferences::fDefaultsSpecificToSerial},
    {"DefaultsSpecificToISO", &fk_engine_preferences::fDefaultsSpecificToISO},
    {"DNGIgnoreSidecars", &fk_engine_preferences::fDNGIgnoreSidecars}};

dng_utf8_string ToUtf8String(const char* s) {
  dng_utf8_string t;
  t.AssignText(s);
  return t;
}

// These model names stand for kinds of file rather than for a camera, so DefaultsKeyText adds the
// Exif make and model to tell the sources apart.
bool IsRenderedModel(const dng_utf8_string& model) {
  return model.EqualsText("JPEG", false) || model.EqualsText("TIFF", false) ||
         model.EqualsText("GVD", false);
}

std::string Join(const std::string& folder, const char* name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

bool PlatformWrite(int handle, const void* data, uint32_t count) {
  return platform::WriteFile(handle, data, count);
}

// Resolves what automatic choices a stored set carries into values.
void ResolveAutoValues(fk_adjust_set& set, uint32_t mode) {
  // A marked parameter loses its mark and takes the default for `mode`; an unmarked one keeps its
  // stored value.
  for (uint32_t i = 0; i < kAdjustParamCount; ++i)
    if (set.AutoMark(i)) {
      set.SetAutoMark(i, false);
      set.SetParam(i, AdjustParamDefault(i, mode));
    }
  // The flag is turned off and the parameters it governs take their defaults, replacing values the
  // set carried for them.
  if (set.Flag(kFlagAutoTone) == kFlagTrue) {
    set.SetFlag(kFlagAutoTone, kFlagFalse);
    for (uint32_t i = 0; i < kAdjustParamCount; ++i)
      if (IsAutoToneParam(i)) set.SetParam(i, AdjustParamDefault(i, mode));
  }
  if (set.Flag(kFlagAutoGrayscaleMix) == kFlagTrue)
    for (uint32_t i = 0; i < kAdjustParamCount; ++i)
      if (IsGrayMixerParam(i)) set.SetParam(i, AdjustParamDefault(i, mode));
}

std::unique_ptr<dng_memory_block> Serialize(const fk_xmp& xmp) {
  return xmp.SerializeToBlock(false, 0, 0);
}

}  // namespace

// A code past the end of the table gets the middle name, so the preferences file always receives
// one of the three names.
const char* HandlingName(uint32_t code) {
  return code < std::size(kHandlingNames) ? kHandlingNames[code]
                                          : kHandlingNames[1];
}

uint32_t HandlingFromName(const dng_utf8_string& name) {
  for (uint32_t i = 0; i < std::size(kHandlingNames); ++i)
    if (name.EqualsText(kHandlingNames[i], false)) return i;
  return kHandlingOpenIfHasSettings;
}

// GetPreferences and SetPreferences rely on this comparison to decide whether anything changed, so
// a field left out here would not be taken over or saved on its own.
bool fk_engine_preferences::operator==(const fk_engine_preferences& o) const {
  return fDefaultAutoTone == o.fDefaultAutoTone &&
         fDefaultAutoGray == o.fDefaultAutoGray &&
         fDefaultsSpecificToSerial == o.fDefaultsSpecificToSerial &&
         fDefaultsSpecificToISO == o.fDefaultsSpecificToISO &&
         fDNGIgnoreSidecars == o.fDNGIgnoreSidecars &&
         fNegativeCachePath == o.fNegativeCachePath &&
         fNegativeCacheMaximumSize == o.fNegativeCacheMaximumSize &&
         fNegativeCacheLargePreviewSize == o.fNegativeCacheLargePreviewSize &&
         fJPEGHandling == o.fJPEGHandling && fTIFFHandling == o.fTIFFHandling;
}

// Builds the text that decides which images share defaults. A JPEG with make A, model B, serial 12
// and ISO 100 gives "JPEG Make A Model B Serial 12 ISO 100" when both switches are on, and "JPEG
// Make A Model B" when both are off. Turning a switch can therefore move an image to another entry
// and another file.
dng_utf8_string DefaultsKeyText(const fk_defaults_source& image,
                                const fk_engine_preferences& prefs) {
  const dng_utf8_string model = image.ModelName();
  std::string key = model.Text();
  if (IsRenderedModel(model)) {
    const dng_utf8_string make = image.ExifMake();
    const dng_utf8_string exifModel = image.ExifModel();
    if (make.NotEmpty()) key += std::string(" Make ") + make.Text();
    if (exifModel.NotEmpty()) key += std::string(" Model ") + exifModel.Text();
  }
  const dng_utf8_string serial = image.ExifSerialNumber();
  if (prefs.fDefaultsSpecificToSerial && serial.NotEmpty())
    key += std::string(" Serial ") + serial.Text();
  // An ISO of 0 counts as unknown and adds nothing to the key.
  const uint32_t iso = image.ExifISOSpeed();
  if (prefs.fDefaultsSpecificToISO && iso != 0)
    key += " ISO " + std::to_string(iso);
  return ToUtf8String(key.c_str());
}

// Folds the 16 digest bytes into 8 by combining byte i with byte i + 8, so the name is "Default_",
// 16 hex digits and ".xmp". The same key text gives the same name in each run; changing the
// folding or the key format would orphan files already stored.
dng_utf8_string DefaultsFileName(const dng_utf8_string& keyText) {
  dng_md5_printer printer;
  printer.AddBytes(keyText.Text(), keyText.ByteLength());
  const dng_md5_fingerprint& digest = printer.DigestResult();
  std::string name = "Default_";
  for (uint32_t i = 0; i < 8; ++i) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X",
                  unsigned(digest.data[i] ^ digest.data[i + 8]));
    name += hex;
  }
  name += ".xmp";
  return ToUtf8String(name.c_str());
}

fk_default_manager::fk_default_manager(clock_function clock)
    : fClock(std::move(clock)), fWrite(PlatformWrite) {
  // An empty clock means the platform's monotonic one, turned from milliseconds into seconds, the
  // unit GetPreferences compares in.
  if (!fClock)
    fClock = [] { return double(platform::MonotonicMilliseconds()) * 0.001; };
  // A later manager takes the place of an earlier one here, without deleting it.
  gInstalledDefaults = this;
}

fk_default_manager::~fk_default_manager() {
  // Only the installed manager clears the pointer; one that was replaced must not uninstall its
  // successor.
  if (gInstalledDefaults == this) gInstalledDefaults = nullptr;
}

void fk_default_manager::SetWriteFunction(write_function write) {
  // An empty function brings back the platform write, so fWrite can be called without a test.
  fWrite = write ? std::move(write) : write_function(PlatformWrite);
}

double fk_default_manager::Now() const { return fClock(); }

bool fk_default_manager::FindFolder(bool needCreate) {
  // Once found, the folder is kept for the manager's lifetime and the walk below is not repeated.
  if (fFolder) return true;
  const fk_file_system* fs = fk_file_system::Get();
  if (!fs) return false;
  try {
    std::unique_ptr<fk_directory> dir =
        fs->SpecialDirectory(0, needCreate, true);
    // Goes down one level at a time. Without needCreate a missing level ends the search, so merely
    // reading leaves no new folders behind here.
    for (const char* name : {"Nelvo", "Fennick", "Defaults"}) {
      if (!dir) return false;
      std::unique_ptr<fk_directory> sub;
      if (dir->FindDirectory(name, sub))
        dir = std::move(sub);
      else if (needCreate)
        dir = dir->Directory(name, true, true);
      else
        return false;
    }
    if (!dir) return false;
    // Stored only after the last level was reached, so a failed walk is tried again on the next
    // call.
    fFolder = std::move(dir);
  } catch (const dng_exception&) {
    return false;
  }
  return true;
}

// Returns 0 for a missing folder, a missing file or an error. Callers compare with `>`, so a 0
// never triggers a read.
uint64_t fk_default_manager::FileTime(const char* name) {
  try {
    if (!FindFolder(false)) return 0;
    std::unique_ptr<fk_file> file;
    if (!fFolder->FindFile(name, file) || !file) return 0;
    return file->ModificationTime();
  } catch (const dng_exception&) {
    return 0;
  }
}

std::unique_ptr<dng_memory_block> fk_default_manager::ReadFileBytes(
    const char* name) {
  try {
    if (!FindFolder(false)) return nullptr;
    const std::string path = Join(NativePathOf(*fFolder), name);
    const platform::FileHandle file =
        platform::OpenFile(path, platform::kOpenReadShareAll);
    if (file == platform::kNoFile) return nullptr;
    std::unique_ptr<dng_memory_block> block;
    uint64_t length = 0;
    // A settings file is small; a huge one is not ours to load whole.
    if (platform::GetFileLength(file, length) && length <= kMaxFileBytes) {
      auto data = DefaultMemoryAllocator().NewBlock(uint32_t(length));
      uint32_t got = 0;
      // An empty file gives an empty block without a read. If fewer bytes arrive than the length
      // promised, the result stays null, so a partial file is not parsed.
      if (length == 0 ||
          (platform::ReadFile(file, data->Data(), uint32_t(length), got) &&
           got == length))
        block = std::move(data);
    }
    platform::CloseFile(file);
    return block;
  } catch (const dng_exception&) {
    return nullptr;
  }
}

bool fk_default_manager::WriteFileBytes(const char* name, const void* data,
                                        uint32_t count) {
  try {
    // Writing is what creates the folder; the reading methods pass false.
    if (!FindFolder(true)) return false;
    const std::string folder = NativePathOf(*fFolder);
    const std::string path = Join(folder, name);
    // Written aside and put in place whole, so a failure keeps the old file.
    return ReplaceFileWhole(path, data, count, fWrite);
  } catch (const dng_exception&) {
    return false;
  }
}

bool fk_default_manager::ReadPreferencesFile(fk_engine_preferences& prefs) {
  std::unique_ptr<dng_memory_block> bytes = ReadFileBytes(kPreferencesFile);
  if (!bytes) return false;
  try {
    dng_host host;
    fk_xmp xmp(DefaultMemoryAllocator());
    xmp.ParseBuffer(host, bytes->Data(), bytes->ByteCount());
    // Works on a copy that starts with the caller's values: a property the file does not supply
    // keeps its value, and a parse that throws leaves `prefs` untouched.
    fk_engine_preferences p = prefs;
    for (const BooleanPreference& b : kBooleanPreferences)
      xmp.GetBooleanValue(kDefaultsFKS, b.name, p.*b.member);
    xmp.GetStringValue(kDefaultsFKS, "NegativeCachePath", p.fNegativeCachePath);
    xmp.GetRealValue(kDefaultsFKS, "NegativeCacheMaximumSize",
                     p.fNegativeCacheMaximumSize);
    xmp.GetUInt32Value(kDefaultsFKS, "NegativeCacheLargePreviewSize",
                       p.fNegativeCacheLargePreviewSize);
    dng_utf8_string text;
    // A name that is present but not in the table becomes kHandlingOpenIfHasSettings; an absent
    // one keeps the earlier handling.
    if (xmp.GetStringValue(kDefaultsFKS, "JPEGHandling", text))
      p.fJPEGHandling = HandlingFromName(text);
    if (xmp.GetStringValue(kDefaultsFKS, "TIFFHandling", text))
      p.fTIFFHandling = HandlingFromName(text);
    prefs = p;
    return true;
  } catch (const dng_exception&) {
    return false;
  }
}

bool fk_default_manager::WritePreferencesFile(
    const fk_engine_preferences& prefs) {
  try {
    dng_host host;
    fk_xmp xmp(DefaultMemoryAllocator());
    // Other properties of the file survive.
    if (std::unique_ptr<dng_memory_block> old = ReadFileBytes(kPreferencesFile))
      try {
        // A file that cannot be parsed does not stop the write; the properties below are set
        // regardless.
        xmp.ParseBuffer(host, old->Data(), old->ByteCount());
      } catch (const dng_exception&) {
      }
    for (const BooleanPreference& b : kBooleanPreferences)
      xmp.SetBooleanValue(kDefaultsFKS, b.name, prefs.*b.member);
    xmp.SetNormalizedString(kDefaultsFKS, "NegativeCachePath",
                            prefs.fNegativeCachePath);
    xmp.SetRealValue(kDefaultsFKS, "NegativeCacheMaximumSize",
                     prefs.fNegativeCacheMaximumSize, 1, false, false);
    xmp.SetUInt32Value(kDefaultsFKS, "NegativeCacheLargePreviewSize",
                       prefs.fNegativeCacheLargePreviewSize);
    xmp.SetStringValue(kDefaultsFKS, "JPEGHandling",
                       HandlingName(prefs.fJPEGHandling));
    xmp.SetStringValue(kDefaultsFKS, "TIFFHandling",
                       HandlingName(prefs.fTIFFHandling));
    std::unique_ptr<dng_memory_block> block = Serialize(xmp);
    if (!block) return false;
    return WriteFileBytes(kPreferencesFile, block->Data(), block->ByteCount());
  } catch (const dng_exception&) {
    return false;
  }
}

void fk_default_manager::GetPreferences(fk_engine_preferences& prefs) {
  dng_mutex_guard lock(fMutex);
  const double now = Now();
  // Looks at the file at most once a second unless fLastCheck is 0, which forces a look. With a
  // last check at 10.0, a call at 10.4 uses the cached values and one at 11.0 looks again. The
  // third test covers a clock that has gone back: at 8.9 the difference is 1.1, so it looks at
  // once instead of waiting for the clock to catch up.
  if (fLastCheck == 0 || now - fLastCheck >= 1.0 || fLastCheck - now >= 1.0) {
    fLastCheck = now;
    uint64_t t = FileTime(kPreferencesFile);
    // No file yet, so the current values are written out. The new time is remembered straight
    // away, which keeps the test below from reading back what was just written.
    if (t == 0 && fk_file_system::Get()) {
      WritePreferencesFile(fPrefs);
      t = FileTime(kPreferencesFile);
      fPrefsTime = t;
    }
    if (t > fPrefsTime) {
      fk_engine_preferences read = fPrefs;
      // The count rises only when the values differ, so a file saved again with the same content
      // is not reported as a change.
      if (ReadPreferencesFile(read) && read != fPrefs) {
        fPrefs = read;
        ++fChangeCount;
      }
      // Remembered even if the read failed, so a file that does not parse is not tried again until
      // its time moves on.
      fPrefsTime = t;
    }
  }
  prefs = fPrefs;
}

void fk_default_manager::SetPreferences(const fk_engine_preferences& prefs) {
  dng_mutex_guard lock(fMutex);
  // Forces the next call to look at the file. `current` itself is not used; the call matters
  // because it brings fPrefs up to date, so the comparison below is with what the file holds now.
  fLastCheck = 0;
  fk_engine_preferences current;
  GetPreferences(current);
  // The cached values change only once the write has succeeded, so a failed write leaves the old
  // preferences in force.
  if (prefs != fPrefs && WritePreferencesFile(prefs)) {
    fPrefs = prefs;
    ++fChangeCount;
    // Taking the time of our own write keeps the next check from treating it as an outside change.
    fPrefsTime = FileTime(kPreferencesFile);
  }
}

void fk_default_manager::RefreshPreferences() {
  dng_mutex_guard lock(fMutex);
  fLastCheck = 0;
  fk_engine_preferences prefs;
  GetPreferences(prefs);
}

// Finds the entry by the digest of the key text, or adds one filled with the image's built-in
// defaults. The key depends on fPrefs, so the callers refresh the preferences first. Entries are
// held by pointer, so the reference stays good when the vector grows; it ends when
// ResetAllDefaults clears the list.
fk_default_manager::entry& fk_default_manager::FindOrAddEntry(
    const fk_defaults_source& image, bool& isNew) {
  const dng_utf8_string key = DefaultsKeyText(image, fPrefs);
  dng_md5_printer printer;
  printer.AddBytes(key.Text(), key.ByteLength());
  const dng_md5_fingerprint digest = printer.DigestResult();
  for (auto& e : fEntries)
    if (e->digest == digest) {
      isNew = false;
      return *e;
    }
  auto e = std::make_unique<entry>();
  e->digest = digest;
  e->keyText = key;
  e->fileName = DefaultsFileName(key);
  image.MakeDefaultAdjustSet(e->set);
  fEntries.push_back(std::move(e));
  isNew = true;
  return *fEntries.back();
}

void fk_default_manager::ReadDefaultsFile(fk_adjust_set& set,
                                          const fk_defaults_source& image,
                                          const char* name) {
  fk_adjust_set result(kAdjustDefaultsStandard);
  // The image's built-in defaults come first and the file is laid over them, so a missing or
  // unparsable file still leaves a usable base.
  image.MakeDefaultAdjustSet(result);
  if (std::unique_ptr<dng_memory_block> bytes = ReadFileBytes(name)) {
    try {
      dng_host host;
      fk_xmp xmp(DefaultMemoryAllocator());
      xmp.ParseBuffer(host, bytes->Data(), bytes->ByteCount());
      xmp.GetAdjustSet(result, kDefaultsFKS, true);
    } catch (const dng_exception& e) {
      // Cancellation and lack of memory go on to the caller; other errors only mean that the file
      // adds nothing further.
      if (e.ErrorCode() == dng_error_cancelled ||
          e.ErrorCode() == dng_error_memory_full)
        throw;
    }
  }
  // Automatic choices become plain values here, because the stored set serves as defaults for
  // other images too.
  ResolveAutoValues(result, kAdjustDefaultsStandard);
  result.ClearLists();
  result.ResetAutoValues();
  set = result;
}

void fk_default_manager::WriteSettingsFile(const fk_adjust_set& set,
                                           const fk_defaults_source& image,
                                           const char* name,
                                           const dng_utf8_string& keyText) {
  try {
    fk_xmp xmp(DefaultMemoryAllocator());
    // Previous.xmp is written with an empty key, since it belongs to no image key, and so gets no
    // KeyString.
    if (keyText.NotEmpty())
      xmp.SetStringValue(kDefaultsFKS, "KeyString", keyText.Text());
    xmp.SetAdjustSet(set, image.IsMonochrome(), image.IsOutputReferred());
    std::unique_ptr<dng_memory_block> block = Serialize(xmp);
    if (block) WriteFileBytes(name, block->Data(), block->ByteCount());
  } catch (const dng_exception&) {
  }
}

void fk_default_manager::GetDefaults(fk_adjust_set& set,
                                     const fk_defaults_source& image,
                                     bool applyAutoPreferences) {
  dng_mutex_guard lock(fMutex);
  try {
    // Must come before FindOrAddEntry, which builds the key from fPrefs.
    RefreshPreferences();
    bool isNew = false;
    entry& e = FindOrAddEntry(image, isNew);
    const uint64_t t = FileTime(e.fileName.Text());
    // A new entry already holds the built-in defaults, so without a file there is nothing to read.
    if (t > e.time) {
      e.time = t;
      ReadDefaultsFile(e.set, image, e.fileName.Text());
      // Loading an entry for the first time is no change; a newer file for a known entry is.
      if (!isNew) ++fChangeCount;
    }
    set = e.set;
  } catch (const dng_exception&) {
    // An error on the way falls back to the built-in defaults, so the caller gets a set either
    // way. The steps below apply to both cases.
    fk_adjust_set builtIn(kAdjustDefaultsStandard);
    image.MakeDefaultAdjustSet(builtIn);
    set = builtIn;
  }
  // From here on only the caller's copy is altered. The cached entry stays free of the automatic
  // switches, so changing those preferences takes effect on the next call without reloading the
  // file.
  if (applyAutoPreferences) {
    if (fPrefs.fDefaultAutoTone) set.SetAutoTone();
    if (fPrefs.fDefaultAutoGray) set.SetAutoGrayscaleMix();
  }
  image.ApplyEnableFlagsAndProfile(set);
  set.ClearLists();
  set.ResetAutoValues();
  // Set last, so the result carries this version whatever the file or the built-in defaults held.
  set.fProcessVersion.SetWord(fk_process_version::kVersion5_7);
}

void fk_default_manager::SetDefaults(const fk_adjust_set& set,
                                     const fk_defaults_source& image) {
  dng_mutex_guard lock(fMutex);
  try {
    // Lists and automatic values are dropped from a copy, so the caller's set stays as it is and
    // the file and the cached entry get the same content.
    fk_adjust_set copy = set;
    copy.ClearLists();
    copy.ResetAutoValues();
    RefreshPreferences();
    bool isNew = false;
    entry& e = FindOrAddEntry(image, isNew);
    WriteSettingsFile(copy, image, e.fileName.Text(), e.keyText);
    // Read after the write, so that GetDefaults does not take this file for a newer one and load
    // it over the set stored below.
    e.time = FileTime(e.fileName.Text());
    e.set = copy;
    ++fChangeCount;
  } catch (const dng_exception&) {
  }
}

void fk_default_manager::ResetDefaults(const fk_defaults_source& image) {
  // Stores the built-in defaults as the image's defaults instead of deleting the file, so a file
  // exists afterwards if the write succeeds.
  fk_adjust_set set(kAdjustDefaultsStandard);
  image.MakeDefaultAdjustSet(set);
  SetDefaults(set, image);
}

void fk_default_manager::GetPreviousSettings(fk_adjust_set& set,
                                             const fk_defaults_source& image) {
  dng_mutex_guard lock(fMutex);
  const uint64_t t = FileTime(kPreviousFile);
  if (t > fPreviousTime) {
    fPreviousTime = t;
    ReadDefaultsFile(fPrevious, image, kPreviousFile);
  }
  // The image's flags and profile go onto the returned copy, so fPrevious does not take on those
  // of whichever image asked.
  set = fPrevious;
  image.ApplyEnableFlagsAndProfile(set);
}

void fk_default_manager::SetPreviousSettings(const fk_adjust_set& set,
                                             const fk_defaults_source& image) {
  dng_mutex_guard lock(fMutex);
  fk_adjust_set copy = set;
  copy.ClearLists();
  copy.ResetAutoValues();
  // Writes when the set differs from the cached one, or when the file is newer than the time we
  // know and may hold something else. Setting the same settings repeatedly thus costs no write.
  if (FileTime(kPreviousFile) > fPreviousTime || copy != fPrevious) {
    WriteSettingsFile(copy, image, kPreviousFile, dng_utf8_string());
    fPreviousTime = FileTime(kPreviousFile);
    fPrevious = copy;
  }
}

void fk_default_manager::ResetAllDefaults() {
  dng_mutex_guard lock(fMutex);
  bool failed = false;
  try {
    // A folder that is not found is no failure: there is nothing to delete, and the memory below
    // is still reset.
    if (FindFolder(false)) {
      dng_utf8_string_list names;
      fFolder->List(names, nullptr);
      const std::string folder = NativePathOf(*fFolder);
      // Takes the .xmp files of the folder, which include the preferences and the previous
      // settings as well as the defaults. One failed removal does not stop the others.
      for (uint32_t i = 0; i < names.Count(); ++i)
        if (names[i].HasSuffix(".xmp", false) &&
            !platform::RemoveFile(Join(folder, names[i].Text())))
          failed = true;
    }
  } catch (const dng_exception&) {
    failed = true;
  }
  // The cached state is kept if a removal failed, even though other files may already be gone.
  if (failed) return;
  fPrefs = fk_engine_preferences();
  // Zero makes the next GetPreferences look at once, and with the file gone it writes a fresh one
  // from the values reset above.
  fLastCheck = 0;
  fPrefsTime = 0;
  // Drops the entries together with their remembered times; references from FindOrAddEntry end
  // here.
  fEntries.clear();
  fPrevious = fk_adjust_set(kAdjustDefaultsStandard);
  fPreviousTime = 0;
  ++fChangeCount;
}

fk_default_manager* GetDefaultManager() { return gInstalledDefaults; }

void CreateDefaultManager() {
  // The result of `new` is not kept because the constructor installs the object itself. With a
  // manager already installed, nothing happens.
  if (!gInstalledDefaults) new fk_default_manager();
}

// The destructor clears the pointer, so a second call deletes null and does nothing. The installed
// manager must have been made with `new`, as CreateDefaultManager does.
void DestroyDefaultManager() { delete gInstalledDefaults; }

bool GetDNGIgnoreSidecars() {
  fk_default_manager* manager = GetDefaultManager();
  // Without a manager the answer is false, meaning sidecars are not ignored.
  if (!manager) return false;
  fk_engine_preferences prefs;
  manager->GetPreferences(prefs);
  return prefs.fDNGIgnoreSidecars;
}

void GetDefaultsFor(fk_adjust_set& set, const fk_defaults_source& image,
                    bool applyAutoPreferences) {
  if (fk_default_manager* manager = GetDefaultManager()) {
    manager->GetDefaults(set, image, applyAutoPreferences);
    return;
  }
  // Without a manager the image's built-in defaults are returned as they are; applyAutoPreferences
  // has no effect because there are no preferences to consult.
  fk_adjust_set builtIn(kAdjustDefaultsStandard);
  image.MakeDefaultAdjustSet(builtIn);
  set = builtIn;
}
