// Document history kept in the media-management and basic schemas, and the
// start-up and shut-down of the utilities' toolkit-wide state.

#include <cstdio>
#include <memory>
#include <string>

#include "xmp/UUID.h"
#include "xmp/XMPDocOps.h"
#include "xmp/XMPMeta.h"
#include "xmp/XMPNamespaces.h"
#include "xmp/XMPUtils.h"
#include "xmp/XMPUtils_Impl.h"
#include "xmp/XMP_Error.h"
#include "xmp/XMP_Globals.h"
#include "xmp/XMP_Registry.h"
#include "xmp/XPath.h"

namespace {

// Media-management properties that a resource reference copies, in order.
constexpr const char* kReferencedProperties[] = {"InstanceID",     "DocumentID",      "VersionID",
                                                 "RenditionClass", "RenditionParams", "Manager",
                                                 "ManagerVariant", "ManageTo",        "ManageUI"};

// The properties a manifest item must match, in the order they are tested.
constexpr const char* kManifestMatchProperties[] = {
    "InstanceID", "ManageTo",  "Manager",        "ManagerVariant", "ManageUI",
    "DocumentID", "VersionID", "RenditionClass", "RenditionParams"};

// Throws when the URI has no registered prefix, so callers need no null test. The result refers to
// the string FindNamespacePrefix points at, not to a copy.
const std::string& PrefixOf(const char* nsURI) {
  const std::string* prefix = FindNamespacePrefix(nsURI);
  if (prefix == nullptr) XMP_Throw(kXMPError_BadSchema, "Unregistered schema namespace URI");
  return *prefix;
}

// "InstanceID" -> "instanceID".
std::string FieldName(const std::string& prefix, const char* propName) {
  // The index prefix.size() is where the property name starts, so only its first letter is
  // lowered: "p:" and "ManageUI" give "p:manageUI". An empty name leaves that index on the
  // string's terminator, which is outside A to Z and stays as it is.
  std::string name = prefix + propName;
  char& first = name[prefix.size()];
  if (first >= 'A' && first <= 'Z') first = char(first - 'A' + 'a');
  return name;
}

XMP_Node* FindChild(const XMP_Node* parent, const std::string& name) {
  for (XMP_Node* child : parent->children)
    if (child->name == name) return child;
  return nullptr;
}

// Passing false asks for a lookup that does not create the schema, which is why casting away const
// leaves the tree as it was; callers must expect null.
const XMP_Node* FindSchema(const XMP_Node& tree, const char* nsURI) {
  return LocateSchemaNode(const_cast<XMP_Node*>(&tree), nsURI, false);
}

// The unique_ptr owns the node until push_back has succeeded, so an exception while the vector
// grows frees it. After release the parent's child list holds the node.
void AddField(XMP_Node* parent, const std::string& name, const std::string& value) {
  auto field = std::make_unique<XMP_Node>(parent, name, value, 0);
  parent->children.push_back(field.get());
  field.release();
}

DateTimeRecord LocalNow() {
  DateTimeRecord now;
  XMPUtils::CurrentDateTime(&now);
  XMPUtils::ConvertToLocalTime(&now);
  return now;
}

// The MIME type of a file format, null when the map has none.
const std::string* MimeTypeOf(XMP_Uns32 fileFormat) {
  const auto& mimeMap = XMPGlobals().mimeMap;
  auto pos = mimeMap.find(fileFormat);
  return pos == mimeMap.end() ? nullptr : &pos->second;
}

// Empties the struct but keeps the node, its name and its place in the parent. The three qualifier
// flags go with the qualifiers, since a flag left set would announce a qualifier that is no longer
// there; the struct flag stays.
void ClearStruct(XMP_Node* node) {
  node->DeleteChildren();
  node->DeleteQualifiers();
  node->options &= ~(kXMP_PropHasQual | kXMP_PropHasLang | kXMP_PropHasType);
}

}  // namespace

// ---------------------------------------------------------------------------

bool XMPUtils::Initialize() {
  XMP_ToolkitGlobals& globals = XMPGlobals();
  globals.composedPath.clear();
  globals.catenatedItems.clear();
  globals.jpegStandardPacket.clear();
  globals.jpegExtendedPacket.clear();
  globals.jpegDigest.clear();
  globals.creatorTool.clear();
  // With the map empty, MimeTypeOf returns null for each format until entries are added. Likewise,
  // an empty creatorTool makes PrepareForSave delete the CreatorTool property.
  globals.mimeMap.clear();
  XMPUtils_ConvertedValue().clear();
  return true;
}

