// Several files edited together: merging their metadata into one multi
// object that records where they differ, and applying it back.

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "xmp/XMPMeta.h"
#include "xmp/XMPNamespaces.h"
#include "xmp/XMPUtils.h"
#include "xmp/XMPUtils_Compose.h"
#include "xmp/XMPUtils_Impl.h"
#include "xmp/XMP_Error.h"
#include "xmp/XMP_Globals.h"
#include "xmp/XMP_Registry.h"
#include "xmp/XPath.h"

namespace {

// The records live in the transient schema of the multi object. Each entry of the differing list
// is a struct with the property's name and namespace, plus a merged list or a pair of date bounds
// for the kinds of property named in the tables below.
constexpr char kDifferingProperties[] = "xmpx:DifferingProperties";
constexpr char kDeletedProperties[] = "xmpx:DeletedProperties";
constexpr char kDiffPath[] = "xmpx:DiffPath";
constexpr char kDiffURI[] = "xmpx:DiffURI";
constexpr char kDiffMergedList[] = "xmpx:DiffMergedList";
constexpr char kDiffOldest[] = "xmpx:DiffOldest";
constexpr char kDiffNewest[] = "xmpx:DiffNewest";
// A deleted entry names a property by namespace and path; ApplyMultiXMP deletes that property from
// the file's object.
constexpr char kDelURI[] = "xmpx:DelURI";
constexpr char kDelPath[] = "xmpx:DelPath";

// Properties whose items are merged, and properties whose range is kept.
constexpr const char* kListProperties[] = {"dc:creator", "dc:subject"};
// The prefixes must be those the tree's node names carry, as IsOneOf compares whole strings.
constexpr const char* kDateProperties[] = {
    "xap:CreateDate", "xap:ModifyDate",        "xap:MetadataDate",       "graviel:DateCreated",
    "tiff:DateTime",  "exif:DateTimeOriginal", "exif:DateTimeDigitized", "exif:GPSTimeStamp"};

template <size_t N>
bool IsOneOf(const std::string& name, const char* const (&names)[N]) {
  return std::any_of(std::begin(names), std::end(names), [&](const char* n) { return name == n; });
}

bool IsListProperty(const std::string& name) { return IsOneOf(name, kListProperties); }
bool IsDateProperty(const std::string& name) { return IsOneOf(name, kDateProperties); }

XMP_Node* FindChild(const XMP_Node* parent, const char* name) {
  for (XMP_Node* child : parent->children)
    if (child->name == name) return child;
  return nullptr;
}

// The value of a field, empty when the field is missing.
const std::string& FieldValue(const XMP_Node* item, const char* name) {
  // A static string gives the returned reference something to refer to when the field is missing.
  // Callers can't tell a missing field from an empty one.
  static const std::string kEmpty;
  const XMP_Node* field = FindChild(item, name);
  return field == nullptr ? kEmpty : field->value;
}

XMP_Node* AddField(XMP_Node* parent, const char* name, const std::string& value,
                   XMP_OptionBits options = 0) {
  auto field = std::make_unique<XMP_Node>(parent, name, value, options);
  parent->children.push_back(field.get());
  return field.release();
}

// MergeIntoMultiXMP takes a null result to mean that no file has been merged yet.
XMP_Node* TransientSchema(const XMPMeta& xmp) {
  return LocateSchemaNode(const_cast<XMP_Node*>(&xmp.tree), kXMP_NS_Transient, false);
}

// Unlinks a property from its schema and deletes it.
void DeleteProperty(XMP_Node* prop) {
  auto& siblings = prop->parent->children;
  auto pos = std::find(siblings.begin(), siblings.end(), prop);
  if (pos != siblings.end()) RemoveSubtree(pos);
}

// The difference list of the multi object, made when missing.
XMP_Node* DifferenceList(XMPMeta* multiXMP) {
  XMP_Node* transient = TransientSchema(*multiXMP);
  XMP_Node* list = transient == nullptr ? nullptr : FindChild(transient, kDifferingProperties);
  if (list == nullptr) {
    // SetProperty may have to create the transient schema as well, so the schema is located again
    // and the earlier pointer, possibly null, is not reused.
    multiXMP->SetProperty(kXMP_NS_Transient, "DifferingProperties", nullptr, kXMP_PropValueIsArray);
    list = FindChild(TransientSchema(*multiXMP), kDifferingProperties);
  }
  return list;
}

// Searches by prefixed name alone. The index is 0-based and is written only when an entry is
// found.
XMP_Node* FindDifference(XMP_Node* list, const std::string& name, size_t* index = nullptr) {
  for (size_t i = 0; i < list->children.size(); ++i) {
    XMP_Node* entry = list->children[i];
    if (FieldValue(entry, kDiffPath) == name) {
      if (index != nullptr) *index = i;
      return entry;
    }
  }
  return nullptr;
}

// Appends copies of the source's items that the list lacks.
void MergeListItems(XMP_Node* list, const XMP_Node* source) {
  // Each item is tested against the list as it has grown so far, so duplicates within the source
  // collapse too: a, b merged with b, c, c gives a, b, c, with new items at the end.
  for (const XMP_Node* item : source->children) {
    const bool present =
        std::any_of(list->children.begin(), list->children.end(),
                    [&](const XMP_Node* have) { return SubtreesMatch(have, item); });
    if (!present) CopySubtree(item, list);
  }
}

XMP_Node* MergedList(XMP_Node* entry, const XMP_Node* prop) {
  if (XMP_Node* list = FindChild(entry, kDiffMergedList)) return list;
  constexpr XMP_OptionBits kForm = kXMP_PropIsOrdered | kXMP_PropIsAlt | kXMP_PropIsLangAlt;
  // The new list takes only its array form from the property, so an ordered or alternative array
  // stays one.
  return AddField(entry, kDiffMergedList, "", kXMP_PropValueIsArray | (prop->options & kForm));
}

DateTimeRecord DateOf(const std::string& text) {
  DateTimeRecord date;
  XMPUtils::ConvertToDate(text.c_str(), &date);
  return date;
}

void WidenDateRange(XMP_Node* entry, const XMP_Node* prop) {
  if (prop->value.empty()) return;
  XMP_Node* oldest = FindChild(entry, kDiffOldest);
  XMP_Node* newest = FindChild(entry, kDiffNewest);
  if (oldest == nullptr) oldest = AddField(entry, kDiffOldest, "");
  if (newest == nullptr) newest = AddField(entry, kDiffNewest, "");

  // A bound recorded from an empty value holds no date yet.
  if (oldest->value.empty()) oldest->value = prop->value;
  if (newest->value.empty()) newest->value = prop->value;

  // Parsed dates are compared because text order fails when time zones differ. With bounds of 2004
  // and 2006, 2003 replaces the oldest, 2007 the newest and 2005 neither. A bound just filled from
  // this value compares equal and stays.
  const DateTimeRecord date = DateOf(prop->value);
  if (XMPUtils::CompareDateTime(date, DateOf(oldest->value)) < 0) {
    oldest->value = prop->value;
  } else if (XMPUtils::CompareDateTime(date, DateOf(newest->value)) > 0) {
    newest->value = prop->value;
  }
}

// For a property in neither table the entry itself is the whole record: no values are kept.
void WidenOrMerge(XMP_Node* entry, const XMP_Node* prop) {
  if (IsListProperty(prop->name)) {
    MergeListItems(MergedList(entry, prop), prop);
  } else if (IsDateProperty(prop->name)) {
    WidenDateRange(entry, prop);
  }
}

XMP_Node* AddNewDifference(XMPMeta* multiXMP, const XMP_Node* prop) {
  XMP_Node* list = DifferenceList(multiXMP);
  auto entry = std::make_unique<XMP_Node>(list, kXMP_ArrayItemName, kXMP_PropValueIsStruct);
  list->children.push_back(entry.get());
  XMP_Node* item = entry.release();

  AddField(item, kDiffPath, prop->name);
  const XMP_Node* schema = prop->parent;
  if (schema == nullptr || !(schema->options & kXMP_NodeIsSchema))
    XMP_Throw(kXMPError_Internal, "AddNewDifference: Property must be top level");
  AddField(item, kDiffURI, schema->name);

  if (IsListProperty(prop->name)) {
    MergeListItems(MergedList(item, prop), prop);
  } else if (IsDateProperty(prop->name)) {
    // Both bounds start at the same value, which may be empty; WidenDateRange fills an empty bound
    // from the next file that has a date.
    AddField(item, kDiffOldest, prop->value);
    AddField(item, kDiffNewest, prop->value);
  }
  return item;
}

// Records that a top-level property differs: multiProp is the multi
// object's property, fileProp the file's; either may be missing.
void RecordDifference(XMPMeta* multiXMP, const XMP_Node* multiProp, const XMP_Node* fileProp) {
  // The merge keeps a property in the ordinary schemas or in the difference list, not in both.
  // Finding it in the former therefore means that no entry is expected: one is made from the multi
  // object's value and the file's value is merged in. The caller then removes multiProp.
  if (multiProp != nullptr && fileProp != nullptr) {
    WidenOrMerge(AddNewDifference(multiXMP, multiProp), fileProp);
  } else if (fileProp != nullptr) {
    // An entry found here comes from an earlier file and is widened. Otherwise the property is new
    // to the multi object, which is itself a difference.
    if (XMP_Node* entry = FindDifference(DifferenceList(multiXMP), fileProp->name)) {
      WidenOrMerge(entry, fileProp);
    } else {
      AddNewDifference(multiXMP, fileProp);
    }
  } else {
    AddNewDifference(multiXMP, multiProp);
  }
}

// The top-level property name of a path, an alias replaced by its actual
// property; *stepCount is the number of steps of the expanded path.
std::string TopLevelName(XMP_StringPtr schemaNS, XMP_StringPtr propName, size_t* stepCount) {
  XMP_ExpandedXPath expPath;
  SplitXPathSteps(schemaNS, propName, &expPath);
  *stepCount = expPath.size();
  const XPathStepInfo& root = expPath[kRootPropStep];
  // Entries are recorded under actual names, so an alias has to be resolved or the lookup would
  // miss them. The step count remains that of the path as given.
  if (root.options & kPathStep_AliasFlag) {
    if (const XMP_ExpandedXPath* actual = FindAlias(root.step))
      return (*actual)[kRootPropStep].step;
  }
  return root.step;
}

// True when the path is the property itself or a path below it.
bool IsPathOf(const std::string& path, const std::string& prop) {
  if (path.compare(0, prop.size(), prop) != 0) return false;
  // The character after the name decides: "dc:title[1]" and "dc:title/x" belong to "dc:title",
  // while "dc:titles" does not. The size test comes first because strchr would also match the
  // terminating null.
  return path.size() == prop.size() || std::strchr("*/[", path[prop.size()]) != nullptr;
}

void RemoveEntries(XMP_Node* transient, const char* listName,
                   const std::function<bool(const XMP_Node*)>& matches) {
  XMP_Node* list = FindChild(transient, listName);
  if (list == nullptr) return;
  auto& items = list->children;
  for (size_t i = 0; i < items.size();) {
    if (matches(items[i])) {
      // After a removal the next item moves into slot i, so i advances only when an item is kept.
      RemoveSubtree(items.begin() + XMP_Index(i));
    } else {
      ++i;
    }
  }
}

// The difference entry of a property, null when the object records none.
const XMP_Node* FindDifferenceOf(const XMPMeta& multiXMP, XMP_StringPtr schemaNS,
                                 XMP_StringPtr propName, bool simpleNameOnly,
                                 size_t* index = nullptr) {
  const XMP_Node* transient = TransientSchema(multiXMP);
  if (transient == nullptr) return nullptr;
  XMP_Node* list = FindChild(transient, kDifferingProperties);
  if (list == nullptr) return nullptr;
  size_t steps = 0;
  const std::string name = TopLevelName(schemaNS, propName, &steps);
  // Two steps are the schema and the top-level property. A longer path points inside the property,
  // and merged lists and date ranges are kept for whole properties. IsPropertyDiffering passes
  // false and so answers "dc:creator[2]" from the entry for dc:creator.
  if (simpleNameOnly && steps > 2) return nullptr;
  return FindDifference(list, name, index);
}

}  // namespace

