// The toolkit's client boundary: flat entry functions that the client
// templates call. Each entry takes the toolkit lock (unless it touches no
// shared state), checks its arguments, calls one toolkit operation and
// turns every failure into values of the result record, so that no
// exception ever reaches the client.
//
// Entries that hand back text owned by the toolkit keep the lock when they
// succeed (some only when they found something); the client copies the text
// and then calls the release entry of its group, which ends that hold.
#pragma once

#include "xmp/XMPMeta_Init.h"
#include "xmp/XMP_Const.h"
#include "xmp/XMP_Notify.h"

// The declarations below use both classes through pointers alone, so a forward declaration is
// enough and class layout stays out of code that includes nothing more.
class XMPMeta;
class XMPIterator;

// Carries the outcome of one call. A new record reads as success with zero values, so using one
// record per call keeps an earlier failure from being mistaken for a new one. Look at errorText
// before the other fields, because a failure reuses some of them for its own data.
struct XMPCall_Result {
  // Test against null and not for an empty string: "" still means that the call failed, just
  // without a message.
  XMP_StringPtr errorText = nullptr;  // null on success, else the message ("" when none)
  // Cast this to an object pointer after errorText has proved null. After a toolkit error it
  // points at marker text, not at an object.
  void* pointerValue = nullptr;       // a new object; "XMP" after a toolkit error
  double doubleValue = 0;
  // Needed beside int32Value because a number such as 5000000000 does not fit in 32 bits.
  XMP_Int64 int64Value = 0;
  // The field is unsigned, so a signed result carried here has to be cast back: -1 is held as
  // 4294967295. A nonzero error id would read as true to code that takes the field for a bool
  // before looking at errorText.
  XMP_Uns32 int32Value = 0;  // bool, count or options; the error id on failure
};

using XMP_AllocateProc = void* (*)(XMP_StringLen size);
using XMP_DeleteProc = void (*)(void* ptr);

// ---------------------------------------------------------------------------
// Process-wide entries (without the lock).

void XMPCall_Initialize(XMP_AllocateProc allocProc, XMP_DeleteProc deleteProc,
                        XMPCall_Result* wResult);
// Takes no result record, so the caller cannot learn of a failure here. Release objects and
// iterators first, since those calls still need the toolkit.
void XMPCall_Terminate();
void XMPCall_GetToolkitVersion(XMP_VersionInfo* info);

// ---------------------------------------------------------------------------
// Objects and their client references. A made object carries one reference.

void XMPCall_NewMeta(XMPCall_Result* wResult);
// A new object counts 1, one call here makes it 2, and two releases bring it to 0. A client that
// adopts the pointer from XMPCall_NewMeta already owns the first reference; adding one for it
// would keep the object alive after its last user.
void XMPCall_AddRefMeta(XMPMeta* xmpObj);
// Gives back one reference. The caller must treat its pointer as dead afterwards unless it holds
// another one.
void XMPCall_ReleaseMeta(XMPMeta* xmpObj);

// Release entries: each ends one kept hold of the lock; the arguments of the
// properties group are ignored.
void XMPCall_ReleaseOutput_Meta();
// Calls must pair one to one with kept holds: a missing one leaves other threads waiting for the
// lock, and an extra one would end a hold that does not exist.
void XMPCall_ReleaseOutput_Properties(const XMPMeta* xmpObj, const void* unused);
// The group of the call that returned the text decides which release entry fits, not the type of
// the object. Text from XMPCall_PackageForJPEG is released here although that call takes an
// XMPMeta.
void XMPCall_ReleaseOutput_Utils();
void XMPCall_ReleaseOutput_Iterator();

// ---------------------------------------------------------------------------
// Objects and properties (release: XMPCall_ReleaseOutput_Properties).

void XMPCall_GetObjectName(const XMPMeta* xmpObj, XMP_StringPtr* namePtr, XMP_StringLen* nameLen,
                           XMPCall_Result* wResult);
