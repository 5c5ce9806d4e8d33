// The client template of the XMP toolkit: TXMPMeta (one XMP object),
// TXMPIterator and the static utilities TXMPUtils, instantiated over a
// string class by each client (the DNG layer, the recipe engine).
//
// Every member calls one entry of the client boundary and throws XMP_Error
// when the entry reports a failure. Text that the toolkit hands back is
// copied into the caller's strings while the toolkit still holds its lock;
// the matching release entry then ends that hold, also when the copy fails.
//
// tStringObj needs assign(const char*, size_t) and c_str().
#pragma once

#include "xmp/XMPCall.h"
#include "xmp/XMP_Const.h"
#include "xmp/XMP_Error.h"

namespace xmp_client {

// Throws the failure an entry reported.
inline void CheckResult(const XMPCall_Result& result) {
  // A null errorText is the only sign of success. int32Value carries the error number when
  // errorText is set and the entry's own answer otherwise, so the members below call this before
  // they read the answer.
  if (result.errorText != nullptr)
    throw XMP_Error(static_cast<XMP_Int32>(result.int32Value), result.errorText);
}

// Calls a release entry when it goes out of scope.
class ReleaseOnExit {
 public:
  // The pointer is called without a test when the guard goes, so it must not be null. Declare the
  // guard after the call that produced the output has succeeded and before the first copy, because
  // assign may throw.
  explicit ReleaseOnExit(void (*release)()) noexcept : release_(release) {}
  ~ReleaseOnExit() { release_(); }
  // A copied guard would run the release twice for one successful call.
  ReleaseOnExit(const ReleaseOnExit&) = delete;
  ReleaseOnExit& operator=(const ReleaseOnExit&) = delete;

 private:
  void (*release_)();
};

// The properties release entry takes two arguments, while ReleaseOnExit stores a routine without
// any. This wrapper supplies two nulls so that the guard can hold it.
inline void ReleaseProperties() { XMPCall_ReleaseOutput_Properties(nullptr, nullptr); }

// A null target means that the caller does not want this text, and nothing is copied. The length
// is passed on explicitly, so the copy does not depend on a terminating zero.
template <class tStringObj>
void CopyOut(tStringObj* target, XMP_StringPtr text, XMP_StringLen length) {
  if (target != nullptr) target->assign(text, length);
}

// Calls the client's notification routine; an error it throws stays here.
inline void NotifyProxy(XMP_NotifyProc clientProc, void* refCon, XMP_StringPtr message) {
  // Nothing is reported back from here: the return type is void, so a throwing routine looks the
  // same to the toolkit as one that finished.
  try {
    clientProc(refCon, message);
  } catch (...) {
  }
}

// Passes the toolkit's text pieces to the client's output routine; an error
// it throws ends the output with status -1.
struct OutputProxy {
  // Pairs the client's routine with the client's own pointer, so that both travel through the
  // single refCon argument of an output callback.
  XMP_TextOutputProc clientProc;
  void* clientData;

  // Being static, it can be passed as a plain function pointer. refCon must point to a live
  // OutputProxy whose clientProc is not null; a status the client returns goes back unchanged.
  static XMP_Int32 Call(void* refCon, XMP_StringPtr buffer, XMP_StringLen bufferSize) {
    const auto* proxy = static_cast<const OutputProxy*>(refCon);
    try {
      return proxy->clientProc(proxy->clientData, buffer, bufferSize);
    } catch (...) {
      return -1;
    }
  }
};

}  // namespace xmp_client

// ---------------------------------------------------------------------------

template <class tStringObj>
class TXMPMeta {
 public:
  // Toolkit start-up and shut-down, nested per client.
  static bool Initialize() {
    // There are two negative outcomes: a reported error throws, while a zero answer without error
    // text comes back as false. Callers have to handle both.
    XMPCall_Result result;
    XMPCall_Initialize(nullptr, nullptr, &result);
    xmp_client::CheckResult(result);
    return result.int32Value != 0;
  }

  // There is no result to check here, so a problem during shut-down can't be reported to the
  // caller.
  static void Terminate() { XMPCall_Terminate(); }

  // A new, empty object.
  TXMPMeta() : xmpRef_(CreateToolkitObject()) {}