// ---------------------------------------------------------------------------

void XMPUtils::MergeIntoMultiXMP(const XMPMeta& fileXMP, XMPMeta* multiXMP) {
  // Leaves in the ordinary schemas what the files merged so far hold alike, and turns the rest
  // into difference entries. If the first file has subjects x, y and the second y, z, dc:subject
  // leaves the schemas and its entry lists x, y, z; a third file with w adds w to that entry.
  XMP_Node* multiTree = &multiXMP->tree;
  const XMP_Node* fileTree = &fileXMP.tree;

  // A transient schema in the file itself is not the file's metadata, and
  // comparing it would tear up the multi object's own records.
  auto isTransient = [](const XMP_Node* schema) { return schema->name == kXMP_NS_Transient; };

  if (TransientSchema(*multiXMP) == nullptr) {
    // Ordinary properties without a transient schema did not come from an earlier merge, so they
    // can't be counted as a file.
    if (!multiTree->children.empty())
      XMP_Throw(kXMPError_BadArgument, "Multi XMP must be empty at first");
    for (const XMP_Node* schema : fileTree->children)
      if (!isTransient(schema)) CopySubtree(schema, multiTree);
    // These calls create the transient schema, so the next merge takes the path below.
    multiXMP->SetProperty(kXMP_NS_Transient, "MultiFileCount", "1", 0);
    multiXMP->SetProperty(kXMP_NS_Transient, "DifferingProperties", nullptr, kXMP_PropValueIsArray);
    return;
  }

  XMP_Int32 count = 0;
  XMP_OptionBits countOptions = 0;
  multiXMP->GetProperty_Int(kXMP_NS_Transient, "MultiFileCount", &count, &countOptions);
  // At INT32_MAX the count stays put instead of overflowing.
  if (count < INT32_MAX) ++count;
  multiXMP->SetProperty_Int(kXMP_NS_Transient, "MultiFileCount", count, 0);

  // The file's properties that the multi object lacks or holds otherwise.
  for (const XMP_Node* fileSchema : fileTree->children) {
    if (isTransient(fileSchema)) continue;
    XMP_Node* multiSchema = LocateSchemaNode(multiTree, fileSchema->name, false);
    for (const XMP_Node* fileProp : fileSchema->children) {
      XMP_Node* multiProp =
          multiSchema == nullptr ? nullptr : FindChild(multiSchema, fileProp->name.c_str());
      if (multiProp == nullptr) {
        RecordDifference(multiXMP, nullptr, fileProp);
      } else if (!SubtreesMatch(multiProp, fileProp)) {
        // Recording comes first because the entry is built from multiProp, which the next line
        // deletes.
        RecordDifference(multiXMP, multiProp, fileProp);
        DeleteProperty(multiProp);
      }
    }
    // Dropping waits until the file's properties have all been visited, since the loop above still
    // looks up children through multiSchema.
    if (multiSchema != nullptr) DropEmptySchema(multiSchema);
  }

  // The multi object's properties that the file lacks.
  auto& multiSchemas = multiTree->children;
  // The index s stands still when a schema is dropped, because the following one moves into its
  // slot.
  for (size_t s = 0; s < multiSchemas.size();) {
    XMP_Node* multiSchema = multiSchemas[s];
    if (isTransient(multiSchema)) {
      ++s;
      continue;
    }
    const XMP_Node* fileSchema =
        LocateSchemaNode(const_cast<XMP_Node*>(fileTree), multiSchema->name, false);
    auto& props = multiSchema->children;
    for (size_t p = 0; p < props.size();) {
      XMP_Node* prop = props[p];
      // A property still here that the file also has was found equal in the first pass.
      if (fileSchema != nullptr && FindChild(fileSchema, prop->name.c_str()) != nullptr) {
        ++p;
        continue;
      }
      RecordDifference(multiXMP, prop, nullptr);
      RemoveSubtree(props.begin() + XMP_Index(p));
    }
    if (props.empty()) {
      DropEmptySchema(multiSchema);
    } else {
      ++s;
    }
  }
}

