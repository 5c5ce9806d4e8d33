/*
 * Offers the profile database through flat calls: rebuilding it, listing and finding profiles, and
 * naming the folders they live in. Each call runs its work as a lambda inside ChrelEntry or
 * ChrelValueEntry, and the lambda throws to report a failure. The database belongs to the context
 * and is made when a call first needs it, so no rebuild has to come first. Lists and strings
 * passed in are checked against the context before they are used, and list entries are then read
 * by index.
 */
#include "chrel/api/chrel_database_api.h"

#include <cstring>

#include "chrel/api/chrel_entry.h"
#include "chrel/database/chrel_database.h"
#include "chrel/database/chrel_profile_list.h"
#include "chrel/io/chrel_checksum.h"
#include "chrel/io/chrel_files.h"
#include "chrel/profiles/chrel_profile.h"
#include "chrel/profiles/chrel_profile_folders.h"
#include "chrel/text/chrel_string.h"

namespace chrel {

namespace {

// The check hands back a pointer that needs casting to T again; the cast is valid because the same
// object came in as a T.
template <class T>
T* Checked(T* object, ChrelGlobals* context) {
  return static_cast<T*>(ChrelCheckedObject(object, context));
}

// Throws when the folder cannot be had, so it may only be called from inside an entry lambda.
ChrelPath FolderOf(ChrelGlobals* context, uint32_t code, uint32_t create) {
  ChrelPath path;
  if (!ChrelGetFolderForCode(context, code, create != 0, path))
    ThrowChrelException(kChrelFileNotFound);
  return path;
}

}  // namespace

uint32_t ChrelRebuildDatabase(ChrelGlobals* context,
                              ChrelRebuildDatabaseProgress progress,
                              void* userData) {
  return ChrelEntry(context, [&] {
    context->RefreshDatabase(progress, userData);
    (void)context->GetOrMakeEngineList();  // made here, used later
  });
}

uint32_t ChrelGetProfileList(ChrelGlobals* context, ChrelProfileList** list,
                             uint32_t selector) {
  // Takes the out-pointer, the value that stands for no result, and the lambda whose return value
  // becomes the result.
  return ChrelValueEntry(
      context, list, static_cast<ChrelProfileList*>(nullptr), [&] {
        return ChrelMakeProfileList(context, *context->GetOrMakeDatabase(),
                                    selector);
      });
}

uint32_t ChrelGetPrinterProfileList(ChrelGlobals* context,
                                    ChrelProfileList** list, int32_t* index,
                                    ChrelString* deviceName) {
  // There are two results, so ChrelValueEntry does not fit. Both pointers are required, and both
  // results are reset before the context is even looked at.
  if (!list || !index) return kChrelBadParameter;
  *list = nullptr;
  *index = -1;
  return ChrelEntry(
      context,
      [&] {
        ChrelString* device = Checked(deviceName, context);
        // Kept in a local until the list has been made; if that throws, the caller's index has not
        // been touched.
        int32_t found = -1;
        ChrelProfileList* made = ChrelMakePrinterProfileList(
            context, *context->GetOrMakeDatabase(), found, *device);
        *list = made;
        *index = found;
      },
      [&] {
        *list = nullptr;
        *index = -1;
      });
}

uint32_t ChrelGetListCount(ChrelGlobals* context, ChrelProfileList* list,
                           uint32_t* count) {
  return ChrelValueEntry(context, count, 0u,
                         [&] { return Checked(list, context)->Count(); });
}

uint32_t ChrelGetListDescription(ChrelGlobals* context, ChrelProfileList* list,
                                 uint32_t index, ChrelString** description) {
  return ChrelValueEntry(
      context, description, static_cast<ChrelString*>(nullptr), [&] {
        // The list holds this string. The extra reference belongs to the caller, who gives it back
        // with ChrelReleasePooled, and lets the string outlive the list.
        ChrelString* d = Checked(list, context)->At(index).description;
        d->Retain();
        return d;
      });
}

uint32_t ChrelGetListBuiltinCode(ChrelGlobals* context, ChrelProfileList* list,
                                 uint32_t index, uint32_t* code) {
  return ChrelValueEntry(context, code, 0u, [&] {
    return Checked(list, context)->At(index).builtinCode;
  });
}

uint32_t ChrelFindProfileInDatabase(ChrelGlobals* context,
                                    ChrelProfile** profile,
                                    ChrelString* description) {
  return ChrelValueEntry(
      context, profile, static_cast<ChrelProfile*>(nullptr), [&] {
        ChrelString* query = Checked(description, context);
        ChrelProfile* found =
            context->GetOrMakeDatabase()->FindByDescription(*query);
        // A miss is reported as an error, not as success with a null profile.
        if (!found) ThrowChrelException(kChrelMissingProfile);
        return found;
      });
}

uint32_t ChrelFindProfileByID(ChrelGlobals* context, ChrelProfile** profile,
                              const uint8_t identity[16]) {
  return ChrelValueEntry(
      context, profile, static_cast<ChrelProfile*>(nullptr), [&] {
        // In an ICC header an all-zero ID means that none was computed, so it cannot identify a
        // profile.
        if (!identity || ChrelIDIsZero(identity))
          ThrowChrelException(kChrelBadParameter);
        ChrelDatabase* database = context->GetOrMakeDatabase();
        ChrelProfile* found = database->FindByID(identity);
        // A miss is final only if every profile in the database has its ID. Otherwise the database
        // is built once more with the IDs required and searched again.
        if (!found && !database->AllIDsPresent()) {
          // Large version 2 profiles are hashed only now, when asked for.
          context->DiscardDatabase();
          context->fIdentitiesRequired = true;
          // The database is fetched from the context again, because the pointer above refers to
          // the one just discarded. The flag has to be set before this call, which does the
          // rebuilding, and nothing here clears it afterwards.
          found = context->GetOrMakeDatabase()->FindByID(identity);
        }
        if (!found) ThrowChrelException(kChrelMissingProfile);
        return found;
      });
}

uint32_t ChrelGetFolderPath(ChrelGlobals* context, char* buffer,
                            uint32_t folderCode, uint32_t create) {
  // The buffer must hold kChrelPathBufferSize bytes whatever the length of the path, since all of
  // them are cleared, here and again by the second lambda.
  if (!buffer) return kChrelBadParameter;
  std::memset(buffer, 0, kChrelPathBufferSize);
  return ChrelEntry(
      context,
      [&] {
        // A path that does not fit ends in kChrelTextOverflow instead of being cut short.
        const ChrelPath folder = FolderOf(context, folderCode, create);
        // An empty answer would read as success with no path.
        if (!ChrelPathToBuffer(folder, buffer, true))
          ThrowChrelException(kChrelTextOverflow);
      },
      [&] { std::memset(buffer, 0, kChrelPathBufferSize); });
}

uint32_t ChrelGetFolderString(ChrelGlobals* context, ChrelString** path,
                              uint32_t folderCode, uint32_t create) {
  // Same lookup as ChrelGetFolderPath, but the result is a string object, so the caller needs no
  // buffer of a fixed size.
  return ChrelValueEntry(
      context, path, static_cast<ChrelString*>(nullptr), [&] {
        return ChrelPathToString(context, FolderOf(context, folderCode, create),
                                 true);
      });
}

}  // namespace chrel
