/*
 * The flat entry points through which clients reach the toolkit. An entry with a result record
 * runs its work as a lambda inside Locked or Unlocked, which turn any exception into fields of
 * XMPCall_Result, so none crosses the boundary. Values come back in that record or through
 * optional output pointers. When text is handed out, the toolkit lock stays held after the call,
 * and the client must copy the text and then call a ReleaseOutput entry. Objects and iterators are
 * counted references, changed under the same lock.
 */
#include "xmp/XMPCall.h"

#include <exception>
#include <memory>
#include <string>

#include "xmp/XMPDocOps.h"
#include "xmp/XMPIterator.h"
#include "xmp/XMPMeta.h"
#include "xmp/XMPUtils.h"
#include "xmp/XMP_Error.h"
#include "xmp/XMP_Lock.h"
#include "xmp/XMP_Registry.h"

namespace {

// ---------------------------------------------------------------------------
// Argument checks: a text counts as missing when it is null or empty.

struct Check {
  // The XMP error id that ends up in int32Value when the check fails.
  XMP_Int32 id;
  // Names the argument at fault for the client.
  XMP_StringPtr message;
};

// One entry for each role an argument can play. Namespace URIs and prefixes report BadSchema,
// names of properties, arrays, structs, fields and qualifiers report BadPath, and the rest
// BadArgument. A new check should keep to that split, since the id is what a client can test.
constexpr Check kCheckNS{kXMPError_BadSchema, "Empty schema namespace URI"};
constexpr Check kCheckProp{kXMPError_BadPath, "Empty property name"};
constexpr Check kCheckArray{kXMPError_BadPath, "Empty array name"};
constexpr Check kCheckStruct{kXMPError_BadPath, "Empty struct name"};
constexpr Check kCheckFieldNS{kXMPError_BadSchema, "Empty field namespace URI"};
constexpr Check kCheckField{kXMPError_BadPath, "Empty field name"};
constexpr Check kCheckQualNS{kXMPError_BadSchema, "Empty qualifier namespace URI"};
constexpr Check kCheckQual{kXMPError_BadPath, "Empty qualifier name"};
constexpr Check kCheckSpecificLang{kXMPError_BadArgument, "Empty specific language"};
constexpr Check kCheckLang{kXMPError_BadArgument, "Empty language name"};
constexpr Check kCheckURI{kXMPError_BadSchema, "Empty namespace URI"};
constexpr Check kCheckPrefix{kXMPError_BadSchema, "Empty namespace prefix"};
constexpr Check kCheckSuggested{kXMPError_BadSchema, "Empty suggested prefix"};
constexpr Check kCheckAliasNS{kXMPError_BadSchema, "Empty alias namespace URI"};
constexpr Check kCheckAliasProp{kXMPError_BadPath, "Empty alias property name"};
constexpr Check kCheckActualNS{kXMPError_BadSchema, "Empty actual namespace URI"};
constexpr Check kCheckActualProp{kXMPError_BadPath, "Empty actual property name"};
// This entry and the next two, like kCheckDate, go with NeedPointer, where only null is refused.
// The text entries go with Need, which refuses empty text as well.
constexpr Check kCheckOutProc{kXMPError_BadArgument, "Null client output routine"};
constexpr Check kCheckNotify{kXMPError_BadArgument, "Null client notify routine"};
constexpr Check kCheckOutXMP{kXMPError_BadArgument, "Output XMP pointer is null"};
constexpr Check kCheckSourceNS{kXMPError_BadSchema, "Empty source schema URI"};
constexpr Check kCheckSourceRoot{kXMPError_BadPath, "Empty source root name"};
constexpr Check kCheckDate{kXMPError_BadArgument, "Null output date"};
constexpr Check kCheckString{kXMPError_BadArgument, "Empty string value"};

// Null is tested before the first character is read. It reports by throwing, so it has to be
// called inside a Locked or Unlocked body, where the throw becomes a recorded failure.
void Need(XMP_StringPtr text, const Check& check) {
  if (text == nullptr || *text == 0) XMP_Throw(check.id, check.message);
}

// For objects, records and callbacks, where there is no notion of empty. Callbacks reach it
// through a cast that serves the null test alone.
void NeedPointer(const void* pointer, const Check& check) {
  if (pointer == nullptr) XMP_Throw(check.id, check.message);
}

// For optional text. After it the toolkit can no longer tell a missing argument from an empty one,
// so entries where that matters pass the pointer on as it is.
XMP_StringPtr OrEmpty(XMP_StringPtr text) { return text == nullptr ? "" : text; }

// ---------------------------------------------------------------------------
// Scratch outputs stand in for the output pointers a client leaves null, so
// toolkit operations never test theirs. Per thread, since the conversions
// run without the lock.

thread_local XMP_StringPtr tVoidText = nullptr;
// One variable serves all omitted outputs of its type. If a client leaves out both the language
// and the value of GetLocalizedText, both writes go to the same place, which does no harm because
// nothing reads it back.
thread_local XMP_StringLen tVoidLength = 0;
thread_local XMP_OptionBits tVoidOptions = 0;

// The overload is picked by pointer type, so a call reads the same for each output. The result is
// never null.
XMP_StringPtr* Out(XMP_StringPtr* text) { return text != nullptr ? text : &tVoidText; }
// XMP_StringLen and XMP_OptionBits must stay distinct types; if they became the same, this
// overload and the next would define one function twice.
XMP_StringLen* Out(XMP_StringLen* length) { return length != nullptr ? length : &tVoidLength; }
XMP_OptionBits* Out(XMP_OptionBits* options) {
  return options != nullptr ? options : &tVoidOptions;
}

// ---------------------------------------------------------------------------
// Failures. The text of a standard exception is copied before the exception
// object dies, into storage that lives until the thread's next failure.

thread_local std::string tErrorText;

// Copying may need memory and fail in turn. The function is noexcept and runs during failure
// handling, so it falls back to an empty literal; an exception leaving it would end the process.
XMP_StringPtr KeepText(const char* text) noexcept {
  try {
    tErrorText.assign(text == nullptr ? "" : text);
    return tErrorText.c_str();
  } catch (...) {
    return "";
  }
}

// Called from a catch handler: records the exception being handled.
void StoreFailure(XMPCall_Result* wResult) noexcept {
  // Static, so the pointer stored in pointerValue stays good after the call.
  static constexpr char kToolkitMark[] = "XMP";
  try {
    // Throws the current exception again so that one function can sort it by type. This works only
    // while a handler is active: with no exception in flight, a bare throw ends the process.
    throw;
  } catch (const XMP_Error& error) {
    // This branch alone sets pointerValue, which sets a toolkit error apart from the two kinds
    // below; those leave the field as it was.
    wResult->int32Value = static_cast<XMP_Uns32>(error.GetID());
    wResult->pointerValue = const_cast<char*>(kToolkitMark);
    // The pointer is handed on without a copy, so a message needs storage that outlives the
    // exception object. A null message becomes empty text, because a null errorText stands for
    // success.
    wResult->errorText = error.GetErrMsg() == nullptr ? "" : error.GetErrMsg();
  } catch (const std::exception& error) {
    wResult->int32Value = kXMPError_StdException;
    wResult->errorText = KeepText(error.what());
  } catch (...) {
    wResult->int32Value = kXMPError_UnknownException;
    wResult->errorText = "Caught unknown exception";
  }
}

// What happens to the lock after a successful body.
constexpr bool kKeepLock = true;
// These names give meaning to the bool a body returns. Lookups return their found flag in its
// place, so the lock is kept exactly when there is output for the client to read.
constexpr bool kReleaseLock = false;

// Runs an entry's body under the toolkit lock. The body returns whether the
// hold is kept for the client's release entry; on a failure the holder
// releases the lock while the exception unwinds.
template <typename Body>
void Locked(XMPCall_Result* wResult, Body&& body) {
  // Cleared first, so that after the call a null errorText means success and anything else a
  // failure.
  wResult->errorText = nullptr;
  try {
    // Declared inside the try block: a throw destroys it, and so gives up the lock, before the
    // handler runs. StoreFailure therefore works without the lock, on the caller's record and
    // per-thread storage.
    XMP_AutoLock lock;
    // Reached only when the body returned normally. From here the client owes one ReleaseOutput
    // call; without it the hold is never given up.
    if (body()) lock.KeepLock();
  } catch (...) {
    StoreFailure(wResult);
  }
}

template <typename Body>
void Unlocked(XMPCall_Result* wResult, Body&& body) {
  // The same failure handling as Locked, without a lock. It suits bodies that leave no toolkit
  // text in the client's hands, as there is no hold that could protect it.
  wResult->errorText = nullptr;
  try {
    body();
  } catch (...) {
    StoreFailure(wResult);
  }
}

// Entries without a result record swallow every failure.
template <typename Body>
void Quietly(Body&& body) noexcept {
  // For the reference counting entries, which have no way to report. The lock goes with its holder
  // both after a normal end and after a throw.
  try {
    XMP_AutoLock lock;
    body();
  } catch (...) {
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Process-wide entries

void XMPCall_Initialize(XMP_AllocateProc allocProc, XMP_DeleteProc deleteProc,
                        XMPCall_Result* wResult) {
  Unlocked(wResult, [&] {
    // Compares the two null tests, so it is true when exactly one function is given. Both or
    // neither passes.
    if ((allocProc == nullptr) != (deleteProc == nullptr))
      XMP_Throw(kXMPError_BadArgument,
                "The allocate/delete functions must be provided together or not at all");
    // XMPMeta::Initialize learns only whether an allocator pair was given; the functions
    // themselves go no further than the test above.
    wResult->int32Value = XMPMeta::Initialize(allocProc != nullptr);
  });
}

void XMPCall_Terminate() {
  // There is no record to fill, so a failure ends here and the client cannot see it.
  try {
    XMPMeta::Terminate();
  } catch (...) {
  }
}

void XMPCall_GetToolkitVersion(XMP_VersionInfo* info) {
  if (info != nullptr) XMPMeta::GetToolkitVersion(info);
}

// ---------------------------------------------------------------------------
// Objects and references

void XMPCall_NewMeta(XMPCall_Result* wResult) {
  Locked(wResult, [&] {
    // Owned by the unique_ptr until release, so a throw before that point frees the object.
    auto xmpObj = std::make_unique<XMPMeta>();
    // The one reference belongs to the client, who gives it back through XMPCall_ReleaseMeta.
    xmpObj->refCount = 1;
    wResult->pointerValue = xmpObj.release();
    // The object pointer is the whole result and the reference count protects it, so there is no
    // text to hold the lock for.
    return kReleaseLock;
  });
}

// The count is an ordinary member changed under the toolkit lock. Code that touches refCount
// elsewhere has to hold that lock too.
void XMPCall_AddRefMeta(XMPMeta* xmpObj) {
  Quietly([&] {
    if (xmpObj != nullptr) ++xmpObj->refCount;
  });
}

void XMPCall_ReleaseMeta(XMPMeta* xmpObj) {
  Quietly([&] {
    if (xmpObj == nullptr) return;
    // The object goes with its last reference. A client holding one object and one iterator over
    // it sees the count at 2: this call brings it to 1, and the object lives on until the iterator
    // is released.
    if (--xmpObj->refCount <= 0) delete xmpObj;
  });
}

// Ends the hold that an entry kept for its output. Call it once after each successful call that
// kept the lock, and not after a failure or a lookup that found nothing, since those have already
// released it. Text received from the toolkit should be copied before this call.
void XMPCall_ReleaseOutput_Meta() { XMP_ExitToolkitLock(); }
// Both arguments are ignored. The release entries differ in name and signature, yet they leave the
// same lock.
void XMPCall_ReleaseOutput_Properties(const XMPMeta* /*xmpObj*/, const void* /*unused*/) {
  XMP_ExitToolkitLock();
}
void XMPCall_ReleaseOutput_Utils() { XMP_ExitToolkitLock(); }
void XMPCall_ReleaseOutput_Iterator() { XMP_ExitToolkitLock(); }

// ---------------------------------------------------------------------------
// Objects and properties

void XMPCall_GetObjectName(const XMPMeta* xmpObj, XMP_StringPtr* namePtr, XMP_StringLen* nameLen,
                           XMPCall_Result* wResult) {
  // The lock is kept even when both outputs were null, so the client has to release whatever it
  // asked for.
  Locked(wResult, [&] {
    xmpObj->GetObjectName(Out(namePtr), Out(nameLen));
    return kKeepLock;
  });
}

void XMPCall_SetObjectName(XMPMeta* xmpObj, XMP_StringPtr name, XMPCall_Result* wResult) {
  Locked(wResult, [&] {
    // A null name arrives as an empty one.
    xmpObj->SetObjectName(OrEmpty(name));
    return kReleaseLock;
  });
}

void XMPCall_GetObjectOptions(const XMPMeta* /*xmpObj*/, XMPCall_Result* wResult) {
  Locked(wResult, [&] {
    // The same answer for every object, which is why the parameter has no name.
    wResult->int32Value = 0;
    return kReleaseLock;
  });
}

void XMPCall_SetObjectOptions(XMPMeta* xmpObj, XMP_OptionBits options, XMPCall_Result* wResult) {
  Locked(wResult, [&] {
    xmpObj->SetObjectOptions(options);
    return kReleaseLock;
  });
}

void XMPCall_Clone(const XMPMeta* xmpObj, XMP_OptionBits options, XMPCall_Result* wResult) {
  Locked(wResult, [&] {
    // The copy is owned here until its count is set, so nothing leaks on a throw.
    std::unique_ptr<XMPMeta> clone(xmpObj->Clone(options));
    // The clone starts with a single reference of its own, however many the source object has.
    clone->refCount = 1;
    wResult->pointerValue = clone.release();
    return kReleaseLock;
  });
}

void XMPCall_Sort(XMPMeta* xmpObj, XMPCall_Result* wResult) {
  Locked(wResult, [&] {
    xmpObj->Sort();
    return kReleaseLock;
  });
}

void XMPCall_ParseFromBuffer(XMPMeta* xmpObj, XMP_StringPtr buffer, XMP_StringLen bufferSize,
                             XMP_OptionBits options, XMPCall_Result* wResult) {
  // The object takes in the packet under the lock. Nothing is handed back as text, so the lock
  // goes at the end.
  Locked(wResult, [&] {
    xmpObj->ParseFromBuffer(buffer, bufferSize, options);
    return kReleaseLock;
  });
}

void XMPCall_SerializeToBuffer(const XMPMeta* xmpObj, XMP_StringPtr* rdfString,
                               XMP_StringLen* rdfSize, XMP_OptionBits options,
                               XMP_StringLen padding, XMP_StringPtr newline, XMP_StringPtr indent,
                               XMP_Index baseIndent, XMPCall_Result* wResult) {
  Locked(wResult, [&] {
    // A null newline or indent arrives as empty text. The packet comes back as a pointer and a
    // length, and the lock is kept so that the client can copy it first.
    xmpObj->SerializeToBuffer(Out(rdfString), Out(rdfSize), options, padding, OrEmpty(newline),
                              OrEmpty(indent), baseIndent);
    return kKeepLock;
  });
}

void XMPCall_GetProperty(const XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr propName,
                         XMP_StringPtr* propValue, XMP_StringLen* valueSize,
                         XMP_OptionBits* options, XMPCall_Result* wResult) {
  Locked(wResult, [&] {
    // The checks run inside the body on purpose: a throw here unwinds through the lock holder and
    // is recorded like any other failure. Done outside the lambda, it would escape to the client.
    Need(schemaNS, kCheckNS);
    Need(propName, kCheckProp);
    // The pattern shared by the lookups that return text. The flag goes to int32Value as 1 or 0
    // and also decides about the lock, so a client must call the release entry only when it reads
    // 1.
    const bool found =
        xmpObj->GetProperty(schemaNS, propName, Out(propValue), Out(valueSize), Out(options));
    wResult->int32Value = found;
    return found;
  });
}

void XMPCall_SetProperty(XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr propName,
                         XMP_StringPtr propValue, XMP_OptionBits options, XMPCall_Result* wResult) {
  Locked(wResult, [&] {
    Need(schemaNS, kCheckNS);
    Need(propName, kCheckProp);
    // The value goes on as given, null included, so XMPMeta can still tell a missing value from an
    // empty one.
    xmpObj->SetProperty(schemaNS, propName, propValue, options);
    return kReleaseLock;
  });
}

void XMPCall_DoesPropertyExist(const XMPMeta* xmpObj, XMP_StringPtr schemaNS,
                               XMP_StringPtr propName, XMPCall_Result* wResult) {
  Locked(wResult, [&] {
    Need(schemaNS, kCheckNS);
    Need(propName, kCheckProp);
    // The answer is a plain 1 or 0 in the record. Unlike a successful GetProperty, this leaves
    // nothing to release, even when the property exists.
    wResult->int32Value = xmpObj->DoesPropertyExist(schemaNS, propName);
    return kReleaseLock;
  });
}

void XMPCall_DeleteProperty(XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr propName,
                            XMPCall_Result* wResult) {
  Locked(wResult, [&] {
    Need(schemaNS, kCheckNS);
    Need(propName, kCheckProp);
    // The record says nothing about whether the property was there; it tells only of failures.
    xmpObj->DeleteProperty(schemaNS, propName);
    return kReleaseLock;
  });
}

void XMPCall_CountArrayItems(const XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr arrayName,
                             XMPCall_Result* wResult) {
  Locked(wResult, [&] {
    Need(schemaNS, kCheckNS);
    Need(arrayName, kCheckArray);
    // The count travels in the unsigned int32Value field, hence the cast.
    wResult->int32Value = static_cast<XMP_Uns32>(xmpObj->CountArrayItems(schemaNS, arrayName));
    return kReleaseLock;
  });
}

void XMPCall_AppendArrayItem(XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr arrayName,
                             XMP_OptionBits arrayOptions, XMP_StringPtr itemValue,
                             XMP_OptionBits itemOptions, XMPCall_Result* wResult) {
  Locked(wResult, [&] {
    Need(schemaNS, kCheckNS);
    Need(arrayName, kCheckArray);
    // Two sets of options travel together: arrayOptions concerns the array and itemOptions the new
    // item. Swapping them would still compile, as both have the same type.
    xmpObj->AppendArrayItem(schemaNS, arrayName, arrayOptions, itemValue, itemOptions);
    return kReleaseLock;
  });
}

void XMPCall_SetArrayItem(XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr arrayName,
                          XMP_Index itemIndex, XMP_StringPtr itemValue, XMP_OptionBits options,
                          XMPCall_Result* wResult) {
  Locked(wResult, [&] {
    Need(schemaNS, kCheckNS);
    Need(arrayName, kCheckArray);
    // The index is not checked here; any rule about its range is up to XMPMeta.
    xmpObj->SetArrayItem(schemaNS, arrayName, itemIndex, itemValue, options);
    return kReleaseLock;
  });
}

void XMPCall_GetArrayItem(const XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr arrayName,
                          XMP_Index itemIndex, XMP_StringPtr* itemValue, XMP_StringLen* valueSize,
                          XMP_OptionBits* options, XMPCall_Result* wResult) {
  Locked(wResult, [&] {
    Need(schemaNS, kCheckNS);
    Need(arrayName, kCheckArray);
    // Follows GetProperty: the lock stays held only when the item was found.
    const bool found = xmpObj->GetArrayItem(schemaNS, arrayName, itemIndex, Out(itemValue),
                                            Out(valueSize), Out(options));
    wResult->int32Value = found;
    return found;
  });
}

void XMPCall_DoesArrayItemExist(const XMPMeta* xmpObj, XMP_StringPtr schemaNS,
                                XMP_StringPtr arrayName, XMP_Index itemIndex,
                                XMPCall_Result* wResult) {
  Locked(wResult, [&] {
    Need(schemaNS, kCheckNS);
    Need(arrayName, kCheckArray);
    // No value is handed out, so the lock is released whether or not the item exists.
    wResult->int32Value = xmpObj->DoesArrayItemExist(schemaNS, arrayName, itemIndex);
    return kReleaseLock;
  });
}

void XMPCall_DeleteArrayItem(XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr arrayName,
                             XMP_Index itemIndex, XMPCall_Result* wResult) {
  Locked(wResult, [&] {
    Need(schemaNS, kCheckNS);
    Need(arrayName, kCheckArray);
    xmpObj->DeleteArrayItem(schemaNS, arrayName, itemIndex);
    return kReleaseLock;
  });
}

namespace {

// The argument test shared by the struct field entries and XMPCall_ComposeStructFieldPath. The
// first missing argument decides the error: with structName and fieldName both empty, the client
// gets "Empty struct name". It throws, so it belongs inside a body.
void CheckStructArgs(XMP_StringPtr schemaNS, XMP_StringPtr structName, XMP_StringPtr fieldNS,
                     XMP_StringPtr fieldName) {
  Need(schemaNS, kCheckNS);
  Need(structName, kCheckStruct);
  Need(fieldNS, kCheckFieldNS);
  Need(fieldName, kCheckField);
}

// The counterpart for qualifiers, shared with XMPCall_ComposeQualifierPath. The owner is checked
// before the qualifier, and within each pair the namespace before the name.
void CheckQualifierArgs(XMP_StringPtr schemaNS, XMP_StringPtr propName, XMP_StringPtr qualNS,
                        XMP_StringPtr qualName) {
  Need(schemaNS, kCheckNS);
  Need(propName, kCheckProp);
  Need(qualNS, kCheckQualNS);
  Need(qualName, kCheckQual);
}

}  // namespace

void XMPCall_GetStructField(const XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr structName,
                            XMP_StringPtr fieldNS, XMP_StringPtr fieldName,
                            XMP_StringPtr* fieldValue, XMP_StringLen* valueSize,
                            XMP_OptionBits* options, XMPCall_Result* wResult) {
  Locked(wResult, [&] {
    CheckStructArgs(schemaNS, structName, fieldNS, fieldName);
    // The field is named by two pairs, the struct's namespace and name and then the field's own.
    // All four have the same type, so the compiler will not notice an exchange.
    const bool found = xmpObj->GetStructField(schemaNS, structName, fieldNS, fieldName,
                                              Out(fieldValue), Out(valueSize), Out(options));
    wResult->int32Value = found;
    return found;
  });
}

void XMPCall_SetStructField(XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr structName,
                            XMP_StringPtr fieldNS, XMP_StringPtr fieldName,
                            XMP_StringPtr fieldValue, XMP_OptionBits options,
                            XMPCall_Result* wResult) {
  Locked(wResult, [&] {
    CheckStructArgs(schemaNS, structName, fieldNS, fieldName);
    // fieldValue is not mapped by OrEmpty, as in XMPCall_SetProperty.
    xmpObj->SetStructField(schemaNS, structName, fieldNS, fieldName, fieldValue, options);
    return kReleaseLock;
  });
}

void XMPCall_DoesStructFieldExist(const XMPMeta* xmpObj, XMP_StringPtr schemaNS,
                                  XMP_StringPtr structName, XMP_StringPtr fieldNS,
                                  XMP_StringPtr fieldName, XMPCall_Result* wResult) {
  Locked(wResult, [&] {
    CheckStructArgs(schemaNS, structName, fieldNS, fieldName);
    // Leaves no hold behind, unlike a successful XMPCall_GetStructField.
    wResult->int32Value = xmpObj->DoesStructFieldExist(schemaNS, structName, fieldNS, fieldName);
    return kReleaseLock;
  });
}

void XMPCall_DeleteStructField(XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr structName,
                               XMP_StringPtr fieldNS, XMP_StringPtr fieldName,
                               XMPCall_Result* wResult) {
  Locked(wResult, [&] {
    CheckStructArgs(schemaNS, structName, fieldNS, fieldName);
    xmpObj->DeleteStructField(schemaNS, structName, fieldNS, fieldName);
    return kReleaseLock;
  });
}

void XMPCall_GetQualifier(const XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr propName,
                          XMP_StringPtr qualNS, XMP_StringPtr qualName, XMP_StringPtr* qualValue,
                          XMP_StringLen* valueSize, XMP_OptionBits* options,
                          XMPCall_Result* wResult) {
  Locked(wResult, [&] {
    CheckQualifierArgs(schemaNS, propName, qualNS, qualName);
    // The three outputs may each be null, independently of the others; Out supplies scratch for
    // those left out.
    const bool found = xmpObj->GetQualifier(schemaNS, propName, qualNS, qualName, Out(qualValue),
                                            Out(valueSize), Out(options));
    wResult->int32Value = found;
    return found;
  });
}

void XMPCall_SetQualifier(XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr propName,
                          XMP_StringPtr qualNS, XMP_StringPtr qualName, XMP_StringPtr qualValue,
                          XMP_OptionBits options, XMPCall_Result* wResult) {
  Locked(wResult, [&] {
    CheckQualifierArgs(schemaNS, propName, qualNS, qualName);
    // A null qualValue is passed on as null.
    xmpObj->SetQualifier(schemaNS, propName, qualNS, qualName, qualValue, options);
    return kReleaseLock;
  });
}

void XMPCall_DoesQualifierExist(const XMPMeta* xmpObj, XMP_StringPtr schemaNS,
                                XMP_StringPtr propName, XMP_StringPtr qualNS,
                                XMP_StringPtr qualName, XMPCall_Result* wResult) {
  Locked(wResult, [&] {
    CheckQualifierArgs(schemaNS, propName, qualNS, qualName);
    // Only the flag is returned, so no release is due.
    wResult->int32Value = xmpObj->DoesQualifierExist(schemaNS, propName, qualNS, qualName);
    return kReleaseLock;
  });
}

void XMPCall_DeleteQualifier(XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr propName,
                             XMP_StringPtr qualNS, XMP_StringPtr qualName,
                             XMPCall_Result* wResult) {
  Locked(wResult, [&] {
    CheckQualifierArgs(schemaNS, propName, qualNS, qualName);
    // Deleting hands nothing back; success shows only as a null errorText.
    xmpObj->DeleteQualifier(schemaNS, propName, qualNS, qualName);
    return kReleaseLock;
  });
}

void XMPCall_GetLocalizedText(const XMPMeta* xmpObj, XMP_StringPtr schemaNS,
                              XMP_StringPtr arrayName, XMP_StringPtr genericLang,
                              XMP_StringPtr specificLang, XMP_StringPtr* actualLang,
                              XMP_StringLen* langSize, XMP_StringPtr* itemValue,
                              XMP_StringLen* valueSize, XMP_OptionBits* options,
                              XMPCall_Result* wResult) {
  Locked(wResult, [&] {
    Need(schemaNS, kCheckNS);
    Need(arrayName, kCheckArray);
    // The specific language is required while the generic one is optional and becomes empty text.
    // The setter below draws the same line.
    Need(specificLang, kCheckSpecificLang);
    // Two texts come back, the language actually matched and its value. A single hold covers both,
    // so the client calls the release entry once, after copying the two.
    const bool found = xmpObj->GetLocalizedText(schemaNS, arrayName, OrEmpty(genericLang),
                                                specificLang, Out(actualLang), Out(langSize),
                                                Out(itemValue), Out(valueSize), Out(options));
    wResult->int32Value = found;
    return found;
  });
}

void XMPCall_SetLocalizedText(XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr arrayName,
                              XMP_StringPtr genericLang, XMP_StringPtr specificLang,
                              XMP_StringPtr itemValue, XMP_OptionBits options,
                              XMPCall_Result* wResult) {
  Locked(wResult, [&] {
    Need(schemaNS, kCheckNS);
    Need(arrayName, kCheckArray);
    Need(specificLang, kCheckSpecificLang);
    // Here a null itemValue becomes empty text, in contrast to XMPCall_SetProperty, where null is
    // passed through.
    xmpObj->SetLocalizedText(schemaNS, arrayName, OrEmpty(genericLang), specificLang,
                             OrEmpty(itemValue), options);
    return kReleaseLock;
  });
}

namespace {

// A typed getter: a null value pointer reads into a local.
template <typename T, typename Getter>
void TypedGet(const XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr propName, T* propValue,
              XMP_OptionBits* options, XMPCall_Result* wResult, Getter getter) {
  // The shared body of the typed getters. The value is written into the client's own variable, so
  // the lock is released even when the property was found, and no release call may follow.
  Locked(wResult, [&] {
    Need(schemaNS, kCheckNS);
    Need(propName, kCheckProp);
    T local{};
    // Calls the member function the entry chose, through a pointer to member. Its result, not the
    // converted value, goes into int32Value.
    wResult->int32Value = (xmpObj->*getter)(
        schemaNS, propName, propValue != nullptr ? propValue : &local, Out(options));
    return kReleaseLock;
  });
}

// The shared body of the typed setters. The value comes by const reference, so one template serves
// a bool as well as a whole DateTimeRecord.
template <typename T, typename Setter>
void TypedSet(XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr propName, const T& propValue,
              XMP_OptionBits options, XMPCall_Result* wResult, Setter setter) {
  Locked(wResult, [&] {
    Need(schemaNS, kCheckNS);
    Need(propName, kCheckProp);
    (xmpObj->*setter)(schemaNS, propName, propValue, options);
    return kReleaseLock;
  });
}

}  // namespace

// T is deduced from the value pointer and the getter's type from the member pointer. Each named
// getter must stay a single function: with overloads, the address would be ambiguous and the call
// would not compile.
void XMPCall_GetProperty_Bool(const XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr propName,
                              bool* propValue, XMP_OptionBits* options, XMPCall_Result* wResult) {
  TypedGet(xmpObj, schemaNS, propName, propValue, options, wResult, &XMPMeta::GetProperty_Bool);
}

// The integer itself goes through propValue; int32Value still holds just the found flag.
void XMPCall_GetProperty_Int(const XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr propName,
                             XMP_Int32* propValue, XMP_OptionBits* options,
                             XMPCall_Result* wResult) {
  TypedGet(xmpObj, schemaNS, propName, propValue, options, wResult, &XMPMeta::GetProperty_Int);
}

void XMPCall_GetProperty_Int64(const XMPMeta* xmpObj, XMP_StringPtr schemaNS,
                               XMP_StringPtr propName, XMP_Int64* propValue,
                               XMP_OptionBits* options, XMPCall_Result* wResult) {
  TypedGet(xmpObj, schemaNS, propName, propValue, options, wResult, &XMPMeta::GetProperty_Int64);
}

void XMPCall_GetProperty_Float(const XMPMeta* xmpObj, XMP_StringPtr schemaNS,
                               XMP_StringPtr propName, double* propValue, XMP_OptionBits* options,
                               XMPCall_Result* wResult) {
  TypedGet(xmpObj, schemaNS, propName, propValue, options, wResult, &XMPMeta::GetProperty_Float);
}

// With a null propValue the date lands in a local DateTimeRecord and is dropped.
void XMPCall_GetProperty_Date(const XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr propName,
                              DateTimeRecord* propValue, XMP_OptionBits* options,
                              XMPCall_Result* wResult) {
  TypedGet(xmpObj, schemaNS, propName, propValue, options, wResult, &XMPMeta::GetProperty_Date);
}

// Deduction needs propValue to have exactly the type T that the template stores by reference; the
// member call may then convert it to the setter's parameter type.
void XMPCall_SetProperty_Bool(XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr propName,
                              bool propValue, XMP_OptionBits options, XMPCall_Result* wResult) {
  TypedSet(xmpObj, schemaNS, propName, propValue, options, wResult, &XMPMeta::SetProperty_Bool);
}

void XMPCall_SetProperty_Int(XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr propName,
                             XMP_Int32 propValue, XMP_OptionBits options, XMPCall_Result* wResult) {
  TypedSet(xmpObj, schemaNS, propName, propValue, options, wResult, &XMPMeta::SetProperty_Int);
}

void XMPCall_SetProperty_Int64(XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr propName,
                               XMP_Int64 propValue, XMP_OptionBits options,
                               XMPCall_Result* wResult) {
  TypedSet(xmpObj, schemaNS, propName, propValue, options, wResult, &XMPMeta::SetProperty_Int64);
}

void XMPCall_SetProperty_Float(XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr propName,
                               double propValue, XMP_OptionBits options, XMPCall_Result* wResult) {
  TypedSet(xmpObj, schemaNS, propName, propValue, options, wResult, &XMPMeta::SetProperty_Float);
}

// The client's record is only read, and passed along by reference without a copy made here.
void XMPCall_SetProperty_Date(XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr propName,
                              const DateTimeRecord& propValue, XMP_OptionBits options,
                              XMPCall_Result* wResult) {
  TypedSet(xmpObj, schemaNS, propName, propValue, options, wResult, &XMPMeta::SetProperty_Date);
}

void XMPCall_DumpObject(const XMPMeta* xmpObj, XMP_TextOutputProc outProc, void* refCon,
                        XMPCall_Result* wResult) {
  Locked(wResult, [&] {
    // Tested under the lock and before the dump starts, so a null routine produces no partial
    // output.
    NeedPointer(reinterpret_cast<const void*>(outProc), kCheckOutProc);
    // The dump runs with the toolkit lock held, so a slow output routine keeps other threads
    // waiting. Its status is returned in int32Value.
    wResult->int32Value = static_cast<XMP_Uns32>(xmpObj->DumpObject(outProc, refCon));
    return kReleaseLock;
  });
}

// ---------------------------------------------------------------------------
// Namespaces, aliases and process-wide settings

void XMPCall_RegisterNamespace(XMP_StringPtr namespaceURI, XMP_StringPtr suggestedPrefix,
                               XMP_StringPtr* registeredPrefix, XMP_StringLen* prefixSize,
                               XMPCall_Result* wResult) {
  Locked(wResult, [&] {
    Need(namespaceURI, kCheckURI);
    Need(suggestedPrefix, kCheckSuggested);
    // The flag is reported but does not steer the lock: the hold is kept in both cases, so the
    // client has to release even when int32Value is 0. This differs from the lookups below, where
    // 0 means there is nothing to release.
    wResult->int32Value = XMPMeta::RegisterNamespace(namespaceURI, suggestedPrefix,
                                                     Out(registeredPrefix), Out(prefixSize));
    return kKeepLock;
  });
}

void XMPCall_GetNamespacePrefix(XMP_StringPtr namespaceURI, XMP_StringPtr* namespacePrefix,
                                XMP_StringLen* prefixSize, XMPCall_Result* wResult) {
  Locked(wResult, [&] {
    Need(namespaceURI, kCheckURI);
    // The prefix belongs to the registry, and the hold keeps other threads from changing that
    // while the client copies it.
    const bool found =
        XMPMeta::GetNamespacePrefix(namespaceURI, Out(namespacePrefix), Out(prefixSize));
    wResult->int32Value = found;
    return found;
  });
}

void XMPCall_GetNamespaceURI(XMP_StringPtr namespacePrefix, XMP_StringPtr* namespaceURI,
                             XMP_StringLen* uriSize, XMPCall_Result* wResult) {
  Locked(wResult, [&] {
    Need(namespacePrefix, kCheckPrefix);
    // The reverse lookup, with the same rule: the lock is kept only if the prefix is known.
    const bool found = XMPMeta::GetNamespaceURI(namespacePrefix, Out(namespaceURI), Out(uriSize));
    wResult->int32Value = found;
    return found;
  });
}

void XMPCall_DeleteNamespace(XMP_StringPtr namespaceURI, XMPCall_Result* wResult) {
  Locked(wResult, [&] {
    Need(namespaceURI, kCheckURI);
    // Runs under the lock, so it cannot overlap with a client that still holds the lock from
    // another thread to copy a prefix or URI.
    XMPMeta::DeleteNamespace(namespaceURI);
    return kReleaseLock;
  });
}

void XMPCall_RegisterAlias(XMP_StringPtr aliasNS, XMP_StringPtr aliasProp, XMP_StringPtr actualNS,
                           XMP_StringPtr actualProp, XMP_OptionBits arrayForm,
                           XMPCall_Result* wResult) {
  Locked(wResult, [&] {
    // The alias is checked before the property it stands for, so a call with all four arguments
    // missing reports the alias namespace.
    Need(aliasNS, kCheckAliasNS);
    Need(aliasProp, kCheckAliasProp);
    Need(actualNS, kCheckActualNS);
    Need(actualProp, kCheckActualProp);
    XMPMeta::RegisterAlias(aliasNS, aliasProp, actualNS, actualProp, arrayForm);
    return kReleaseLock;
  });
}

void XMPCall_ResolveAlias(XMP_StringPtr aliasNS, XMP_StringPtr aliasProp, XMP_StringPtr* actualNS,
                          XMP_StringLen* nsSize, XMP_StringPtr* actualProp, XMP_StringLen* propSize,
                          XMP_OptionBits* arrayForm, XMPCall_Result* wResult) {
  Locked(wResult, [&] {
    Need(aliasNS, kCheckAliasNS);
    Need(aliasProp, kCheckAliasProp);
    // Up to five outputs, two of them texts with lengths. One hold covers them all when the alias
    // is known; when it is not, the lock is gone on return.
    const bool found = XMPMeta::ResolveAlias(aliasNS, aliasProp, Out(actualNS), Out(nsSize),
                                             Out(actualProp), Out(propSize), Out(arrayForm));
    wResult->int32Value = found;
    return found;
  });
}

void XMPCall_DeleteAlias(XMP_StringPtr aliasNS, XMP_StringPtr aliasProp, XMPCall_Result* wResult) {
  Locked(wResult, [&] {
    Need(aliasNS, kCheckAliasNS);
    Need(aliasProp, kCheckAliasProp);
    // No flag tells the client whether the alias was registered.
    XMPMeta::DeleteAlias(aliasNS, aliasProp);
    return kReleaseLock;
  });
}

void XMPCall_RegisterBuiltInAliases(XMP_StringPtr namespaceURI, XMPCall_Result* wResult) {
  Locked(wResult, [&] {
    // The namespace is optional here, so it is passed as empty text when null instead of being
    // refused.
    RegisterBuiltInAliases(OrEmpty(namespaceURI));
    return kReleaseLock;
  });
}

void XMPCall_RegisterPropertyTraits(XMP_StringPtr schemaNS, XMP_StringPtr propName,
                                    XMP_OptionBits options, XMPCall_Result* wResult) {
  Locked(wResult, [&] {
    Need(schemaNS, kCheckNS);
    Need(propName, kCheckProp);
    // Goes to a static member: the traits apply across the process and not to one object.
    XMPMeta::RegisterPropertyTraits(schemaNS, propName, options);
    return kReleaseLock;
  });
}

void XMPCall_MarkStaleProperties(XMPMeta* xmpObj, XMP_OptionBits options, XMPCall_Result* wResult) {
  Locked(wResult, [&] {
    xmpObj->MarkStaleProperties(options);
    return kReleaseLock;
  });
}

void XMPCall_DumpNamespaces(XMP_TextOutputProc outProc, void* refCon, XMPCall_Result* wResult) {
  Locked(wResult, [&] {
    NeedPointer(reinterpret_cast<const void*>(outProc), kCheckOutProc);
    // Like the other dumps, this lists process-wide state and needs no object. The lock keeps the
    // table still while the output routine is being called.
    wResult->int32Value = static_cast<XMP_Uns32>(XMPMeta::DumpNamespaces(outProc, refCon));
    return kReleaseLock;
  });
}

void XMPCall_DumpAliases(XMP_TextOutputProc outProc, void* refCon, XMPCall_Result* wResult) {
  Locked(wResult, [&] {
    NeedPointer(reinterpret_cast<const void*>(outProc), kCheckOutProc);
    wResult->int32Value = static_cast<XMP_Uns32>(XMPMeta::DumpAliases(outProc, refCon));
    return kReleaseLock;
  });
}

void XMPCall_DumpPropertyTraits(XMP_TextOutputProc outProc, void* refCon, XMPCall_Result* wResult) {
  Locked(wResult, [&] {
    NeedPointer(reinterpret_cast<const void*>(outProc), kCheckOutProc);
    // int32Value is left as it was, in contrast to the namespace and alias dumps, which store a
    // status there.
    XMPMeta::DumpPropertyTraits(outProc, refCon);
    return kReleaseLock;
  });
}

void XMPCall_GetGlobalOptions(XMPCall_Result* wResult) {
  Locked(wResult, [&] {
    wResult->int32Value = 0;
    return kReleaseLock;
  });
}

void XMPCall_SetGlobalOptions(XMP_OptionBits options, XMPCall_Result* wResult) {
  Locked(wResult, [&] {
    XMPMeta::SetGlobalOptions(options);
    return kReleaseLock;
  });
}

void XMPCall_GetMemoryProcs(XMP_AllocateProc* allocProc, XMP_DeleteProc* deleteProc,
                            XMPCall_Result* wResult) {
  Locked(wResult, [&] {
    // Both paths end in a throw, so this entry never succeeds. Null outputs get the argument error
    // first; with proper outputs the client learns that the feature is absent from this build.
    if (allocProc == nullptr || deleteProc == nullptr)
      XMP_Throw(kXMPError_BadArgument, "Null output pointer");
    XMP_Throw(kXMPError_NotInThisBuild, "XMP memory procs are only supported in DLL builds");
    // Not reached, but it gives the lambda its bool return type. Without it the body would return
    // void, and the test of body() in Locked would not compile.
    return kReleaseLock;
  });
}

void XMPCall_RegisterNotify(XMP_NotifyGlueProc glue, XMP_NotifyProc clientProc, void* refCon,
                            XMPCall_Result* wResult) {
  Locked(wResult, [&] {
    // Only the client routine is required. The glue routine and refCon are passed on as given.
    NeedPointer(reinterpret_cast<const void*>(clientProc), kCheckNotify);
    RegisterNotify(glue, clientProc, refCon);
    return kReleaseLock;
  });
}

void XMPCall_UnregisterNotify(XMP_NotifyProc clientProc, XMPCall_Result* wResult) {
  Locked(wResult, [&] {
    // The client routine alone names the registration; neither glue nor refCon is asked for.
    UnregisterNotify(clientProc);
    return kReleaseLock;
  });
}

void XMPCall_SendNotify(XMP_StringPtr message, XMPCall_Result* wResult) {
  Locked(wResult, [&] {
    // Sent while this thread holds the toolkit lock. A null message goes out as empty text.
    SendNotification(OrEmpty(message));
    return kReleaseLock;
  });
}

void XMPCall_SetMIMEMapping(XMP_Uns32 fileFormat, XMP_StringPtr mimeType, XMPCall_Result* wResult) {
  Locked(wResult, [&] {
    // A null type is passed as empty text, so the two cannot be told apart further down.
    SetMIMEMapping(fileFormat, OrEmpty(mimeType));
    return kReleaseLock;
  });
}

void XMPCall_SetCreatorTool(XMP_StringPtr creatorTool, XMPCall_Result* wResult) {
  Locked(wResult, [&] {
    // Applies to the process, with null treated as empty.
    SetCreatorTool(OrEmpty(creatorTool));
    return kReleaseLock;
  });
}

// ---------------------------------------------------------------------------
// Iterators

void XMPCall_NewIterator(XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr propName,
                         XMP_OptionBits options, XMPCall_Result* wResult) {
  Locked(wResult, [&] {
    // Both names are optional and default to empty text. The iterator is built before the object's
    // count is touched, so a throwing constructor leaves the count as it was.
    auto iter =
        std::make_unique<XMPIterator>(*xmpObj, OrEmpty(schemaNS), OrEmpty(propName), options);
    // From here to the end of the body nothing can throw, so the iterator's count and the object's
    // extra reference always come into being together.
    iter->refCount = 1;
    // The iterator does not own its object; this client reference keeps it
    // alive until the iterator goes (XMPCall_ReleaseIterator).
    ++xmpObj->refCount;
    wResult->pointerValue = iter.release();
    return kReleaseLock;
  });
}

void XMPCall_NewTableIterator(XMP_StringPtr schemaNS, XMP_StringPtr propName,
                              XMP_OptionBits options, XMPCall_Result* wResult) {
  Locked(wResult, [&] {
    // This kind has no XMPMeta and raises no object count. Its Object() therefore has to be null,
    // or XMPCall_ReleaseIterator would drop a reference that was never taken.
    auto iter = std::make_unique<XMPIterator>(OrEmpty(schemaNS), OrEmpty(propName), options);
    iter->refCount = 1;
    wResult->pointerValue = iter.release();
    return kReleaseLock;
  });
}

// A further reference to the iterator does not touch the object's count: the object is held once
// per iterator, however many clients share it.
void XMPCall_AddRefIterator(XMPIterator* iter) {
  Quietly([&] {
    if (iter != nullptr) ++iter->refCount;
  });
}

void XMPCall_ReleaseIterator(XMPIterator* iter) {
  Quietly([&] {
    if (iter == nullptr) return;
    // While other references remain, neither the iterator nor the object's count changes further.
    if (--iter->refCount > 0) return;
    // Read before the delete, since the iterator's memory is gone afterwards.
    XMPMeta* xmpObj = iter->Object();
    // The iterator goes first because it refers to the object, which the next line may destroy.
    delete iter;
    // Gives back the reference taken by XMPCall_NewIterator. If the client has already released
    // the object, the count falls from 1 to 0 here and the object goes too.
    if (xmpObj != nullptr && --xmpObj->refCount <= 0) delete xmpObj;
  });
}

void XMPCall_IteratorNext(XMPIterator* iter, XMP_StringPtr* schemaNS, XMP_StringLen* nsSize,
                          XMP_StringPtr* propPath, XMP_StringLen* pathSize,
                          XMP_StringPtr* propValue, XMP_StringLen* valueSize,
                          XMP_OptionBits* propOptions, XMPCall_Result* wResult) {
  Locked(wResult, [&] {
    // One step of the walk. Each successful step keeps the lock for its texts and needs its own
    // release; the step that finds nothing ends the walk with the lock already free.
    const bool found = iter->Next(Out(schemaNS), Out(nsSize), Out(propPath), Out(pathSize),
                                  Out(propValue), Out(valueSize), Out(propOptions));
    wResult->int32Value = found;
    return found;
  });
}

void XMPCall_IteratorSkip(XMPIterator* iter, XMP_OptionBits options, XMPCall_Result* wResult) {
  Locked(wResult, [&] {
    // Moves no data to the client, so no release follows. It acts on the iterator's state, which
    // the next IteratorNext call uses.
    iter->Skip(options);
    return kReleaseLock;
  });
}

// ---------------------------------------------------------------------------
// Date and number conversions

void XMPCall_SetTimeZone(DateTimeRecord* time, XMPCall_Result* wResult) {
  Unlocked(wResult, [&] {
    // The record is both input and output in the time entries, and it belongs to the client. That
    // is why they can run without the toolkit lock.
    NeedPointer(time, kCheckDate);
    XMPUtils::SetTimeZone(time);
  });
}

void XMPCall_CurrentDateTime(DateTimeRecord* time, XMPCall_Result* wResult) {
  Unlocked(wResult, [&] {
    // Fills the whole result into the client's record, so success needs nothing in wResult beyond
    // the null errorText.
    NeedPointer(time, kCheckDate);
    XMPUtils::CurrentDateTime(time);
  });
}

void XMPCall_ConvertToUTCTime(DateTimeRecord* time, XMPCall_Result* wResult) {
  Unlocked(wResult, [&] {
    // The conversion replaces the client's values in place; a client that needs the original time
    // has to copy it beforehand.
    NeedPointer(time, kCheckDate);
    XMPUtils::ConvertToUTCTime(time);
  });
}

void XMPCall_ConvertToLocalTime(DateTimeRecord* time, XMPCall_Result* wResult) {
  Unlocked(wResult, [&] {
    NeedPointer(time, kCheckDate);
    XMPUtils::ConvertToLocalTime(time);
  });
}

void XMPCall_ConvertToDate(XMP_StringPtr strValue, DateTimeRecord* binValue,
                           XMPCall_Result* wResult) {
  Unlocked(wResult, [&] {
    // Only the output record is checked here. The text goes on untested, unlike in the number
    // conversions below.
    NeedPointer(binValue, kCheckDate);
    XMPUtils::ConvertToDate(strValue, binValue);
  });
}

void XMPCall_CompareDateTime(const DateTimeRecord& left, const DateTimeRecord& right,
                             XMPCall_Result* wResult) {
  Unlocked(wResult, [&] {
    // The sign survives the unsigned field: a result of -1 is stored as 4294967295 and reads as -1
    // again once cast back to XMP_Int32.
    wResult->int32Value = static_cast<XMP_Uns32>(XMPUtils::CompareDateTime(left, right));
  });
}

void XMPCall_ConvertToBool(XMP_StringPtr strValue, XMPCall_Result* wResult) {
  Unlocked(wResult, [&] {
    // Empty text is refused here, so the converter is not asked to make a value out of nothing.
    Need(strValue, kCheckString);
    wResult->int32Value = XMPUtils::ConvertToBool(strValue);
  });
}

void XMPCall_ConvertToInt(XMP_StringPtr strValue, XMPCall_Result* wResult) {
  Unlocked(wResult, [&] {
    Need(strValue, kCheckString);
    // A negative number is stored by its bit pattern: -5 goes in as 4294967291, and the client has
    // to cast it back.
    wResult->int32Value = static_cast<XMP_Uns32>(XMPUtils::ConvertToInt(strValue));
  });
}

void XMPCall_ConvertToInt64(XMP_StringPtr strValue, XMPCall_Result* wResult) {
  Unlocked(wResult, [&] {
    Need(strValue, kCheckString);
    // Uses the 64-bit field, as int32Value would cut the number.
    wResult->int64Value = XMPUtils::ConvertToInt64(strValue);
  });
}

void XMPCall_ConvertToFloat(XMP_StringPtr strValue, XMPCall_Result* wResult) {
  Unlocked(wResult, [&] {
    Need(strValue, kCheckString);
    // The third numeric field of the record. A client must read the one that belongs to the entry
    // it called.
    wResult->doubleValue = XMPUtils::ConvertToFloat(strValue);
  });
}

// ---------------------------------------------------------------------------
// Conversions to text, base 64 and paths

void XMPCall_ConvertFromBool(bool binValue, XMP_StringPtr* strValue, XMP_StringLen* strSize,
                             XMPCall_Result* wResult) {
  Locked(wResult, [&] {
    // The conversions to text take the lock, unlike those from text, because their result is a
    // string that has to stay put until the client has copied it.
    XMPUtils::ConvertFromBool(binValue, Out(strValue), Out(strSize));
    return kKeepLock;
  });
}

void XMPCall_ConvertFromInt(XMP_Int32 binValue, XMP_StringPtr format, XMP_StringPtr* strValue,
                            XMP_StringLen* strSize, XMPCall_Result* wResult) {
  Locked(wResult, [&] {
    // A null format arrives as empty text; the converter decides what that means.
    XMPUtils::ConvertFromInt(binValue, OrEmpty(format), Out(strValue), Out(strSize));
    return kKeepLock;
  });
}

void XMPCall_ConvertFromInt64(XMP_Int64 binValue, XMP_StringPtr format, XMP_StringPtr* strValue,
                              XMP_StringLen* strSize, XMPCall_Result* wResult) {
  Locked(wResult, [&] {
    // The same steps for the 64-bit type, with the lock kept on success.
    XMPUtils::ConvertFromInt64(binValue, OrEmpty(format), Out(strValue), Out(strSize));
    return kKeepLock;
  });
}

void XMPCall_ConvertFromFloat(double binValue, XMP_StringPtr format, XMP_StringPtr* strValue,
                              XMP_StringLen* strSize, XMPCall_Result* wResult) {
  Locked(wResult, [&] {
    // The text is held until release, even if the client asked for the length alone.
    XMPUtils::ConvertFromFloat(binValue, OrEmpty(format), Out(strValue), Out(strSize));
    return kKeepLock;
  });
}

void XMPCall_ConvertFromDate(const DateTimeRecord& binValue, XMP_StringPtr* strValue,
                             XMP_StringLen* strSize, XMPCall_Result* wResult) {
  Locked(wResult, [&] {
    // Has no format argument, so the text form of a date is not in the client's hands.
    XMPUtils::ConvertFromDate(binValue, Out(strValue), Out(strSize));
    return kKeepLock;
  });
}

void XMPCall_EncodeToBase64(XMP_StringPtr rawStr, XMP_StringLen rawLen, XMP_StringPtr* encodedStr,
                            XMP_StringLen* encodedLen, XMPCall_Result* wResult) {
  Locked(wResult, [&] {
    // The input is raw data with a length. Need would be wrong for it, since that refuses data
    // whose first byte is zero.
    XMPUtils::EncodeToBase64(rawStr, rawLen, Out(encodedStr), Out(encodedLen));
    return kKeepLock;
  });
}

void XMPCall_DecodeFromBase64(XMP_StringPtr encodedStr, XMP_StringLen encodedLen,
                              XMP_StringPtr* rawStr, XMP_StringLen* rawLen,
                              XMPCall_Result* wResult) {
  Locked(wResult, [&] {
    // Decoded data may contain zero bytes, so the client should go by rawLen and not look for a
    // terminator.
    XMPUtils::DecodeFromBase64(encodedStr, encodedLen, Out(rawStr), Out(rawLen));
    return kKeepLock;
  });
}

void XMPCall_ComposeArrayItemPath(XMP_StringPtr schemaNS, XMP_StringPtr arrayName,
                                  XMP_Index itemIndex, XMP_StringPtr* fullPath,
                                  XMP_StringLen* pathSize, XMPCall_Result* wResult) {
  Locked(wResult, [&] {
    Need(schemaNS, kCheckNS);
    Need(arrayName, kCheckArray);
    // No object takes part: the path is composed from the names and the index alone, which does
    // not show that such an item exists.
    XMPUtils::ComposeArrayItemPath(schemaNS, arrayName, itemIndex, Out(fullPath), Out(pathSize));
    return kKeepLock;
  });
}

void XMPCall_ComposeStructFieldPath(XMP_StringPtr schemaNS, XMP_StringPtr structName,
                                    XMP_StringPtr fieldNS, XMP_StringPtr fieldName,
                                    XMP_StringPtr* fullPath, XMP_StringLen* pathSize,
                                    XMPCall_Result* wResult) {
  Locked(wResult, [&] {
    CheckStructArgs(schemaNS, structName, fieldNS, fieldName);
    // Both output pointers may be null, but the lock is kept all the same.
    XMPUtils::ComposeStructFieldPath(schemaNS, structName, fieldNS, fieldName, Out(fullPath),
                                     Out(pathSize));
    return kKeepLock;
  });
}

void XMPCall_ComposeQualifierPath(XMP_StringPtr schemaNS, XMP_StringPtr propName,
                                  XMP_StringPtr qualNS, XMP_StringPtr qualName,
                                  XMP_StringPtr* fullPath, XMP_StringLen* pathSize,
                                  XMPCall_Result* wResult) {
  Locked(wResult, [&] {
    CheckQualifierArgs(schemaNS, propName, qualNS, qualName);
    // Returns a path to the qualifier, not its value; XMPCall_GetQualifier does the lookup.
    XMPUtils::ComposeQualifierPath(schemaNS, propName, qualNS, qualName, Out(fullPath),
                                   Out(pathSize));
    return kKeepLock;
  });
}

void XMPCall_ComposeLangSelector(XMP_StringPtr schemaNS, XMP_StringPtr arrayName,
                                 XMP_StringPtr langName, XMP_StringPtr* fullPath,
                                 XMP_StringLen* pathSize, XMPCall_Result* wResult) {
  Locked(wResult, [&] {
    Need(schemaNS, kCheckNS);
    Need(arrayName, kCheckArray);
    // The language is required here, with its own message, so the client can tell it from a
    // missing array name.
    Need(langName, kCheckLang);
    XMPUtils::ComposeLangSelector(schemaNS, arrayName, langName, Out(fullPath), Out(pathSize));
    return kKeepLock;
  });
}

void XMPCall_ComposeFieldSelector(XMP_StringPtr schemaNS, XMP_StringPtr arrayName,
                                  XMP_StringPtr fieldNS, XMP_StringPtr fieldName,
                                  XMP_StringPtr fieldValue, XMP_StringPtr* fullPath,
                                  XMP_StringLen* pathSize, XMPCall_Result* wResult) {
  Locked(wResult, [&] {
    Need(schemaNS, kCheckNS);
    Need(arrayName, kCheckArray);
    Need(fieldNS, kCheckFieldNS);
    Need(fieldName, kCheckField);
    // The value to match may be missing and then becomes empty text, whereas the names that lead
    // to the field are required.
    XMPUtils::ComposeFieldSelector(schemaNS, arrayName, fieldNS, fieldName, OrEmpty(fieldValue),
                                   Out(fullPath), Out(pathSize));
    return kKeepLock;
  });
}

// ---------------------------------------------------------------------------
// Array text, property sets and JPEG packaging

void XMPCall_CatenateArrayItems(const XMPMeta* xmpObj, XMP_StringPtr schemaNS,
                                XMP_StringPtr arrayName, XMP_StringPtr separator,
                                XMP_StringPtr quotes, XMP_OptionBits options,
                                XMP_StringPtr* catedStr, XMP_StringLen* catedLen,
                                XMPCall_Result* wResult) {
  Locked(wResult, [&] {
    Need(schemaNS, kCheckNS);
    Need(arrayName, kCheckArray);
    // Null and empty differ here: null selects the defaults, "; " between items and a double quote
    // around them, while an empty string is passed on as the client's choice. Using OrEmpty would
    // lose the defaults.
    XMPUtils::CatenateArrayItems(
        *xmpObj, schemaNS, arrayName, separator == nullptr ? "; " : separator,
        quotes == nullptr ? "\"" : quotes, options, Out(catedStr), Out(catedLen));
    return kKeepLock;
  });
}

void XMPCall_SeparateArrayItems(XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr arrayName,
                                XMP_OptionBits options, XMP_StringPtr catedStr,
                                XMPCall_Result* wResult) {
  Locked(wResult, [&] {
    // The object that receives the items is checked before the names, so a null object is reported
    // ahead of any missing text.
    NeedPointer(xmpObj, kCheckOutXMP);
    Need(schemaNS, kCheckNS);
    Need(arrayName, kCheckArray);
    // Null text is treated as empty. The parts go into the object, so no output is held.
    XMPUtils::SeparateArrayItems(xmpObj, schemaNS, arrayName, options, OrEmpty(catedStr));
    return kReleaseLock;
  });
}

void XMPCall_DuplicateSubtree(const XMPMeta* source, XMPMeta* dest, XMP_StringPtr sourceNS,
                              XMP_StringPtr sourceRoot, XMP_StringPtr destNS,
                              XMP_StringPtr destRoot, XMP_OptionBits options,
                              XMPCall_Result* wResult) {
  Locked(wResult, [&] {
    NeedPointer(dest, kCheckOutXMP);
    Need(sourceNS, kCheckSourceNS);
    Need(sourceRoot, kCheckSourceRoot);
    // A null destination name falls back to its source counterpart, each on its own: with destNS
    // null and destRoot given, the copy stays in the source schema under a new root. An empty
    // string does not trigger the fallback.
    XMPUtils::DuplicateSubtree(*source, dest, sourceNS, sourceRoot,
                               destNS == nullptr ? sourceNS : destNS,
                               destRoot == nullptr ? sourceRoot : destRoot, options);
    return kReleaseLock;
  });
}

void XMPCall_AppendProperties(const XMPMeta* source, XMPMeta* dest, XMP_OptionBits options,
                              XMPCall_Result* wResult) {
  Locked(wResult, [&] {
    NeedPointer(dest, kCheckOutXMP);
    // source is taken as a const reference, so dest is the one that changes.
    XMPUtils::AppendProperties(*source, dest, options);
    return kReleaseLock;
  });
}

void XMPCall_RemoveProperties(XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr propName,
                              XMP_OptionBits options, XMPCall_Result* wResult) {
  Locked(wResult, [&] {
    NeedPointer(xmpObj, kCheckOutXMP);
    // Both names are optional. They are mapped to empty text, so the utility sees one form of "not
    // given".
    XMPUtils::RemoveProperties(xmpObj, OrEmpty(schemaNS), OrEmpty(propName), options);
    return kReleaseLock;
  });
}

void XMPCall_PackageForJPEG(const XMPMeta* xmpObj, XMP_StringPtr* stdStr, XMP_StringLen* stdLen,
                            XMP_StringPtr* extStr, XMP_StringLen* extLen, XMP_StringPtr* digestStr,
                            XMP_StringLen* digestLen, XMPCall_Result* wResult) {
  Locked(wResult, [&] {
    // Three texts come back under one hold: the standard packet, the extended one and its digest.
    // The client copies what it needs and releases once.
    XMPUtils::PackageForJPEG(*xmpObj, Out(stdStr), Out(stdLen), Out(extStr), Out(extLen),
                             Out(digestStr), Out(digestLen));
    return kKeepLock;
  });
}

void XMPCall_MergeFromJPEG(XMPMeta* fullXMP, const XMPMeta* extendedXMP, XMPCall_Result* wResult) {
  Locked(wResult, [&] {
    NeedPointer(fullXMP, kCheckOutXMP);
    // The extended data is merged into fullXMP, which has to exist beforehand; extendedXMP is only
    // read.
    XMPUtils::MergeFromJPEG(fullXMP, *extendedXMP);
    return kReleaseLock;
  });
}

// ---------------------------------------------------------------------------
// Transient difference lists

void XMPCall_RemoveDifferences(XMPMeta* multiXMP, XMP_StringPtr schemaNS, XMP_StringPtr propName,
                               XMPCall_Result* wResult) {
  Locked(wResult, [&] {
    NeedPointer(multiXMP, kCheckOutXMP);
    // Takes the names as optional, unlike the difference queries below, which need both.
    XMPUtils::RemoveDifferences(multiXMP, OrEmpty(schemaNS), OrEmpty(propName));
    return kReleaseLock;
  });
}

void XMPCall_GetMergedListPath(const XMPMeta* multiXMP, XMP_StringPtr schemaNS,
                               XMP_StringPtr propName, XMP_StringPtr* listPath,
                               XMP_StringLen* pathSize, XMPCall_Result* wResult) {
  Locked(wResult, [&] {
    Need(schemaNS, kCheckNS);
    Need(propName, kCheckProp);
    // Follows the lookup rule: the path is held for the client only when int32Value is 1.
    const bool found =
        XMPUtils::GetMergedListPath(*multiXMP, schemaNS, propName, Out(listPath), Out(pathSize));
    wResult->int32Value = found;
    return found;
  });
}

void XMPCall_GetDateRange(const XMPMeta* multiXMP, XMP_StringPtr schemaNS, XMP_StringPtr propName,
                          DateTimeRecord* oldest, DateTimeRecord* newest, XMPCall_Result* wResult) {
  Locked(wResult, [&] {
    Need(schemaNS, kCheckNS);
    Need(propName, kCheckProp);
    DateTimeRecord voidOldest, voidNewest;
    wResult->int32Value = XMPUtils::GetDateRange(*multiXMP, schemaNS, propName,
                                                 oldest != nullptr ? oldest : &voidOldest,
                                                 newest != nullptr ? newest : &voidNewest);
    return kReleaseLock;
  });
}

void XMPCall_IsPropertyDiffering(const XMPMeta* multiXMP, XMP_StringPtr schemaNS,
                                 XMP_StringPtr propName, XMPCall_Result* wResult) {
  Locked(wResult, [&] {
    Need(schemaNS, kCheckNS);
    Need(propName, kCheckProp);
    // Gives just the flag, without text and without a hold.
    wResult->int32Value = XMPUtils::IsPropertyDiffering(*multiXMP, schemaNS, propName);
    return kReleaseLock;
  });
}

void XMPCall_ApplyMultiXMP(const XMPMeta* multiXMP, XMPMeta* fileXMP, XMPCall_Result* wResult) {
  Locked(wResult, [&] {
    NeedPointer(fileXMP, kCheckOutXMP);
    // The source comes first and the object to change second, and only the second is checked by
    // NeedPointer.
    XMPUtils::ApplyMultiXMP(*multiXMP, fileXMP);
    return kReleaseLock;
  });
}

void XMPCall_MergeIntoMultiXMP(const XMPMeta* fileXMP, XMPMeta* multiXMP, XMPCall_Result* wResult) {
  Locked(wResult, [&] {
    NeedPointer(multiXMP, kCheckOutXMP);
    // The roles are reversed against XMPCall_ApplyMultiXMP: here the file's object is read and the
    // multi object changes.
    XMPUtils::MergeIntoMultiXMP(*fileXMP, multiXMP);
    return kReleaseLock;
  });
}

void XMPCall_LoadWorkingXMP(XMPMeta* workingXMP, XMP_StringPtr buffer, XMP_StringLen length,
                            XMPCall_Result* wResult) {
  Locked(wResult, [&] {
    NeedPointer(workingXMP, kCheckOutXMP);
    // Null is accepted with length 0, as an absent packet. Null with a length above 0 is refused,
    // because the length promises bytes that are not there.
    if (buffer == nullptr && length != 0) XMP_Throw(kXMPError_BadArgument, "Null packet string");
    XMPUtils::LoadWorkingXMP(workingXMP, buffer, length);
    return kReleaseLock;
  });
}

// ---------------------------------------------------------------------------
// Document operations

void XMPCall_IsInManifest(const XMPMeta* xmpObj, const XMPMeta* otherXMP, XMPCall_Result* wResult) {
  Locked(wResult, [&] {
    // Both objects are only read, and the answer is a plain flag.
    wResult->int32Value = IsInManifest(*xmpObj, *otherXMP);
    return kReleaseLock;
  });
}

void XMPCall_DeleteManifest(XMPMeta* xmpObj, XMPCall_Result* wResult) {
  Locked(wResult, [&] {
    NeedPointer(xmpObj, kCheckOutXMP);
    DeleteManifest(xmpObj);
    return kReleaseLock;
  });
}

void XMPCall_SetManifestItem(XMPMeta* xmpObj, XMP_Index itemIndex, XMP_Uns32 embedForm,
                             const XMPMeta* sourceXMP, XMP_StringPtr filePath,
                             XMPCall_Result* wResult) {
  Locked(wResult, [&] {
    NeedPointer(xmpObj, kCheckOutXMP);
    // sourceXMP and filePath are passed on as they come, null included, so their meaning when
    // missing is settled by SetManifestItem.
    SetManifestItem(xmpObj, itemIndex, embedForm, sourceXMP, filePath);
    return kReleaseLock;
  });
}

void XMPCall_DeleteManifestItem(XMPMeta* xmpObj, XMP_Index itemIndex, XMPCall_Result* wResult) {
  Locked(wResult, [&] {
    NeedPointer(xmpObj, kCheckOutXMP);
    // The index goes on unchecked and no flag comes back; a failure shows in errorText.
    DeleteManifestItem(xmpObj, itemIndex);
    return kReleaseLock;
  });
}

void XMPCall_AppendManifestItem(XMPMeta* xmpObj, XMP_Uns32 embedForm, const XMPMeta* sourceXMP,
                                XMP_StringPtr filePath, XMPCall_Result* wResult) {
  Locked(wResult, [&] {
    NeedPointer(xmpObj, kCheckOutXMP);
    // What AppendManifestItem returns is handed on in int32Value. XMPCall_SetManifestItem has no
    // such result, because its caller supplies the index.
    wResult->int32Value =
        static_cast<XMP_Uns32>(AppendManifestItem(xmpObj, embedForm, sourceXMP, filePath));
    return kReleaseLock;
  });
}

void XMPCall_PrepareForSave(XMP_Uns32 fileFormat, XMPMeta* xmpObj, XMPCall_Result* wResult) {
  Locked(wResult, [&] {
    NeedPointer(xmpObj, kCheckOutXMP);
    // Changes the object in place under the lock; the client's pointer stays the same.
    PrepareForSave(fileFormat, xmpObj);
    return kReleaseLock;
  });
}

void XMPCall_NewDocumentXMP(XMP_Uns32 fileFormat, XMP_StringPtr objectName, XMPMeta* xmpObj,
                            XMPCall_Result* wResult) {
  Locked(wResult, [&] {
    NeedPointer(xmpObj, kCheckOutXMP);
    // Fills an object the client has already made, for instance with XMPCall_NewMeta. objectName
    // may be null and is not mapped to empty text.
    NewDocumentXMP(fileFormat, objectName, xmpObj);
    return kReleaseLock;
  });
}

void XMPCall_NewDerivedDocumentXMP(XMPMeta* xmpObj, XMP_StringPtr objectName,
                                   XMP_StringPtr renditionClass, XMP_StringPtr renditionParams,
                                   XMP_StringPtr filePath, XMP_Uns32 fileFormat,
                                   const XMPMeta* sourceXMP, XMPCall_Result* wResult) {
  Locked(wResult, [&] {
    NeedPointer(xmpObj, kCheckOutXMP);
    // Gathers the four descriptive texts under names, which guards the call below against mixing
    // up arguments of equal type. They are set from the client's arguments without any mapping, so
    // null is not turned into empty text here.
    XMP_DerivedDocInfo description;
    description.objectName = objectName;
    description.renditionClass = renditionClass;
    description.renditionParams = renditionParams;
    description.filePath = filePath;
    NewDerivedDocumentXMP(xmpObj, description, fileFormat, sourceXMP);
    return kReleaseLock;
  });
}
