/*
 * Wraps one optional XMP toolkit object per dng_xmp_sdk and passes property reads, edits, parsing
 * and packet writing to it. Each wrapper owns a holder for its whole life, and only the toolkit
 * handle inside comes and goes. Queries on an empty wrapper return a neutral answer, while setters
 * first create a tree through NeedMeta. Toolkit calls mostly run as lambdas inside Throwing, Quiet
 * or Silent, and the choice decides whether a failure reaches the caller. MakeMeta and the path
 * composers start the toolkit on demand, and the started state is shared by the whole process.
 */
#include "dng/metadata/dng_xmp_sdk.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_host.h"
#include "dng/base/dng_memory.h"
#include "dng/base/dng_string.h"
#include "dng/io/dng_parse_utils.h"
#include "xmp/TXMPMeta.hpp"

using SXMPMeta = TXMPMeta<std::string>;
using SXMPIterator = TXMPIterator<std::string>;
using SXMPUtils = TXMPUtils<std::string>;

class dng_xmp_sdk_holder {
 public:
  dng_xmp_sdk_holder() = default;
  // Copying the toolkit handle does not copy the tree: both handles then refer to the same one.
  // MakeMetaPrivate is the way to separate them.
  dng_xmp_sdk_holder(const dng_xmp_sdk_holder& other) {
    if (other.fMeta) {
      fMeta.reset(new (std::nothrow) SXMPMeta(*other.fMeta));
      if (!fMeta) ThrowOutOfMemory();
    }
  }
  dng_xmp_sdk_holder& operator=(const dng_xmp_sdk_holder&) = delete;

  std::unique_ptr<SXMPMeta> fMeta;
};

namespace {

// Set only after start-up and all registrations have succeeded, so a failed attempt can be
// repeated from the beginning.
bool sdkInitialized = false;

// Composed for diagnostics only; long messages give no line.
void Diagnose(const char* word, const XMP_Error& error) {
  const char* message = error.GetErrMsg();
  // Keeps the line within its 256 bytes: 128 for the message, 29 of fixed text and 22 for the
  // longest word used here, "ComposeStructFieldPath", make 179 plus the terminator.
  if (message == nullptr || std::strlen(message) > 128) return;
  char line[256];
  std::snprintf(line, sizeof(line), "Info: XMP %s threw '%s' exception", word,
                message);
  ReportError(line);
}

// Every failure becomes an error of the layer: memory-full for allocation,
// a program error for the rest. The layer's own errors pass unchanged.
template <typename Body>
auto Throwing(const char* word, Body&& body) -> decltype(body()) {
  // An exception thrown inside one handler is not caught by the handlers beside it, so the
  // translated error leaves directly. The dng_exception handler must stand before the catch-all,
  // or the layer's own codes would all turn into program errors.
  try {
    return body();
  } catch (const std::bad_alloc&) {
    ThrowOutOfMemory();
  } catch (const XMP_Error& error) {
    Diagnose(word, error);
    ThrowProgramError();
  } catch (const dng_exception&) {
    throw;
  } catch (...) {
    ThrowProgramError();
  }
}

// Memory-full is passed on; any other failure gives `fallback`.
template <typename Result, typename Body>
Result Quiet(const char* word, Result fallback, Body&& body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    ThrowOutOfMemory();
  } catch (const XMP_Error& error) {
    Diagnose(word, error);
  } catch (const dng_exception& error) {
    // The body may raise the layer's own errors too. An abort has to get out as well as a memory
    // failure, otherwise a cancelled operation would look like a missing value.
    if (IsAbortOrMemoryError(error.ErrorCode())) throw;
  } catch (...) {
  }
  return fallback;
}

// Swallows even allocation failures, unlike Quiet, and leaves no diagnostic. A caller that needs a
// result must preset it before the call, as PropertyExists does.
template <typename Body>
void Silent(Body&& body) noexcept {
  try {
    body();
  } catch (...) {
  }
}

// The bare array flag is the toolkit's unordered form (an RDF Bag); the ordered flag asks for a
// sequence (an RDF Seq).
XMP_OptionBits ArrayOptions(bool isUnordered) {
  return isUnordered ? kXMP_PropValueIsArray : kXMP_PropIsOrdered;
}