  // The copy shares the source's tree.
  TXMPMeta(const TXMPMeta& original) : xmpRef_(original.xmpRef_) { XMPCall_AddRefMeta(xmpRef_); }

  // Both objects refer to the same toolkit object afterwards, so a later change through one is
  // visible through the other. Use Clone where they must stay separate.
  TXMPMeta& operator=(const TXMPMeta& rhs) {
    XMPMeta* old = xmpRef_;
    xmpRef_ = rhs.xmpRef_;
    // The new reference is taken before the old one is given up. In a self-assignment old and new
    // are the same object, and with a count of 1 releasing first would drop it to 0 while it is
    // still needed; this order goes 1, 2, 1.
    XMPCall_AddRefMeta(xmpRef_);
    XMPCall_ReleaseMeta(old);
    return *this;
  }

  // Gives back the one reference this object holds. The tree lives on as long as another copy
  // still holds a reference to it.
  virtual ~TXMPMeta() {
    XMPCall_ReleaseMeta(xmpRef_);
    xmpRef_ = nullptr;
  }

  // A new toolkit object carrying one reference.
  static XMPMeta* CreateToolkitObject() {
    // Static because the default constructor calls it to initialise xmpRef_. If CheckResult throws
    // there, the object was never constructed, its destructor does not run and no reference is
    // given back.
    XMPCall_Result result;
    XMPCall_NewMeta(&result);
    xmp_client::CheckResult(result);
    return static_cast<XMPMeta*>(result.pointerValue);
  }

  // The pointer is borrowed: no reference is added, so it must not be released by the receiver or
  // kept beyond this object's life. TXMPIterator and TXMPUtils reach the toolkit object through
  // it.
  XMPMeta* GetInternalRef() const { return xmpRef_; }

  // A new object with a deep copy of this one's tree; the copy and this
  // object no longer share anything.
  TXMPMeta Clone(XMP_OptionBits options = 0) const {
    XMPCall_Result result;
    XMPCall_Clone(xmpRef_, options, &result);
    xmp_client::CheckResult(result);
    // The private constructor adopts the reference that came with the new object. Calling
    // XMPCall_AddRefMeta here as well would leave one reference that nobody releases.
    return TXMPMeta(static_cast<XMPMeta*>(result.pointerValue));
  }

  // Namespaces. The prefix actually registered (with its colon) is copied
  // out; the result tells whether it is the suggested one.
  static bool RegisterNamespace(XMP_StringPtr namespaceURI, XMP_StringPtr suggestedPrefix,
                                tStringObj* registeredPrefix) {
    XMPCall_Result result;
    // The output pointers refer to text owned by the toolkit and are valid only until the release
    // entry runs. They must not be stored or returned; only the copy made by CopyOut may leave the
    // method.
    XMP_StringPtr prefix = nullptr;
    XMP_StringLen length = 0;
    XMPCall_RegisterNamespace(namespaceURI, suggestedPrefix, &prefix, &length, &result);
    xmp_client::CheckResult(result);
    xmp_client::ReleaseOnExit release(XMPCall_ReleaseOutput_Meta);
    xmp_client::CopyOut(registeredPrefix, prefix, length);
    // False is not a failure here: the namespace has a prefix, though a different one from the
    // suggestion. Callers that build paths should use the text in registeredPrefix, which is
    // filled in both cases.
    return result.int32Value != 0;
  }

  static bool GetNamespacePrefix(XMP_StringPtr namespaceURI, tStringObj* namespacePrefix) {
    XMPCall_Result result;
    XMP_StringPtr prefix = nullptr;
    XMP_StringLen length = 0;
    XMPCall_GetNamespacePrefix(namespaceURI, &prefix, &length, &result);
    xmp_client::CheckResult(result);
    // An unknown namespace leaves namespacePrefix untouched. This exit comes before the guard is
    // declared, so the release entry runs only after a call that found something.
    if (result.int32Value == 0) return false;
    xmp_client::ReleaseOnExit release(XMPCall_ReleaseOutput_Meta);
    xmp_client::CopyOut(namespacePrefix, prefix, length);
    return true;
  }

