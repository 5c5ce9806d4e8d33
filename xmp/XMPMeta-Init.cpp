// Toolkit start-up and shut-down, the version report, process-wide settings
// and the diagnostic dumps of objects, namespaces and aliases.

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>

#include "xmp/UnicodeConversions.h"
#include "xmp/XMPIterator.h"
#include "xmp/XMPMeta.h"
#include "xmp/XMPMeta_Init.h"
#include "xmp/XMPUtils.h"
#include "xmp/XMP_Error.h"
#include "xmp/XMP_Globals.h"
#include "xmp/XMP_Registry.h"
#include "xmp/XPath.h"

namespace {

// Counts nested start-ups, so that the first Initialize builds the global state and the Terminate
// that brings the count back to zero tears it down. The setters and dumps in between work on that
// state through XMPGlobals(), or on one object's tree. Each dump sends its text through a
// DumpWriter to the client's routine and flags inconsistencies inline with ** markers. A non-zero
// status from the client silences the rest of the dump and becomes its result. A broken namespace
// table also raises an exception, once its text has been delivered.
XMP_Int32 sInitCount = 0;

// Texts that identify the toolkit inside the executable.
const char* const kIdentificationTexts[] = {
    kXMPCore_VersionText,
    "[TWXMPCORE]",
    "BUILDVERSION : 1.124078",
    "BUILDDATE : Tue Sep 11 2007 23:21:40",
    "FILEVERSION : 4.2-c020",
    "BUILDVARIANT : Release",
    "Copyright the Tintwell developers. All rights reserved.",
    "COPYRIGHT : Copyright the Tintwell developers. All rights reserved.",
};

// Writes pieces to the client's routine until it reports a status.
class DumpWriter {
 public:
  DumpWriter(XMP_TextOutputProc outProc, void* refCon) : outProc_(outProc), refCon_(refCon) {}

  // The first non-zero status sticks and later calls send nothing, so dump code can run on without
  // a test after each piece and ask for status() at the end.
  void Write(const std::string& text) {
    if (status_ == 0) status_ = outProc_(refCon_, text.data(), text.size());
  }
  void WriteClear(const std::string& text) { Write(DumpClearText(text)); }
  void NewLine() { Write("\n"); }
  // Spaces from `used` up to `width`: pieces of ten, then single ones.
  void Pad(size_t used, size_t width) {
    // With used 3 and width 25, two pieces of ten reach 23 and the second loop adds two single
    // spaces. When used is already at width or past it, nothing is written.
    for (; used + 10 <= width; used += 10) Write("          ");
    for (; used < width; ++used) Write(" ");
  }

  XMP_Int32 status() const { return status_; }