// The block holds exactly the text's bytes, with no terminating zero. The size check protects the
// narrowing to 32 bits, and `block` is replaced only after the copy, so a failed allocation leaves
// the old one in place.
void CopyToBlock(dng_memory_allocator& allocator, const std::string& text,
                 std::unique_ptr<dng_memory_block>& block) {
  if (text.size() > 0xFFFFFFFFu) ThrowOutOfMemory();
  std::unique_ptr<dng_memory_block> fresh =
      allocator.NewBlock(uint32_t(text.size()));
  std::memcpy(fresh->Buffer_uint8(), text.data(), text.size());
  block = std::move(fresh);
}

}  // namespace

void NormalizeXMPText(dng_utf8_string& text) {
  text.NormalizeLineBreaks('\n');
  text.RemoveControlBytes();
}

// ---------------------------------------------------------------------------

dng_xmp_sdk::dng_xmp_sdk() {
  fHolder.reset(new (std::nothrow) dng_xmp_sdk_holder());
  if (!fHolder) ThrowOutOfMemory();
}

dng_xmp_sdk::dng_xmp_sdk(const dng_xmp_sdk& other) {
  // Assumes the source has a holder, which holds for every wrapper: the constructors throw rather
  // than leave it null, and later calls replace only fMeta within it.
  fHolder.reset(new (std::nothrow) dng_xmp_sdk_holder(*other.fHolder));
  if (!fHolder) ThrowOutOfMemory();
}

// Defined here because the holder is an incomplete type in the header, and unique_ptr needs the
// full type to delete it.
dng_xmp_sdk::~dng_xmp_sdk() = default;

// The extra table counts only on the call that really starts the toolkit. MakeMeta and the
// composers start it without a table, so a caller with its own namespaces must come before them.
void dng_xmp_sdk::InitializeSDK(const dng_xmp_namespace* extraNamespaces) {
  if (sdkInitialized) return;
  Throwing("Initialization", [&] {
    if (!SXMPMeta::Initialize()) {
      SXMPMeta::Terminate();  // keeps the toolkit's start-up count even
      ThrowProgramError("XMP toolkit start-up failed");
    }
    try {
      SXMPMeta::RegisterNamespace(kXMP_NS_FennickExperimental, "fkx", nullptr);
      SXMPMeta::RegisterNamespace(kXMP_NS_FennickSavedSettings, "fkss",
                                  nullptr);
      SXMPMeta::RegisterNamespace(kXMP_NS_CameraProfile, "stCamera", nullptr);
      if (extraNamespaces) {
        for (const dng_xmp_namespace* entry = extraNamespaces;
             entry->fullName != nullptr; ++entry)
          SXMPMeta::RegisterNamespace(entry->fullName, entry->shortName,
                                      nullptr);
      }
    } catch (...) {
      // Balances the successful Initialize above, so that a later attempt starts from the same
      // state. The rethrown error is then translated by Throwing.
      SXMPMeta::Terminate();
      throw;
    }
  });
  sdkInitialized = true;
}

// A later MakeMeta or composer call starts the toolkit again, but with the layer's own namespaces
// only; an extra table has to be passed again.
void dng_xmp_sdk::TerminateSDK() {
  if (!sdkInitialized) return;
  SXMPMeta::Terminate();
  sdkInitialized = false;
}

bool dng_xmp_sdk::IsSDKInitialized() { return sdkInitialized; }

bool dng_xmp_sdk::HasMeta() const { return fHolder->fMeta != nullptr; }

void dng_xmp_sdk::ClearMeta() { fHolder->fMeta.reset(); }

// Moves the handle without cloning, so a tree that the other shared with its copies is still
// shared with them afterwards.
void dng_xmp_sdk::TakeMetaFrom(dng_xmp_sdk* other) {
  ClearMeta();
  if (other && other != this && other->HasMeta())
    fHolder->fMeta = std::move(other->fHolder->fMeta);
}

// Gives an empty tree even when one was present. Only this wrapper's handle is dropped, so copies
// keep the old tree, and a failure on the way leaves this wrapper empty.
void dng_xmp_sdk::MakeMeta() {
  ClearMeta();
  InitializeSDK();
  Throwing("MakeMeta", [&] {
    fHolder->fMeta.reset(new (std::nothrow) SXMPMeta());
    if (!fHolder->fMeta) ThrowOutOfMemory();
  });
}

