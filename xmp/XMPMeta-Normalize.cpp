// Repairs run on every freshly parsed tree before the client sees it.

#include <memory>
#include <string>

#include "xmp/XMPMeta.h"
#include "xmp/XMPNamespaces.h"
#include "xmp/XMPNormalize.h"
#include "xmp/XMPUtils.h"
#include "xmp/XMP_Error.h"
#include "xmp/XMP_Registry.h"
#include "xmp/XPath.h"

namespace {

constexpr XMP_OptionBits kOrderedArray = kXMP_PropValueIsArray | kXMP_PropIsOrdered;
constexpr XMP_OptionBits kUnorderedArray = kXMP_PropValueIsArray;
constexpr XMP_OptionBits kAltTextArray =
    kXMP_PropValueIsArray | kXMP_PropIsOrdered | kXMP_PropIsAlt | kXMP_PropIsLangAlt;

// The array form that the data model gives a Dublin Core property; 0 for a
// property that stays as written.
XMP_OptionBits DCArrayForm(const std::string& name) {
  static const struct {
    const char* name;
    XMP_OptionBits form;
  } kForms[] = {
      {"dc:creator", kOrderedArray},     {"dc:date", kOrderedArray},
      {"dc:description", kAltTextArray}, {"dc:rights", kAltTextArray},
      {"dc:title", kAltTextArray},       {"dc:contributor", kUnorderedArray},
      {"dc:language", kUnorderedArray},  {"dc:publisher", kUnorderedArray},
      {"dc:relation", kUnorderedArray},  {"dc:subject", kUnorderedArray},
      {"dc:type", kUnorderedArray},
  };
  // Names are compared whole, prefix included. Zero doubles as the answer for an unlisted name,
  // which works because each listed form has at least the array bit.
  for (const auto& entry : kForms) {
    if (name == entry.name) return entry.form;
  }
  return 0;
}

// Gives a node a first qualifier xml:lang with that value.
void AddLangQualifier(XMP_Node* node, const std::string& lang) {
  // The unique_ptr keeps ownership until the insert has succeeded; releasing it earlier would leak
  // the qualifier if the vector failed to grow.
  auto qual = std::make_unique<XMP_Node>(node, "xml:lang", lang, kXMP_PropIsQual);
  node->qualifiers.insert(node->qualifiers.begin(), qual.get());
  qual.release();
  // Both flags go with the qualifier: one says that there are qualifiers, the other that the first
  // is xml:lang.
  node->options |= kXMP_PropHasQual | kXMP_PropHasLang;
}

void DeleteChildAt(XMP_Node* parent, size_t index) {
  XMP_Node* node = parent->children[index];
  // Later siblings move down by one, so a caller walking forward must stay at the same index
  // afterwards.
  parent->children.erase(parent->children.begin() + long(index));
  delete node;
}

// Lower-case letters and digits in 8-4-4-4-12 groups.
bool HasUUIDShape(const std::string& text) {
  // 32 characters and 4 dashes make 36. The groups put the dashes at indexes 8, 13, 18 and 23. A
  // text with a uuid: prefix fails on length, and upper-case letters fail below.
  if (text.size() != 36) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool dashPlace = i == 8 || i == 13 || i == 18 || i == 23;
    if (dashPlace) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))) {
      return false;
    }
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------

void NormalizeDCArrays(XMP_Node* xmpTree) {
  XMP_Node* dcSchema = LocateSchemaNode(xmpTree, kXMP_NS_DC, false);
  if (dcSchema == nullptr) return;

  // The slot is taken by reference so that the new array replaces the property in the same
  // position, with no change to the list's length during the walk.
  for (XMP_Node*& slot : dcSchema->children) {
    XMP_Node* prop = slot;
    // Structs and arrays stay as they are, even when the array form differs from the table.
    if (prop->options & kXMP_CompositeBits) continue;
    const XMP_OptionBits form = DCArrayForm(prop->name);
    if (form == 0) continue;

    // The array must take the property's name before that name is overwritten with the item name
    // below. A simple dc:title with the value Hi thus becomes an array dc:title with one item Hi.
    auto array = std::make_unique<XMP_Node>(dcSchema, prop->name, CheckSetOptions(form, nullptr));
    array->children.push_back(prop);
    slot = array.release();
    prop->parent = slot;
    prop->name = kXMP_ArrayItemName;
    // A language that the value already carries is kept; otherwise the item becomes the default
    // language entry.
    if ((form & kXMP_PropIsLangAlt) && !(prop->options & kXMP_PropHasLang))
      AddLangQualifier(prop, kXMP_DefaultLanguage);
  }
}