  // Properties.
  bool GetProperty(XMP_StringPtr schemaNS, XMP_StringPtr propName, tStringObj* propValue,
                   XMP_OptionBits* options) const {
    // The pattern of the text getters: call the entry, throw on an error, return false when
    // nothing was found, then guard and copy. The order matters, since value and length have a
    // meaning only after the first two tests.
    XMPCall_Result result;
    XMP_StringPtr value = nullptr;
    XMP_StringLen length = 0;
    // The options pointer goes straight to the entry, unlike the text, which comes back through
    // local variables and is copied afterwards.
    XMPCall_GetProperty(xmpRef_, schemaNS, propName, &value, &length, options, &result);
    xmp_client::CheckResult(result);
    // The caller's propValue keeps its former content when the property is missing, so test the
    // returned bool before using the string.
    if (result.int32Value == 0) return false;
    xmp_client::ReleaseOnExit release(xmp_client::ReleaseProperties);
    xmp_client::CopyOut(propValue, value, length);
    return true;
  }

  void SetProperty(XMP_StringPtr schemaNS, XMP_StringPtr propName, XMP_StringPtr propValue,
                   XMP_OptionBits options = 0) {
    // The change is made in the shared toolkit object, so other TXMPMeta copies of this one see it
    // too.
    XMPCall_Result result;
    XMPCall_SetProperty(xmpRef_, schemaNS, propName, propValue, options, &result);
    xmp_client::CheckResult(result);
  }

  void SetProperty(XMP_StringPtr schemaNS, XMP_StringPtr propName, const tStringObj& propValue,
                   XMP_OptionBits options = 0) {
    // Only a pointer is handed on, without a length, so a string with a zero character inside is
    // cut there: a seven-character "abc", zero, "def" arrives as "abc".
    SetProperty(schemaNS, propName, propValue.c_str(), options);
  }

  bool DoesPropertyExist(XMP_StringPtr schemaNS, XMP_StringPtr propName) const {
    // Asks for no text, so there is no output to release. The same holds for the other members
    // that declare no release guard.
    XMPCall_Result result;
    XMPCall_DoesPropertyExist(xmpRef_, schemaNS, propName, &result);
    xmp_client::CheckResult(result);
    return result.int32Value != 0;
  }

  void DeleteProperty(XMP_StringPtr schemaNS, XMP_StringPtr propName) {
    // The answer in result is not passed on, so the caller learns of errors only. Use
    // DoesPropertyExist first if it matters whether there was anything to delete.
    XMPCall_Result result;
    XMPCall_DeleteProperty(xmpRef_, schemaNS, propName, &result);
    xmp_client::CheckResult(result);
  }

  // Arrays; item indexes are 1-based.
  XMP_Index CountArrayItems(XMP_StringPtr schemaNS, XMP_StringPtr arrayName) const {
    XMPCall_Result result;
    XMPCall_CountArrayItems(xmpRef_, schemaNS, arrayName, &result);
    xmp_client::CheckResult(result);
    // The count shares the result field with error numbers, so it may be read only after
    // CheckResult. With 1-based indexes, a count of 3 means that items 1 to 3 can be asked for.
    return static_cast<XMP_Index>(result.int32Value);
  }

  void AppendArrayItem(XMP_StringPtr schemaNS, XMP_StringPtr arrayName, XMP_OptionBits arrayOptions,
                       XMP_StringPtr itemValue, XMP_OptionBits itemOptions = 0) {
    // The two option words travel separately, one for the array and one for the new item. Both
    // have the same type, so swapping them would compile without a warning.
    XMPCall_Result result;
    XMPCall_AppendArrayItem(xmpRef_, schemaNS, arrayName, arrayOptions, itemValue, itemOptions,
                            &result);
    xmp_client::CheckResult(result);
  }

  bool GetArrayItem(XMP_StringPtr schemaNS, XMP_StringPtr arrayName, XMP_Index itemIndex,
                    tStringObj* itemValue, XMP_OptionBits* options) const {
    XMPCall_Result result;
    XMP_StringPtr value = nullptr;
    XMP_StringLen length = 0;
    // The index is handed over as given, without a range check on this side. A loop over an array
    // runs from 1 up to and including CountArrayItems.
    XMPCall_GetArrayItem(xmpRef_, schemaNS, arrayName, itemIndex, &value, &length, options,
                         &result);
    xmp_client::CheckResult(result);
    if (result.int32Value == 0) return false;
    xmp_client::ReleaseOnExit release(xmp_client::ReleaseProperties);
    xmp_client::CopyOut(itemValue, value, length);
    return true;
  }