void dng_xmp_sdk::NeedMeta() {
  if (!HasMeta()) MakeMeta();
}

void dng_xmp_sdk::MakeMetaPrivate() {
  if (!HasMeta()) return;
  Throwing("Clone", [&] {
    // The clone is complete before it replaces the old handle, so a failure leaves the wrapper
    // still sharing its former tree.
    std::unique_ptr<SXMPMeta> copy(new (std::nothrow)
                                       SXMPMeta(fHolder->fMeta->Clone()));
    if (!copy) ThrowOutOfMemory();
    fHolder->fMeta = std::move(copy);
  });
}

void dng_xmp_sdk::ParseBuffer(dng_host& host, const void* buffer,
                              uint32_t count) {
  // Stands outside the try block so that a start-up failure keeps its own error code and is not
  // reported as bad format.
  MakeMeta();
  try {
    Throwing("ParseFromBuffer", [&] {
      fHolder->fMeta->ParseFromBuffer(static_cast<const char*>(buffer), count,
                                      0);
    });
  } catch (const dng_exception& error) {
    // Parsing may have filled part of the tree before it failed, so the tree goes before either
    // error is thrown.
    ClearMeta();
    if (host.IsAbortOrMemoryError(error.ErrorCode())) throw;
    ThrowBadFormat();
  }
}

// Zero can mean an empty wrapper, a missing or empty array, or a property that is not an array; a
// caller that must tell them apart needs PropertyExists too.
int32_t dng_xmp_sdk::CountArrayItems(const char* ns, const char* path) const {
  if (!HasMeta()) return 0;
  return Quiet("CountArrayItems", int32_t(0), [&] {
    return int32_t(fHolder->fMeta->CountArrayItems(ns, path));
  });
}

bool dng_xmp_sdk::PropertyExists(const char* ns, const char* path) const {
  if (!HasMeta()) return false;
  bool exists = false;
  Silent([&] { exists = fHolder->fMeta->DoesPropertyExist(ns, path); });
  return exists;
}

void dng_xmp_sdk::RemoveProperty(const char* ns, const char* path) {
  if (!HasMeta()) return;
  Quiet("DeleteProperty", 0, [&] {
    fHolder->fMeta->DeleteProperty(ns, path);
    // The value means nothing; Quiet just needs a result of the fallback's type.
    return 0;
  });
}

void dng_xmp_sdk::RemoveNamespaceProperties(const char* ns) {
  if (!HasMeta()) return;
  Silent([&] {
    // A null property name selects the whole namespace. Without the all-properties flag the
    // toolkit would spare those it regards as internal.
    SXMPUtils::RemoveProperties(fHolder->fMeta.get(), ns, nullptr,
                                kXMPUtil_DoAllProperties);
  });
}

void dng_xmp_sdk::RemoveStructField(const char* ns, const char* structPath,
                                    const char* fieldNS,
                                    const char* fieldName) {
  if (!HasMeta()) return;
  Silent([&] {
    fHolder->fMeta->DeleteStructField(ns, structPath, fieldNS, fieldName);
  });
}

// With `isStruct` the new item is an empty struct and the toolkit expects a null `itemValue`. Its
// fields can be set afterwards through the path from ComposeArrayItemPath.
void dng_xmp_sdk::AppendArrayItem(const char* ns, const char* arrayPath,
                                  const char* itemValue, bool isUnordered,
                                  bool isStruct) {
  NeedMeta();
  Throwing("AppendArrayItem", [&] {
    fHolder->fMeta->AppendArrayItem(ns, arrayPath, ArrayOptions(isUnordered),
                                    itemValue,
                                    isStruct ? kXMP_PropValueIsStruct : 0);
  });
}

// A single step of the iterator answers the question. Unlike PropertyExists, a toolkit failure is
// thrown here and not read as "no".
bool dng_xmp_sdk::HasNamespaceProperties(const char* ns) const {
  if (!HasMeta()) return false;
  return Throwing("HasNameSpace", [&] {
    SXMPIterator iter(*fHolder->fMeta, ns, XMP_OptionBits(0));
    return iter.Next();
  });
}