// Takes text and hands none back, so no release call follows, whether it succeeds or fails.
void XMPCall_SetObjectName(XMPMeta* xmpObj, XMP_StringPtr name, XMPCall_Result* wResult);
// The options come back as a plain number in int32Value. Nothing points into the toolkit
// afterwards, so no hold is left to end.
void XMPCall_GetObjectOptions(const XMPMeta* xmpObj, XMPCall_Result* wResult);
void XMPCall_SetObjectOptions(XMPMeta* xmpObj, XMP_OptionBits options, XMPCall_Result* wResult);
// The copy arrives in pointerValue with a reference of its own, so the caller has to release it as
// well as the source.
void XMPCall_Clone(const XMPMeta* xmpObj, XMP_OptionBits options, XMPCall_Result* wResult);
void XMPCall_Sort(XMPMeta* xmpObj, XMPCall_Result* wResult);
// The explicit size lets the buffer hold just a part of a document: XMP can be parsed over several
// calls, with an option bit saying that more input follows.
void XMPCall_ParseFromBuffer(XMPMeta* xmpObj, XMP_StringPtr buffer, XMP_StringLen bufferSize,
                             XMP_OptionBits options, XMPCall_Result* wResult);
// baseIndent counts levels of the indent string, not characters: with a two-space indent, a
// baseIndent of 3 starts the outermost lines six spaces in. The lock stays held while the client
// copies the packet, so a large one delays other threads for longer.
void XMPCall_SerializeToBuffer(const XMPMeta* xmpObj, XMP_StringPtr* rdfString,
                               XMP_StringLen* rdfSize, XMP_OptionBits options,
                               XMP_StringLen padding, XMP_StringPtr newline, XMP_StringPtr indent,
                               XMP_Index baseIndent, XMPCall_Result* wResult);

// A missing property is not a failure: errorText stays null and int32Value is 0. The lock is not
// kept in that case, so the client has to check the found flag before it copies the text and calls
// the release entry.
void XMPCall_GetProperty(const XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr propName,
                         XMP_StringPtr* propValue, XMP_StringLen* valueSize,
                         XMP_OptionBits* options, XMPCall_Result* wResult);
// To create a struct or array, pass a null propValue. CheckSetOptions refuses composite options
// together with a string, and "" counts as a string too.
void XMPCall_SetProperty(XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr propName,
                         XMP_StringPtr propValue, XMP_OptionBits options, XMPCall_Result* wResult);
// The answer is in int32Value. It is about presence and not content, so a property with an empty
// value still exists.
void XMPCall_DoesPropertyExist(const XMPMeta* xmpObj, XMP_StringPtr schemaNS,
                               XMP_StringPtr propName, XMPCall_Result* wResult);
// Deleting a property that is not there is no error in XMP, so no check for existence is needed
// beforehand.
void XMPCall_DeleteProperty(XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr propName,
                            XMPCall_Result* wResult);

// The count comes back in int32Value. A missing array and an empty one both give 0, so ask
// XMPCall_DoesPropertyExist when the difference matters.
void XMPCall_CountArrayItems(const XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr arrayName,
                             XMPCall_Result* wResult);
// arrayOptions describes the array and matters when it has to be created, while itemOptions
// describes the new item. Both have the same type, so the compiler will not notice if they are
// swapped.
void XMPCall_AppendArrayItem(XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr arrayName,
                             XMP_OptionBits arrayOptions, XMP_StringPtr itemValue,
                             XMP_OptionBits itemOptions, XMPCall_Result* wResult);
// XMP positions start at 1, so a loop runs from 1 up to and including the result of
// XMPCall_CountArrayItems. The internal IndexOfLangItem counts from 0 instead.
void XMPCall_SetArrayItem(XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr arrayName,
                          XMP_Index itemIndex, XMP_StringPtr itemValue, XMP_OptionBits options,
                          XMPCall_Result* wResult);
// Asking for item 4 of an array with three items gives "not found" and not an error, so the flag
// in int32Value must be checked as for XMPCall_GetProperty.
void XMPCall_GetArrayItem(const XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr arrayName,
                          XMP_Index itemIndex, XMP_StringPtr* itemValue, XMP_StringLen* valueSize,
                          XMP_OptionBits* options, XMPCall_Result* wResult);
