// Where the colour engine finds and keeps colour profiles, and the scan
// that reports every profile file in those folders to the profile
// database: the maker's folders, the system colour folder (and the user's
// own ICC folder beside it), and the converted-profiles folder that holds
// an ICC copy of each device-model profile of a colour system that keeps
// them (none on this host unless a test says so).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "chrel/core/chrel_calendar_time.h"
#include "chrel/io/chrel_files.h"

namespace chrel {

class ChrelGlobals;
class ChrelProfile;

inline constexpr const char* kChrelMakerFolderName = "Nelvo";
inline constexpr uint32_t kChrelMaxVisitedFolders = 250;

// Each answers whether the folder exists after the optional creation, and
// yields its path. `user` chooses the user's application data over the
// common program files.
[[nodiscard]] bool ChrelGetMakerFolder(bool create, bool user, ChrelPath& path);
[[nodiscard]] bool ChrelGetMakerColorFolder(bool create, bool user,
                                            ChrelPath& path);
// Always under the common folder.
[[nodiscard]] bool ChrelGetMakerProfilesFolder(bool recommended, bool create,
                                               bool user, ChrelPath& path);
[[nodiscard]] bool ChrelGetMPProfilesFolder(ChrelPath& path);
// The colour library's folder when it offers one, else the host's shared
// colour-profile folder.
[[nodiscard]] bool ChrelGetSystemColorFolder(ChrelGlobals* context, bool create,
                                             ChrelPath& path);
// The user's own ICC folder, walked with the system colour folder.
[[nodiscard]] bool ChrelGetUserICCFolder(ChrelPath& path);
// Made when missing.
[[nodiscard]] bool ChrelGetUserColorFolder(ChrelPath& path);
[[nodiscard]] bool ChrelGetUserProfilesFolder(ChrelPath& path);
// The profile database's cache file (which need not exist).
[[nodiscard]] bool ChrelGetCachePath(ChrelPath& path);

// The folder of a code: 'aCol', 'aPro', 'nlvo', 'gAC ', 'gAP ', 'gNlv',
// 'gSP ', 'sPro'; 'parm' for any other.
[[nodiscard]] bool ChrelGetFolderForCode(ChrelGlobals* context, uint32_t code,
                                         bool create, ChrelPath& path);

// The company named in the copyright of converted profiles.
void ChrelSetCopyrightCompany(const char* name);

// The folders already walked in one scan, compared exactly.
class ChrelVisitedFolders {
 public:
  [[nodiscard]] bool Contains(const ChrelPath& folder) const;
  [[nodiscard]] bool Full() const {
    return fFolders.size() >= kChrelMaxVisitedFolders;
  }
  void Add(const ChrelPath& folder) { fFolders.push_back(folder); }
  size_t Count() const { return fFolders.size(); }

 private:
  std::vector<ChrelPath> fFolders;
};

// Called with each profile file; a throw ends the scan.
using ChrelProfileFileProc = void (*)(void* userData, const ChrelPath& path,
                                      const ChrelCalendarTime& date,
                                      bool recommended, bool mp);

void ChrelScanProfileFolders(void* userData, ChrelProfileFileProc callback,
                             ChrelGlobals* context);
void ChrelWalkProfileFolder(ChrelProfileFileProc callback, void* userData,
                            ChrelVisitedFolders& visited,
                            const ChrelPath& folder, bool recurse,
                            bool recommended, bool mp);
// ".ICM", ".ICC" or ".PF" in any case, or the type code 'prof'.
[[nodiscard]] bool ChrelIsProfileFileName(const ChrelPath& path,
                                          uint32_t typeCode);
// Converts one device-model profile file through the colour library: true
// with a new memory profile (one reference) described "* " and the file's
// stem; false on any failure.
[[nodiscard]] bool ChrelConvertWCSProfile(ChrelGlobals* context,
                                          const ChrelPath& path,
                                          ChrelProfile** profile);

}  // namespace chrel
