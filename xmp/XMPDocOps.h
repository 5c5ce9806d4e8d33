// Document history: identifiers, dates and the creating tool of a new,
// derived or saved document, resource references and the manifest of the
// parts a document is assembled from.
#pragma once

#include <string>

#include "xmp/XMP_Const.h"

class XMPMeta;
class XMP_Node;

// How a manifest item embeds its part.
inline constexpr XMP_Uns32 kXMP_EmbedByCopy = 0;
inline constexpr XMP_Uns32 kXMP_EmbedByReference = 1;

// Describes a document derived from another one; null texts count as empty.
struct XMP_DerivedDocInfo {
  XMP_StringPtr objectName = nullptr;
  XMP_StringPtr renditionClass = nullptr;
  XMP_StringPtr renditionParams = nullptr;
  XMP_StringPtr filePath = nullptr;
};

// "uuid:" and 32 upper-case hexadecimal digits of a new UUID.
std::string NewDocumentIdentifier();

// Fills an empty object for a new document of that file format.
void NewDocumentXMP(XMP_Uns32 fileFormat, XMP_StringPtr objectName, XMPMeta* xmpObj);
void NewDerivedDocumentXMP(XMPMeta* xmpObj, const XMP_DerivedDocInfo& description,
                           XMP_Uns32 fileFormat, const XMPMeta* sourceXMP);
// Drops the transient schema and stamps format, tool, dates and a new
// instance identifier.
void PrepareForSave(XMP_Uns32 fileFormat, XMPMeta* xmpObj);

// Makes the struct at that path of the media-management schema a resource
// reference to the source object (which may be null) and the file path.
void SetResourceRef(XMP_Node* xmpTree, XMP_StringPtr refPath, const XMP_Node* sourceTree,
                    XMP_StringPtr filePath);

// Manifest items are 1-based; appending returns the new item count.
XMP_Index AppendManifestItem(XMPMeta* xmpObj, XMP_Uns32 embedForm, const XMPMeta* sourceXMP,
                             XMP_StringPtr filePath);
void SetManifestItem(XMPMeta* xmpObj, XMP_Index itemIndex, XMP_Uns32 embedForm,
                     const XMPMeta* sourceXMP, XMP_StringPtr filePath);
void DeleteManifestItem(XMPMeta* xmpObj, XMP_Index itemIndex);
void DeleteManifest(XMPMeta* xmpObj);
bool IsInManifest(const XMPMeta& xmpObj, const XMPMeta& otherXMP);