void XMPCall_DoesArrayItemExist(const XMPMeta* xmpObj, XMP_StringPtr schemaNS,
                                XMP_StringPtr arrayName, XMP_Index itemIndex,
                                XMPCall_Result* wResult);
// Later items move up: once item 2 of 4 is gone, the former item 3 is item 2. A loop that deletes
// several items should therefore run from the highest index down.
void XMPCall_DeleteArrayItem(XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr arrayName,
                             XMP_Index itemIndex, XMPCall_Result* wResult);

// The first namespace and name locate the struct, the second pair the field inside it. The field
// needs its own namespace because it may differ from that of the struct.
void XMPCall_GetStructField(const XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr structName,
                            XMP_StringPtr fieldNS, XMP_StringPtr fieldName,
                            XMP_StringPtr* fieldValue, XMP_StringLen* valueSize,
                            XMP_OptionBits* options, XMPCall_Result* wResult);
void XMPCall_SetStructField(XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr structName,
                            XMP_StringPtr fieldNS, XMP_StringPtr fieldName,
                            XMP_StringPtr fieldValue, XMP_OptionBits options,
                            XMPCall_Result* wResult);
void XMPCall_DoesStructFieldExist(const XMPMeta* xmpObj, XMP_StringPtr schemaNS,
                                  XMP_StringPtr structName, XMP_StringPtr fieldNS,
                                  XMP_StringPtr fieldName, XMPCall_Result* wResult);
void XMPCall_DeleteStructField(XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr structName,
                               XMP_StringPtr fieldNS, XMP_StringPtr fieldName,
                               XMPCall_Result* wResult);

// A qualifier is attached to the property and is not part of its value. propName can be a path, so
// "dc:title[1]" with xml:lang asks for the language of the first title.
void XMPCall_GetQualifier(const XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr propName,
                          XMP_StringPtr qualNS, XMP_StringPtr qualName, XMP_StringPtr* qualValue,
                          XMP_StringLen* valueSize, XMP_OptionBits* options,
                          XMPCall_Result* wResult);
// An xml:lang qualifier must end up first in the node's qualifier list, because the language
// lookups in the implementation look at that position alone.
void XMPCall_SetQualifier(XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr propName,
                          XMP_StringPtr qualNS, XMP_StringPtr qualName, XMP_StringPtr qualValue,
                          XMP_OptionBits options, XMPCall_Result* wResult);
void XMPCall_DoesQualifierExist(const XMPMeta* xmpObj, XMP_StringPtr schemaNS,
                                XMP_StringPtr propName, XMP_StringPtr qualNS,
                                XMP_StringPtr qualName, XMPCall_Result* wResult);
// Removing a qualifier also has to update the options of its owner; RemoveSubtree does this for
// the last qualifier, for xml:lang and for rdf:type.
void XMPCall_DeleteQualifier(XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr propName,
                             XMP_StringPtr qualNS, XMP_StringPtr qualName, XMPCall_Result* wResult);

// Two texts come back under one hold, so copy both before the single release call. actualLang is
// needed because the match may be inexact: a request for "en-US" can be answered by the
// "x-default" item.
void XMPCall_GetLocalizedText(const XMPMeta* xmpObj, XMP_StringPtr schemaNS,
                              XMP_StringPtr arrayName, XMP_StringPtr genericLang,
                              XMP_StringPtr specificLang, XMP_StringPtr* actualLang,
                              XMP_StringLen* langSize, XMP_StringPtr* itemValue,
                              XMP_StringLen* valueSize, XMP_OptionBits* options,
                              XMPCall_Result* wResult);
// May change more than the item of the named language, since the "x-default" item often repeats
// the text of another one.
void XMPCall_SetLocalizedText(XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr arrayName,
                              XMP_StringPtr genericLang, XMP_StringPtr specificLang,
                              XMP_StringPtr itemValue, XMP_OptionBits options,
                              XMPCall_Result* wResult);