void XMPUtils::ApplyMultiXMP(const XMPMeta& multiXMP, XMPMeta* fileXMP) {
  for (const XMP_Node* multiSchema : multiXMP.tree.children) {
    if (multiSchema->name == kXMP_NS_Transient) continue;
    XMP_Node* fileSchema = LocateSchemaNode(&fileXMP->tree, multiSchema->name, true);
    fileSchema->options &= ~kXMP_NodeIsImplicit;
    // Properties that differ are not in these schemas, so the file's own values for them stay
    // unless the deleted list names them.
    for (const XMP_Node* prop : multiSchema->children) AppendSubtree(prop, fileSchema, true, false);
  }

  const XMP_Node* transient = TransientSchema(multiXMP);
  const XMP_Node* deleted =
      transient == nullptr ? nullptr : FindChild(transient, kDeletedProperties);
  if (deleted == nullptr) return;
  // Deletions follow the appends, so a property named in both ends up deleted.
  for (const XMP_Node* entry : deleted->children) {
    const XMP_Node* uri = FindChild(entry, kDelURI);
    const XMP_Node* path = FindChild(entry, kDelPath);
    if (uri == nullptr || path == nullptr)
      XMP_Throw(kXMPError_BadXMP, "Invalid DeletedProperties entry");
    fileXMP->DeleteProperty(uri->value.c_str(), path->value.c_str());
  }
}

