/*
 * Exercises the templated client wrappers TXMPMeta, TXMPIterator and TXMPUtils, mainly with
 * std::string as the output type. The fixture starts the toolkit and registers the test namespace,
 * then checks after a test that the lock depth is back at zero before it shuts the toolkit down.
 * Values go in as plain arguments and come back copied into client strings, toolkit errors come
 * back as exceptions, and client callbacks run from inside toolkit calls. Two counters carry much
 * of the checking: the lock depth, which must be zero once a call has ended, and the reference
 * count shared by handles and iterators.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "xmp/TXMPMeta.hpp"
#include "xmp/XMPNamespaces.h"
#include "xmp/XMP_Lock.h"
#include "xmp_toolkit_fixture.h"

namespace xmp_client_template_test {

using xmptest::ErrorOf;
using xmptest::kNS;

using SXMPMeta = TXMPMeta<std::string>;
using SXMPIterator = TXMPIterator<std::string>;
using SXMPUtils = TXMPUtils<std::string>;

// A string whose copies always fail, to see that a failed copy still ends
// the toolkit's hold.
class FullString {
 public:
  // Outputs reach the client through assign, so throwing here places the failure after the toolkit
  // has produced a value and before the client holds it.
  void assign(const char*, size_t) { throw std::length_error("no room"); }
  const char* c_str() const { return ""; }
};

class XMPClientTemplate : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal assertion leaves SetUp at once, and gtest then skips the test body, so no test runs
    // on a toolkit that did not start.
    ASSERT_TRUE(SXMPMeta::Initialize());
    std::string prefix;
    // The exact prefix matters: paths such as "s/ns:f" and expected results such as "ns:a=1" are
    // spelled with it.
    EXPECT_TRUE(SXMPMeta::RegisterNamespace(kNS, "ns", &prefix));
    EXPECT_EQ(prefix, "ns:");
  }
  void TearDown() override {
    // Checked before Terminate, so a hold left behind by the test body shows up here even if the
    // test did not look for it.
    EXPECT_EQ(XMP_ToolkitLockDepth(), 0);
    SXMPMeta::Terminate();
  }
};

TEST_F(XMPClientTemplate, PropertiesRoundTrip) {
  SXMPMeta meta;
  meta.SetProperty(kNS, "a", "one");
  meta.SetProperty(kNS, "b", std::string("two"));
  // The array does not exist yet; the array option gives the form in which this first append
  // creates it.
  meta.AppendArrayItem(kXMP_NS_DC, "subject", kXMP_PropValueIsArray, "sky");
  meta.SetStructField(kNS, "s", kNS, "f", "field");
  meta.SetLocalizedText(kXMP_NS_DC, "title", "", "x-default", "Title");

  std::string value, lang;
  XMP_OptionBits options = 0;
  EXPECT_TRUE(meta.GetProperty(kNS, "a", &value, &options));
  EXPECT_EQ(value, "one");
  EXPECT_TRUE(meta.GetProperty(kNS, "b", &value, nullptr));
  EXPECT_EQ(value, "two");
  EXPECT_FALSE(meta.GetProperty(kNS, "c", &value, nullptr));
  EXPECT_EQ(value, "two");  // untouched when not found
  // Array indexes start at 1, so with one item index 1 is found and index 2 is reported as missing
  // rather than thrown as an error.
  EXPECT_TRUE(meta.GetArrayItem(kXMP_NS_DC, "subject", 1, &value, nullptr));
  EXPECT_EQ(value, "sky");
  EXPECT_FALSE(meta.GetArrayItem(kXMP_NS_DC, "subject", 2, &value, nullptr));
  EXPECT_EQ(meta.CountArrayItems(kXMP_NS_DC, "subject"), 1);
  EXPECT_TRUE(meta.GetStructField(kNS, "s", kNS, "f", &value, nullptr));
  EXPECT_EQ(value, "field");
  EXPECT_TRUE(meta.GetLocalizedText(kXMP_NS_DC, "title", "", "x-default", &lang, &value, nullptr));
  EXPECT_EQ(lang + "=" + value, "x-default=Title");
  // With null outputs the call still reports whether the property exists.
  EXPECT_TRUE(meta.GetProperty(kNS, "a", nullptr, nullptr));

  meta.DeleteStructField(kNS, "s", kNS, "f");
  meta.DeleteProperty(kNS, "a");
  EXPECT_FALSE(meta.DoesPropertyExist(kNS, "a"));
  // The field is addressed by a path in which the step after the slash needs its own prefix, while
  // the first step takes its namespace from the first argument.
  EXPECT_FALSE(meta.DoesPropertyExist(kNS, "s/ns:f"));

  std::string prefix;
  EXPECT_TRUE(SXMPMeta::GetNamespacePrefix(kXMP_NS_DC, &prefix));
  EXPECT_EQ(prefix, "dc:");
  EXPECT_FALSE(SXMPMeta::GetNamespacePrefix("http://ns.example.com/unknown/", &prefix));
  EXPECT_EQ(XMP_ToolkitLockDepth(), 0);
}

TEST_F(XMPClientTemplate, FailuresAreThrown) {
  SXMPMeta meta;
  std::string value;
  EXPECT_EQ(ErrorOf([&] { meta.GetProperty(kNS, "", &value, nullptr); }),
            "102 Empty property name");
  EXPECT_EQ(ErrorOf([&] { meta.SetProperty("", "a", "v"); }), "101 Empty schema namespace URI");
  // The length of 10 covers exactly the text "<x:xmpmeta", a start tag that never closes. Only the
  // error id and the space after it are compared, which leaves the wording of the message open.
  EXPECT_EQ(ErrorOf([&] { meta.ParseFromBuffer("<x:xmpmeta", 10); }).substr(0, 4), "201 ");
  EXPECT_EQ(ErrorOf([&] { SXMPUtils::RemoveProperties(nullptr, kNS); }),
            "4 Null output SXMPMeta pointer");
  EXPECT_EQ(ErrorOf([&] { SXMPUtils::AppendProperties(meta, nullptr); }),
            "4 Null output SXMPMeta pointer");
  EXPECT_EQ(ErrorOf([&] { SXMPUtils::MergeFromJPEG(nullptr, meta); }),
            "4 Output XMP pointer is null");
  EXPECT_EQ(XMP_ToolkitLockDepth(), 0);

  // A copy that fails still releases the toolkit's hold.
  meta.SetProperty(kNS, "a", "one");
  TXMPMeta<FullString> full;
  // The property must exist in this object: a lookup that finds nothing leaves the output
  // untouched, so assign would not run and nothing would throw.
  full.SetProperty(kNS, "a", "one");
  FullString out;
  EXPECT_THROW(full.GetProperty(kNS, "a", &out, nullptr), std::length_error);
  EXPECT_EQ(XMP_ToolkitLockDepth(), 0);
  EXPECT_THROW(full.SerializeToString(&out), std::length_error);
  EXPECT_EQ(XMP_ToolkitLockDepth(), 0);
}

TEST_F(XMPClientTemplate, CopiesShareOneTree) {
  SXMPMeta first;
  SXMPMeta second(first);
  second.SetProperty(kNS, "a", "shared");
  EXPECT_TRUE(first.DoesPropertyExist(kNS, "a"));
  // The copy constructor adds a handle to the same internal object, which is why the property set
  // through the second handle is visible through the first. Two handles give a count of 2.
  EXPECT_EQ(first.GetInternalRef()->refCount, 2);

  SXMPMeta other;
  other = first;
  EXPECT_EQ(first.GetInternalRef()->refCount, 3);
  // Assigning through an alias makes this a self-assignment. The count must stay at 3, with
  // neither an extra reference nor a lost one.
  SXMPMeta& same = other;
  other = same;
  EXPECT_EQ(first.GetInternalRef()->refCount, 3);
  {
    // The copy raises the count from 3 to 4, and its destructor at the end of the block brings it
    // back to 3.
    SXMPMeta temporary(first);
    EXPECT_EQ(first.GetInternalRef()->refCount, 4);
  }
  EXPECT_EQ(first.GetInternalRef()->refCount, 3);
}

TEST_F(XMPClientTemplate, PacketsAndPaths) {
  SXMPMeta meta;
  meta.SetProperty(kXMP_NS_DC, "format", "image/dng");
  std::string packet;
  meta.SerializeToString(&packet, kXMP_OmitPacketWrapper);
  EXPECT_EQ(packet.find("<?xpacket"), std::string::npos);

  SXMPMeta parsed;
  parsed.ParseFromBuffer(packet.data(), packet.size());
  std::string value;
  EXPECT_TRUE(parsed.GetProperty(kXMP_NS_DC, "format", &value, nullptr));
  EXPECT_EQ(value, "image/dng");
  meta.SerializeToBuffer(nullptr, 0, 0, "\n", " ");  // nothing asked for, still released

  std::string path;
  SXMPUtils::ComposeArrayItemPath(kXMP_NS_DC, "subject", 3, &path);
  EXPECT_EQ(path, "subject[3]");
  SXMPUtils::ComposeStructFieldPath(kNS, "s", kNS, "f", &path);
  EXPECT_EQ(path, "s/ns:f");

  SXMPMeta target;
  // The target is filled here, emptied by RemoveProperties and filled again by MergeFromJPEG at
  // the end, so the order of these calls matters to the checks between them.
  SXMPUtils::AppendProperties(meta, &target, kXMPUtil_DoAllProperties);
  EXPECT_TRUE(target.DoesPropertyExist(kXMP_NS_DC, "format"));
  SXMPUtils::RemoveProperties(&target, kXMP_NS_DC, nullptr, kXMPUtil_DoAllProperties);
  EXPECT_FALSE(target.DoesPropertyExist(kXMP_NS_DC, "format"));

  // The two outputs start with old text so that a cleared string can be told apart from one that
  // was never written. Unlike a failed GetProperty, this call must overwrite them.
  std::string standard, extended = "old", digest = "old";
  SXMPUtils::PackageForJPEG(meta, &standard, &extended, &digest);
  EXPECT_NE(standard.find("image/dng"), std::string::npos);
  EXPECT_EQ(extended, "");
  EXPECT_EQ(digest, "");
  SXMPUtils::MergeFromJPEG(&target, meta);
  EXPECT_TRUE(target.DoesPropertyExist(kXMP_NS_DC, "format"));
}

TEST_F(XMPClientTemplate, Iteration) {
  SXMPMeta meta;
  meta.SetProperty(kNS, "a", "1");
  meta.SetStructField(kNS, "s", kNS, "f", "2");
  meta.SetProperty(kXMP_NS_DC, "format", "image/dng");

  std::vector<std::string> steps;
  std::string ns, path, value;
  SXMPIterator schemaIter(meta, kNS);
  while (schemaIter.Next(&ns, &path, &value)) steps.push_back(path + "=" + value);
  // The first step is the schema node, which has neither path nor value and so gives "=". The
  // struct has an empty value of its own and is followed by its field. The format property does
  // not appear because the walk is limited to kNS.
  EXPECT_EQ(steps, (std::vector<std::string>{"=", "ns:a=1", "ns:s=", "ns:s/ns:f=2"}));
  EXPECT_EQ(ns, kNS);

  steps.clear();
  SXMPIterator propIter(meta, kNS, "s", kIterOption_LeafNameOnly);
  SXMPIterator copy(propIter);  // shares the walk
  XMP_OptionBits options = 0;
  // This step consumes the struct node itself. The copy shares the position, so its loop starts at
  // the field and collects "ns:f" alone, without the "ns:s/" part because only leaf names were
  // asked for.
  ASSERT_TRUE(propIter.Next(nullptr, &path, nullptr, &options));
  EXPECT_EQ(options, kXMP_PropValueIsStruct);
  while (copy.Next(nullptr, &path)) steps.push_back(path);
  EXPECT_EQ(steps, (std::vector<std::string>{"ns:f"}));

  SXMPIterator skipping(meta, kNS);
  EXPECT_EQ(ErrorOf([&] { skipping.Skip(0); }), "103 Must specify what to skip");
  // The option is rejected while the iterator is being constructed, so the error arrives before
  // there is an object to use.
  EXPECT_EQ(ErrorOf([&] { SXMPIterator bad(meta, kNS, kIterOption_ClassMask); }),
            "103 Unsupported iteration kind");
}

// The client layer holds a reference of the object for the iterator, so a
// client that lets go of the object first leaves the walk intact.
TEST_F(XMPClientTemplate, IteratorKeepsItsObjectThroughTheClientReference) {
  auto meta = std::make_unique<SXMPMeta>();
  meta->SetProperty(kNS, "a", "1");
  SXMPIterator iter(*meta, kNS);
  // One reference belongs to the handle and one to the iterator; after the reset below, the
  // iterator's reference alone keeps the tree alive.
  EXPECT_EQ(meta->GetInternalRef()->refCount, 2);
  meta.reset();
  std::vector<std::string> steps;
  std::string path, value;
  while (iter.Next(nullptr, &path, &value)) steps.push_back(path + "=" + value);
  EXPECT_EQ(steps, (std::vector<std::string>{"=", "ns:a=1"}));
}

TEST_F(XMPClientTemplate, CallbackProxies) {
  SXMPMeta meta;
  meta.SetProperty(kNS, "a", "1");
  std::string dump;
  const XMP_Int32 status = meta.DumpObject(
      [](void* refCon, XMP_StringPtr text, XMP_StringLen size) -> XMP_Int32 {
        // The text comes with a length, so it is appended by size and not read up to a terminator.
        // The lambda captures nothing and reaches the string through refCon.
        static_cast<std::string*>(refCon)->append(text, size);
        return 0;
      },
      &dump);
  EXPECT_EQ(status, 0);
  EXPECT_NE(dump.find("ns:a = \"1\""), std::string::npos);

  // A routine that throws ends the dump with status -1.
  EXPECT_EQ(meta.DumpObject([](void*, XMP_StringPtr, XMP_StringLen)
                                -> XMP_Int32 { throw std::runtime_error("client failure"); },
                            nullptr),
            -1);
  EXPECT_EQ(ErrorOf([&] { meta.DumpObject(nullptr, nullptr); }), "4 Null client output routine");

  // A notification routine that throws never disturbs the toolkit.
  static int calls;
  calls = 0;  // again on every run of the test
  // Without captures the lambda converts to a plain function pointer. It can still change the
  // counter because that variable is static.
  auto notify = [](void*, XMP_StringPtr) {
    ++calls;
    throw std::runtime_error("client failure");
  };
  SXMPMeta::UnregisterNotify(nullptr);  // a registration left by anyone else
  SXMPMeta::RegisterNotify(notify, nullptr);
  XMPCall_Result result;
  XMPCall_SendNotify("message", &result);
  // The exception from the routine must not turn into an error of the call, while the count of 1
  // proves that the routine really ran.
  EXPECT_EQ(result.errorText, nullptr);
  EXPECT_EQ(calls, 1);
  SXMPMeta::UnregisterNotify(notify);
  XMPCall_SendNotify("message", &result);
  EXPECT_EQ(calls, 1);
}

}  // namespace xmp_client_template_test