 private:
  XMP_TextOutputProc outProc_;
  void* refCon_;
  XMP_Int32 status_ = 0;
};

// Makes two passes: the first finds the longest key, the second pads shorter keys up to that
// length. An empty map still gets its title.
void DumpStringMap(DumpWriter& out, const XMP_StringMap& map, const char* title) {
  size_t width = 0;
  for (const auto& [key, value] : map) width = std::max(width, key.size());
  out.NewLine();
  out.Write(title);
  out.NewLine();
  for (const auto& [key, value] : map) {
    out.Write("  ");
    out.WriteClear(key);
    out.Pad(key.size(), width);
    out.Write(" => ");
    out.WriteClear(value);
    out.NewLine();
  }
}

// Writes one line for the node, then recurses into qualifiers and children. A non-zero itemIndex
// is the one-based place in an array and is printed instead of the name. Warnings about a
// qualifier or child are written just before its recursive call, so they stand at the front of its
// line.
void DumpNode(DumpWriter& out, const XMP_Node* node, int indent, size_t itemIndex) {
  for (int i = 0; i < indent; ++i) out.Write("   ");
  if (itemIndex != 0) {
    out.Write("[" + std::to_string(itemIndex) + "]");
  } else {
    if (node->options & kXMP_PropIsQual) out.Write("? ");
    out.WriteClear(node->name);
  }

  const XMP_OptionBits options = node->options;
  const XMP_OptionBits composite = options & kXMP_CompositeBits;
  // A simple node shows its value even when that is empty; composite nodes show none.
  if (composite == 0) {
    out.Write(" = \"");
    out.WriteClear(node->value);
    out.Write("\"");
  }
  if (options != 0) {
    out.Write("  ");
    out.Write(DumpOptions(options));
  }
  // The flag promises that xml:lang is the first qualifier. Testing for an empty list first keeps
  // the access to element 0 in range.
  if ((options & kXMP_PropHasLang) &&
      (node->qualifiers.empty() || node->qualifiers[0]->name != "xml:lang"))
    out.Write("  ** bad lang flag **");
  // Array and struct exclude each other. Without the array bit, the composite bits must be exactly
  // the struct bit, so any further one is flagged.
  if (composite != 0) {
    const bool bad = (options & kXMP_PropValueIsArray) ? (options & kXMP_PropValueIsStruct) != 0
                                                       : composite != kXMP_PropValueIsStruct;
    if (bad) out.Write("  ** bad comp flags **");
  } else if (!node->children.empty()) {
    out.Write("  ** bad children **");
  }
  out.NewLine();

  for (size_t i = 0; i < node->qualifiers.size(); ++i) {
    const XMP_Node* qual = node->qualifiers[i];
    if (qual->parent != node) out.Write("** bad parent link => ");
    if (qual->name == kXMP_ArrayItemName) out.Write("** bad qual name => ");
    if (!(qual->options & kXMP_PropIsQual)) out.Write("** bad qual flag => ");
    // xml:lang is accepted at index 0 alone, and then only if the owner carries the matching flag.
    if (qual->name == "xml:lang" && (i != 0 || !(options & kXMP_PropHasLang)))
      out.Write("** bad lang qual => ");
    // Qualifiers are indented two levels below their owner and children one, which tells them
    // apart in the text.
    DumpNode(out, qual, indent + 2, 0);
  }

  for (size_t i = 0; i < node->children.size(); ++i) {
    const XMP_Node* child = node->children[i];
    if (child->parent != node) out.Write("** bad parent link => ");
    if (child->options & kXMP_PropIsQual) out.Write("** bad qual flag => ");
    // Stays zero for struct fields, so the recursive call prints their names. Array items get i +
    // 1, so the first one shows as [1].
    size_t childIndex = 0;
    if (options & kXMP_PropValueIsArray) {
      childIndex = i + 1;
      if (child->name != kXMP_ArrayItemName) out.Write("** bad item name => ");
    } else if (child->name == kXMP_ArrayItemName) {
      out.Write("** bad field name => ");
    }
    DumpNode(out, child, indent + 1, childIndex);
  }
}

// Returns a failure text for the first broken entry of `map`, checked
// against its mirror; null when all entries are sound.
const char* CheckMirror(const XMP_StringMap& map, const XMP_StringMap& mirror, const char* badText,
                        const char* duplicateText, std::string* offendingValue) {
  // Each value is looked up as a key in the mirror and must lead back to the key it came from. If
  // a and b both map to v and the mirror maps v to a, then a passes this test and the inner loop
  // reports the duplicate; if the mirror maps v to b, a already fails here. The offending value is
  // set on failure only.
  for (auto entry = map.begin(); entry != map.end(); ++entry) {
    auto back = mirror.find(entry->second);
    if (back == mirror.end() || back->second != entry->first) {
      *offendingValue = entry->second;
      return badText;
    }
    for (auto later = std::next(entry); later != map.end(); ++later) {
      if (later->second == entry->second) {
        *offendingValue = entry->second;
        return duplicateText;
      }
    }
  }
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------

std::string DumpClearText(const std::string& text) {
  // Bytes 0x20 to 0x7F, tabs and line feeds pass through; each run of other bytes shares one pair
  // of angle brackets. The bytes 61 01 02 62 come out as a<01 02>b. Multi-byte UTF-8 is treated
  // byte by byte and so appears as hex too.
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    auto plain = [&](size_t at) {
      const auto c = static_cast<unsigned char>(text[at]);
      return (c >= 0x20 && c <= 0x7F) || c == '\t' || c == '\n';
    };
    if (plain(i)) {
      out += text[i++];
      continue;
    }
    out += '<';
    // Consumes the whole run. It starts on a byte already known not to be plain, so the brackets
    // are never empty.
    for (bool first = true; i < text.size() && !plain(i); ++i, first = false) {
      char hex[4];
      // Going through unsigned char stops sign extension: where char is signed, the byte C3 would
      // otherwise become FFFFFFC3 and be cut to fit the buffer.
      std::snprintf(hex, sizeof hex, "%.2X",
                    static_cast<unsigned>(static_cast<unsigned char>(text[i])));
      if (!first) out += ' ';
      out += hex;
    }
    out += '>';
  }
  return out;
}

// Lists the set bits from 31 down to 0, by word where the table has one and otherwise as a
// question mark with the bit number. The value 0x600 gives (0x600 : isOrdered isArray), and 0x8
// gives (0x8 : ?3).
std::string DumpOptions(XMP_OptionBits options) {
  if (options == 0) return "(0x0)";
  // Indexed by bit number, so inserting or dropping an entry would rename the bits after it.
  static const char* const kWords[32] = {
      nullptr,     "URI",      nullptr,   nullptr,      "hasQual",    "isQual",    "hasLang",
      "hasType",   "isStruct", "isArray", "isOrdered",  "isAlt",      "isLangAlt", "isCompact",
      "-BEFORE-",  "-AFTER-",  "isAlias", "hasAliases", "isInternal", nullptr,     "isStable",
      "isDerived", "isStale",  nullptr,   nullptr,      nullptr,      nullptr,     nullptr,
      "-COMMAS-",  nullptr,    nullptr,   "schema"};
  char hex[16];
  std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(options));
  std::string out = std::string("(0x") + hex + " :";
  for (int bit = 31; bit >= 0; --bit) {
    if (!(options & (XMP_OptionBits(1) << bit))) continue;
    out += ' ';
    if (kWords[bit] != nullptr) {
      out += kWords[bit];
    } else {
      // Appended piece by piece: "?" + std::to_string(bit) trips a false
      // -Wrestrict in GCC 12's optimised string insert.
      out += '?';
      out += std::to_string(bit);
    }
  }
  out += ')';
  return out;
}