  // Struct fields.
  bool GetStructField(XMP_StringPtr schemaNS, XMP_StringPtr structName, XMP_StringPtr fieldNS,
                      XMP_StringPtr fieldName, tStringObj* fieldValue,
                      XMP_OptionBits* options) const {
    // A field is addressed by two namespace and name pairs, first the struct and then the field in
    // it. All four are plain text pointers, so the compiler does not notice a wrong order.
    XMPCall_Result result;
    XMP_StringPtr value = nullptr;
    XMP_StringLen length = 0;
    XMPCall_GetStructField(xmpRef_, schemaNS, structName, fieldNS, fieldName, &value, &length,
                           options, &result);
    xmp_client::CheckResult(result);
    if (result.int32Value == 0) return false;
    xmp_client::ReleaseOnExit release(xmp_client::ReleaseProperties);
    xmp_client::CopyOut(fieldValue, value, length);
    return true;
  }

  void SetStructField(XMP_StringPtr schemaNS, XMP_StringPtr structName, XMP_StringPtr fieldNS,
                      XMP_StringPtr fieldName, XMP_StringPtr fieldValue,
                      XMP_OptionBits options = 0) {
    XMPCall_Result result;
    // The struct's pair comes before the field's pair, as in GetStructField, and the value is
    // again passed without a length.
    XMPCall_SetStructField(xmpRef_, schemaNS, structName, fieldNS, fieldName, fieldValue, options,
                           &result);
    xmp_client::CheckResult(result);
  }

  void DeleteStructField(XMP_StringPtr schemaNS, XMP_StringPtr structName, XMP_StringPtr fieldNS,
                         XMP_StringPtr fieldName) {
    XMPCall_Result result;
    XMPCall_DeleteStructField(xmpRef_, schemaNS, structName, fieldNS, fieldName, &result);
    xmp_client::CheckResult(result);
  }

  // Language alternatives.
  bool GetLocalizedText(XMP_StringPtr schemaNS, XMP_StringPtr altTextName,
                        XMP_StringPtr genericLang, XMP_StringPtr specificLang,
                        tStringObj* actualLang, tStringObj* itemValue,
                        XMP_OptionBits* options) const {
    XMPCall_Result result;
    XMP_StringPtr lang = nullptr;
    XMP_StringLen langLength = 0;
    XMP_StringPtr value = nullptr;
    XMP_StringLen valueLength = 0;
    // One call yields two texts, the language actually chosen and the value, and one release
    // covers both.
    XMPCall_GetLocalizedText(xmpRef_, schemaNS, altTextName, genericLang, specificLang, &lang,
                             &langLength, &value, &valueLength, options, &result);
    xmp_client::CheckResult(result);
    if (result.int32Value == 0) return false;
    xmp_client::ReleaseOnExit release(xmp_client::ReleaseProperties);
    xmp_client::CopyOut(actualLang, lang, langLength);
    // If this second copy throws, actualLang has already been changed while itemValue may not have
    // been. The guard still runs, so the toolkit's hold ends in that case too.
    xmp_client::CopyOut(itemValue, value, valueLength);
    return true;
  }

  void SetLocalizedText(XMP_StringPtr schemaNS, XMP_StringPtr altTextName,
                        XMP_StringPtr genericLang, XMP_StringPtr specificLang,
                        XMP_StringPtr itemValue, XMP_OptionBits options = 0) {
    XMPCall_Result result;
    XMPCall_SetLocalizedText(xmpRef_, schemaNS, altTextName, genericLang, specificLang, itemValue,
                             options, &result);
    xmp_client::CheckResult(result);
  }

  // Packets.
  void ParseFromBuffer(XMP_StringPtr buffer, XMP_StringLen bufferSize, XMP_OptionBits options = 0) {
    XMPCall_Result result;
    // The size is passed explicitly, so the buffer needs no terminating zero and may be a slice of
    // a larger block.
    XMPCall_ParseFromBuffer(xmpRef_, buffer, bufferSize, options, &result);
    xmp_client::CheckResult(result);
  }

