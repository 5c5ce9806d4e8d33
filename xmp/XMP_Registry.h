// The namespace registry and the alias table, as used inside the toolkit.
// The client-facing operations are static members of XMPMeta.
#pragma once

#include <string>
#include <string_view>

#include "xmp/XMP_Const.h"
#include "xmp/XPath.h"

// A non-empty XML name without a colon; throws id 102 otherwise. Bytes of
// 0x80 and more must form valid UTF-8.
void CheckXMLName(const char* start, const char* end);
inline void CheckXMLName(const std::string& name) {
  CheckXMLName(name.data(), name.data() + name.size());
}

// Registers the built-in aliases of one namespace group (xap with xapRights,
// pdf, graviel, tiff or exif, png); an empty URI registers all of them.
void RegisterBuiltInAliases(XMP_StringPtr nsURI);

// Registers the toolkit's built-in namespaces, in their fixed order.
void RegisterStandardNamespaces();

// Lookups without side effects; null when absent. The pointers stay valid
// until the toolkit is terminated.
const std::string* FindNamespacePrefix(std::string_view nsURI);  // prefix with colon
const std::string* FindNamespaceURI(std::string_view prefix);    // prefix with colon
const XMP_ExpandedXPath* FindAlias(std::string_view aliasName);  // registered prefix form