void SetMIMEMapping(XMP_Uns32 format, XMP_StringPtr mimeType) {
  if (format == kXMP_UnknownFile)
    XMP_Throw(kXMPError_BadArgument, "Can't set MIME mapping for kXMP_UnknownFile");
  auto& mimeMap = XMPGlobals().mimeMap;
  const std::string text = mimeType == nullptr ? "" : mimeType;
  // Null and empty text both remove the mapping, and removing one that does not exist does
  // nothing. Other text replaces what was stored for the format.
  if (text.empty()) {
    mimeMap.erase(format);
  } else {
    mimeMap[format] = text;
  }
}

void SetCreatorTool(XMP_StringPtr creatorTool) {
  XMPGlobals().creatorTool = creatorTool == nullptr ? "" : creatorTool;
}

// ---------------------------------------------------------------------------

bool XMPMeta::Initialize(bool memoryProcsGiven) {
  // Tested before the count changes, so a refused call must not be paired with Terminate.
  if (memoryProcsGiven)
    XMP_Throw(kXMPError_NotInThisBuild, "XMP memory procs are only supported in DLL builds");

  ++sInitCount;
  if (sInitCount > 1) return true;

  // The globals are created first here and deleted last in Terminate, so the steps in between can
  // rely on them.
  try {
    CreateToolkitGlobals();
    InitializeUnicodeConversions();
    RegisterStandardNamespaces();
    RegisterBuiltInAliases("");
    if (!XMPIterator::Initialize())
      XMP_Throw(kXMPError_Internal, "Failure from XMPIterator::Initialize");
    if (!XMPUtils::Initialize()) XMP_Throw(kXMPError_Internal, "Failure from XMPUtils::Initialize");
  } catch (...) {
    // A start-up that fails leaves the toolkit as it was.
    DeleteToolkitGlobals();
    // Back at zero, the count lets the next Initialize run the full start-up again. The bare throw
    // passes on the original exception.
    --sInitCount;
    throw;
  }

  // Reached by the starting call alone, since nested calls have returned above. An absent or empty
  // text gives false rather than an exception.
  for (const char* text : kIdentificationTexts) {
    if (text == nullptr || *text == 0) return false;
  }
  return true;
}