  void SerializeToBuffer(tStringObj* rdfString, XMP_OptionBits options, XMP_StringLen padding,
                         XMP_StringPtr newline, XMP_StringPtr indent,
                         XMP_Index baseIndent = 0) const {
    XMPCall_Result result;
    XMP_StringPtr text = nullptr;
    XMP_StringLen length = 0;
    XMPCall_SerializeToBuffer(xmpRef_, &text, &length, options, padding, newline, indent,
                              baseIndent, &result);
    // There is no "not found" exit as in the getters: a call without an error counts as having
    // produced text, and the guard follows directly.
    xmp_client::CheckResult(result);
    xmp_client::ReleaseOnExit release(xmp_client::ReleaseProperties);
    xmp_client::CopyOut(rdfString, text, length);
  }

  void SerializeToString(tStringObj* rdfString, XMP_OptionBits options = 0,
                         XMP_StringLen padding = 0) const {
    // Goes through SerializeToBuffer so that the release guard and the copy exist in one place
    // only.
    SerializeToBuffer(rdfString, options, padding, "", "", 0);
  }

  // Diagnostics and notifications through the client's own routines.
  XMP_Int32 DumpObject(XMP_TextOutputProc outProc, void* refCon) const {
    // The proxy lives on this stack frame, so its address is good only while XMPCall_DumpObject
    // runs. The output routine must not be called through it later.
    xmp_client::OutputProxy proxy{outProc, refCon};
    XMPCall_Result result;
    // A null routine is passed on as null and not hidden behind the proxy, since Call would
    // otherwise call through a null pointer. The entry can then see for itself that no routine was
    // given.
    XMPCall_DumpObject(xmpRef_, outProc == nullptr ? nullptr : &xmp_client::OutputProxy::Call,
                       &proxy, &result);
    xmp_client::CheckResult(result);
    // The status is the entry's own answer and is returned unchanged; only a result with error
    // text becomes an exception.
    return static_cast<XMP_Int32>(result.int32Value);
  }

  static void RegisterNotify(XMP_NotifyProc notifyProc, void* refCon) {
    XMPCall_Result result;
    // The toolkit gets NotifyProxy as the routine to call, with the client's routine and pointer
    // beside it. Client code is thus entered through the proxy, where its exceptions are caught.
    XMPCall_RegisterNotify(&xmp_client::NotifyProxy, notifyProc, refCon, &result);
    xmp_client::CheckResult(result);
  }

  static void UnregisterNotify(XMP_NotifyProc notifyProc) {
    XMPCall_Result result;
    // The routine alone identifies the registration; refCon is not part of the call. One routine
    // registered with two different pointers can't be told apart here.
    XMPCall_UnregisterNotify(notifyProc, &result);
    xmp_client::CheckResult(result);
  }

 private:
  // Takes over the one reference a new toolkit object carries.
  explicit TXMPMeta(XMPMeta* xmpRef) noexcept : xmpRef_(xmpRef) {}

  // Holds one counted reference for the whole life of the object. Each constructor obtains it by
  // creating, adopting or adding, and the destructor gives it back.
  XMPMeta* xmpRef_;
};

// ---------------------------------------------------------------------------

template <class tStringObj>
class TXMPIterator {
 public:
  // One schema and everything below it.
  TXMPIterator(const TXMPMeta<tStringObj>& xmpObj, XMP_StringPtr schemaNS,
               XMP_OptionBits options = 0)
      : iterRef_(Create(xmpObj, schemaNS, "", options)) {}

  // One property and everything below it.
  TXMPIterator(const TXMPMeta<tStringObj>& xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr propName,
               XMP_OptionBits options = 0)
      : iterRef_(Create(xmpObj, schemaNS, propName, options)) {}

  // Both iterators refer to the same toolkit iterator, and no position is kept on this side. A
  // step through one copy therefore moves the other as well; create a second iterator for an
  // independent walk.
  TXMPIterator(const TXMPIterator& original) : iterRef_(original.iterRef_) {
    XMPCall_AddRefIterator(iterRef_);
  }