void dng_xmp_sdk::ComposeArrayItemPath(const char* ns, const char* arrayPath,
                                       int32_t index,
                                       dng_utf8_string& path) const {
  InitializeSDK();  // the composers need no object, but a started toolkit
  Throwing("ComposeArrayItemPath", [&] {
    std::string text;
    // Indices start at 1: "dc:subject" with index 3 gives "dc:subject[3]". Only text is built, so
    // the item need not exist.
    SXMPUtils::ComposeArrayItemPath(ns, arrayPath, index, &text);
    path.AssignText(text.c_str());
  });
}

void dng_xmp_sdk::ComposeStructFieldPath(const char* ns, const char* structPath,
                                         const char* fieldNS,
                                         const char* fieldName,
                                         dng_utf8_string& path) const {
  InitializeSDK();
  Throwing("ComposeStructFieldPath", [&] {
    std::string text;
    // The field's prefix comes from the toolkit's namespace table, so `fieldNS` must be
    // registered. For example "exif:Flash" and the EXIF field "Fired" give
    // "exif:Flash/exif:Fired".
    SXMPUtils::ComposeStructFieldPath(ns, structPath, fieldNS, fieldName,
                                      &text);
    path.AssignText(text.c_str());
  });
}

bool dng_xmp_sdk::GetNamespacePrefix(const char* uri,
                                     dng_utf8_string& prefix) const {
  if (!HasMeta()) return false;
  return Quiet("GetNamespacePrefix", false, [&] {
    std::string text;
    // The toolkit's own found/not found answer is dropped, so callers must test the prefix for
    // emptiness. A known prefix includes its colon, as in "dc:".
    SXMPMeta::GetNamespacePrefix(uri, &text);
    prefix.AssignText(text.c_str());
    return true;
  });
}

bool dng_xmp_sdk::GetStringValue(const char* ns, const char* path,
                                 dng_utf8_string& value) const {
  if (!HasMeta()) return false;
  return Quiet("GetProperty", false, [&] {
    std::string text;
    if (!fHolder->fMeta->GetProperty(ns, path, &text, nullptr)) return false;
    value.AssignText(text.c_str());
    return true;
  });
}

bool dng_xmp_sdk::GetStringListValue(const char* ns, const char* path,
                                     dng_utf8_string_list& list) const {
  if (!HasMeta()) return false;
  bool appended = false;
  Quiet("GetArrayItem", 0, [&] {
    std::string text;
    // Toolkit arrays count from 1, and the first index past the end returns false and stops the
    // loop. If a read fails midway, the items already appended stay in the list and the result is
    // still true.
    for (XMP_Index index = 1;
         fHolder->fMeta->GetArrayItem(ns, path, index, &text, nullptr);
         ++index) {
      dng_utf8_string item;
      item.AssignText(text.c_str());
      list.Append(item);
      appended = true;
    }
    return 0;
  });
  return appended;
}

bool dng_xmp_sdk::GetDefaultLangValue(const char* ns, const char* path,
                                      dng_utf8_string& value) const {
  if (!HasMeta()) return false;
  return Quiet("GetLocalizedText", false, [&] {
    std::string text;
    // Asks for "x-default", but the toolkit falls back to another item when the array has none.
    // The language actually chosen is not requested, so the caller cannot see that this happened.
    if (!fHolder->fMeta->GetLocalizedText(ns, path, "x-default", "x-default",
                                          nullptr, &text, nullptr))
      return false;
    value.AssignText(text.c_str());
    return true;
  });
}

bool dng_xmp_sdk::GetStructFieldValue(const char* ns, const char* structPath,
                                      const char* fieldNS,
                                      const char* fieldName,
                                      dng_utf8_string& value) const {
  if (!HasMeta()) return false;
  return Quiet("GetStructField", false, [&] {
    std::string text;
    if (!fHolder->fMeta->GetStructField(ns, structPath, fieldNS, fieldName,
                                        &text, nullptr))
      return false;
    value.AssignText(text.c_str());
    return true;
  });
}