// With a property name, entries for it and for paths below it go from both lists; without one, the
// entries of that namespace go. Property values in the ordinary schemas are not touched.
void XMPUtils::RemoveDifferences(XMPMeta* multiXMP, XMP_StringPtr schemaNS,
                                 XMP_StringPtr propName) {
  XMP_Node* transient = TransientSchema(*multiXMP);
  if (transient == nullptr) return;

  if (propName != nullptr && *propName != 0) {
    size_t steps = 0;
    const std::string name = TopLevelName(schemaNS, propName, &steps);
    RemoveEntries(transient, kDifferingProperties, [&](const XMP_Node* entry) {
      return IsPathOf(FieldValue(entry, kDiffPath), name);
    });
    RemoveEntries(transient, kDeletedProperties, [&](const XMP_Node* entry) {
      return IsPathOf(FieldValue(entry, kDelPath), name);
    });
  } else {
    const std::string schema = schemaNS == nullptr ? "" : schemaNS;
    RemoveEntries(transient, kDifferingProperties,
                  [&](const XMP_Node* entry) { return FieldValue(entry, kDiffURI) == schema; });
    RemoveEntries(transient, kDeletedProperties,
                  [&](const XMP_Node* entry) { return FieldValue(entry, kDelURI) == schema; });
  }
}