  TXMPIterator& operator=(const TXMPIterator& rhs) {
    XMPIterator* old = iterRef_;
    iterRef_ = rhs.iterRef_;
    // Added before the old reference is released, for the same self-assignment reason as in
    // TXMPMeta.
    XMPCall_AddRefIterator(iterRef_);
    XMPCall_ReleaseIterator(old);
    return *this;
  }

  virtual ~TXMPIterator() {
    XMPCall_ReleaseIterator(iterRef_);
    iterRef_ = nullptr;
  }

  // False when the walk is over; the texts asked for are copied out.
  bool Next(tStringObj* schemaNS = nullptr, tStringObj* propPath = nullptr,
            tStringObj* propValue = nullptr, XMP_OptionBits* options = nullptr) {
    // Each argument may be null when the caller has no use for it. The three texts are still
    // fetched into locals, and CopyOut skips those without a target.
    XMPCall_Result result;
    XMP_StringPtr ns = nullptr;
    XMP_StringLen nsLength = 0;
    XMP_StringPtr path = nullptr;
    XMP_StringLen pathLength = 0;
    XMP_StringPtr value = nullptr;
    XMP_StringLen valueLength = 0;
    XMPCall_IteratorNext(iterRef_, &ns, &nsLength, &path, &pathLength, &value, &valueLength,
                         options, &result);
    xmp_client::CheckResult(result);
    // At the end of the walk the caller's strings keep the values of the last step, so a loop must
    // stop on false before it uses them.
    if (result.int32Value == 0) return false;
    // The release entry has to belong to the call that made the output: iterators have their own,
    // separate from those for properties, TXMPMeta and TXMPUtils.
    xmp_client::ReleaseOnExit release(XMPCall_ReleaseOutput_Iterator);
    xmp_client::CopyOut(schemaNS, ns, nsLength);
    xmp_client::CopyOut(propPath, path, pathLength);
    xmp_client::CopyOut(propValue, value, valueLength);
    return true;
  }

  void Skip(XMP_OptionBits options) {
    XMPCall_Result result;
    // Acts on the shared toolkit iterator, so it also affects what the next call to Next returns
    // on other copies.
    XMPCall_IteratorSkip(iterRef_, options, &result);
    xmp_client::CheckResult(result);
  }

 private:
  // Both public constructors end here; the schema form passes an empty property name. Static for
  // the same reason as CreateToolkitObject, because it supplies the initial value of iterRef_.
  static XMPIterator* Create(const TXMPMeta<tStringObj>& xmpObj, XMP_StringPtr schemaNS,
                             XMP_StringPtr propName, XMP_OptionBits options) {
    XMPCall_Result result;
    XMPCall_NewIterator(xmpObj.GetInternalRef(), schemaNS, propName, options, &result);
    xmp_client::CheckResult(result);
    return static_cast<XMPIterator*>(result.pointerValue);
  }

  // One counted reference, taken over from Create or added by copying, and released in the
  // destructor.
  XMPIterator* iterRef_;
};

// ---------------------------------------------------------------------------

template <class tStringObj>
class TXMPUtils {
 public:
  // The class has static members only and carries no state, so no object of it can be made.
  TXMPUtils() = delete;

  static void ComposeArrayItemPath(XMP_StringPtr schemaNS, XMP_StringPtr arrayName,
                                   XMP_Index itemIndex, tStringObj* fullPath) {
    XMPCall_Result result;
    XMP_StringPtr path = nullptr;
    XMP_StringLen length = 0;
    // Works on names alone: no TXMPMeta is involved, so the call does not show whether the array
    // or the item exists.
    XMPCall_ComposeArrayItemPath(schemaNS, arrayName, itemIndex, &path, &length, &result);
    xmp_client::CheckResult(result);
    xmp_client::ReleaseOnExit release(XMPCall_ReleaseOutput_Utils);
    xmp_client::CopyOut(fullPath, path, length);
  }

  static void ComposeStructFieldPath(XMP_StringPtr schemaNS, XMP_StringPtr structName,
                                     XMP_StringPtr fieldNS, XMP_StringPtr fieldName,
                                     tStringObj* fullPath) {
    XMPCall_Result result;
    XMP_StringPtr path = nullptr;
    XMP_StringLen length = 0;
    XMPCall_ComposeStructFieldPath(schemaNS, structName, fieldNS, fieldName, &path, &length,
                                   &result);
    xmp_client::CheckResult(result);
    // The path text is under the utilities' release entry, so the TXMPMeta one would not match
    // this call.
    xmp_client::ReleaseOnExit release(XMPCall_ReleaseOutput_Utils);
    xmp_client::CopyOut(fullPath, path, length);
  }