void dng_xmp_sdk::DropMalformedArray(const char* ns, const char* path) {
  if (!PropertyExists(ns, path)) return;
  try {
    std::string text;
    // The loop has no body because only the reads matter: indexing a simple value or a struct
    // throws, which leads to the removal below. An empty array ends at once and is kept.
    for (XMP_Index index = 1;
         fHolder->fMeta->GetArrayItem(ns, path, index, &text, nullptr);
         ++index) {
    }
  } catch (const std::bad_alloc&) {
    // Handled apart from other failures so that a shortage of memory does not delete a sound
    // property.
    ThrowOutOfMemory();
  } catch (...) {
    RemoveProperty(ns, path);
  }
}

void dng_xmp_sdk::SetStringValue(const char* ns, const char* path,
                                 const char* text) {
  NeedMeta();
  // The first attempt fails silently, since a refusal is expected where an array or struct stands.
  // After the removal the second attempt reports its error, and by then the old property is
  // already gone.
  try {
    fHolder->fMeta->SetProperty(ns, path, text, 0);
    return;
  } catch (...) {
  }
  RemoveProperty(ns, path);
  Throwing("SetProperty",
           [&] { fHolder->fMeta->SetProperty(ns, path, text, 0); });
}

void dng_xmp_sdk::SetNormalizedString(const char* ns, const char* path,
                                      const dng_utf8_string& text) {
  dng_utf8_string clean(text);
  NormalizeXMPText(clean);
  SetStringValue(ns, path, clean.Text());
}

void dng_xmp_sdk::SetStringListValue(const char* ns, const char* path,
                                     const dng_utf8_string_list& list,
                                     bool isUnordered) {
  // Removing first lets the new array take the requested form and keeps old items from mixing in.
  // It also makes an empty list a plain deletion, which does not create a tree in an empty
  // wrapper.
  RemoveProperty(ns, path);
  if (list.Count() == 0) return;
  NeedMeta();
  for (uint32_t index = 0; index < list.Count(); ++index) {
    dng_utf8_string item(list[index]);
    NormalizeXMPText(item);
    Throwing("AppendArrayItem", [&] {
      fHolder->fMeta->AppendArrayItem(ns, path, ArrayOptions(isUnordered),
                                      item.Text(), 0);
    });
  }
}

void dng_xmp_sdk::SetDefaultLangValue(const char* ns, const char* path,
                                      const dng_utf8_string& text) {
  NeedMeta();
  // Drops all language versions, not just the default one, so the result is an array with a single
  // "x-default" item.
  RemoveProperty(ns, path);
  dng_utf8_string clean(text);
  NormalizeXMPText(clean);
  Throwing("SetLocalizedText", [&] {
    fHolder->fMeta->SetLocalizedText(ns, path, "x-default", "x-default",
                                     clean.Text(), 0);
  });
}

// The text is stored as given, without NormalizeXMPText, and there is no second attempt after a
// removal as in SetStringValue.
void dng_xmp_sdk::SetStructFieldValue(const char* ns, const char* structPath,
                                      const char* fieldNS,
                                      const char* fieldName, const char* text) {
  NeedMeta();
  Throwing("SetStructField", [&] {
    fHolder->fMeta->SetStructField(ns, structPath, fieldNS, fieldName, text, 0);
  });
}

std::unique_ptr<dng_memory_block> dng_xmp_sdk::SerializeToBlock(
    dng_memory_allocator& allocator, bool asPacket, uint32_t exactLength,
    uint32_t padding, bool forJPEG) const {
  if (!HasMeta()) return nullptr;
  return Throwing("SerializeToBuffer", [&] {
    constexpr size_t kJPEGLimit = 0xFFE0;  // room in a JPEG marker segment
    const XMP_OptionBits baseOptions = forJPEG ? kXMP_UseCompactFormat : 0;
    const SXMPMeta& meta = *fHolder->fMeta;

    std::string text;
    bool done = false;
    if (asPacket && exactLength != 0) {
      try {
        // With the exact-length option the toolkit reads the padding argument as the size of the
        // whole packet.
        meta.SerializeToBuffer(&text, baseOptions | kXMP_ExactPacketLength,
                               exactLength, "", " ", 0);
        done = true;
      } catch (...) {
        // too small for the packet: fall back to plain padding
      }
    }
    if (!done) {
      meta.SerializeToBuffer(
          &text, baseOptions | (asPacket ? 0 : kXMP_OmitPacketWrapper),
          asPacket ? padding : 0, "", " ", 0);
    }
    // Reached with an `exactLength` within the limit only if that attempt failed or none was asked
    // for. A caller who asked for a larger exact size keeps it.
    if (forJPEG && asPacket && padding != 0 && exactLength <= kJPEGLimit &&
        text.size() > kJPEGLimit) {
      // For example, a packet of 66000 bytes written with 2048 of padding is 496 over the limit of
      // 65504, so it is written again with 1552.
      const size_t excess = text.size() - kJPEGLimit;
      const uint32_t smaller =
          excess > padding ? 0 : uint32_t(padding - excess);
      meta.SerializeToBuffer(&text, baseOptions, smaller, "", " ", 0);
    }

    std::unique_ptr<dng_memory_block> block;
    if (!text.empty()) CopyToBlock(allocator, text, block);
    return block;
  });
}