void XMPMeta::Terminate() {
  if (sInitCount <= 0) return;  // no matching initialisation
  --sInitCount;
  // After two Initialize calls, the first Terminate lowers the count from 2 to 1 and stops here;
  // the second does the teardown.
  if (sInitCount > 0) return;
  XMPIterator::Terminate();
  XMPUtils::Terminate();
  DeleteToolkitGlobals();
}

// The caller must pass a record, as info is not tested for null. The numbers 4, 2 and 20 match the
// 4.2-c020 in the FILEVERSION text, so both places change together.
void XMPMeta::GetToolkitVersion(XMP_VersionInfo* info) {
  info->majorVersion = 4;
  info->minorVersion = 2;
  info->microVersion = 0;
  info->debugBuild = 0;
  info->buildNumber = 20;
  info->versionFlags = 0;
  info->versionText = kXMPCore_VersionText;
}

// Prints the root and the schemas itself, because they follow rules of their own, and leaves
// everything below them to DumpNode. Structural problems show up in the text alone; the result is
// the client's status.
XMP_Int32 XMPMeta::DumpObject(XMP_TextOutputProc outProc, void* refCon) const {
  DumpWriter out(outProc, refCon);

  out.Write("Dumping XMPMeta object \"");
  out.WriteClear(tree.name);
  out.Write("\"  ");
  out.Write(DumpOptions(tree.options));
  out.NewLine();

  if (!tree.value.empty()) {
    out.Write("** bad root value **  \"");
    out.WriteClear(tree.value);
    out.Write("\"");
    out.NewLine();
  }
  if (!tree.qualifiers.empty()) {
    out.Write("** bad root qualifiers **");
    out.NewLine();
    for (const XMP_Node* qual : tree.qualifiers) DumpNode(out, qual, 3, 0);
  }

  for (const XMP_Node* schema : tree.children) {
    out.NewLine();
    out.Write("   ");
    // A schema line is indented by three spaces and shows the value before the name. Its
    // properties start at level 2, which is six spaces.
    out.WriteClear(schema->value);
    out.Write("  ");
    out.WriteClear(schema->name);
    out.Write("  ");
    out.Write(DumpOptions(schema->options));
    out.NewLine();
    if (!(schema->options & kXMP_NodeIsSchema)) {
      out.Write("** bad schema options **");
      out.NewLine();
    }
    if (!schema->qualifiers.empty()) {
      out.Write("** bad schema qualifiers **");
      out.NewLine();
      for (const XMP_Node* qual : schema->qualifiers) DumpNode(out, qual, 3, 0);
    }
    for (const XMP_Node* prop : schema->children) DumpNode(out, prop, 2, 0);
  }
  return out.status();
}

