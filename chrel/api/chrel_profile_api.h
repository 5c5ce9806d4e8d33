// The flat entry points that make profiles and read their facts. Each
// checks its handles, holds the context's lock, never throws and returns a
// four-character status; a made profile carries one reference for the
// caller, and out-values are cleared on failure.
#pragma once

#include <cstdint>

namespace chrel {

class ChrelGlobals;
class ChrelProfile;
class ChrelString;
struct ChrelColorants;

// A profile of a copy of `length` bytes ('bPro' below 128 bytes or for a
// header that does not fit them). A profile over 8192 bytes that equals a
// profile of the database with its description comes back as that one.
uint32_t ChrelMakeProfileFromData(ChrelGlobals* context, ChrelProfile** profile,
                                  const void* data, uint32_t length);
// The same, the header's size field giving the length.
uint32_t ChrelMakeProfileFromDataNoSize(ChrelGlobals* context,
                                        ChrelProfile** profile,
                                        const void* data);
// A profile over the caller's bytes, not copied: they must outlive it.
uint32_t ChrelMakeProfileFromROM(ChrelGlobals* context, ChrelProfile** profile,
                                 const void* data);

uint32_t ChrelRetainProfile(ChrelGlobals* context, ChrelProfile* profile);
uint32_t ChrelReleaseProfile(ChrelGlobals* context, ChrelProfile* profile);

uint32_t ChrelGetProfileSize(ChrelGlobals* context, ChrelProfile* profile,
                             uint32_t* size);
// Copies the whole ICC data; the buffer must hold the profile's size.
uint32_t ChrelGetProfileData(ChrelGlobals* context, ChrelProfile* profile,
                             void* buffer);
uint32_t ChrelProfileIsInputCapable(ChrelGlobals* context,
                                    ChrelProfile* profile, uint32_t* flag);
uint32_t ChrelProfileIsOutputCapable(ChrelGlobals* context,
                                     ChrelProfile* profile, uint32_t* flag);
// 'mwpy' when the media white's Y exceeds 1.0, else 0.
uint32_t ChrelGetProfileWarning(ChrelGlobals* context, ChrelProfile* profile,
                                uint32_t* warning);
uint32_t ChrelGetProfileSpace(ChrelGlobals* context, ChrelProfile* profile,
                              uint32_t* space);
// The header's intent; 1 on failure.
uint32_t ChrelGetProfileIntent(ChrelGlobals* context, ChrelProfile* profile,
                               uint32_t* intent);
// The same profile when its header has the intent, else one that differs
// only there.
uint32_t ChrelMakeProfileWithIntent(ChrelGlobals* context,
                                    ChrelProfile** result,
                                    ChrelProfile* profile, uint32_t intent);
uint32_t ChrelGetProfileDescription(ChrelGlobals* context,
                                    ChrelProfile* profile,
                                    ChrelString** description);
// 'fnf ' for a profile that has no file.
uint32_t ChrelGetProfilePath(ChrelGlobals* context, ChrelProfile* profile,
                             ChrelString** path);
uint32_t ChrelGetProfileCopyright(ChrelGlobals* context, ChrelProfile* profile,
                                  ChrelString** copyright);
uint32_t ChrelProfilesEqual(ChrelGlobals* context, ChrelProfile* first,
                            ChrelProfile* second, uint32_t* equal);
// The header's identifier, else the computed one; zeros on failure.
uint32_t ChrelGetProfileID(ChrelGlobals* context, ChrelProfile* profile,
                           uint8_t identity[16]);
uint32_t ChrelGetProfileColorants(ChrelGlobals* context, ChrelProfile* profile,
                                  ChrelColorants* record);

}  // namespace chrel