void dng_xmp_sdk::PackageForJPEG(
    dng_memory_allocator& allocator,
    std::unique_ptr<dng_memory_block>& standardBlock,
    std::unique_ptr<dng_memory_block>& extendedBlock,
    dng_utf8_string& extendedDigest) const {
  if (!HasMeta()) return;
  Throwing("PackageForJPEG", [&] {
    std::string standardText;
    std::string extendedText;
    std::string digest;
    SXMPUtils::PackageForJPEG(*fHolder->fMeta, &standardText, &extendedText,
                              &digest);
    if (!standardText.empty())
      CopyToBlock(allocator, standardText, standardBlock);
    if (!extendedText.empty()) {
      CopyToBlock(allocator, extendedText, extendedBlock);
      // The digest is an MD5 written as 32 hex digits, which JPEG readers use to match the
      // extended packet to the main one. Both blocks may already be replaced when this throws.
      if (digest.size() != 32) ThrowProgramError("Bad extended XMP digest");
      extendedDigest.AssignText(digest.c_str());
    }
  });
}

// The digest plays no part here; pairing the extended packet with the right main packet is left to
// the caller.
void dng_xmp_sdk::MergeFromJPEG(const dng_xmp_sdk* extended) {
  if (!extended || !extended->HasMeta()) return;
  NeedMeta();
  Throwing("MergeFromJPEG", [&] {
    SXMPUtils::MergeFromJPEG(fHolder->fMeta.get(), *extended->fHolder->fMeta);
  });
}

void dng_xmp_sdk::AppendPropertiesOf(const dng_xmp_sdk* other) {
  // Returns before NeedMeta, so appending nothing leaves an empty wrapper empty.
  if (!other || !other->HasMeta()) return;
  NeedMeta();
  Throwing("AppendProperties", [&] {
    SXMPUtils::AppendProperties(
        *other->fHolder->fMeta, fHolder->fMeta.get(),
        kXMPUtil_DoAllProperties | kXMPUtil_ReplaceOldValues);
  });
}

void dng_xmp_sdk::DuplicateSubtree(const dng_xmp_sdk& source,
                                   const char* sourceNS, const char* sourcePath,
                                   const char* destNS, const char* destPath) {
  // Tested before NeedMeta, so a failed call creates no tree here, even when source and
  // destination are the same wrapper.
  if (!source.HasMeta()) ThrowProgramError("No XMP to copy from");
  NeedMeta();
  Throwing("DuplicateSubtree", [&] {
    SXMPUtils::DuplicateSubtree(*source.fHolder->fMeta, fHolder->fMeta.get(),
                                sourceNS, sourcePath, destNS, destPath);
  });
}

bool dng_xmp_sdk::IteratePaths(IteratePathsCallback callback, void* userData,
                               const char* ns, const char* path) const {
  if (!HasMeta()) return true;
  return Throwing("IteratePaths", [&] {
    SXMPIterator iter(*fHolder->fMeta, ns, path, XMP_OptionBits(0));
    std::string itemNS;
    std::string itemPath;
    while (iter.Next(&itemNS, &itemPath, nullptr, nullptr)) {
      // Both pointers refer to local strings that the next step overwrites, so the callback must
      // copy what it wants to keep. A dng_exception it throws passes through unchanged.
      if (!callback(itemNS.c_str(), itemPath.c_str(), userData)) return false;
    }
    return true;
  });
}
