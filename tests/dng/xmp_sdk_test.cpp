/*
 * Exercises the holder around the XMP toolkit through its public calls, from start-up and parsing
 * to sharing, text cleaning, merging and serialising. Tests build a tree in memory with setters or
 * a parsed packet and read it back, mostly through Value, which turns a failed read into "(none)"
 * so that absence compares like text. Calls that must fail run inside ErrorOf, and the resulting
 * error code is compared. For packet sizes, SerializedLength measures a block and
 * FillToPacketLength works backwards from such a measurement to reach a chosen total. Whether the
 * SDK is running is static state that outlives a single test, so the restart test has to leave it
 * started.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_host.h"
#include "dng/base/dng_memory.h"
#include "dng/base/dng_string.h"
#include "dng/io/dng_parse_utils.h"
#include "dng/metadata/dng_xmp_sdk.h"
#include "xmp_test_util.h"

using xmptest::BlockText;
using xmptest::ErrorOf;

namespace xmp_sdk_test {

dng_utf8_string Text(const char* s) {
  dng_utf8_string t;
  t.AssignText(s);
  return t;
}

// A host that treats every error as transient.
class TransientHost : public dng_host {
 public:
  // Answers true for any code, so ParseBuffer takes even a plain syntax failure for a transient
  // one and passes on the original error instead of turning it into dng_error_malformed.
  bool IsAbortOrMemoryError(int32_t) const override { return true; }
};

// The fallback text is only unambiguous as long as no test stores "(none)" as a real value.
std::string Value(const dng_xmp_sdk& sdk, const char* ns, const char* path) {
  dng_utf8_string s;
  if (!sdk.GetStringValue(ns, path, s)) return "(none)";
  return s.Text();
}

TEST(DngXmpSdk, StartUpRegistersTheLayersNamespaces) {
  // Another test may already have started the SDK in this process, so a repeated call has to be
  // harmless.
  dng_xmp_sdk::InitializeSDK();
  ASSERT_TRUE(dng_xmp_sdk::IsSDKInitialized());

  dng_xmp_sdk sdk;
  // A holder without a tree answers false to GetNamespacePrefix, so an empty tree is made first.
  sdk.MakeMeta();
  dng_utf8_string prefix;
  ASSERT_TRUE(sdk.GetNamespacePrefix(kXMP_NS_FennickExperimental, prefix));
  EXPECT_STREQ(prefix.Text(), "fkx:");
  ASSERT_TRUE(sdk.GetNamespacePrefix(kXMP_NS_FennickSavedSettings, prefix));
  EXPECT_STREQ(prefix.Text(), "fkss:");
  ASSERT_TRUE(sdk.GetNamespacePrefix(kXMP_NS_CameraProfile, prefix));
  EXPECT_STREQ(prefix.Text(), "stCamera:");
  ASSERT_TRUE(sdk.GetNamespacePrefix(kXMP_NS_Graviel, prefix));
  EXPECT_STREQ(prefix.Text(), "graviel:");
}

TEST(DngXmpSdk, RestartTakesAnExtraNamespaceTable) {
  // Makes sure that the termination acts on a running SDK, whichever tests ran before.
  dng_xmp_sdk::InitializeSDK();
  dng_xmp_sdk::TerminateSDK();
  EXPECT_FALSE(dng_xmp_sdk::IsSDKInitialized());

  // The null pair stands in the middle of the table: "second" before it must be registered,
  // "third" after it must not.
  static const dng_xmp_namespace kExtra[] = {
      {"http://example.org/first/1.0/", "first"},
      {"http://example.org/second/1.0/", "second"},
      {nullptr, nullptr},
      {"http://example.org/third/1.0/", "third"}};
  // Also leaves the SDK started for the later tests in this file, none of which calls
  // InitializeSDK.
  dng_xmp_sdk::InitializeSDK(kExtra);
  EXPECT_TRUE(dng_xmp_sdk::IsSDKInitialized());

  dng_xmp_sdk sdk;
  sdk.MakeMeta();
  dng_utf8_string prefix;
  ASSERT_TRUE(sdk.GetNamespacePrefix("http://example.org/second/1.0/", prefix));
  EXPECT_STREQ(prefix.Text(), "second:");
  // Registration stops at the first null URI.
  ASSERT_TRUE(sdk.GetNamespacePrefix("http://example.org/third/1.0/", prefix));
  EXPECT_STREQ(prefix.Text(), "");
}

TEST(DngXmpSdk, EmptyHolderAnswers) {
  dng_xmp_sdk sdk;
  EXPECT_FALSE(sdk.HasMeta());
  dng_utf8_string s;
  dng_utf8_string_list list;
  // Without a tree even the lookup itself fails. With a tree, the same unknown URI gives true and
  // an empty prefix.
  EXPECT_FALSE(sdk.GetNamespacePrefix("http://example.org/unknown/", s));
  EXPECT_FALSE(sdk.GetStringValue(kXMP_NS_DC, "format", s));
  EXPECT_FALSE(sdk.GetStringListValue(kXMP_NS_DC, "creator", list));
  EXPECT_FALSE(sdk.GetDefaultLangValue(kXMP_NS_DC, "title", s));
  EXPECT_FALSE(sdk.PropertyExists(kXMP_NS_DC, "format"));
  EXPECT_FALSE(sdk.HasNamespaceProperties(kXMP_NS_DC));
  EXPECT_EQ(sdk.CountArrayItems(kXMP_NS_DC, "creator"), 0);
  // No tree means no block at all: the result is a null pointer, not an empty packet, so a caller
  // must check it before asking for the length.
  EXPECT_EQ(
      sdk.SerializeToBlock(DefaultMemoryAllocator(), true, 0, 4096, false),
      nullptr);
  // Removing from an empty holder must neither throw nor create a tree; the HasMeta check after
  // these three calls covers the second point.
  sdk.RemoveProperty(kXMP_NS_DC, "format");
  sdk.RemoveNamespaceProperties(kXMP_NS_DC);
  sdk.DropMalformedArray(kXMP_NS_DC, "creator");
  EXPECT_FALSE(sdk.HasMeta());

  int calls = 0;
  // A walk with nothing to visit counts as completed, so the result is true although the callback
  // never ran. False is the answer when a callback asks to stop.
  EXPECT_TRUE(sdk.IteratePaths(
      [](const char*, const char*, void* data) {
        ++*static_cast<int*>(data);
        return true;
      },
      &calls, kXMP_NS_DC, nullptr));
  EXPECT_EQ(calls, 0);

  // Path composition needs no object.
  dng_utf8_string path;
  // The index goes into the path as given, so 2 becomes creator[2], and the array does not have to
  // exist.
  sdk.ComposeArrayItemPath(kXMP_NS_DC, "creator", 2, path);
  EXPECT_STREQ(path.Text(), "creator[2]");
  // The field name gets the prefix registered for its namespace while the struct name stays bare.
  sdk.ComposeStructFieldPath(kXMP_NS_EXIF, "Flash", kXMP_NS_EXIF, "Fired",
                             path);
  EXPECT_STREQ(path.Text(), "Flash/exif:Fired");
}

TEST(DngXmpSdk, UnknownNamespaceGivesAnEmptyPrefix) {
  dng_xmp_sdk sdk;
  sdk.MakeMeta();
  // Filled beforehand to show that an unknown URI clears the output instead of leaving the old
  // text in it.
  dng_utf8_string prefix = Text("old");
  EXPECT_TRUE(sdk.GetNamespacePrefix("http://example.org/unknown/", prefix));
  EXPECT_STREQ(prefix.Text(), "");
}

TEST(DngXmpSdk, MalformedPacketFailsAndEmptiesTheHolder) {
  // The text breaks off inside the rdf:RDF start tag, so the XML can never be completed.
  const std::string bad = "<x:xmpmeta xmlns:x=\"nelvo:ns:meta/\"><rdf:RDF";
  dng_host host;
  dng_xmp_sdk sdk;
  // Gives the holder a tree, so that its absence afterwards can only come from the failed parse.
  sdk.SetStringValue(kXMP_NS_DC, "format", "image/x");
  EXPECT_EQ(
      ErrorOf([&] { sdk.ParseBuffer(host, bad.data(), uint32_t(bad.size())); }),
      dng_error_malformed);
  EXPECT_FALSE(sdk.HasMeta());

  // A host that calls the failure transient gets it back unchanged.
  TransientHost transient;
  // The first failure emptied the holder, so it is filled again before the second attempt.
  sdk.SetStringValue(kXMP_NS_DC, "format", "image/x");
  EXPECT_EQ(ErrorOf([&] {
              sdk.ParseBuffer(transient, bad.data(), uint32_t(bad.size()));
            }),
            dng_error_program);
  // The old tree is lost on this path too; only the error code differs.
  EXPECT_FALSE(sdk.HasMeta());
}

TEST(DngXmpSdk, ParseReplacesTheTree) {
  const std::string packet = xmptest::Packet(
      "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" dc:format=\"image/dng\"");
  dng_host host;
  dng_xmp_sdk sdk;
  // Lies in a namespace that the packet does not use, so it would survive if parsing merged into
  // the old tree.
  sdk.SetStringValue(kXMP_NS_XMP, "CreatorTool", "Old");
  sdk.ParseBuffer(host, packet.data(), uint32_t(packet.size()));
  EXPECT_EQ(Value(sdk, kXMP_NS_DC, "format"), "image/dng");
  EXPECT_EQ(Value(sdk, kXMP_NS_XMP, "CreatorTool"), "(none)");
}

TEST(DngXmpSdk, SimpleValueReplacesAnArray) {
  dng_xmp_sdk sdk;
  sdk.AppendArrayItem(kXMP_NS_DC, "subject", "one", true, false);
  sdk.AppendArrayItem(kXMP_NS_DC, "subject", "two", true, false);
  ASSERT_EQ(sdk.CountArrayItems(kXMP_NS_DC, "subject"), 2);

  // The setter does not object to the array: the whole array goes, and the simple value that takes
  // its place counts as having no items.
  sdk.SetStringValue(kXMP_NS_DC, "subject", "plain");
  EXPECT_EQ(Value(sdk, kXMP_NS_DC, "subject"), "plain");
  EXPECT_EQ(sdk.CountArrayItems(kXMP_NS_DC, "subject"), 0);
}

TEST(DngXmpSdk, BadPathOfAThrowingSetterIsAProgramError) {
  dng_xmp_sdk sdk;
  // The namespace is known here and only the path is invalid. The next call has a usable path in
  // an unregistered namespace, and both end in the same error code.
  EXPECT_EQ(ErrorOf([&] { sdk.SetStringValue(kXMP_NS_DC, "", "x"); }),
            dng_error_program);
  EXPECT_EQ(ErrorOf([&] {
              sdk.AppendArrayItem("http://example.org/unregistered/", "list",
                                  "x", true, false);
            }),
            dng_error_program);
  // Quiet readers swallow the same failure.
  dng_utf8_string s;
  EXPECT_FALSE(sdk.GetStringValue(kXMP_NS_DC, "", s));
  // A failed count gives 0, the same answer as for an absent array, so the result cannot tell the
  // two apart.
  EXPECT_EQ(sdk.CountArrayItems(kXMP_NS_DC, ""), 0);
}

TEST(DngXmpSdk, CopiesShareTheTreeUntilOneLetsGo) {
  dng_xmp_sdk first;
  first.SetStringValue(kXMP_NS_DC, "format", "a");
  // Copying the holder shares the tree instead of duplicating it, so a write through one copy is
  // seen by the other.
  dng_xmp_sdk second(first);
  second.SetStringValue(kXMP_NS_DC, "format", "b");
  EXPECT_EQ(Value(first, kXMP_NS_DC, "format"), "b");

  // ClearMeta only detaches this holder. The tree stays alive for as long as another holder refers
  // to it.
  first.ClearMeta();
  EXPECT_FALSE(first.HasMeta());
  EXPECT_EQ(Value(second, kXMP_NS_DC, "format"), "b");
}

TEST(DngXmpSdk, PrivateTreeIsADeepCopy) {
  dng_xmp_sdk first;
  first.SetStringValue(kXMP_NS_DC, "format", "a");
  dng_xmp_sdk second(first);
  // Has to come before the write, since the split only keeps later changes apart.
  second.MakeMetaPrivate();
  second.SetStringValue(kXMP_NS_DC, "format", "b");
  EXPECT_EQ(Value(first, kXMP_NS_DC, "format"), "a");
  EXPECT_EQ(Value(second, kXMP_NS_DC, "format"), "b");

  dng_xmp_sdk empty;
  // With nothing to copy, the call must not create a tree either.
  empty.MakeMetaPrivate();
  EXPECT_FALSE(empty.HasMeta());
}

TEST(DngXmpSdk, TakeMetaFromMovesTheObject) {
  dng_xmp_sdk source;
  source.SetStringValue(kXMP_NS_DC, "format", "moved");
  dng_xmp_sdk target;
  target.SetStringValue(kXMP_NS_DC, "format", "old");
  // Hands the tree over instead of sharing it: the target's old value disappears and the source is
  // left empty.
  target.TakeMetaFrom(&source);
  EXPECT_FALSE(source.HasMeta());
  EXPECT_EQ(Value(target, kXMP_NS_DC, "format"), "moved");

  target.TakeMetaFrom(&source);  // an empty other only drops
  EXPECT_FALSE(target.HasMeta());
  // The target needs a tree again, or the null case below would have nothing to drop.
  target.SetStringValue(kXMP_NS_DC, "format", "x");
  target.TakeMetaFrom(nullptr);
  EXPECT_FALSE(target.HasMeta());
}

TEST(DngXmpSdk, StoredTextIsCleaned) {
  struct Case {
    const char* in;
    const char* out;
  };
  // CR LF, LF CR and a lone CR each become one line feed. Other control characters vanish, the tab
  // included, while a trailing space and the UTF-8 bytes of the accented letter stay. So a, tab,
  // b, CR, LF, c is stored as ab, line feed, c.
  const Case cases[] = {
      {"a\tb\r\nc", "ab\nc"},         {"a\n\rb", "a\nb"},
      {"a\rb\nc", "a\nb\nc"},         {"x\x01\x1Fy ", "xy "},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
  };
  for (const Case& c : cases) {
    // A new holder for each case keeps values of the previous case from hiding a setter that
    // stored nothing. The same text then goes through the string, list and default-language
    // setters, which must all clean it alike.
    dng_xmp_sdk sdk;
    sdk.SetNormalizedString(kXMP_NS_DC, "format", Text(c.in));
    EXPECT_EQ(Value(sdk, kXMP_NS_DC, "format"), c.out) << c.in;

    dng_utf8_string_list list;
    list.Append(Text(c.in));
    sdk.SetStringListValue(kXMP_NS_DC, "subject", list, true);
    dng_utf8_string_list back;
    ASSERT_TRUE(sdk.GetStringListValue(kXMP_NS_DC, "subject", back));
    ASSERT_EQ(back.Count(), 1u);
    EXPECT_STREQ(back[0].Text(), c.out) << c.in;

    sdk.SetDefaultLangValue(kXMP_NS_DC, "title", Text(c.in));
    dng_utf8_string title;
    ASSERT_TRUE(sdk.GetDefaultLangValue(kXMP_NS_DC, "title", title));
    EXPECT_STREQ(title.Text(), c.out) << c.in;
  }
  // The plain setter stores the text as given.
  dng_xmp_sdk sdk;
  sdk.SetStringValue(kXMP_NS_DC, "format", "a\tb");
  EXPECT_EQ(Value(sdk, kXMP_NS_DC, "format"), "a\tb");
}

TEST(DngXmpSdk, ListsAppendAndReplace) {
  dng_xmp_sdk sdk;
  dng_utf8_string_list list;
  list.Append(Text("one"));
  list.Append(Text("two"));
  sdk.SetStringListValue(kXMP_NS_DC, "creator", list, false);

  dng_utf8_string_list back;
  // Holds one entry already, to show that reading appends to the caller's list: one kept and two
  // read make three.
  back.Append(Text("kept"));
  ASSERT_TRUE(sdk.GetStringListValue(kXMP_NS_DC, "creator", back));
  ASSERT_EQ(back.Count(), 3u);
  EXPECT_STREQ(back[0].Text(), "kept");
  EXPECT_STREQ(back[2].Text(), "two");

  // Setting an empty list removes the property.
  dng_utf8_string_list none;
  sdk.SetStringListValue(kXMP_NS_DC, "creator", none, false);
  EXPECT_FALSE(sdk.PropertyExists(kXMP_NS_DC, "creator"));
  // The tree remains even though its last property has gone.
  EXPECT_TRUE(sdk.HasMeta());

  // An empty list on an empty holder makes no object.
  dng_xmp_sdk fresh;
  fresh.SetStringListValue(kXMP_NS_DC, "creator", none, false);
  EXPECT_FALSE(fresh.HasMeta());
}

TEST(DngXmpSdk, DropMalformedArrayRemovesOnlyNonArrays) {
  dng_xmp_sdk sdk;
  sdk.SetStringValue(kXMP_NS_DC, "creator", "not a list");
  sdk.AppendArrayItem(kXMP_NS_DC, "subject", "fine", true, false);
  // A simple value is no array, so creator is removed. The real array subject stays, and the
  // absent property is accepted without an error.
  sdk.DropMalformedArray(kXMP_NS_DC, "creator");
  sdk.DropMalformedArray(kXMP_NS_DC, "subject");
  sdk.DropMalformedArray(kXMP_NS_DC, "absent");
  EXPECT_FALSE(sdk.PropertyExists(kXMP_NS_DC, "creator"));
  EXPECT_EQ(sdk.CountArrayItems(kXMP_NS_DC, "subject"), 1);
}

TEST(DngXmpSdk, StructFieldsAndNamespaces) {
  dng_xmp_sdk sdk;
  // The first call has to create the Flash struct, and the second adds a field to it.
  sdk.SetStructFieldValue(kXMP_NS_EXIF, "Flash", kXMP_NS_EXIF, "Fired", "True");
  sdk.SetStructFieldValue(kXMP_NS_EXIF, "Flash", kXMP_NS_EXIF, "Mode", "2");
  dng_utf8_string s;
  ASSERT_TRUE(
      sdk.GetStructFieldValue(kXMP_NS_EXIF, "Flash", kXMP_NS_EXIF, "Mode", s));
  EXPECT_STREQ(s.Text(), "2");
  // Only this field goes. Fired keeps the struct in place, which is why the EXIF namespace still
  // has properties below.
  sdk.RemoveStructField(kXMP_NS_EXIF, "Flash", kXMP_NS_EXIF, "Mode");
  EXPECT_FALSE(
      sdk.GetStructFieldValue(kXMP_NS_EXIF, "Flash", kXMP_NS_EXIF, "Mode", s));

  EXPECT_TRUE(sdk.HasNamespaceProperties(kXMP_NS_EXIF));
  EXPECT_FALSE(sdk.HasNamespaceProperties(kXMP_NS_TIFF));
  sdk.RemoveNamespaceProperties(kXMP_NS_EXIF);
  EXPECT_FALSE(sdk.HasNamespaceProperties(kXMP_NS_EXIF));
}

TEST(DngXmpSdk, IteratePathsStopsWhenAsked) {
  dng_xmp_sdk sdk;
  sdk.SetStringValue(kXMP_NS_TIFF, "Make", "A");
  sdk.SetStringValue(kXMP_NS_TIFF, "Model", "B");

  std::vector<std::string> seen;
  EXPECT_TRUE(sdk.IteratePaths(
      [](const char*, const char* path, void* data) {
        // The lambda captures nothing, so the vector arrives through the data pointer and must be
        // cast back to exactly the type whose address is passed in.
        static_cast<std::vector<std::string>*>(data)->push_back(path);
        return true;
      },
      &seen, kXMP_NS_TIFF, nullptr));
  // Reported paths carry the namespace prefix. Only membership is tested, so the order of the walk
  // and further nodes it reports do not matter.
  EXPECT_NE(std::find(seen.begin(), seen.end(), "tiff:Make"), seen.end());
  EXPECT_NE(std::find(seen.begin(), seen.end(), "tiff:Model"), seen.end());

  int calls = 0;
  EXPECT_FALSE(sdk.IteratePaths(
      [](const char*, const char*, void* data) {
        ++*static_cast<int*>(data);
        return false;
      },
      &calls, kXMP_NS_TIFF, nullptr));
  // Two properties are set, yet refusing the first visit ends the walk at once.
  EXPECT_EQ(calls, 1);
}

TEST(DngXmpSdk, AppendPropertiesAndJPEGMerge) {
  dng_xmp_sdk target;
  dng_xmp_sdk other;
  target.SetStringValue(kXMP_NS_DC, "format", "old");
  other.SetStringValue(kXMP_NS_DC, "format", "new");
  other.SetStringValue(kXMP_NS_TIFF, "Make", "Maker");
  // Overwrites as well as adds: format exists on both sides and takes the other's value, while
  // Make is new to the target.
  target.AppendPropertiesOf(&other);
  EXPECT_EQ(Value(target, kXMP_NS_DC, "format"), "new");
  EXPECT_EQ(Value(target, kXMP_NS_TIFF, "Make"), "Maker");

  dng_xmp_sdk empty;
  empty.AppendPropertiesOf(nullptr);
  // The target has no tree yet, so the merge has to create one before it can take over the
  // properties.
  empty.MergeFromJPEG(&other);
  EXPECT_TRUE(empty.HasMeta());
  EXPECT_EQ(Value(empty, kXMP_NS_TIFF, "Make"), "Maker");
}

TEST(DngXmpSdk, SmallPacketForJPEGHasNoExtendedPart) {
  dng_xmp_sdk sdk;
  sdk.SetStringValue(kXMP_NS_DC, "format", "image/jpeg");
  std::unique_ptr<dng_memory_block> standard;
  std::unique_ptr<dng_memory_block> extended;
  // Filled beforehand, because a packet that fits into the standard part must leave the digest
  // alone.
  dng_utf8_string digest = Text("untouched");
  sdk.PackageForJPEG(DefaultMemoryAllocator(), standard, extended, digest);
  ASSERT_NE(standard, nullptr);
  EXPECT_NE(BlockText(standard).find("image/jpeg"), std::string::npos);
  EXPECT_EQ(extended, nullptr);
  EXPECT_STREQ(digest.Text(), "untouched");
}

TEST(DngXmpSdk, LargePacketForJPEGIsSplitWithADigest) {
  dng_xmp_sdk sdk;
  sdk.SetStringValue(kXMP_NS_DC, "format", "image/jpeg");
  // One value of 70000 bytes cannot fit under the 65000 bytes allowed for the standard part below,
  // so it has to move to the extended part.
  sdk.SetStringValue(kXMP_NS_Graviel, "History",
                     std::string(70000, 'h').c_str());
  std::unique_ptr<dng_memory_block> standard;
  std::unique_ptr<dng_memory_block> extended;
  dng_utf8_string digest;
  sdk.PackageForJPEG(DefaultMemoryAllocator(), standard, extended, digest);
  ASSERT_NE(standard, nullptr);
  ASSERT_NE(extended, nullptr);
  EXPECT_LE(standard->ByteCount(), 65000u);
  // 32 characters are 16 bytes written as hex digits.
  EXPECT_EQ(digest.ByteLength(), 32u);
  EXPECT_NE(BlockText(extended).find(std::string(100, 'h')), std::string::npos);
}

// Serialisation ---------------------------------------------------------------

uint32_t SerializedLength(const dng_xmp_sdk& sdk, bool packet, uint32_t exact,
                          uint32_t padding, bool jpeg) {
  // The block is used without a null check, so the holder passed in must have a tree.
  return sdk
      .SerializeToBlock(DefaultMemoryAllocator(), packet, exact, padding, jpeg)
      ->ByteCount();
}

// An object whose JPEG packet with padding `padding` has `total` bytes (the
// packet grows by one byte per value byte).
void FillToPacketLength(dng_xmp_sdk& sdk, uint32_t total, uint32_t padding) {
  sdk.SetStringValue(kXMP_NS_DC, "format", std::string(1000, 'v').c_str());
  // The probe is measured with padding 1, because 0 would bring in the serialiser's default
  // padding. Taking off that byte and the 1000 value bytes leaves the wrapper and markup, whose
  // size does not depend on the value's length.
  const uint32_t overhead = SerializedLength(sdk, true, 0, 1, true) - 1 - 1000;
  // For a total of 66000 and padding 4096 the value gets 61904 bytes less the overhead. The total
  // must exceed padding and overhead together, or the unsigned subtraction wraps round.
  sdk.SetStringValue(kXMP_NS_DC, "format",
                     std::string(total - padding - overhead, 'v').c_str());
}

TEST(DngXmpSdk, PacketWrapperAndPadding) {
  dng_xmp_sdk sdk;
  sdk.SetStringValue(kXMP_NS_DC, "format", "image/dng");
  const std::string packet = BlockText(
      sdk.SerializeToBlock(DefaultMemoryAllocator(), true, 0, 4096, false));
  // Searching backwards from position 0 can only match at the very start, so this is a prefix
  // test.
  EXPECT_EQ(packet.rfind("<?xpacket begin=", 0), 0u);
  EXPECT_NE(packet.find(std::string(100, ' ')), std::string::npos);
  // The closing tag is 19 characters long and has to come last, after the padding.
  EXPECT_EQ(packet.substr(packet.size() - 19), "<?xpacket end=\"w\"?>");

  // A bare serialisation has no wrapper and no padding, whatever is asked.
  const std::string bare = BlockText(
      sdk.SerializeToBlock(DefaultMemoryAllocator(), false, 0, 4096, false));
  EXPECT_EQ(bare.find("<?xpacket"), std::string::npos);
  EXPECT_EQ(bare.find(std::string(100, ' ')), std::string::npos);
  EXPECT_EQ(bare.rfind("<x:xmpmeta", 0), 0u);

  // Padding grows the packet by exactly its amount.
  EXPECT_EQ(SerializedLength(sdk, true, 0, 5000, false),
            SerializedLength(sdk, true, 0, 4000, false) + 1000);
}

TEST(DngXmpSdk, ExactLengthFallsBackWhenTooSmall) {
  dng_xmp_sdk sdk;
  sdk.SetStringValue(kXMP_NS_DC, "format", "image/dng");
  // The exact length decides the size; the 4096 bytes of padding are not added on top.
  EXPECT_EQ(SerializedLength(sdk, true, 8000, 4096, false), 8000u);
  const uint32_t normal = SerializedLength(sdk, true, 0, 300, false);
  // 100 bytes cannot hold the packet. The call does not fail but gives the length that an exact
  // length of 0 gives.
  EXPECT_EQ(SerializedLength(sdk, true, 100, 300, false), normal);
}

TEST(DngXmpSdk, OversizedJPEGPacketGivesUpPadding) {
  // 66000 bytes with padding 4096: redone with 3600, ending at 65504.
  dng_xmp_sdk sdk;
  // The packet is 66000 - 65504 = 496 bytes too long, and 4096 - 496 leaves the 3600 bytes of
  // padding.
  FillToPacketLength(sdk, 66000, 4096);
  EXPECT_EQ(SerializedLength(sdk, true, 0, 4096, true), 65504u);

  // 70000 bytes: the excess beats the padding, so padding 0 is asked for and
  // the serialiser's default of 2048 applies.
  dng_xmp_sdk big;
  // Here the excess is 70000 - 65504 = 4496, more than the 4096 bytes of padding that could be
  // given up. The expected length is 67952.
  FillToPacketLength(big, 70000, 4096);
  EXPECT_EQ(SerializedLength(big, true, 0, 4096, true), 70000u - 4096 + 2048);

  // Not for JPEG, the packet keeps its padding.
  EXPECT_GT(SerializedLength(sdk, true, 0, 4096, false), 65504u);
}

}  // namespace xmp_sdk_test
