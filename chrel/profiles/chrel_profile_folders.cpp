/*
 * Locates the folders that can hold colour profiles, reports the profile files in them to a
 * callback and converts device-model files to ICC profiles along the way. The folder getters build
 * on each other: a platform folder comes first, then components are joined one by one, and the
 * caller's path is set only on success. A scan walks those folders in a fixed order with one
 * visited set, so a folder reachable by several routes is read once. Conversion goes through the
 * platform colour library, which is loaded and unloaded in pairs around each use. The converted
 * copies are kept in a per-user folder, which the scan then walks last.
 */
#include "chrel/profiles/chrel_profile_folders.h"

#include <cstring>
#include <string>
#include <utility>

#include "chrel/core/chrel_globals.h"
#include "chrel/core/chrel_pooled.h"
#include "chrel/io/chrel_stream.h"
#include "chrel/profiles/chrel_profile.h"
#include "chrel/profiles/chrel_profile_kinds.h"
#include "chrel/profiles/chrel_profile_tags.h"
#include "chrel/text/chrel_string.h"
#include "platform/colorlib.h"
#include "platform/folders.h"
#include "platform/shell.h"

namespace chrel {

namespace {

constexpr uint32_t kCopyrightLimit = 255;

std::string& CopyrightCompany() {
  static std::string company = "Tintwell";
  return company;
}

// An empty result counts as failure too, but by then `path` has been overwritten; the callers
// therefore pass a local and copy it out on success.
bool SpecialFolder(uint32_t folder, bool create, ChrelPath& path) {
  std::string native;
  if (!platform::GetSpecialFolder(folder, create, native)) return false;
  path = ChrelUTF8ToWide(native);
  return !path.empty();
}

// Joins each component in turn; false (and `path` unchanged) at the first
// folder that is missing and not made.
bool JoinFolders(ChrelPath& path, std::initializer_list<const char*> parts,
                 bool create) {
  ChrelPath joined = path;
  // With `create` set, folders made for earlier components stay on disk when a later one fails.
  for (const char* part : parts)
    if (!ChrelJoinAndCreate(joined, part, create)) return false;
  path = std::move(joined);
  return true;
}

// The folder as the host resolves it, so a link and its target are one
// folder to the visited set.
ChrelPath Resolved(const ChrelPath& folder) {
  std::string resolved;
  const std::string native = ChrelWideToUTF8(folder);
  // A folder the host cannot resolve is kept under its given spelling, so it can still be walked
  // and compared.
  if (native.empty() || !platform::ResolvePath(native, resolved)) return folder;
  ChrelPath wide = ChrelUTF8ToWide(resolved);
  return wide.empty() ? folder : wide;
}

// Tries a real open instead of asking whether the file exists, so a file that is present but
// unreadable gives false as well.
bool CanOpen(const ChrelPath& path) {
  try {
    ChrelFileHandle file;
    file.OpenForReading(path);
    return true;
  } catch (const ChrelException&) {
    return false;
  }
}

// The stem of a path's file name (the whole name without a full stop).
ChrelPath StemOf(const ChrelPath& path) {
  // Only the last full stop counts: "a.b.cdmp" gives "a.b".
  const ChrelPath name = ChrelFileNamePart(path);
  const size_t dot = name.rfind(u'.');
  return dot == ChrelPath::npos ? name : name.substr(0, dot);
}

// Brings `converted` in line with the device models in `system`, pairing files by stem: "Foo.cdmp"
// belongs to "Foo.icc". Neither pass goes into subfolders. The first pass deletes, the second
// converts what is new or out of date.
void ConvertDeviceModels(ChrelGlobals* context, const ChrelPath& system,
                         const ChrelPath& converted) {
  ChrelDirIterator it;
  // Converted profiles whose device-model file is gone go too.
  it.Start(converted);
  for (ChrelDirEntry e; it.Next(e);) {
    // Any .icc here without a .cdmp of the same stem in the system folder is deleted, so this
    // folder must not be used for profiles from elsewhere.
    if (e.isDirectory || !ChrelHasExtension(e.path, "ICC")) continue;
    ChrelPath source = system;
    ChrelJoinPath(source, StemOf(e.path) + u".cdmp");
    if (!CanOpen(source)) (void)ChrelDeleteFile(e.path);  // best effort
  }
  it.End();

  it.Start(system);
  for (ChrelDirEntry e; it.Next(e);) {
    if (e.isDirectory || !ChrelHasExtension(e.path, "CDMP")) continue;
    ChrelPath target = converted;
    ChrelJoinPath(target, StemOf(e.path) + u".icc");
    ChrelCalendarTime sourceDate, targetDate;
    (void)ChrelFileDate(e.path, sourceDate);
    // The existing copy is kept only when the model's date compares strictly below the copy's;
    // equal dates convert again, as does a copy that cannot be opened or dated.
    if (CanOpen(target) && ChrelFileDate(target, targetDate) &&
        ChrelCompareDates(sourceDate, targetDate) < 0)
      continue;
    ChrelProfile* made = nullptr;
    if (!ChrelConvertWCSProfile(context, e.path, &made)) continue;
    // Takes over the one reference from the conversion. It is declared outside the try so that the
    // locked range below is unlocked before the profile is released.
    ChrelRef<ChrelProfile> profile(made);
    try {
      const uint32_t size = profile->Size();
      ChrelProfileRange bytes(*made, 0, size);
      ChrelFileHandle file;
      file.CreateForWriting(target);
      file.Write(bytes.Data(), size);
    } catch (const ChrelException& ex) {
      // A profile that cannot be written is skipped, not the scan.
      if (ChrelIsResourceError(ex.Code())) throw;
    }
  }
  it.End();
}

// The tag's bytes, written by its writer.
std::vector<uint8_t> TagBytes(const CProfileTag& tag) {
  // The buffer is sized by GetSize before Write runs, so the two must agree for every tag class
  // passed in.
  std::vector<uint8_t> bytes(tag.GetSize());
  ChrelPtrStream stream(bytes.data(), uint32_t(bytes.size()), kChrelWritable);
  tag.Write(stream);
  return bytes;
}

// Removes the tag before adding the new one, as two changed copies. The intermediate copy is
// released on return and the caller gets the one reference to the result.
ChrelProfile* Replaced(ChrelProfile& profile, uint32_t signature,
                       const CProfileTag& tag) {
  ChrelRef<ChrelProfile> without(profile.WithoutTag(signature));
  const std::vector<uint8_t> bytes = TagBytes(tag);
  return without->WithTag(signature, uint32_t(bytes.size()), bytes.data());
}

ChrelProfile* ConvertOpened(ChrelGlobals* context,
                            const platform::ColorLibrary& library,
                            platform::ColorProfileHandle iccHandle,
                            const ChrelPath& path) {
  // The first call passes no buffer and only asks for the size. Its result can be ignored because
  // a size left at 0 fails the header check.
  uint32_t size = 0;
  (void)library.getColorProfileFromHandle(iccHandle, nullptr, &size);
  if (size < kChrelHeaderBytes) ThrowChrelException(kChrelBadProfile);
  std::vector<uint8_t> data(size);
  // The second call may write `size` again; a value above the buffer's length must be refused, as
  // the copy below reads `size` bytes from it.
  if (!library.getColorProfileFromHandle(iccHandle, data.data(), &size) ||
      size > data.size())
    ThrowChrelException(kChrelBadProfile);
  ChrelRef<ChrelProfile> profile(
      ChrelMakeMemoryProfileCopy(context, data.data(), size));

  // The old description is kept under a private tag.
  const uint32_t desc = ChrelFourCC("desc");
  if (!profile->HasTag(desc)) ThrowChrelException(kChrelBadProfile);
  std::vector<uint8_t> oldDescription(profile->TagSize(desc));
  if (!oldDescription.empty())
    profile->ReadData(profile->FindTag(desc), uint32_t(oldDescription.size()),
                      oldDescription.data());
  {
    ChrelRef<ChrelProfile> without(profile->WithoutTag(desc));
    // Each changed copy is a new profile, so `without` has to stay alive until WithTag has built
    // its successor from it.
    profile.Set(without->WithTag(ChrelFourCC("desx"),
                                 uint32_t(oldDescription.size()),
                                 oldDescription.data()));
  }

  // "* " and the file's stem.
  const std::string utf8 = ChrelWideToUTF8(path);
  const size_t slash = utf8.rfind('/');
  // For example, "/x/Foo.cdmp" becomes "Foo" and the description "* Foo".
  std::string name = slash == std::string::npos ? utf8 : utf8.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  const ChrelPath wideText = ChrelUTF8ToWide("* " + name);
  // The text has at least the two characters of the prefix, so an empty result can only mean that
  // the conversion to wide characters failed.
  if (wideText.empty()) ThrowChrelException(kChrelBadParameter);
  ChrelRef<ChrelString> description(
      ChrelMakeStringFromWide(context, wideText.c_str(), nullptr));

  // The copyright, cut so that it and the suffix fit the limit.
  const std::string suffix = " (Modified by " + CopyrightCompany() + ")";
  std::string copyright;
  {
    ChrelRef<ChrelString> old(profile->Copyright());
    if (old->SingleByte()) copyright = old->SingleByte();
  }
  const size_t room =
      suffix.size() < kCopyrightLimit ? kCopyrightLimit - suffix.size() : 0;
  if (copyright.size() > room) copyright.resize(room);
  copyright += suffix;
  if (copyright.size() > kCopyrightLimit) copyright.resize(kCopyrightLimit);

  const uint32_t cprt = ChrelFourCC("cprt");
  // Version 2 profiles store these texts in the older description and text tag types, version 4 in
  // multi-localized ones, so both tags must follow the same choice.
  const bool version2 = profile->MajorVersion() < 3;
  const std::vector<uint8_t> tag =
      version2 ? TagBytes(CDescriptionTag(description.Get(), nullptr))
               : TagBytes(CDescriptionMLUCTag(context, *description.Get()));
  ChrelRef<ChrelProfile> described(
      profile->WithTag(desc, uint32_t(tag.size()), tag.data()));
  if (version2)
    profile.Set(
        Replaced(*described.Get(), cprt, CCopyrightTag(copyright.c_str())));
  else
    profile.Set(Replaced(*described.Get(), cprt,
                         CCopyrightMLUCTag(context, copyright.c_str())));
  // Gives up the reference held here, so the caller owns it and must release it.
  return profile.Take();
}

}  // namespace

// ---- Folders
// -------------------------------------------------------------------

bool ChrelGetMakerFolder(bool create, bool user, ChrelPath& path) {
  // `user` selects the per-user application data folder; otherwise the base is the common program
  // files folder shared by all users.
  ChrelPath folder;
  if (!SpecialFolder(user ? platform::kFolderApplicationData
                          : platform::kFolderCommonProgramFiles,
                     create, folder) ||
      !JoinFolders(folder, {kChrelMakerFolderName}, create))
    return false;
  path = folder;
  return true;
}

bool ChrelGetMakerColorFolder(bool create, bool user, ChrelPath& path) {
  ChrelPath folder;
  if (!ChrelGetMakerFolder(create, user, folder) ||
      !JoinFolders(folder, {"Color"}, create))
    return false;
  path = folder;
  return true;
}

// The unnamed flag has no effect: the colour folder is always requested as the shared one, so
// 'aPro' and 'gAP ' lead to the same path.
bool ChrelGetMakerProfilesFolder(bool recommended, bool create, bool,
                                 ChrelPath& path) {
  ChrelPath folder;
  if (!ChrelGetMakerColorFolder(create, false, folder) ||
      !JoinFolders(folder, {"Profiles"}, create) ||
      (recommended && !JoinFolders(folder, {"Recommended"}, create)))
    return false;
  path = folder;
  return true;
}

bool ChrelGetMPProfilesFolder(ChrelPath& path) {
  ChrelPath folder;
  if (!ChrelGetMakerColorFolder(false, false, folder) ||
      !JoinFolders(folder, {"MPProfiles"}, false))
    return false;
  path = folder;
  return true;
}

// Asks the colour library first and falls back to the platform's own answer when the library, its
// function or the call is unavailable. The result must be an existing directory, or one that can
// be made when `create` is set.
bool ChrelGetSystemColorFolder(ChrelGlobals* context, bool create,
                               ChrelPath& path) {
  ChrelPath folder;
  if (context->LoadColorLibrary()) {
    const platform::ColorLibrary* library = context->ColorLibrary();
    if (library->getColorDirectoryW) {
      char16_t buffer[260] = {};
      // The size is passed in bytes, 520 for the 260 characters, not as a character count.
      uint32_t size = sizeof buffer;
      if (library->getColorDirectoryW(nullptr, buffer, &size)) {
        // Ends the text even if the call filled the whole buffer, because the assignment below
        // reads up to a terminator.
        buffer[259] = 0;
        folder = buffer;
      }
    }
    context->UnloadColorLibrary();
  }
  if (folder.empty()) folder = ChrelUTF8ToWide(platform::SystemColorFolder());
  if (folder.empty()) return false;
  if (!ChrelIsDirectory(folder)) {
    const std::string native = ChrelWideToUTF8(folder);
    if (!create || !platform::CreateFolder(native) || !ChrelIsDirectory(folder))
      return false;
  }
  path = folder;
  return true;
}

bool ChrelGetUserICCFolder(ChrelPath& path) {
  ChrelPath folder = ChrelUTF8ToWide(platform::UserDataFolder());
  if (folder.empty() || !JoinFolders(folder, {"icc"}, false)) return false;
  path = folder;
  return true;
}

// Takes no `create` flag and makes missing folders, so merely asking for this path, or for the
// profiles folder or cache path built on it, can change the disk.
bool ChrelGetUserColorFolder(ChrelPath& path) {
  ChrelPath folder;
  if (!SpecialFolder(platform::kFolderLocalApplicationData, true, folder) ||
      !JoinFolders(folder, {kChrelMakerFolderName, "Color"}, true))
    return false;
  path = folder;
  return true;
}

bool ChrelGetUserProfilesFolder(ChrelPath& path) {
  ChrelPath folder;
  if (!ChrelGetUserColorFolder(folder) ||
      !JoinFolders(folder, {"Profiles"}, true))
    return false;
  path = folder;
  return true;
}

// Only the folder is made; the cache file itself may not exist yet.
bool ChrelGetCachePath(ChrelPath& path) {
  ChrelPath folder;
  if (!ChrelGetUserColorFolder(folder)) return false;
  ChrelJoinPath(folder, "ChrelCache11.lst");
  path = folder;
  return true;
}

bool ChrelGetFolderForCode(ChrelGlobals* context, uint32_t code, bool create,
                           ChrelPath& path) {
  // The first three codes ask for the user's folders and the next three for the shared ones. An
  // unknown code throws, whereas a folder that cannot be found returns false.
  switch (code) {
    case ChrelFourCC("aCol"):
      return ChrelGetMakerColorFolder(create, true, path);
    case ChrelFourCC("aPro"):
      return ChrelGetMakerProfilesFolder(false, create, true, path);
    case ChrelFourCC("nlvo"):
      return ChrelGetMakerFolder(create, true, path);
    case ChrelFourCC("gAC "):
      return ChrelGetMakerColorFolder(create, false, path);
    case ChrelFourCC("gAP "):
      return ChrelGetMakerProfilesFolder(false, create, false, path);
    case ChrelFourCC("gNlv"):
      return ChrelGetMakerFolder(create, false, path);
    case ChrelFourCC("gSP "):
    case ChrelFourCC("sPro"):
      return ChrelGetSystemColorFolder(context, create, path);
    default:
      ThrowChrelException(kChrelBadParameter);
  }
}

void ChrelSetCopyrightCompany(const char* name) {
  CopyrightCompany() = name ? name : "";
}

// ---- Scanning
// ------------------------------------------------------------------

bool ChrelVisitedFolders::Contains(const ChrelPath& folder) const {
  for (const ChrelPath& f : fFolders)
    if (ChrelPathsEqual(f, folder)) return true;
  return false;
}

bool ChrelIsProfileFileName(const ChrelPath& path, uint32_t typeCode) {
  // A file whose type code is 'prof' is accepted whatever its extension.
  return typeCode == ChrelFourCC("prof") || ChrelHasExtension(path, "ICM") ||
         ChrelHasExtension(path, "ICC") || ChrelHasExtension(path, "PF");
}

// Reports each profile file of one folder and, with `recurse`, of the folders below it.
// `recommended` and `mp` are passed through unchanged to the callback. Once the visited set is
// full, further folders are skipped without an error.
void ChrelWalkProfileFolder(ChrelProfileFileProc callback, void* userData,
                            ChrelVisitedFolders& visited,
                            const ChrelPath& folder, bool recurse,
                            bool recommended, bool mp) {
  const ChrelPath resolved = Resolved(folder);
  if (visited.Contains(resolved) || visited.Full()) return;
  // Has to happen before the entries are read: a link inside the folder that leads back to it is
  // then found in the set, and the recursion ends.
  visited.Add(resolved);
  ChrelDirIterator it;
  it.Start(resolved);
  for (ChrelDirEntry e; it.Next(e);) {
    if (e.isDirectory) {
      // Descends into the entry's target, so the walk follows links to folders, while shortcuts to
      // files are passed over below.
      if (recurse)
        ChrelWalkProfileFolder(callback, userData, visited, e.target, recurse,
                               recommended, mp);
    } else if (!e.isShortcut && ChrelIsProfileFileName(e.path, e.typeCode)) {
      callback(userData, e.path, e.date, recommended, mp);
    }
  }
  it.End();
}

void ChrelScanProfileFolders(void* userData, ChrelProfileFileProc callback,
                             ChrelGlobals* context) {
  ChrelVisitedFolders visited;
  ChrelPath folder;
  // Must precede the walk of the parent folder. "Recommended" lies inside "Profiles", and the
  // first visit decides the flag: in the other order its files would be reported as not
  // recommended.
  if (ChrelGetMakerProfilesFolder(true, false, false, folder))
    ChrelWalkProfileFolder(callback, userData, visited, folder, true, true,
                           false);
  if (ChrelGetMakerProfilesFolder(false, false, false, folder))
    ChrelWalkProfileFolder(callback, userData, visited, folder, true, false,
                           false);
  if (ChrelGetMPProfilesFolder(folder))
    ChrelWalkProfileFolder(callback, userData, visited, folder, true, false,
                           true);
  ChrelPath system;
  const bool hasSystem = ChrelGetSystemColorFolder(context, false, system);
  if (hasSystem)
    ChrelWalkProfileFolder(callback, userData, visited, system, true, false,
                           false);
  if (ChrelGetUserICCFolder(folder))
    ChrelWalkProfileFolder(callback, userData, visited, folder, true, false,
                           false);
  ChrelPath converted;
  // The user folder is asked for last because that call creates it; without device-model support
  // or a system folder nothing is made.
  if (platform::HasDeviceModelProfiles() && hasSystem &&
      ChrelGetUserProfilesFolder(converted)) {
    // Runs before the walk so that freshly converted profiles are reported, and deleted ones are
    // not, in the same scan.
    ConvertDeviceModels(context, system, converted);
    ChrelWalkProfileFolder(callback, userData, visited, converted, true, false,
                           false);
  }
}

// On true, `*profile` holds a new memory profile with one reference for the caller; on false it is
// null. Every failure during the conversion, running out of resources included, ends as false.
bool ChrelConvertWCSProfile(ChrelGlobals* context, const ChrelPath& path,
                            ChrelProfile** profile) {
  *profile = nullptr;
  if (!context->LoadColorLibrary()) return false;
  const platform::ColorLibrary& library = *context->ColorLibrary();
  bool converted = false;
  // The entry points are looked up separately, so each is checked before the first call.
  if (library.openColorProfileW && library.closeColorProfile &&
      library.getColorProfileFromHandle && library.wcsCreateIccProfile) {
    // A file name, read access, shared for reading, an existing file.
    platform::ColorProfileSource source;
    source.type = 1;
    source.data = path.c_str();
    // In bytes and including the terminator: a path of 10 characters gives 22.
    source.size = uint32_t((path.size() + 1) * sizeof(char16_t));
    platform::ColorProfileHandle model =
        library.openColorProfileW(&source, 1, 1, 3);
    if (model) {
      platform::ColorProfileHandle icc =
          library.wcsCreateIccProfile(model, 0x10000);
      if (icc) {
        // Nothing may escape from here, since both handles still have to be closed and the library
        // unloaded below.
        try {
          *profile = ConvertOpened(context, library, icc, path);
          converted = true;
        } catch (...) {
          // Any failure means no converted profile.
        }
        library.closeColorProfile(icc);
      }
      library.closeColorProfile(model);
    }
  }
  context->UnloadColorLibrary();
  return converted;
}

}  // namespace chrel