// Returns quietly on a match and throws on the first difference. The outer call skips names and
// options, which differ by nature between an alias and its base; the nested calls require them to
// be equal.
void CompareAliasedSubtrees(const XMP_Node* aliasNode, const XMP_Node* baseNode, bool outerCall) {
  if (aliasNode->value != baseNode->value ||
      aliasNode->children.size() != baseNode->children.size())
    XMP_Throw(kXMPError_BadXMP, "Mismatch between alias and base nodes");
  // The outer base is an array item and may carry a language the alias lacks,
  // but it can never lack a qualifier that the alias has.
  if (outerCall ? aliasNode->qualifiers.size() > baseNode->qualifiers.size()
                : (aliasNode->name != baseNode->name || aliasNode->options != baseNode->options ||
                   aliasNode->qualifiers.size() != baseNode->qualifiers.size()))
    XMP_Throw(kXMPError_BadXMP, "Mismatch between alias and base nodes");

  // The size tests above keep both loops in range: child counts are equal, and the alias never has
  // more qualifiers than the base.
  for (size_t i = 0; i < aliasNode->children.size(); ++i)
    CompareAliasedSubtrees(aliasNode->children[i], baseNode->children[i], false);
  for (size_t i = 0; i < aliasNode->qualifiers.size(); ++i)
    CompareAliasedSubtrees(aliasNode->qualifiers[i], baseNode->qualifiers[i], false);
}

void TransplantNamedAlias(XMP_Node* oldSchema, size_t oldNum, XMP_Node* newSchema,
                          const std::string& newName) {
  XMP_Node* node = oldSchema->children[oldNum];
  // Added to the new list before it leaves the old one, so a failed allocation leaves the node
  // where it was.
  newSchema->children.push_back(node);
  oldSchema->children.erase(oldSchema->children.begin() + long(oldNum));
  node->name = newName;
  node->parent = newSchema;
}

void TransplantArrayItemAlias(XMP_Node* oldSchema, size_t oldNum, XMP_Node* arrayNode) {
  XMP_Node* node = oldSchema->children[oldNum];
  // The language test comes before any change, so a throw here leaves the node in its old schema.
  if (arrayNode->options & kXMP_PropIsLangAlt) {
    if (node->options & kXMP_PropHasLang)
      XMP_Throw(kXMPError_BadXMP, "Alias to x-default already has a language qualifier");
    AddLangQualifier(node, kXMP_DefaultLanguage);
  }
  // The item goes to the front, which makes the default language the first entry of an
  // alternative.
  arrayNode->children.insert(arrayNode->children.begin(), node);
  oldSchema->children.erase(oldSchema->children.begin() + long(oldNum));
  node->name = kXMP_ArrayItemName;
  node->parent = arrayNode;
}

void MoveExplicitAliases(XMP_Node* xmpTree, XMP_OptionBits parseOptions) {
  const bool strictAliasing = (parseOptions & kXMP_ParseStrictAliasing) != 0;
  xmpTree->options &= ~kXMP_PropHasAliases;

  // Indexes, not iterators: schema nodes may be added while walking.
  for (size_t schemaNum = 0; schemaNum < xmpTree->children.size();) {
    XMP_Node* schema = xmpTree->children[schemaNum];

    // There is no step in the loop header: each handled alias leaves this list, so the next
    // property slides into propNum. Only properties that are not aliases advance the index.
    for (size_t propNum = 0; propNum < schema->children.size();) {
      XMP_Node* prop = schema->children[propNum];
      if (!(prop->options & kXMP_PropIsAlias)) {
        ++propNum;
        continue;
      }
      // Cleared before the move, so a node that lands in a schema visited later, or at the end of
      // this one, is not taken for an alias again.
      prop->options &= ~kXMP_PropIsAlias;

      const XMP_ExpandedXPath* actualPath = FindAlias(prop->name);
      XMP_Enforce(actualPath != nullptr);
      const XMP_ExpandedXPath& actual = *actualPath;
      const XMP_OptionBits arrayForm = actual[kRootPropStep].options & kXMP_ArrayFormBits;

      XMP_Node* baseSchema = LocateSchemaNode(xmpTree, actual[kSchemaStep].step, true);
      // The base schema exists by now, created if need be, and is about to hold real content, so
      // it no longer counts as implicit.
      baseSchema->options &= ~kXMP_NodeIsImplicit;
      XMP_Node* baseNode = LocateChildNode(baseSchema, actual[kRootPropStep].step, false);

      if (baseNode == nullptr) {
        // With no base yet, the alias itself becomes the base: renamed for a plain alias, or
        // wrapped as the first item of a new array.
        if (arrayForm == 0) {
          TransplantNamedAlias(schema, propNum, baseSchema, actual[kRootPropStep].step);
        } else {
          auto array =
              std::make_unique<XMP_Node>(baseSchema, actual[kRootPropStep].step, arrayForm);
          // The schema takes the array before the unique_ptr lets go, so a failed push_back does
          // not leak it.
          baseSchema->children.push_back(array.get());
          baseNode = array.release();
          TransplantArrayItemAlias(schema, propNum, baseNode);
        }
        continue;
      }

      // Where both exist the base wins and the alias is deleted. Strict aliasing first demands
      // that they agree, and throws if not.
      if (arrayForm == 0) {
        if (strictAliasing) CompareAliasedSubtrees(prop, baseNode, true);
        DeleteChildAt(schema, propNum);
        continue;
      }

      // Stays at -1 when the array has no item to match: no default language entry in an
      // alternative, or no items at all in other arrays. The alias then moves in as a new item.
      XMP_Index itemIndex = -1;
      if (arrayForm & kXMP_PropIsLangAlt) {
        itemIndex = IndexOfLangItem(baseNode, kXMP_DefaultLanguage);
      } else if (!baseNode->children.empty()) {
        itemIndex = 0;
      }
      if (itemIndex < 0) {
        TransplantArrayItemAlias(schema, propNum, baseNode);
      } else {
        if (strictAliasing)
          CompareAliasedSubtrees(prop, baseNode->children[size_t(itemIndex)], true);
        DeleteChildAt(schema, propNum);
      }
    }

    // Moving aliases out can empty a schema. After the erase the next schema sits at the same
    // index, so schemaNum stays put.
    if (schema->children.empty()) {
      xmpTree->children.erase(xmpTree->children.begin() + long(schemaNum));
      delete schema;
    } else {
      ++schemaNum;
    }
  }
}