  static void RemoveProperties(TXMPMeta<tStringObj>* xmpObj, XMP_StringPtr schemaNS = nullptr,
                               XMP_StringPtr propName = nullptr, XMP_OptionBits options = 0) {
    // Checked here because GetInternalRef would otherwise be called on a null object, before the
    // toolkit had a chance to report anything. Null names, by contrast, are passed on as they are.
    if (xmpObj == nullptr) throw XMP_Error(kXMPError_BadArgument, "Null output SXMPMeta pointer");
    XMPCall_Result result;
    XMPCall_RemoveProperties(xmpObj->GetInternalRef(), schemaNS, propName, options, &result);
    xmp_client::CheckResult(result);
  }

  static void AppendProperties(const TXMPMeta<tStringObj>& source, TXMPMeta<tStringObj>* dest,
                               XMP_OptionBits options = 0) {
    if (dest == nullptr) throw XMP_Error(kXMPError_BadArgument, "Null output SXMPMeta pointer");
    XMPCall_Result result;
    // The source pointer comes from a const object, yet GetInternalRef returns it as non-const.
    // The const on the source binds this side only.
    XMPCall_AppendProperties(source.GetInternalRef(), dest->GetInternalRef(), options, &result);
    xmp_client::CheckResult(result);
  }

  static void DuplicateSubtree(const TXMPMeta<tStringObj>& source, TXMPMeta<tStringObj>* dest,
                               XMP_StringPtr sourceNS, XMP_StringPtr sourceRoot,
                               XMP_StringPtr destNS = nullptr, XMP_StringPtr destRoot = nullptr,
                               XMP_OptionBits options = 0) {
    if (dest == nullptr) throw XMP_Error(kXMPError_BadArgument, "Null output SXMPMeta pointer");
    XMPCall_Result result;
    // The argument order is source object, destination object, source names, destination names. A
    // destination name left at its null default reaches the entry as null; nothing is filled in
    // from the source here.
    XMPCall_DuplicateSubtree(source.GetInternalRef(), dest->GetInternalRef(), sourceNS, sourceRoot,
                             destNS, destRoot, options, &result);
    xmp_client::CheckResult(result);
  }

  static void MergeFromJPEG(TXMPMeta<tStringObj>* fullXMP,
                            const TXMPMeta<tStringObj>& extendedXMP) {
    XMPCall_Result result;
    // A null target is handed on as null instead of being rejected here as in the three members
    // above. An error for it can come only from the entry.
    XMPCall_MergeFromJPEG(fullXMP == nullptr ? nullptr : fullXMP->GetInternalRef(),
                          extendedXMP.GetInternalRef(), &result);
    xmp_client::CheckResult(result);
  }

  static void PackageForJPEG(const TXMPMeta<tStringObj>& xmpObj, tStringObj* standardXMP,
                             tStringObj* extendedXMP, tStringObj* extendedDigest) {
    XMPCall_Result result;
    XMP_StringPtr stdText = nullptr;
    XMP_StringLen stdLength = 0;
    XMP_StringPtr extText = nullptr;
    XMP_StringLen extLength = 0;
    XMP_StringPtr digest = nullptr;
    XMP_StringLen digestLength = 0;
    XMPCall_PackageForJPEG(xmpObj.GetInternalRef(), &stdText, &stdLength, &extText, &extLength,
                           &digest, &digestLength, &result);
    xmp_client::CheckResult(result);
    // One release covers all three texts, so the guard stands before the first copy. If a later
    // copy throws, the earlier strings are already filled, and the caller should discard the whole
    // set.
    xmp_client::ReleaseOnExit release(XMPCall_ReleaseOutput_Utils);
    xmp_client::CopyOut(standardXMP, stdText, stdLength);
    xmp_client::CopyOut(extendedXMP, extText, extLength);
    xmp_client::CopyOut(extendedDigest, digest, digestLength);
  }
};