bool XMPUtils::IsPropertyDiffering(const XMPMeta& multiXMP, XMP_StringPtr schemaNS,
                                   XMP_StringPtr propName) {
  return FindDifferenceOf(multiXMP, schemaNS, propName, false) != nullptr;
}

bool XMPUtils::GetMergedListPath(const XMPMeta& multiXMP, XMP_StringPtr schemaNS,
                                 XMP_StringPtr propName, XMP_StringPtr* listPath,
                                 XMP_StringLen* pathSize) {
  size_t index = 0;
  const XMP_Node* entry = FindDifferenceOf(multiXMP, schemaNS, propName, true, &index);
  if (entry == nullptr || FindChild(entry, kDiffMergedList) == nullptr) return false;

  // The search index is 0-based and path indexes start at 1, so the first entry is
  // "DifferingProperties[1]".
  const std::string itemPath =
      ComposeArrayItemPathText(kXMP_NS_Transient, "DifferingProperties", XMP_Index(index + 1));
  // The caller receives a pointer into this shared string, good until the string is next changed.
  std::string& out = XMPGlobals().composedPath;
  out = ComposeStructFieldPathText(kXMP_NS_Transient, itemPath.c_str(), kXMP_NS_Transient,
                                   "DiffMergedList");
  *listPath = out.c_str();
  *pathSize = out.size();
  return true;
}

bool XMPUtils::GetDateRange(const XMPMeta& multiXMP, XMP_StringPtr schemaNS, XMP_StringPtr propName,
                            DateTimeRecord* oldest, DateTimeRecord* newest) {
  const XMP_Node* entry = FindDifferenceOf(multiXMP, schemaNS, propName, true);
  if (entry == nullptr) return false;
  const XMP_Node* oldestField = FindChild(entry, kDiffOldest);
  if (oldestField == nullptr) return false;
  const XMP_Node* newestField = FindChild(entry, kDiffNewest);
  // A missing oldest bound just means that no range was recorded. The two bounds are added
  // together, so an oldest without a newest is a malformed record.
  if (newestField == nullptr) XMP_Throw(kXMPError_BadXMP, "Missing xmpx:DiffNewest property");
  ConvertToDate(oldestField->value.c_str(), oldest);
  ConvertToDate(newestField->value.c_str(), newest);
  return true;
}

void XMPUtils::LoadWorkingXMP(XMPMeta* workingXMP, XMP_StringPtr buffer, XMP_StringLen length) {
  if (!workingXMP->tree.children.empty())
    XMP_Throw(kXMPError_BadArgument, "Working XMP object must be empty");
  workingXMP->ParseFromBuffer(buffer, length, 0);
  // Stripping after the parse matters because MergeIntoMultiXMP takes the presence of a transient
  // schema as the sign of a multi object already begun.
  RemoveProperties(workingXMP, kXMP_NS_Transient, "", kXMPUtil_DoAllProperties);
}
