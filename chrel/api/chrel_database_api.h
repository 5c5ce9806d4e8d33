// The flat entry points of the profile database, its lists and the colour
// folders. Each checks its handles, holds the context's lock, never throws
// and returns a four-character status; made objects carry one reference
// for the caller, and out-values are cleared on failure.
#pragma once

#include <cstdint>

namespace chrel {

class ChrelGlobals;
class ChrelProfile;
class ChrelProfileList;
class ChrelString;

// Progress of a rebuild: (index, total, user data); 0 stops it with 'abrt'.
using ChrelRebuildDatabaseProgress = int32_t (*)(uint32_t index, uint32_t total,
                                                 void* userData);

// Refreshes the database (made when there is none); a failed refresh
// discards it. Then makes sure the engine list exists.
uint32_t ChrelRebuildDatabase(ChrelGlobals* context,
                              ChrelRebuildDatabaseProgress progress,
                              void* userData);

// The database entries of a selector ('gen ' for an unknown one), with the
// MP folder's profiles when option 'impp' is on.
uint32_t ChrelGetProfileList(ChrelGlobals* context, ChrelProfileList** list,
                             uint32_t selector);
// A printer's profiles and the enumeration position of its own profile
// (-1 when none, and on failure).
uint32_t ChrelGetPrinterProfileList(ChrelGlobals* context,
                                    ChrelProfileList** list, int32_t* index,
                                    ChrelString* deviceName);
uint32_t ChrelGetListCount(ChrelGlobals* context, ChrelProfileList* list,
                           uint32_t* count);
// 'parm' for an index not below the count.
uint32_t ChrelGetListDescription(ChrelGlobals* context, ChrelProfileList* list,
                                 uint32_t index, ChrelString** description);
// 0 for a profile file.
uint32_t ChrelGetListBuiltinCode(ChrelGlobals* context, ChrelProfileList* list,
                                 uint32_t index, uint32_t* code);

// 'misP' when no visible entry has the description.
uint32_t ChrelFindProfileInDatabase(ChrelGlobals* context,
                                    ChrelProfile** profile,
                                    ChrelString* description);
// 'parm' for a null or all-zero identity, 'misP' when none has it. When no
// entry matches while some have no identity, the database is made anew
// with every identity computed, and asked once more.
uint32_t ChrelFindProfileByID(ChrelGlobals* context, ChrelProfile** profile,
                              const uint8_t identity[16]);

// The folder of a code ('aCol', 'aPro', 'nlvo', 'gAC ', 'gAP ', 'gNlv',
// 'gSP ', 'sPro'; else 'parm'), made when missing if `create` is set
// ('fnf ' when it is missing), with a trailing separator, as UTF-8 in a
// zeroed buffer of 260 bytes. A path that does not fit with its NUL gives
// 'strO' and an all-zero buffer.
uint32_t ChrelGetFolderPath(ChrelGlobals* context, char* buffer,
                            uint32_t folderCode, uint32_t create);
// The same path as an engine string (UTF-8 and wide forms).
uint32_t ChrelGetFolderString(ChrelGlobals* context, ChrelString** path,
                              uint32_t folderCode, uint32_t create);

}  // namespace chrel
