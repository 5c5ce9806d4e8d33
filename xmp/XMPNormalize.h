// Repairs of a freshly parsed tree: legacy forms of older writers, aliases
// written instead of their actual properties, and the about name.
#pragma once

#include <string>

#include "xmp/XMPCore_Impl.h"
#include "xmp/XMP_Const.h"

class XMPMeta;

// Simple Dublin Core properties that the data model makes arrays.
void NormalizeDCArrays(XMP_Node* xmpTree);
// Moves alias properties to their actual paths; of the options only
// kXMP_ParseStrictAliasing is read.
void MoveExplicitAliases(XMP_Node* xmpTree, XMP_OptionBits parseOptions);
void TouchUpDataModel(XMPMeta* xmp);

// Building blocks of the steps above.
void CompareAliasedSubtrees(const XMP_Node* aliasNode, const XMP_Node* baseNode, bool outerCall);
void TransplantNamedAlias(XMP_Node* oldSchema, size_t oldNum, XMP_Node* newSchema,
                          const std::string& newName);
void TransplantArrayItemAlias(XMP_Node* oldSchema, size_t oldNum, XMP_Node* arrayNode);
void RepairAltText(XMP_Node* xmpTree, const char* schemaNS, const char* arrayName);
void FixGPSTimeStamp(XMP_Node* exifSchema, XMP_Node* gpsDateTime);
void MigrateAudioCopyright(XMPMeta* xmp, XMP_Node* dmCopyright);
