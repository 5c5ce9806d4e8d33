// The DNG layer's only door to the XMP toolkit: one optional toolkit object
// per wrapper, reached through the client template, with every toolkit
// failure turned into the layer's own error codes (or swallowed, operation
// by operation), and the process-wide start-up that registers the
// namespaces the layer adds to the toolkit's table.
#pragma once

#include <cstdint>
#include <memory>

#include "xmp/XMPNamespaces.h"

class dng_host;
class dng_memory_allocator;
class dng_memory_block;
class dng_utf8_string;
class dng_utf8_string_list;
class dng_xmp_sdk_holder;

// Namespaces the toolkit does not register by itself.
inline constexpr char kXMP_NS_FennickExperimental[] =
    TW_XMP_NS_HOST "/darrowmere-settings-experimental/1.0/";
inline constexpr char kXMP_NS_FennickSavedSettings[] =
    TW_XMP_NS_HOST "/fennick-saved-settings/1.0/";
inline constexpr char kXMP_NS_CameraProfile[] =
    TW_XMP_NS_HOST "/graviel/1.0/camera-profile";

// One entry of an extra namespace table; a null URI ends the table.
struct dng_xmp_namespace {
  const char* fullName;   // URI
  const char* shortName;  // suggested prefix, without the colon
};

class dng_xmp_sdk {
 public:
  // Receives namespace URI, property path and the caller's data; false
  // stops the walk.
  using IteratePathsCallback = bool (*)(const char* ns, const char* path,
                                        void* userData);

  dng_xmp_sdk();
  // Shares the source's toolkit object (a write through either is seen by
  // both) until one side replaces or drops it.
  dng_xmp_sdk(const dng_xmp_sdk& other);
  dng_xmp_sdk& operator=(const dng_xmp_sdk&) = delete;
  virtual ~dng_xmp_sdk();

  // Starts the toolkit and registers the layer's namespaces, then the
  // table's entries. Does nothing once it has succeeded.
  static void InitializeSDK(const dng_xmp_namespace* extraNamespaces = nullptr);
  static void TerminateSDK();
  static bool IsSDKInitialized();

  bool HasMeta() const;
  void ClearMeta();
  // Drops this object's tree and takes the other's (the other is left
  // empty); a null or empty other only drops.
  void TakeMetaFrom(dng_xmp_sdk* other);
  void MakeMeta();
  void NeedMeta();

  // Replaces a tree shared with copies by a deep copy of it.
  void MakeMetaPrivate();

  // A malformed packet leaves the wrapper empty and throws bad format,
  // unless the host calls the failure an abort or memory condition.
  void ParseBuffer(dng_host& host, const void* buffer, uint32_t count);

  int32_t CountArrayItems(const char* ns, const char* path) const;
  bool PropertyExists(const char* ns, const char* path) const;
  void RemoveProperty(const char* ns, const char* path);
  void RemoveNamespaceProperties(const char* ns);
  void RemoveStructField(const char* ns, const char* structPath,
                         const char* fieldNS, const char* fieldName);
  void AppendArrayItem(const char* ns, const char* arrayPath,
                       const char* itemValue, bool isUnordered, bool isStruct);
  bool HasNamespaceProperties(const char* ns) const;

  void ComposeArrayItemPath(const char* ns, const char* arrayPath,
                            int32_t index, dng_utf8_string& path) const;
  void ComposeStructFieldPath(const char* ns, const char* structPath,
                              const char* fieldNS, const char* fieldName,
                              dng_utf8_string& path) const;

  // True whenever the wrapper holds an object and the toolkit answered,
  // with an empty prefix for an unknown URI.
  bool GetNamespacePrefix(const char* uri, dng_utf8_string& prefix) const;

  bool GetStringValue(const char* ns, const char* path,
                      dng_utf8_string& value) const;
  // Appends the items; true when at least one was appended.
  bool GetStringListValue(const char* ns, const char* path,
                          dng_utf8_string_list& list) const;
  bool GetDefaultLangValue(const char* ns, const char* path,
                           dng_utf8_string& value) const;
  bool GetStructFieldValue(const char* ns, const char* structPath,
                           const char* fieldNS, const char* fieldName,
                           dng_utf8_string& value) const;

  // Deletes the property when it cannot be read as an array.
  void DropMalformedArray(const char* ns, const char* path);

  // Replaces a property of another form (an array, a struct) when the
  // toolkit refuses to overwrite it.
  void SetStringValue(const char* ns, const char* path, const char* text);
  // The setters below store cleaned text: line breaks become LF and other
  // control bytes are removed.
  void SetNormalizedString(const char* ns, const char* path,
                           const dng_utf8_string& text);
  void SetStringListValue(const char* ns, const char* path,
                          const dng_utf8_string_list& list, bool isUnordered);
  void SetDefaultLangValue(const char* ns, const char* path,
                           const dng_utf8_string& text);
  void SetStructFieldValue(const char* ns, const char* structPath,
                           const char* fieldNS, const char* fieldName,
                           const char* text);

  // Null without an object or for empty text. With `asPacket` the packet
  // wrapper is written with `padding` (0: the serialiser's default);
  // `exactLength` asks for a packet of that size when it fits. For JPEG the
  // compact form is used and an oversized packet gives up padding first.
  std::unique_ptr<dng_memory_block> SerializeToBlock(
      dng_memory_allocator& allocator, bool asPacket, uint32_t exactLength,
      uint32_t padding, bool forJPEG) const;

  // Blocks whose packet is empty are left as they are.
  void PackageForJPEG(dng_memory_allocator& allocator,
                      std::unique_ptr<dng_memory_block>& standardBlock,
                      std::unique_ptr<dng_memory_block>& extendedBlock,
                      dng_utf8_string& extendedDigest) const;
  void MergeFromJPEG(const dng_xmp_sdk* extended);
  // Copies every property of the other in, replacing old values.
  void AppendPropertiesOf(const dng_xmp_sdk* other);

  // Copies the property at `sourcePath` of the other, with everything below
  // it, to `destPath`. The destination must not exist; an array item one
  // past the last is appended.
  void DuplicateSubtree(const dng_xmp_sdk& source, const char* sourceNS,
                        const char* sourcePath, const char* destNS,
                        const char* destPath);

  // False when the callback stopped the walk.
  bool IteratePaths(IteratePathsCallback callback, void* userData,
                    const char* ns, const char* path) const;

 private:
  std::unique_ptr<dng_xmp_sdk_holder> fHolder;
};

// The text the layer stores: each line break becomes one LF, then control
// bytes other than LF and CR are removed.
void NormalizeXMPText(dng_utf8_string& text);