// The value is written into the caller's variable, so there is no text to release. Being found is
// separate from the value: a property holding "False" sets the found flag in int32Value and puts
// false into propValue.
void XMPCall_GetProperty_Bool(const XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr propName,
                              bool* propValue, XMP_OptionBits* options, XMPCall_Result* wResult);
// Suits values up to 2147483647; a property holding 3000000000 needs XMPCall_GetProperty_Int64.
void XMPCall_GetProperty_Int(const XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr propName,
                             XMP_Int32* propValue, XMP_OptionBits* options,
                             XMPCall_Result* wResult);
void XMPCall_GetProperty_Int64(const XMPMeta* xmpObj, XMP_StringPtr schemaNS,
                               XMP_StringPtr propName, XMP_Int64* propValue,
                               XMP_OptionBits* options, XMPCall_Result* wResult);
void XMPCall_GetProperty_Float(const XMPMeta* xmpObj, XMP_StringPtr schemaNS,
                               XMP_StringPtr propName, double* propValue, XMP_OptionBits* options,
                               XMPCall_Result* wResult);
// The caller supplies the whole record. Use its contents after errorText is null and the found
// flag is set.
void XMPCall_GetProperty_Date(const XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr propName,
                              DateTimeRecord* propValue, XMP_OptionBits* options,
                              XMPCall_Result* wResult);
// XMP stores simple values as text, so the typed setters convert first, and XMPCall_GetProperty
// later returns the converted string.
void XMPCall_SetProperty_Bool(XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr propName,
                              bool propValue, XMP_OptionBits options, XMPCall_Result* wResult);
void XMPCall_SetProperty_Int(XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr propName,
                             XMP_Int32 propValue, XMP_OptionBits options, XMPCall_Result* wResult);
void XMPCall_SetProperty_Int64(XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr propName,
                               XMP_Int64 propValue, XMP_OptionBits options,
                               XMPCall_Result* wResult);
void XMPCall_SetProperty_Float(XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr propName,
                               double propValue, XMP_OptionBits options, XMPCall_Result* wResult);
void XMPCall_SetProperty_Date(XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr propName,
                              const DateTimeRecord& propValue, XMP_OptionBits options,
                              XMPCall_Result* wResult);

// The dump reaches the client piece by piece through outProc, so there is nothing to copy or
// release at the end. refCon lets that routine find its own state.
void XMPCall_DumpObject(const XMPMeta* xmpObj, XMP_TextOutputProc outProc, void* refCon,
                        XMPCall_Result* wResult);

// ---------------------------------------------------------------------------
// Namespaces, aliases and process-wide settings (release:
// XMPCall_ReleaseOutput_Meta).

void XMPCall_RegisterNamespace(XMP_StringPtr namespaceURI, XMP_StringPtr suggestedPrefix,
                               XMP_StringPtr* registeredPrefix, XMP_StringLen* prefixSize,
                               XMPCall_Result* wResult);
// Prefixes are returned with their colon, as in "dc:". An unknown URI gives 0 in int32Value and
// keeps no hold.
void XMPCall_GetNamespacePrefix(XMP_StringPtr namespaceURI, XMP_StringPtr* namespacePrefix,
                                XMP_StringLen* prefixSize, XMPCall_Result* wResult);
// The reverse lookup of XMPCall_GetNamespacePrefix, with the same rule about checking the found
// flag before releasing.
void XMPCall_GetNamespaceURI(XMP_StringPtr namespacePrefix, XMP_StringPtr* namespaceURI,
                             XMP_StringLen* uriSize, XMPCall_Result* wResult);
void XMPCall_DeleteNamespace(XMP_StringPtr namespaceURI, XMPCall_Result* wResult);

// The alias pair comes first and the actual pair second. All four are plain strings, so a swapped
// call compiles and maps the wrong way round.
void XMPCall_RegisterAlias(XMP_StringPtr aliasNS, XMP_StringPtr aliasProp, XMP_StringPtr actualNS,
                           XMP_StringPtr actualProp, XMP_OptionBits arrayForm,
                           XMPCall_Result* wResult);