void RepairAltText(XMP_Node* xmpTree, const char* schemaNS, const char* arrayName) {
  XMP_Node* schema = LocateSchemaNode(xmpTree, schemaNS, false);
  if (schema == nullptr) return;
  XMP_Node* arrayNode = LocateChildNode(schema, arrayName, false);
  // Simple values and arrays that are already language alternatives are left untouched.
  if (arrayNode == nullptr || !(arrayNode->options & kXMP_PropValueIsArray) ||
      (arrayNode->options & kXMP_PropIsLangAlt))
    return;

  arrayNode->options |= kXMP_PropIsOrdered | kXMP_PropIsAlt | kXMP_PropIsLangAlt;
  // Walks backwards so that a deletion shifts only items already visited. The test comes before
  // the decrement, so an empty array ends at once without wrapping.
  for (size_t i = arrayNode->children.size(); i-- > 0;) {
    XMP_Node* item = arrayNode->children[i];
    // An alternative holds simple text with a language: composite items are dropped, items with a
    // language are kept, empty ones without a language are dropped, and the rest are marked
    // x-repair.
    if (item->options & kXMP_CompositeBits) {
      DeleteChildAt(arrayNode, i);
    } else if (item->options & kXMP_PropHasLang) {
      continue;
    } else if (item->value.empty()) {
      DeleteChildAt(arrayNode, i);
    } else {
      AddLangQualifier(item, "x-repair");
    }
  }
}

void FixGPSTimeStamp(XMP_Node* exifSchema, XMP_Node* gpsDateTime) {
  DateTimeRecord gpsTime;
  try {
    XMPUtils::ConvertToDate(gpsDateTime->value.c_str(), &gpsTime);
  } catch (const XMP_Error&) {
    return;
  }
  // Any non-zero part counts as a real date and ends the repair.
  if (gpsTime.year != 0 || gpsTime.month != 0 || gpsTime.day != 0) return;

  // The digitized date is used only when the original is absent, not when the original fails to
  // convert.
  XMP_Node* dateSource = LocateChildNode(exifSchema, "exif:DateTimeOriginal", false);
  if (dateSource == nullptr)
    dateSource = LocateChildNode(exifSchema, "exif:DateTimeDigitized", false);
  if (dateSource == nullptr) return;

  DateTimeRecord sourceDate;
  try {
    XMPUtils::ConvertToDate(dateSource->value.c_str(), &sourceDate);
  } catch (const XMP_Error&) {
    return;
  }
  // Replaces the date fields alone. A GPS time of 12:30 with no date and a source of 2007-09-11
  // gives 12:30 on that day.
  gpsTime.year = sourceDate.year;
  gpsTime.month = sourceDate.month;
  gpsTime.day = sourceDate.day;

  XMP_StringPtr text = nullptr;
  XMP_StringLen textLen = 0;
  XMPUtils::ConvertFromDate(gpsTime, &text, &textLen);
  gpsDateTime->value.assign(text, textLen);
}