// Prints the prefix map, then checks that the two maps mirror each other. A non-zero client status
// is returned ahead of any exception, so a throw from these checks means the client accepted the
// whole text.
XMP_Int32 XMPMeta::DumpNamespaces(XMP_TextOutputProc outProc, void* refCon) {
  const XMP_ToolkitGlobals& globals = XMPGlobals();
  DumpWriter out(outProc, refCon);

  DumpStringMap(out, globals.sNamespacePrefixToURIMap, "Dumping namespace prefix to URI map");
  if (out.status() != 0) return out.status();

  // Unequal sizes already prove that the maps cannot mirror each other, with no single entry to
  // name.
  if (globals.sNamespacePrefixToURIMap.size() != globals.sNamespaceURIToPrefixMap.size()) {
    out.Write("** bad namespace map sizes **");
    if (out.status() != 0) return out.status();
    XMP_Throw(kXMPError_Internal, "Fatal namespace map problem");
  }

  std::string offending;
  const char* problem =
      CheckMirror(globals.sNamespacePrefixToURIMap, globals.sNamespaceURIToPrefixMap,
                  "  ** bad namespace URI **  ", "  ** duplicate namespace URI **  ", &offending);
  // The reverse direction is checked only if the first found nothing, so problem and offending
  // describe the same entry.
  if (problem == nullptr) {
    problem = CheckMirror(globals.sNamespaceURIToPrefixMap, globals.sNamespacePrefixToURIMap,
                          "  ** bad namespace prefix **  ", "  ** duplicate namespace prefix **  ",
                          &offending);
  }
  if (problem != nullptr) {
    out.Write(problem);
    out.WriteClear(offending);
    out.NewLine();
    // The second map is printed on failure only, for comparison with the first.
    DumpStringMap(out, globals.sNamespaceURIToPrefixMap, "Dumping namespace URI to prefix map");
    if (out.status() != 0) return out.status();
    XMP_Throw(kXMPError_Internal, "Fatal namespace map problem");
  }
  return out.status();
}

XMP_Int32 XMPMeta::DumpAliases(XMP_TextOutputProc outProc, void* refCon) {
  const XMP_AliasMap& aliases = XMPGlobals().sAliasNameToPathMap;
  DumpWriter out(outProc, refCon);

  size_t width = 0;
  for (const auto& [name, path] : aliases) width = std::max(width, name.size());

  out.Write("Dumping alias name to actual path map");
  out.NewLine();
  for (const auto& [name, path] : aliases) {
    out.Write("   ");
    out.WriteClear(name);
    out.Pad(name.size(), width);
    out.Write(" => ");
    // Starts at the root property, so the schema step is not printed.
    for (size_t i = kRootPropStep; i < path.size(); ++i) out.Write(path[i].step);

    // The root property step holds the array form. An alias to an array item needs three steps,
    // for schema, property and item; a plain alias needs two.
    const XMP_OptionBits form = path[kRootPropStep].options & kXMP_ArrayFormBits;
    if (form != 0) {
      out.Write("  ");
      out.Write(DumpOptions(form));
      if (!(form & kXMP_PropValueIsArray)) out.Write("  ** bad array form **");
      if (path.size() != 3) out.Write("  ** bad actual path **");
    } else if (path.size() != 2) {
      out.Write("  ** bad actual path **");
    }
    // A test for equality flags extra bits as well as a missing schema bit.
    if (path[kSchemaStep].options != kXMP_NodeIsSchema) out.Write("  ** bad schema form **");
    out.NewLine();
  }
  return out.status();
}

// Entries that exist only as names.

void XMPMeta::DumpPropertyTraits(XMP_TextOutputProc /*outProc*/, void* /*refCon*/) {
  // This method and the four after it throw whatever their arguments are.
  XMP_Throw(kXMPError_NotImplemented, "Unimplemented method XMPMeta::DumpPropertyTraits");
}

void XMPMeta::SetObjectOptions(XMP_OptionBits /*options*/) {
  XMP_Throw(kXMPError_NotImplemented, "Unimplemented method XMPMeta::SetObjectOptions");
}

void XMPMeta::MarkStaleProperties(XMP_OptionBits /*options*/) {
  XMP_Throw(kXMPError_NotImplemented, "Unimplemented method XMPMeta::MarkStaleProperties");
}

void XMPMeta::RegisterPropertyTraits(XMP_StringPtr /*schemaNS*/, XMP_StringPtr /*propName*/,
                                     XMP_OptionBits /*options*/) {
  XMP_Throw(kXMPError_NotImplemented, "Unimplemented method XMPMeta::RegisterPropertyTraits");
}

void XMPMeta::SetGlobalOptions(XMP_OptionBits /*options*/) {
  XMP_Throw(kXMPError_NotImplemented, "Unimplemented method XMPMeta::SetGlobalOptions");
}