// Namespace and property name share one hold: copy both, then release once.
void XMPCall_ResolveAlias(XMP_StringPtr aliasNS, XMP_StringPtr aliasProp, XMP_StringPtr* actualNS,
                          XMP_StringLen* nsSize, XMP_StringPtr* actualProp, XMP_StringLen* propSize,
                          XMP_OptionBits* arrayForm, XMPCall_Result* wResult);
void XMPCall_DeleteAlias(XMP_StringPtr aliasNS, XMP_StringPtr aliasProp, XMPCall_Result* wResult);
void XMPCall_RegisterBuiltInAliases(XMP_StringPtr namespaceURI, XMPCall_Result* wResult);

void XMPCall_RegisterPropertyTraits(XMP_StringPtr schemaNS, XMP_StringPtr propName,
                                    XMP_OptionBits options, XMPCall_Result* wResult);
void XMPCall_MarkStaleProperties(XMPMeta* xmpObj, XMP_OptionBits options, XMPCall_Result* wResult);
void XMPCall_DumpNamespaces(XMP_TextOutputProc outProc, void* refCon, XMPCall_Result* wResult);
void XMPCall_DumpAliases(XMP_TextOutputProc outProc, void* refCon, XMPCall_Result* wResult);
void XMPCall_DumpPropertyTraits(XMP_TextOutputProc outProc, void* refCon, XMPCall_Result* wResult);
// The options come back in int32Value. Reading them here and writing them with
// XMPCall_SetGlobalOptions are two separate holds of the lock, so another thread can change them
// in between.
void XMPCall_GetGlobalOptions(XMPCall_Result* wResult);
void XMPCall_SetGlobalOptions(XMP_OptionBits options, XMPCall_Result* wResult);
// The two routines belong together: memory obtained from one allocator has to go back through the
// delete routine of the same pair.
void XMPCall_GetMemoryProcs(XMP_AllocateProc* allocProc, XMP_DeleteProc* deleteProc,
                            XMPCall_Result* wResult);

// The glue calls the client routine in the client's own way.
void XMPCall_RegisterNotify(XMP_NotifyGlueProc glue, XMP_NotifyProc clientProc, void* refCon,
                            XMPCall_Result* wResult);
// The routine alone identifies the registration. No refCon is passed, so this call cannot tell
// apart two registrations of one routine that differ just in refCon.
void XMPCall_UnregisterNotify(XMP_NotifyProc clientProc, XMPCall_Result* wResult);
void XMPCall_SendNotify(XMP_StringPtr message, XMPCall_Result* wResult);
void XMPCall_SetMIMEMapping(XMP_Uns32 fileFormat, XMP_StringPtr mimeType, XMPCall_Result* wResult);
void XMPCall_SetCreatorTool(XMP_StringPtr creatorTool, XMPCall_Result* wResult);

// ---------------------------------------------------------------------------
// Iterators (release: XMPCall_ReleaseOutput_Iterator). An iterator keeps its
// object alive until the iterator itself is released.

void XMPCall_NewIterator(XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr propName,
                         XMP_OptionBits options, XMPCall_Result* wResult);
// Takes no object, so unlike an iterator from XMPCall_NewIterator it keeps none alive.
void XMPCall_NewTableIterator(XMP_StringPtr schemaNS, XMP_StringPtr propName,
                              XMP_OptionBits options, XMPCall_Result* wResult);
// Counts references to the iterator, separately from those to the object it walks.
void XMPCall_AddRefIterator(XMPIterator* iter);
// When the last reference goes, the iterator gives up its object too. An object that the client
// has already released can therefore come to its end here.
void XMPCall_ReleaseIterator(XMPIterator* iter);
// int32Value tells whether there was another item; 0 ends the walk and leaves no hold. Otherwise
// copy the three texts, release once and call again, so a walk over ten items makes ten release
// calls and eleven calls here.
void XMPCall_IteratorNext(XMPIterator* iter, XMP_StringPtr* schemaNS, XMP_StringLen* nsSize,
                          XMP_StringPtr* propPath, XMP_StringLen* pathSize,
                          XMP_StringPtr* propValue, XMP_StringLen* valueSize,
                          XMP_OptionBits* propOptions, XMPCall_Result* wResult);
