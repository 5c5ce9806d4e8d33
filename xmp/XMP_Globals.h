// The toolkit's process-wide state: one object created by the toolkit's
// initialisation and deleted by its matching termination.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "xmp/XMPCore_Impl.h"
#include "xmp/XMP_Const.h"
#include "xmp/XPath.h"

// Ordered by byte-wise comparison of the keys, so dumps list them in order.
using XMP_StringMap = std::map<std::string, std::string, std::less<>>;
// Alias qualified name -> expanded path of the actual property: two steps for
// a simple alias, three for an alias of an array item. The root step's
// options carry the actual array's form bits.
using XMP_AliasMap = std::map<std::string, XMP_ExpandedXPath, std::less<>>;

struct XMP_ToolkitGlobals {
  XMP_StringMap sNamespaceURIToPrefixMap;  // URI -> prefix with its colon
  XMP_StringMap sNamespacePrefixToURIMap;  // the mirror of the map above
  XMP_AliasMap sAliasNameToPathMap;

  std::string resolvedAliasNS;  // namespace result of XMPMeta::ResolveAlias
  std::string outputString;     // path result of ResolveAlias, serialised packets
  const std::string xDefault{kXMP_DefaultLanguage};

  std::string composedPath;    // results of the path composition utilities
  std::string catenatedItems;  // result of XMPUtils::CatenateArrayItems

  // Results of XMPUtils::PackageForJPEG.
  std::string jpegStandardPacket;
  std::string jpegExtendedPacket;
  std::string jpegDigest;

  std::map<XMP_Uns32, std::string> mimeMap;  // file format code -> MIME type
  std::string creatorTool;

  // Stands in for a schema that has alias records but no node in a tree;
  // made and deleted by the iterator's start-up and shut-down.
  std::unique_ptr<XMP_Node> dummySchema;
};

// The live state; throws id 9 when the toolkit is not initialised.
XMP_ToolkitGlobals& XMPGlobals();
bool XMPToolkitIsInitialized();

// Used by XMPMeta::Initialize and XMPMeta::Terminate only.
void CreateToolkitGlobals();
void DeleteToolkitGlobals();