void MigrateAudioCopyright(XMPMeta* xmp, XMP_Node* dmCopyright) {
  XMP_Node* dcSchema = nullptr;
  try {
    // Copied because the source property is deleted further down.
    const std::string audioText = dmCopyright->value;
    dcSchema = LocateSchemaNode(&xmp->tree, kXMP_NS_DC, true);
    XMP_Node* dcRights = LocateChildNode(dcSchema, "dc:rights", false);

    if (dcRights == nullptr || dcRights->children.empty()) {
      const std::string value = "\n\n" + audioText;
      xmp->SetLocalizedText(kXMP_NS_DC, "rights", "", kXMP_DefaultLanguage, value.c_str(), 0);
    } else {
      XMP_Index xdIndex = IndexOfLangItem(dcRights, kXMP_DefaultLanguage);
      // With no default entry, one is created from the first item's text, then looked up again
      // because its index is not known beforehand.
      if (xdIndex < 0) {
        const std::string firstValue = dcRights->children[0]->value;
        xmp->SetLocalizedText(kXMP_NS_DC, "rights", "", kXMP_DefaultLanguage, firstValue.c_str(),
                              0);
        xdIndex = IndexOfLangItem(dcRights, kXMP_DefaultLanguage);
        XMP_Enforce(xdIndex >= 0);
      }
      std::string& defaultValue = dcRights->children[size_t(xdIndex)]->value;
      const size_t lfPos = defaultValue.find("\n\n");
      // Without a separator the audio text is appended unless it equals the whole value: A with
      // audio B becomes A, a double line feed, B. With a separator, everything after it is
      // replaced if it differs.
      if (lfPos == std::string::npos) {
        if (defaultValue != audioText) defaultValue += "\n\n" + audioText;
      } else if (defaultValue.compare(lfPos + 2, std::string::npos, audioText) != 0) {
        defaultValue.replace(lfPos + 2, std::string::npos, audioText);
      }
    }

    // Deleted last, so a failure while updating the rights keeps the original property.
    xmp->DeleteProperty(kXMP_NS_DM, "copyright");
  } catch (const XMP_Error&) {
    // A repair that cannot be made leaves the packet as it was written.
  }
  // Looking up the schema may have created it, so the implicit flag is cleared only if it now has
  // children.
  if (dcSchema != nullptr && !dcSchema->children.empty()) dcSchema->options &= ~kXMP_NodeIsImplicit;
}

void TouchUpDataModel(XMPMeta* xmp) {
  XMP_Node* tree = &xmp->tree;

  if (XMP_Node* exifSchema = LocateSchemaNode(tree, kXMP_NS_EXIF, false)) {
    if (XMP_Node* gps = LocateChildNode(exifSchema, "exif:GPSTimeStamp", false))
      FixGPSTimeStamp(exifSchema, gps);
  }

  if (XMP_Node* dmSchema = LocateSchemaNode(tree, kXMP_NS_DM, false)) {
    if (XMP_Node* copyright = LocateChildNode(dmSchema, "xmpDM:copyright", false))
      MigrateAudioCopyright(xmp, copyright);
  }

  if (XMP_Node* dcSchema = LocateSchemaNode(tree, kXMP_NS_DC, false)) {
    if (XMP_Node* subject = LocateChildNode(dcSchema, "dc:subject", false))
      subject->options &= ~(kXMP_PropIsOrdered | kXMP_PropIsAlt | kXMP_PropIsLangAlt);
  }

  RepairAltText(tree, kXMP_NS_DC, "dc:description");
  RepairAltText(tree, kXMP_NS_DC, "dc:rights");
  RepairAltText(tree, kXMP_NS_DC, "dc:title");
  RepairAltText(tree, kXMP_NS_XMP_Rights, "xapRights:UsageTerms");
  RepairAltText(tree, kXMP_NS_EXIF, "exif:UserComment");

  // An about name that is really an instance identifier moves there.
  const std::string& aboutName = tree->name;
  // Comparing the first five characters also works for shorter names, which simply fail to match.
  if (!aboutName.empty() && (aboutName.compare(0, 5, "uuid:") == 0 || HasUUIDShape(aboutName))) {
    XMP_ExpandedXPath path;
    SplitXPathSteps(kXMP_NS_XMP_MM, "InstanceID", &path);
    XMP_Node* idNode = LocateXPathNode(tree, path, true);
    if (idNode == nullptr) XMP_Throw(kXMPError_Internal, "Failure creating xmpMM:InstanceID");
    // An instance identifier that is already there is overwritten and reduced to a plain simple
    // value.
    idNode->options = 0;
    idNode->value = aboutName;
    idNode->DeleteChildren();
    idNode->DeleteQualifiers();
    // Must follow the assignment above, because aboutName is a reference to this same string.
    tree->name.clear();
  }
}