// Acts relative to the item that XMPCall_IteratorNext returned last, so call it after that step
// and before the next one.
void XMPCall_IteratorSkip(XMPIterator* iter, XMP_OptionBits options, XMPCall_Result* wResult);

// ---------------------------------------------------------------------------
// Utilities (release: XMPCall_ReleaseOutput_Utils). The date and number
// conversions to binary values run without the lock.

void XMPCall_SetTimeZone(DateTimeRecord* time, XMPCall_Result* wResult);
void XMPCall_CurrentDateTime(DateTimeRecord* time, XMPCall_Result* wResult);
// The record is both input and output: 10:00 at +02:00 becomes 08:00 UTC. Keep a copy if the
// original zone is still needed.
void XMPCall_ConvertToUTCTime(DateTimeRecord* time, XMPCall_Result* wResult);
// Changes the zone in which the moment is expressed, not the moment itself, and overwrites the
// record.
void XMPCall_ConvertToLocalTime(DateTimeRecord* time, XMPCall_Result* wResult);
// Text that is no date is reported through the result record, so check errorText before using
// binValue.
void XMPCall_ConvertToDate(XMP_StringPtr strValue, DateTimeRecord* binValue,
                           XMPCall_Result* wResult);
// The order comes back as a negative, zero or positive number and needs a cast to signed when read
// from int32Value. Zones count: 10:00 at +02:00 equals 08:00 UTC.
void XMPCall_CompareDateTime(const DateTimeRecord& left, const DateTimeRecord& right,
                             XMPCall_Result* wResult);
void XMPCall_ConvertToBool(XMP_StringPtr strValue, XMPCall_Result* wResult);
// The result record is the one way back for the number, so a negative value read from int32Value
// has to be cast to a signed type.
void XMPCall_ConvertToInt(XMP_StringPtr strValue, XMPCall_Result* wResult);
// The number is returned in int64Value, which holds what int32Value would cut off.
void XMPCall_ConvertToInt64(XMP_StringPtr strValue, XMPCall_Result* wResult);
void XMPCall_ConvertToFloat(XMP_StringPtr strValue, XMPCall_Result* wResult);

// Unlike the conversions to binary values, this group returns toolkit text, so it takes the lock
// and needs XMPCall_ReleaseOutput_Utils after the copy.
void XMPCall_ConvertFromBool(bool binValue, XMP_StringPtr* strValue, XMP_StringLen* strSize,
                             XMPCall_Result* wResult);
// format is a printf pattern and must suit a 32-bit integer: "%04d" turns 7 into "0007".
void XMPCall_ConvertFromInt(XMP_Int32 binValue, XMP_StringPtr format, XMP_StringPtr* strValue,
                            XMP_StringLen* strSize, XMPCall_Result* wResult);
void XMPCall_ConvertFromInt64(XMP_Int64 binValue, XMP_StringPtr format, XMP_StringPtr* strValue,
                              XMP_StringLen* strSize, XMPCall_Result* wResult);
void XMPCall_ConvertFromFloat(double binValue, XMP_StringPtr format, XMP_StringPtr* strValue,
                              XMP_StringLen* strSize, XMPCall_Result* wResult);
void XMPCall_ConvertFromDate(const DateTimeRecord& binValue, XMP_StringPtr* strValue,
                             XMP_StringLen* strSize, XMPCall_Result* wResult);
// The length is explicit because raw data may contain zero bytes. The output is larger: 4
// characters for each started group of 3 bytes, so 5 bytes give 8 characters.
void XMPCall_EncodeToBase64(XMP_StringPtr rawStr, XMP_StringLen rawLen, XMP_StringPtr* encodedStr,
                            XMP_StringLen* encodedLen, XMPCall_Result* wResult);