void XMPUtils::Terminate() {
  if (!XMPToolkitIsInitialized()) return;
  XMP_ToolkitGlobals& globals = XMPGlobals();
  // Swapping with an empty temporary hands it the old buffer, which is freed at once; clear()
  // alone may keep the capacity. Pointers that PackageForJPEG or GetMergedListPath gave out into
  // these strings end here.
  std::string().swap(globals.composedPath);
  std::string().swap(globals.catenatedItems);
  std::string().swap(globals.jpegStandardPacket);
  std::string().swap(globals.jpegExtendedPacket);
  std::string().swap(globals.jpegDigest);
  std::string().swap(globals.creatorTool);
  globals.mimeMap.clear();
  std::string().swap(XMPUtils_ConvertedValue());
}

// ---------------------------------------------------------------------------

std::string NewDocumentIdentifier() {
  XMP_Uns8 uuid[16];
  CreateUUID(uuid);
  std::string id = "uuid:";
  for (const XMP_Uns8 byte : uuid) {
    // Two hex digits and the terminating null. Byte 10 becomes "0A", so sixteen bytes give 32
    // digits and, after "uuid:", 37 characters in all.
    char hex[3];
    std::snprintf(hex, sizeof hex, "%.2X", static_cast<unsigned>(byte));
    id += hex;
  }
  return id;
}

void NewDocumentXMP(XMP_Uns32 fileFormat, XMP_StringPtr objectName, XMPMeta* xmpObj) {
  if (!xmpObj->tree.children.empty())
    XMP_Throw(kXMPError_BadArgument, "New document XMP object must be empty");
  xmpObj->SetObjectName(objectName);

  if (const std::string* mimeType = MimeTypeOf(fileFormat)) {
    const std::string text = *mimeType;
    xmpObj->SetProperty(kXMP_NS_DC, "format", text.c_str(), 0);
  }
  const std::string creatorTool = XMPGlobals().creatorTool;
  if (!creatorTool.empty()) xmpObj->SetProperty(kXMP_NS_XMP, "CreatorTool", creatorTool.c_str(), 0);

  // One reading of the clock serves the three dates, so a new document's creation, modification
  // and metadata dates are equal.
  const DateTimeRecord now = LocalNow();
  xmpObj->SetProperty_Date(kXMP_NS_XMP, "CreateDate", now, 0);
  xmpObj->SetProperty_Date(kXMP_NS_XMP, "ModifyDate", now, 0);
  xmpObj->SetProperty_Date(kXMP_NS_XMP, "MetadataDate", now, 0);

  // Document and instance start with the same identifier. PrepareForSave later replaces only
  // InstanceID, so DocumentID goes on naming the document across saves.
  const std::string id = NewDocumentIdentifier();
  xmpObj->SetProperty(kXMP_NS_XMP_MM, "DocumentID", id.c_str(), 0);
  xmpObj->SetProperty(kXMP_NS_XMP_MM, "InstanceID", id.c_str(), 0);
}

void NewDerivedDocumentXMP(XMPMeta* xmpObj, const XMP_DerivedDocInfo& description,
                           XMP_Uns32 fileFormat, const XMPMeta* sourceXMP) {
  // This has to come first: NewDocumentXMP rejects an object that already holds properties.
  NewDocumentXMP(fileFormat, description.objectName, xmpObj);
  if (description.renditionClass != nullptr && *description.renditionClass != 0)
    xmpObj->SetProperty(kXMP_NS_XMP_MM, "RenditionClass", description.renditionClass, 0);
  if (description.renditionParams != nullptr && *description.renditionParams != 0)
    xmpObj->SetProperty(kXMP_NS_XMP_MM, "RenditionParams", description.renditionParams, 0);
  if (sourceXMP != nullptr) {
    XMPUtils::AppendProperties(*sourceXMP, xmpObj, 0);
    // Runs after the append because SetResourceRef clears the struct it finds; a DerivedFrom that
    // came over with the source's properties is thus replaced by a reference to the source itself.
    SetResourceRef(&xmpObj->tree, "DerivedFrom", &sourceXMP->tree, description.filePath);
  }
}

