/*
 * Checks the toolkit's tables of namespaces and aliases: how URIs and prefixes are paired, which
 * names are accepted, and how an alias leads to its actual property. Registrations go into tables
 * reached through XMPGlobals(), not into a single XMPMeta object, and the tests read them both
 * through the public calls and directly. The exact table sizes therefore hold only if a test
 * starts from the built-in entries plus the fixture's own namespace.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "xmp/XMPMeta.h"
#include "xmp/XMPNamespaces.h"
#include "xmp/XMP_Globals.h"
#include "xmp/XMP_Registry.h"
#include "xmp_toolkit_fixture.h"

namespace xmp_registry_test {

using xmptest::ErrorOf;
using xmptest::kNS;

// The helpers turn the pointer-and-length results of the static XMPMeta calls into plain values
// that can be compared in one expression.
class XMPRegistry : public xmptest::ToolkitTest {
 protected:
  // The registered prefix and whether it was the one suggested.
  static std::pair<std::string, bool> Register(const char* uri, const char* prefix) {
    XMP_StringPtr registered = nullptr;
    XMP_StringLen length = 0;
    const bool asSuggested = XMPMeta::RegisterNamespace(uri, prefix, &registered, &length);
    // Copies the prefix out, so the result does not depend on how long the registry keeps its
    // string.
    return {std::string(registered, length), asSuggested};
  }

  // When found is false the other members keep their defaults and say nothing about the name.
  struct Resolved {
    bool found = false;
    std::string ns, path;
    XMP_OptionBits form = 0;
  };
  static Resolved Resolve(const char* ns, const char* path) {
    Resolved r;
    XMP_StringPtr actualNS = nullptr, actualPath = nullptr;
    XMP_StringLen nsSize = 0, pathSize = 0;
    r.found = XMPMeta::ResolveAlias(ns, path, &actualNS, &nsSize, &actualPath, &pathSize, &r.form);
    // The output pointers are read only after a success, because on a failure they may still be
    // null.
    if (r.found) {
      r.ns.assign(actualNS, nsSize);
      r.path.assign(actualPath, pathSize);
    }
    return r;
  }
};

TEST_F(XMPRegistry, BuiltInTablesAreComplete) {
  const XMP_ToolkitGlobals& globals = XMPGlobals();
  // 47 built-in namespaces plus the fixture's own.
  EXPECT_EQ(globals.sNamespaceURIToPrefixMap.size(), 48u);
  // Equal sizes show that the pairing is one to one. Two URIs sharing a prefix would leave this
  // map smaller than the other.
  EXPECT_EQ(globals.sNamespacePrefixToURIMap.size(), 48u);
  EXPECT_EQ(globals.sAliasNameToPathMap.size(), 34u);

  // Prefixes are stored with their colon, and the reverse lookup is asked with the colon as well.
  EXPECT_EQ(*FindNamespacePrefix(kXMP_NS_XML), "xml:");
  EXPECT_EQ(*FindNamespacePrefix(kXMP_NS_XMP), "xap:");
  EXPECT_EQ(*FindNamespaceURI("x:"), "nelvo:ns:meta/");
  EXPECT_EQ(*FindNamespaceURI("iX:"), kXMP_NS_iX);
  EXPECT_EQ(std::string(kXMP_NS_XMP), "http://ns.tintwell.org/xap/1.0/");
}

// A URI keeps the prefix it was first given. A different suggestion is answered with the old
// prefix and false, and the suggested one is not registered.
TEST_F(XMPRegistry, KnownURIKeepsItsPrefix) {
  EXPECT_EQ(Register(kXMP_NS_DC, "dc"), std::make_pair(std::string("dc:"), true));
  EXPECT_EQ(Register(kXMP_NS_DC, "other"), std::make_pair(std::string("dc:"), false));
  EXPECT_EQ(FindNamespaceURI("other:"), nullptr);
}

// "dc" belongs to another URI, so a number is worked into the prefix and raised until the result
// is free: dc_1_: first, then dc_2_:. The bool is false since the caller must write the returned
// prefix, not the suggested one.
TEST_F(XMPRegistry, TakenPrefixIsNumbered) {
  EXPECT_EQ(Register("http://a.example.com/", "dc"), std::make_pair(std::string("dc_1_:"), false));
  EXPECT_EQ(Register("http://b.example.com/", "dc:"), std::make_pair(std::string("dc_2_:"), false));
  EXPECT_EQ(*FindNamespaceURI("dc_2_:"), "http://b.example.com/");
  EXPECT_EQ(XMPGlobals().sNamespaceURIToPrefixMap.size(),
            XMPGlobals().sNamespacePrefixToURIMap.size());
}

TEST_F(XMPRegistry, PrefixWithOrWithoutColon) {
  EXPECT_EQ(Register("http://c.example.com/", "cc:"), std::make_pair(std::string("cc:"), true));
  EXPECT_EQ(Register("http://d.example.com/", "dd"), std::make_pair(std::string("dd:"), true));

  // The public lookup accepts the prefix with or without its colon.
  XMP_StringPtr uri1 = nullptr, uri2 = nullptr;
  XMP_StringLen len1 = 0, len2 = 0;
  ASSERT_TRUE(XMPMeta::GetNamespaceURI("xap", &uri1, &len1));
  ASSERT_TRUE(XMPMeta::GetNamespaceURI("xap:", &uri2, &len2));
  EXPECT_EQ(std::string(uri1, len1), kXMP_NS_XMP);
  // This compares addresses, not text: both calls must hand out the very same stored string.
  EXPECT_EQ(uri1, uri2);
  EXPECT_FALSE(XMPMeta::GetNamespaceURI("nope", &uri1, &len1));

  XMP_StringPtr prefix = nullptr;
  XMP_StringLen prefixLen = 0;
  ASSERT_TRUE(XMPMeta::GetNamespacePrefix(kXMP_NS_TIFF, &prefix, &prefixLen));
  EXPECT_EQ(std::string(prefix, prefixLen), "tiff:");
  EXPECT_FALSE(XMPMeta::GetNamespacePrefix("http://unknown.example.com/", &prefix, &prefixLen));
}

// A refused registration has to fail before either map is touched.
TEST_F(XMPRegistry, BadRegistrationsChangeNothing) {
  // One trailing colon is dropped before the name is checked. That is why ":" fails as an empty
  // XML name, whereas "" is caught earlier as a missing argument, and "a:b" still has a colon
  // inside.
  const struct {
    const char* uri;
    const char* prefix;
    const char* error;
  } cases[] = {
      {"http://e.example.com/", "1abc", "102 Bad XML name"},
      {"http://e.example.com/", "a b", "102 Bad XML name"},
      {"http://e.example.com/", "a:b", "102 Bad XML name"},
      {"http://e.example.com/", ":", "102 Empty XML name"},
      {"http://e.example.com/", "", "4 Empty namespace URI or prefix"},
      {"", "ee", "4 Empty namespace URI or prefix"},
      {"http://e.example.com/", "e\xC3", "4 Invalid UTF-8 data byte"},
  };
  const size_t before = XMPGlobals().sNamespaceURIToPrefixMap.size();
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorOf([&] { Register(c.uri, c.prefix); }), c.error) << c.prefix;
  }
  EXPECT_EQ(XMPGlobals().sNamespaceURIToPrefixMap.size(), before);
}

TEST_F(XMPRegistry, XMLNameCharacters) {
  // The names are written as UTF-8 bytes. One literal is split in two because a hex escape takes
  // in every hex digit that follows: joined up, the letter a would become part of the escape.
  const struct {
    const char* name;
    bool ok;
  } cases[] = {
      {"_a.b-c9", true},
      {"\xC3\xA9t\xC3\xA9", true},  // été
      {"a\xC2\xB7", true},
      {"\xC2\xB7"
       "a",
       false},  // middle dot only inside
      {"-a", false},
      {"9a", false},
      {"\xE3\x80\x80", false},  // ideographic space
      {"\xF0\x90\x80\x80", true},
  };
  for (const auto& c : cases) {
    const std::string error = ErrorOf([&] { CheckXMLName(std::string(c.name)); });
    // A name is valid exactly when the check raises nothing, so the two booleans are compared,
    // whatever the message of a refused name says.
    EXPECT_EQ(error == "no error", c.ok) << c.name << ": " << error;
  }
}

// Covers the three shapes of built-in alias: the first item of an ordered array, the x-default
// item of an alt-text array, and a plain property.
TEST_F(XMPRegistry, ResolveBuiltInAliases) {
  Resolved author = Resolve(kXMP_NS_XMP, "Author");
  EXPECT_TRUE(author.found);
  EXPECT_EQ(author.ns, kXMP_NS_DC);
  EXPECT_EQ(author.path, "dc:creator[1]");
  EXPECT_EQ(author.form, kXMP_PropValueIsArray | kXMP_PropIsOrdered);

  // The alias may be given with its prefix, as here, or without it, as above.
  Resolved title = Resolve(kXMP_NS_PDF, "pdf:Title");
  EXPECT_EQ(title.path, "dc:title[?xml:lang=\"x-default\"]");
  EXPECT_EQ(title.form, kXMP_ArrayFormBits);

  Resolved simple = Resolve(kXMP_NS_TIFF, "Software");
  EXPECT_EQ(simple.ns, kXMP_NS_XMP);
  EXPECT_EQ(simple.path, "xap:CreatorTool");
  EXPECT_EQ(simple.form, 0u);

  // Steps after the alias follow the actual path.
  EXPECT_EQ(Resolve(kXMP_NS_XMP, "Author/?xml:lang").path, "dc:creator[1]/?xml:lang");
  // xap:Keywords stands for the whole dc:subject array, so the index selects one of its items.
  EXPECT_EQ(Resolve(kXMP_NS_XMP, "Keywords[2]").path, "dc:subject[2]");

  // xap:CreatorTool is the target of an alias and not an alias itself, so there is nothing to
  // resolve.
  EXPECT_FALSE(Resolve(kXMP_NS_XMP, "CreatorTool").found);
}

TEST_F(XMPRegistry, AliasGroupsFollowTheirNamespace) {
  const XMP_ToolkitGlobals& globals = XMPGlobals();
  // The alias table is keyed by the prefixed name, so a namespace needs its prefix before its
  // aliases can be entered.
  EXPECT_EQ(globals.sAliasNameToPathMap.count("tiff:Artist"), 1u);
  EXPECT_EQ(globals.sAliasNameToPathMap.count("xapRights:Copyright"), 1u);

  // Registering a group again changes nothing; an unknown URI registers none.
  RegisterBuiltInAliases(kXMP_NS_EXIF);
  RegisterBuiltInAliases(kXMP_NS_PNG);
  RegisterBuiltInAliases(kNS);
  EXPECT_EQ(globals.sAliasNameToPathMap.size(), 34u);
}

// Registering the same alias again with the same target and form is accepted, while any difference
// is an error.
TEST_F(XMPRegistry, ReRegisteringAnAlias) {
  EXPECT_EQ(ErrorOf([] {
              XMPMeta::RegisterAlias(kXMP_NS_XMP, "Author", kXMP_NS_DC, "creator",
                                     kXMP_PropIsOrdered);
            }),
            "no error");

  // The first two rows differ from the existing alias in form or in target. The others are bad in
  // themselves: a flag that is no array form, a path with a second step, and struct and array bits
  // set together.
  const struct {
    const char* actualNS;
    const char* actualProp;
    XMP_OptionBits form;
    const char* error;
  } cases[] = {
      {kXMP_NS_DC, "creator", 0, "4 Mismatch with existing alias array form"},
      {kXMP_NS_DC, "contributor", kXMP_PropIsOrdered, "4 Mismatch with existing actual name"},
      {kXMP_NS_DC, "creator", kXMP_PropValueIsStruct, "103 Only array form flags are allowed"},
      {kXMP_NS_DC, "creator/dc:x", 0, "102 Alias and actual property names must be simple"},
      {kXMP_NS_DC, "creator", 0x300, "103 IsStruct and IsArray options are mutually exclusive"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorOf([&] {
                XMPMeta::RegisterAlias(kXMP_NS_XMP, "Author", c.actualNS, c.actualProp, c.form);
              }),
              c.error)
        << c.actualProp;
  }
  // After all refused attempts the alias still leads where it did before.
  EXPECT_EQ(Resolve(kXMP_NS_XMP, "Author").path, "dc:creator[1]");
}

// An alias never points at another alias: ns:Writer, aimed at xap:Author, is stored with Author's
// own target, dc:creator[1].
TEST_F(XMPRegistry, AliasOfAnAliasIsRedirected) {
  XMPMeta::RegisterAlias(kNS, "Writer", kXMP_NS_XMP, "Author", 0);
  Resolved writer = Resolve(kNS, "Writer");
  EXPECT_EQ(writer.ns, kXMP_NS_DC);
  EXPECT_EQ(writer.path, "dc:creator[1]");
  // The form was given as 0, yet it is taken over from the alias in between.
  EXPECT_EQ(writer.form, kXMP_PropValueIsArray | kXMP_PropIsOrdered);

  // An item of an alias that is itself an item.
  EXPECT_EQ(ErrorOf([] {
              // Author already ends in an item step, and asking for an item of it would need a
              // second one.
              XMPMeta::RegisterAlias(kNS, "FirstWriter", kXMP_NS_XMP, "Author", kXMP_PropIsOrdered);
            }),
            "4 Can't alias an array item to an array item");
  EXPECT_FALSE(Resolve(kNS, "FirstWriter").found);

  // An item alias of a simple alias keeps its item step.
  XMPMeta::RegisterAlias(kNS, "FirstKeyword", kXMP_NS_XMP, "Keywords", kXMP_PropValueIsArray);
  EXPECT_EQ(Resolve(kNS, "FirstKeyword").path, "dc:subject[1]");
}

TEST_F(XMPRegistry, AliasesOfANewAliasFollowIt) {
  // ns:Item is an item of ns:List before ns:List becomes an alias.
  XMPMeta::RegisterAlias(kNS, "Item", kNS, "List", kXMP_PropIsOrdered);
  // Turning ns:List into an alias must also move what already points to it: ns:Item goes from the
  // first item of ns:List to dc:subject[1].
  XMPMeta::RegisterAlias(kNS, "List", kXMP_NS_DC, "subject", 0);
  EXPECT_EQ(Resolve(kNS, "Item").path, "dc:subject[1]");
  EXPECT_EQ(Resolve(kNS, "Item").ns, kXMP_NS_DC);

  // A simple alias of a name that later becomes an alias is refused.
  XMPMeta::RegisterAlias(kNS, "Same", kNS, "Other", 0);
  // Read after ns:Same was added, so the comparison below covers the refused call alone.
  const size_t before = XMPGlobals().sAliasNameToPathMap.size();
  EXPECT_EQ(ErrorOf([] { XMPMeta::RegisterAlias(kNS, "Other", kXMP_NS_DC, "title", 0); }),
            "4 Can't alias an array item to an array item");
  EXPECT_EQ(XMPGlobals().sAliasNameToPathMap.size(), before);
}

// These two calls exist but always fail, and the message carries the full method name.
TEST_F(XMPRegistry, UnimplementedEntries) {
  EXPECT_EQ(ErrorOf([] { XMPMeta::DeleteNamespace(kNS); }),
            "8 Unimplemented method XMPMeta::DeleteNamespace");
  EXPECT_EQ(ErrorOf([] { XMPMeta::DeleteAlias(kXMP_NS_XMP, "Author"); }),
            "8 Unimplemented method XMPMeta::DeleteAlias");
}

}  // namespace xmp_registry_test