// Copy by rawLen and not up to the first zero byte, which may be part of the decoded data.
void XMPCall_DecodeFromBase64(XMP_StringPtr encodedStr, XMP_StringLen encodedLen,
                              XMP_StringPtr* rawStr, XMP_StringLen* rawLen,
                              XMPCall_Result* wResult);

// Builds a path and reads no object, so the item need not exist: array "dc:subject" with index 3
// gives "dc:subject[3]".
void XMPCall_ComposeArrayItemPath(XMP_StringPtr schemaNS, XMP_StringPtr arrayName,
                                  XMP_Index itemIndex, XMP_StringPtr* fullPath,
                                  XMP_StringLen* pathSize, XMPCall_Result* wResult);
// Joins struct and field with a slash, giving a path such as "xmpMM:DerivedFrom/stRef:instanceID".
void XMPCall_ComposeStructFieldPath(XMP_StringPtr schemaNS, XMP_StringPtr structName,
                                    XMP_StringPtr fieldNS, XMP_StringPtr fieldName,
                                    XMP_StringPtr* fullPath, XMP_StringLen* pathSize,
                                    XMPCall_Result* wResult);
// Marks the last step as a qualifier with "?", as in "dc:title[1]/?xml:lang", which keeps it
// distinct from a struct field.
void XMPCall_ComposeQualifierPath(XMP_StringPtr schemaNS, XMP_StringPtr propName,
                                  XMP_StringPtr qualNS, XMP_StringPtr qualName,
                                  XMP_StringPtr* fullPath, XMP_StringLen* pathSize,
                                  XMPCall_Result* wResult);
// Selects an item by language instead of position, as in dc:title[?xml:lang="en-US"], so the path
// stays valid when items move.
void XMPCall_ComposeLangSelector(XMP_StringPtr schemaNS, XMP_StringPtr arrayName,
                                 XMP_StringPtr langName, XMP_StringPtr* fullPath,
                                 XMP_StringLen* pathSize, XMPCall_Result* wResult);
// Selects the struct in an array whose named field has the given value, so it also survives
// reordering.
void XMPCall_ComposeFieldSelector(XMP_StringPtr schemaNS, XMP_StringPtr arrayName,
                                  XMP_StringPtr fieldNS, XMP_StringPtr fieldName,
                                  XMP_StringPtr fieldValue, XMP_StringPtr* fullPath,
                                  XMP_StringLen* pathSize, XMPCall_Result* wResult);

// Joins the items into one string: "a" and "b" with the separator "; " give "a; b". Quotes are
// needed so that an item containing a separator can be split correctly again.
void XMPCall_CatenateArrayItems(const XMPMeta* xmpObj, XMP_StringPtr schemaNS,
                                XMP_StringPtr arrayName, XMP_StringPtr separator,
                                XMP_StringPtr quotes, XMP_OptionBits options,
                                XMP_StringPtr* catedStr, XMP_StringLen* catedLen,
                                XMPCall_Result* wResult);
// The reverse of XMPCall_CatenateArrayItems: it writes the items into the object and returns no
// text, so there is nothing to release.
void XMPCall_SeparateArrayItems(XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr arrayName,
                                XMP_OptionBits options, XMP_StringPtr catedStr,
                                XMPCall_Result* wResult);
// One toolkit lock covers both objects, so two threads copying in opposite directions cannot block
// each other for good.
void XMPCall_DuplicateSubtree(const XMPMeta* source, XMPMeta* dest, XMP_StringPtr sourceNS,
                              XMP_StringPtr sourceRoot, XMP_StringPtr destNS,
                              XMP_StringPtr destRoot, XMP_OptionBits options,
                              XMPCall_Result* wResult);
void XMPCall_AppendProperties(const XMPMeta* source, XMPMeta* dest, XMP_OptionBits options,
                              XMPCall_Result* wResult);
void XMPCall_RemoveProperties(XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr propName,
                              XMP_OptionBits options, XMPCall_Result* wResult);
