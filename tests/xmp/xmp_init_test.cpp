/*
 * Checks how the toolkit starts and stops, its version record, and the text it dumps for option
 * bits, namespaces, aliases and objects, plus a few global settings and entries that only report
 * being unimplemented. The XMPInit tests manage the toolkit themselves: the first one needs it
 * down on entry and leaves it down. The XMPDump tests rely on the shared toolkit fixture. Table
 * and object dumps are delivered piecewise to a callback, so the tests pass either Collect, which
 * gathers the text, or CountAndFail, which returns a chosen status.
 */
#include <gtest/gtest.h>

#include <string>

#include "xmp/XMPMeta.h"
#include "xmp/XMPMeta_Init.h"
#include "xmp/XMPNamespaces.h"
#include "xmp/XMP_Globals.h"
#include "xmp_toolkit_fixture.h"

namespace xmp_init_test {

using xmptest::ErrorOf;
using xmptest::kNS;

// Returning 0 lets the dump go on. The piece is appended by its given size rather than up to a
// terminator, and refCon has to point to a std::string.
XMP_Int32 Collect(void* refCon, XMP_StringPtr buffer, XMP_StringLen size) {
  static_cast<std::string*>(refCon)->append(buffer, size);
  return 0;
}

// Links a test with its callback: the test sets the status to return and afterwards reads how
// often the callback ran.
struct Counting {
  int calls = 0;
  XMP_Int32 status = 0;
};

XMP_Int32 CountAndFail(void* refCon, XMP_StringPtr, XMP_StringLen) {
  auto* counting = static_cast<Counting*>(refCon);
  ++counting->calls;
  return counting->status;
}

// Initialisations nest, so the toolkit goes down only when each successful Initialize has been
// matched by a Terminate.
TEST(XMPInit, NestedInitialisation) {
  ASSERT_FALSE(XMPToolkitIsInitialized());
  // The refused call must not count as a start, or the later terminations would leave the toolkit
  // up.
  EXPECT_EQ(ErrorOf([] { XMPMeta::Initialize(true); }),
            "2 XMP memory procs are only supported in DLL builds");
  EXPECT_FALSE(XMPToolkitIsInitialized());

  ASSERT_TRUE(XMPMeta::Initialize());
  ASSERT_TRUE(XMPMeta::Initialize());
  XMPMeta::Terminate();
  ASSERT_TRUE(XMPToolkitIsInitialized());

  // This object outlives the toolkit on purpose: it works while one initialisation is still open
  // and refuses calls with error 9 after the last one ends.
  XMPMeta meta;
  meta.SetProperty(kXMP_NS_DC, "format", "image/dng", 0);
  EXPECT_TRUE(meta.DoesPropertyExist(kXMP_NS_DC, "format"));

  XMPMeta::Terminate();
  EXPECT_FALSE(XMPToolkitIsInitialized());
  EXPECT_EQ(ErrorOf([&] { meta.DoesPropertyExist(kXMP_NS_DC, "format"); }),
            "9 XMP toolkit is not initialized");
  XMPMeta::Terminate();  // an unmatched termination does nothing

  // A fresh start rebuilds the tables.
  ASSERT_TRUE(XMPMeta::Initialize());
  // These are the exact numbers of built-in entries, so adding or removing a built-in namespace or
  // alias means changing them.
  EXPECT_EQ(XMPGlobals().sNamespaceURIToPrefixMap.size(), 47u);
  EXPECT_EQ(XMPGlobals().sAliasNameToPathMap.size(), 34u);
  XMPMeta::Terminate();
}

// No Initialize call comes first: the version can be read while the toolkit is down.
TEST(XMPInit, ToolkitVersion) {
  XMP_VersionInfo info;
  XMPMeta::GetToolkitVersion(&info);
  EXPECT_EQ(info.majorVersion, 4);
  EXPECT_EQ(info.minorVersion, 2);
  EXPECT_EQ(info.microVersion, 0);
  EXPECT_EQ(info.debugBuild, 0);
  EXPECT_EQ(info.buildNumber, 20u);
  EXPECT_EQ(info.versionFlags, 0u);
  // The trailing blanks belong to the text and are compared too. The "c020" in it matches build
  // number 20.
  EXPECT_STREQ(info.versionText,
               "Nelvo XMP Core 4.2-c020 1.124078, Tue Sep 11 2007 23:21:40        ");
}

// Names run from the highest bit to the lowest, and a set bit without a name shows as "?" and its
// position. For 0x20000002 that is bit 29, unnamed, then bit 1, "URI". Zero has no list and no
// colon.
TEST(XMPInit, DumpOptions) {
  const struct {
    XMP_OptionBits options;
    const char* text;
  } cases[] = {
      {0, "(0x0)"},
      {0x1E00, "(0x1E00 : isLangAlt isAlt isOrdered isArray)"},
      {0x80000000, "(0x80000000 : schema)"},
      {0x20000002, "(0x20000002 : ?29 URI)"},
      {0x10000001, "(0x10000001 : -COMMAS- ?0)"},
      {0xC0F0, "(0xC0F0 : -AFTER- -BEFORE- hasType hasLang isQual hasQual)"},
  };
  for (const auto& c : cases) EXPECT_EQ(DumpOptions(c.options), c.text);
}

TEST(XMPInit, DumpClearText) {
  // The literal is split because "b" is a hex digit and would otherwise be read as part of the
  // \xA9 escape. Neighbouring bytes that need escaping share one pair of angle brackets.
  EXPECT_EQ(DumpClearText("a\x01\xC3\xA9"
                          "b"),
            "a<01 C3 A9>b");
  // Tab, line feed and 0x7F pass through unchanged, while the carriage return below is written as
  // hex.
  EXPECT_EQ(DumpClearText("tab\tline\n~\x7F"), "tab\tline\n~\x7F");
  EXPECT_EQ(DumpClearText("\r"), "<0D>");
  EXPECT_EQ(DumpClearText(""), "");
}

class XMPDump : public xmptest::ToolkitTest {};

TEST_F(XMPDump, TablesDumpClean) {
  std::string namespaces, aliases;
  EXPECT_EQ(XMPMeta::DumpNamespaces(Collect, &namespaces), 0);
  EXPECT_EQ(XMPMeta::DumpAliases(Collect, &aliases), 0);
  EXPECT_EQ(namespaces.find("** bad"), std::string::npos);
  EXPECT_EQ(aliases.find("** bad"), std::string::npos);

  // rfind with position 0 can match only at the start, so this is a prefix test. "pdfaExtension:"
  // has 14 characters and "xap:" has 4, hence the 10 blanks of padding below.
  EXPECT_EQ(namespaces.rfind("\nDumping namespace prefix to URI map\n", 0), 0u);
  // Keys are padded to the longest one, "pdfaExtension:".
  EXPECT_NE(
      namespaces.find("\n  xap:" + std::string(10, ' ') + " => http://ns.tintwell.org/xap/1.0/\n"),
      std::string::npos)
      << namespaces;
  // The longest name has 21 characters, so "pdf:Title" with 9 gets 12 blanks and "xap:Authors"
  // with 11 gets 10.
  EXPECT_EQ(aliases.rfind("Dumping alias name to actual path map\n", 0), 0u);
  // Names are padded to the longest one, "tiff:ImageDescription".
  EXPECT_NE(aliases.find("   pdf:Title" + std::string(12, ' ') +
                         " => dc:title[?xml:lang=\"x-default\"]  "
                         "(0x1E00 : isLangAlt isAlt isOrdered isArray)\n"),
            std::string::npos)
      << aliases;
  EXPECT_NE(aliases.find("   xap:Authors" + std::string(10, ' ') + " => dc:creator\n"),
            std::string::npos);
  EXPECT_NE(aliases.find("   tiff:ImageDescription => dc:description\n"), std::string::npos);
}

TEST_F(XMPDump, ObjectDump) {
  XMPMeta meta;
  meta.SetObjectName("obj");
  // The control character is expected as a blank in the dump, not as the hex form that
  // DumpClearText gives.
  meta.SetProperty(kNS, "p", "v\x01", 0);
  meta.AppendArrayItem(kNS, "a", kXMP_PropValueIsArray, "x", 0);
  meta.SetQualifier(kNS, "a[1]", kNS, "q", "qv", 0);

  EXPECT_EQ(Dump(meta),
            "Dumping XMPMeta object \"obj\"  (0x0)\n"
            "\n"
            "   ns:  http://ns.example.com/test/  (0x80000000 : schema)\n"
            "      ns:p = \"v \"\n"
            "      ns:a  (0x200 : isArray)\n"
            "         [1] = \"x\"  (0x10 : hasQual)\n"
            "               ? ns:q = \"qv\"  (0x20 : isQual)\n");
}

// Edits the nodes directly to reach states that the dump has to report instead of failing on.
TEST_F(XMPDump, ObjectDumpReportsBrokenTrees) {
  XMPMeta meta;
  meta.SetProperty(kNS, "p", "v", 0);
  XMP_Node* prop = meta.tree.children[0]->children[0];
  prop->options |= kXMP_PropHasLang;                      // no language qualifier
  // "[]" is the name of an array item. Under a parent that is no array it also triggers the bad
  // field name report.
  prop->children.push_back(new XMP_Node(prop, "[]", 0));  // children of a simple node
  meta.tree.value = "root value";

  const std::string dump = Dump(meta);
  EXPECT_NE(dump.find("** bad root value **  \"root value\"\n"), std::string::npos) << dump;
  EXPECT_NE(dump.find("  ** bad lang flag **  ** bad children **\n"), std::string::npos) << dump;
  EXPECT_NE(dump.find("** bad field name => "), std::string::npos) << dump;
}

// The first nonzero status ends the dump after a single call and becomes the dump's own result.
// Each dump gets a different status, so a leftover value cannot pass.
TEST_F(XMPDump, OutputStatusStopsTheDump) {
  XMPMeta meta;
  meta.SetProperty(kNS, "p", "v", 0);
  Counting counting{0, 5};
  EXPECT_EQ(meta.DumpObject(CountAndFail, &counting), 5);
  EXPECT_EQ(counting.calls, 1);

  counting = {0, 7};
  EXPECT_EQ(XMPMeta::DumpNamespaces(CountAndFail, &counting), 7);
  EXPECT_EQ(counting.calls, 1);
  counting = {0, 3};
  EXPECT_EQ(XMPMeta::DumpAliases(CountAndFail, &counting), 3);
  EXPECT_EQ(counting.calls, 1);
}

TEST_F(XMPDump, BrokenNamespaceMapsAreFatal) {
  // Both maps gain one entry, so their sizes still agree and only their contents conflict.
  XMPGlobals().sNamespacePrefixToURIMap["zz:"] = kXMP_NS_DC;  // a second prefix for one URI
  XMPGlobals().sNamespaceURIToPrefixMap["http://zz.example.com/"] = "zz:";
  std::string text;
  // The error comes after the output: both maps have already been written to text when it is
  // thrown.
  EXPECT_EQ(ErrorOf([&] { XMPMeta::DumpNamespaces(Collect, &text); }),
            "9 Fatal namespace map problem");
  EXPECT_NE(text.find("  ** duplicate namespace URI **  " + std::string(kXMP_NS_DC) + "\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Dumping namespace URI to prefix map"), std::string::npos);
}

TEST_F(XMPDump, MIMEMappingAndCreatorTool) {
  EXPECT_EQ(ErrorOf([] { SetMIMEMapping(kXMP_UnknownFile, "x/y"); }),
            "4 Can't set MIME mapping for kXMP_UnknownFile");
  const XMP_Uns32 dng = 0x444E4720;  // "DNG "
  // An empty type removes a mapping, and for a file type without one it must not create an empty
  // entry. Setting a type twice keeps the later one.
  SetMIMEMapping(dng, "");
  EXPECT_EQ(XMPGlobals().mimeMap.count(dng), 0u);
  SetMIMEMapping(dng, "image/x-raw");
  SetMIMEMapping(dng, "image/dng");
  EXPECT_EQ(XMPGlobals().mimeMap.at(dng), "image/dng");
  SetMIMEMapping(dng, "");
  EXPECT_EQ(XMPGlobals().mimeMap.count(dng), 0u);

  SetCreatorTool("Tintwell");
  EXPECT_EQ(XMPGlobals().creatorTool, "Tintwell");
}

// Each message names the method that was called, so a copied stub with the wrong name would fail
// here.
TEST_F(XMPDump, UnimplementedEntries) {
  XMPMeta meta;
  EXPECT_EQ(ErrorOf([] { XMPMeta::DumpPropertyTraits(Collect, nullptr); }),
            "8 Unimplemented method XMPMeta::DumpPropertyTraits");
  EXPECT_EQ(ErrorOf([&] { meta.SetObjectOptions(0); }),
            "8 Unimplemented method XMPMeta::SetObjectOptions");
  EXPECT_EQ(ErrorOf([&] { meta.MarkStaleProperties(0); }),
            "8 Unimplemented method XMPMeta::MarkStaleProperties");
  EXPECT_EQ(ErrorOf([] { XMPMeta::RegisterPropertyTraits(kNS, "p", 0); }),
            "8 Unimplemented method XMPMeta::RegisterPropertyTraits");
  EXPECT_EQ(ErrorOf([] { XMPMeta::SetGlobalOptions(0); }),
            "8 Unimplemented method XMPMeta::SetGlobalOptions");
}

}  // namespace xmp_init_test