void PrepareForSave(XMP_Uns32 fileFormat, XMPMeta* xmpObj) {
  // The transient namespace is where the multi-file functions keep their file count and difference
  // lists, which describe an editing session and not the saved document.
  XMPUtils::RemoveProperties(xmpObj, kXMP_NS_Transient, "", kXMPUtil_DoAllProperties);

  if (const std::string* mimeType = MimeTypeOf(fileFormat)) {
    const std::string text = *mimeType;
    xmpObj->SetProperty(kXMP_NS_DC, "format", text.c_str(), 0);
  } else {
    // NewDocumentXMP just skips an unknown format, but here the object may carry a value from an
    // earlier save, which would then describe a file of another type.
    xmpObj->DeleteProperty(kXMP_NS_DC, "format");
  }
  const std::string creatorTool = XMPGlobals().creatorTool;
  if (!creatorTool.empty()) {
    xmpObj->SetProperty(kXMP_NS_XMP, "CreatorTool", creatorTool.c_str(), 0);
  } else {
    xmpObj->DeleteProperty(kXMP_NS_XMP, "CreatorTool");
  }

  const DateTimeRecord now = LocalNow();
  xmpObj->SetProperty_Date(kXMP_NS_XMP, "ModifyDate", now, 0);
  xmpObj->SetProperty_Date(kXMP_NS_XMP, "MetadataDate", now, 0);
  xmpObj->SetProperty(kXMP_NS_XMP_MM, "InstanceID", NewDocumentIdentifier().c_str(), 0);
}

// Finds or creates the struct at refPath, empties it and fills it from the source. refPath is read
// in the media-management namespace and may be a plain name such as "DerivedFrom" or the nested
// path that SetManifestItem composes. A node that exists but is not a struct throws before it is
// altered.
void SetResourceRef(XMP_Node* xmpTree, XMP_StringPtr refPath, const XMP_Node* sourceTree,
                    XMP_StringPtr filePath) {
  XMP_ExpandedXPath expPath;
  SplitXPathSteps(kXMP_NS_XMP_MM, refPath, &expPath);
  XMP_Node* ref = LocateXPathNode(xmpTree, expPath, true, kXMP_PropValueIsStruct);
  if (ref == nullptr) XMP_Throw(kXMPError_BadPath, "Owning property can't be found or created");
  if (!(ref->options & kXMP_PropValueIsStruct))
    XMP_Throw(kXMPError_BadPath, "Invalid owner node form");
  ClearStruct(ref);

  const std::string& refPrefix = PrefixOf(kXMP_NS_XMP_ResourceRef);
  if (filePath != nullptr && *filePath != 0) AddField(ref, refPrefix + "filePath", filePath);
  // Without a source tree the reference holds the file path at most.
  if (sourceTree == nullptr) return;

  if (!sourceTree->name.empty()) AddField(ref, refPrefix + "documentName", sourceTree->name);
  const XMP_Node* sourceMM = FindSchema(*sourceTree, kXMP_NS_XMP_MM);
  if (sourceMM == nullptr) return;
  const std::string& mmPrefix = PrefixOf(kXMP_NS_XMP_MM);
  for (const char* name : kReferencedProperties) {
    const XMP_Node* prop = FindChild(sourceMM, mmPrefix + name);
    if (prop == nullptr) continue;
    // The copy arrives under its media-management name and has to be renamed: "InstanceID" becomes
    // "instanceID" under the resource-reference prefix, the spelling IsInManifest looks up.
    XMP_Node* copy = CopySubtree(prop, ref);
    copy->name = FieldName(refPrefix, name);
  }
}

XMP_Index AppendManifestItem(XMPMeta* xmpObj, XMP_Uns32 embedForm, const XMPMeta* sourceXMP,
                             XMP_StringPtr filePath) {
  xmpObj->AppendArrayItem(kXMP_NS_XMP_MM, "Manifest", kXMP_PropIsOrdered, nullptr,
                          kXMP_PropValueIsStruct);
  // The new item is the last one, and array indexes start at 1, so the count after the append is
  // its index.
  const XMP_Index count = xmpObj->CountArrayItems(kXMP_NS_XMP_MM, "Manifest");
  SetManifestItem(xmpObj, count, embedForm, sourceXMP, filePath);
  return count;
}