// Returns three texts under one hold; copy them all before the single release. The extended packet
// takes what does not fit into the standard one, and the digest ties the two together.
void XMPCall_PackageForJPEG(const XMPMeta* xmpObj, XMP_StringPtr* stdStr, XMP_StringLen* stdLen,
                            XMP_StringPtr* extStr, XMP_StringLen* extLen, XMP_StringPtr* digestStr,
                            XMP_StringLen* digestLen, XMPCall_Result* wResult);
// Changes fullXMP and just reads extendedXMP, so parse the standard packet into the first
// argument.
void XMPCall_MergeFromJPEG(XMPMeta* fullXMP, const XMPMeta* extendedXMP, XMPCall_Result* wResult);

void XMPCall_RemoveDifferences(XMPMeta* multiXMP, XMP_StringPtr schemaNS, XMP_StringPtr propName,
                               XMPCall_Result* wResult);
// The path is toolkit text and follows the copy-then-release rule of this group.
void XMPCall_GetMergedListPath(const XMPMeta* multiXMP, XMP_StringPtr schemaNS,
                               XMP_StringPtr propName, XMP_StringPtr* listPath,
                               XMP_StringLen* pathSize, XMPCall_Result* wResult);
// Both records belong to the caller, so no release call follows.
void XMPCall_GetDateRange(const XMPMeta* multiXMP, XMP_StringPtr schemaNS, XMP_StringPtr propName,
                          DateTimeRecord* oldest, DateTimeRecord* newest, XMPCall_Result* wResult);
void XMPCall_IsPropertyDiffering(const XMPMeta* multiXMP, XMP_StringPtr schemaNS,
                                 XMP_StringPtr propName, XMPCall_Result* wResult);
// The source comes first and the changed object second. XMPCall_MergeIntoMultiXMP swaps the roles
// of the two, and with two non-const pointers the compiler would not notice a wrong order.
void XMPCall_ApplyMultiXMP(const XMPMeta* multiXMP, XMPMeta* fileXMP, XMPCall_Result* wResult);
void XMPCall_MergeIntoMultiXMP(const XMPMeta* fileXMP, XMPMeta* multiXMP, XMPCall_Result* wResult);
void XMPCall_LoadWorkingXMP(XMPMeta* workingXMP, XMP_StringPtr buffer, XMP_StringLen length,
                            XMPCall_Result* wResult);

void XMPCall_IsInManifest(const XMPMeta* xmpObj, const XMPMeta* otherXMP, XMPCall_Result* wResult);
void XMPCall_DeleteManifest(XMPMeta* xmpObj, XMPCall_Result* wResult);
// sourceXMP is read and xmpObj is changed; both are covered by the same hold of the lock.
void XMPCall_SetManifestItem(XMPMeta* xmpObj, XMP_Index itemIndex, XMP_Uns32 embedForm,
                             const XMPMeta* sourceXMP, XMP_StringPtr filePath,
                             XMPCall_Result* wResult);
void XMPCall_DeleteManifestItem(XMPMeta* xmpObj, XMP_Index itemIndex, XMPCall_Result* wResult);
// The new item count comes back in int32Value.
void XMPCall_AppendManifestItem(XMPMeta* xmpObj, XMP_Uns32 embedForm, const XMPMeta* sourceXMP,
                                XMP_StringPtr filePath, XMPCall_Result* wResult);
// The format code comes before the object here, whereas XMPCall_NewDerivedDocumentXMP takes the
// object first.
void XMPCall_PrepareForSave(XMP_Uns32 fileFormat, XMPMeta* xmpObj, XMPCall_Result* wResult);
// Despite its name it returns no new object: it works on xmpObj, which the caller has to make
// beforehand and still owns afterwards.
void XMPCall_NewDocumentXMP(XMP_Uns32 fileFormat, XMP_StringPtr objectName, XMPMeta* xmpObj,
                            XMPCall_Result* wResult);
void XMPCall_NewDerivedDocumentXMP(XMPMeta* xmpObj, XMP_StringPtr objectName,
                                   XMP_StringPtr renditionClass, XMP_StringPtr renditionParams,
                                   XMP_StringPtr filePath, XMP_Uns32 fileFormat,
                                   const XMPMeta* sourceXMP, XMPCall_Result* wResult);