void SetManifestItem(XMPMeta* xmpObj, XMP_Index itemIndex, XMP_Uns32 embedForm,
                     const XMPMeta* sourceXMP, XMP_StringPtr filePath) {
  const XMP_Index count = xmpObj->CountArrayItems(kXMP_NS_XMP_MM, "Manifest");
  // An index that passes implies at least one item, and so a schema and a Manifest array; the
  // lookups below rely on that and test neither for null.
  if (itemIndex < 1 || itemIndex > count)
    XMP_Throw(kXMPError_BadArgument, "Old reference index is out of bounds");

  const std::string& mmPrefix = PrefixOf(kXMP_NS_XMP_MM);
  const XMP_Node* manifest =
      FindChild(FindSchema(xmpObj->tree, kXMP_NS_XMP_MM), mmPrefix + "Manifest");
  XMP_Node* item = manifest->children[size_t(itemIndex - 1)];
  if (!(item->options & kXMP_PropValueIsStruct))
    XMP_Throw(kXMPError_BadXMP, "Manifest item is not a struct");
  ClearStruct(item);

  if (embedForm != kXMP_EmbedByCopy && embedForm != kXMP_EmbedByReference)
    XMP_Throw(kXMPError_BadArgument, "Unrecognized embedding form");

  const std::string& mfsPrefix = PrefixOf(kXMP_NS_XMP_ManifestItem);
  AddField(item, mfsPrefix + "linkForm",
           embedForm == kXMP_EmbedByCopy ? "EmbedByCopy" : "EmbedByReference");
  // For item 2 the path is "Manifest[2]/" followed by the prefixed "reference". The item was
  // emptied above, so SetResourceRef creates this struct anew.
  const std::string refPath =
      "Manifest[" + std::to_string(itemIndex) + "]/" + mfsPrefix + "reference";
  SetResourceRef(&xmpObj->tree, refPath.c_str(), sourceXMP == nullptr ? nullptr : &sourceXMP->tree,
                 filePath);
}

void DeleteManifestItem(XMPMeta* xmpObj, XMP_Index itemIndex) {
  xmpObj->DeleteArrayItem(kXMP_NS_XMP_MM, "Manifest", itemIndex);
}

void DeleteManifest(XMPMeta* xmpObj) { xmpObj->DeleteProperty(kXMP_NS_XMP_MM, "Manifest"); }

bool IsInManifest(const XMPMeta& xmpObj, const XMPMeta& otherXMP) {
  const std::string& mmPrefix = PrefixOf(kXMP_NS_XMP_MM);
  const XMP_Node* mmSchema = FindSchema(xmpObj.tree, kXMP_NS_XMP_MM);
  const XMP_Node* manifest =
      mmSchema == nullptr ? nullptr : FindChild(mmSchema, mmPrefix + "Manifest");
  if (manifest == nullptr || !(manifest->options & kXMP_PropValueIsArray)) return false;

  const std::string reference = PrefixOf(kXMP_NS_XMP_ManifestItem) + "reference";
  const std::string& refPrefix = PrefixOf(kXMP_NS_XMP_ResourceRef);
  const XMP_Node* otherMM = FindSchema(otherXMP.tree, kXMP_NS_XMP_MM);

  // Each property of the other object must appear in some item's reference;
  // a property that either side lacks counts as the empty text.
  for (const char* name : kManifestMatchProperties) {
    const XMP_Node* prop = otherMM == nullptr ? nullptr : FindChild(otherMM, mmPrefix + name);
    std::string value;
    if (prop != nullptr) {
      value = prop->value;
    } else if (std::string(name) == "InstanceID") {
      // Only InstanceID has a second source: when the property is missing, the value on the tree's
      // root node stands in.
      value = otherXMP.tree.value;
    }
    const std::string field = FieldName(refPrefix, name);
    bool found = false;
    // A manifest with no items skips this loop, so the first property already returns false.
    for (const XMP_Node* item : manifest->children) {
      const XMP_Node* ref = FindChild(item, reference);
      const XMP_Node* held = ref == nullptr ? nullptr : FindChild(ref, field);
      if ((held == nullptr ? std::string() : held->value) == value) {
        found = true;
        break;
      }
    }
    if (!found) return false;
  }
  return true;
}
