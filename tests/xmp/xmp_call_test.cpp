/*
 * Checks the XMPCall entry layer, which reports outcomes through a result record instead of
 * letting exceptions out. A null errorText means success; after a failure the record carries the
 * error id and the message. Entries that hand out pointers to text keep the toolkit lock until the
 * matching ReleaseOutput call, so the tests follow a fixed order: call, copy the text, release.
 * They also watch the lock depth, the reference counts of objects and iterators, and what the
 * entries do before start-up and after shut-down.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "xmp/XMPCall.h"
#include "xmp/XMPIterator.h"
#include "xmp/XMPMeta.h"
#include "xmp/XMPNamespaces.h"
#include "xmp/XMP_Globals.h"
#include "xmp/XMP_Lock.h"
#include "xmp_toolkit_fixture.h"

namespace xmp_call_test {

using xmptest::kNS;

// "id message" of a failed entry, "ok" after a success.
std::string Outcome(const XMPCall_Result& result) {
  if (result.errorText == nullptr) return "ok";
  // The record's field is unsigned, and the cast restores the sign of the id.
  return std::to_string(static_cast<XMP_Int32>(result.int32Value)) + " " + result.errorText;
}

// Whether another thread could take the toolkit lock right now.
bool OtherThreadCanEnter() {
  bool entered = false;
  // The attempt needs a thread of its own, because the question is whether a hold by the calling
  // thread shuts others out. The lock is given back on the thread that took it, and the join makes
  // it valid to read the flag afterwards.
  std::thread other([&] {
    entered = XMP_TryEnterToolkitLock();
    if (entered) XMP_ExitToolkitLock();
  });
  other.join();
  return entered;
}

// Gives each test one object, on which the fixture owns a single reference. A test that takes
// outputs must release them itself, since the tear-down expects a lock depth of 0. A test that
// gives up the object must put another in its place.
class XMPCallTest : public xmptest::ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    XMPCall_Result result;
    XMPCall_NewMeta(&result);
    ASSERT_EQ(Outcome(result), "ok");
    meta_ = static_cast<XMPMeta*>(result.pointerValue);
  }
  void TearDown() override {
    // The object goes before the base tear-down, the reverse of the order in SetUp.
    XMPCall_ReleaseMeta(meta_);
    EXPECT_EQ(XMP_ToolkitLockDepth(), 0);
    ToolkitTest::TearDown();
  }

  XMPMeta* meta_ = nullptr;
};

TEST_F(XMPCallTest, ArgumentChecks) {
  XMP_StringPtr text = nullptr;
  XMP_StringLen length = 0;
  XMP_AllocateProc allocProc = nullptr;
  XMP_DeleteProc deleteProc = nullptr;
  const XMP_TextOutputProc noOutput = nullptr;
  // Each row makes one call with bad arguments or to an entry that is not supported, and gives the
  // expected id and message. Where several arguments are bad, the row also fixes which is checked
  // first: with schema and property both empty, the schema is reported.
  const struct {
    const char* what;
    std::function<void(XMPCall_Result*)> call;
    const char* expected;
  } cases[] = {
      {"both empty",
       [&](XMPCall_Result* r) { XMPCall_GetProperty(meta_, "", "", &text, &length, nullptr, r); },
       "101 Empty schema namespace URI"},
      {"null path",
       [&](XMPCall_Result* r) {
         // A null name is treated like an empty one.
         XMPCall_GetProperty(meta_, kNS, nullptr, &text, &length, nullptr, r);
       },
       "102 Empty property name"},
      {"struct first",
       [&](XMPCall_Result* r) {
         // Struct name, field namespace and field name are all empty, and the struct name is the
         // one reported.
         XMPCall_GetStructField(meta_, kNS, "", "", "", nullptr, nullptr, nullptr, r);
       },
       "102 Empty struct name"},
      {"field ns",
       [&](XMPCall_Result* r) { XMPCall_SetStructField(meta_, kNS, "s", "", "f", "v", 0, r); },
       "101 Empty field namespace URI"},
      {"qualifier",
       [&](XMPCall_Result* r) { XMPCall_DeleteQualifier(meta_, kNS, "p", kNS, "", r); },
       "102 Empty qualifier name"},
      {"array", [&](XMPCall_Result* r) { XMPCall_CountArrayItems(meta_, kNS, nullptr, r); },
       "102 Empty array name"},
      {"specific lang",
       [&](XMPCall_Result* r) {
         // The null argument before the empty one is let through, so only the specific language is
         // reported.
         XMPCall_SetLocalizedText(meta_, kNS, "t", nullptr, "", "v", 0, r);
       },
       "4 Empty specific language"},
      {"lang selector",
       [&](XMPCall_Result* r) { XMPCall_ComposeLangSelector(kNS, "t", "", &text, &length, r); },
       "4 Empty language name"},
      {"namespace",
       [&](XMPCall_Result* r) { XMPCall_RegisterNamespace("", "p", &text, &length, r); },
       "101 Empty namespace URI"},
      {"suggested",
       [&](XMPCall_Result* r) { XMPCall_RegisterNamespace(kNS, nullptr, &text, &length, r); },
       "101 Empty suggested prefix"},
      {"prefix", [&](XMPCall_Result* r) { XMPCall_GetNamespaceURI("", &text, &length, r); },
       "101 Empty namespace prefix"},
      {"actual ns", [&](XMPCall_Result* r) { XMPCall_RegisterAlias(kNS, "a", "", "b", 0, r); },
       "101 Empty actual namespace URI"},
      {"alias prop",
       [&](XMPCall_Result* r) {
         // The null output pointers are no error of their own here; the empty property name is
         // what fails.
         XMPCall_ResolveAlias(kNS, "", nullptr, nullptr, nullptr, nullptr, nullptr, r);
       },
       "102 Empty alias property name"},
      {"output routine",
       [&](XMPCall_Result* r) { XMPCall_DumpObject(meta_, noOutput, nullptr, r); },
       "4 Null client output routine"},
      {"notify routine",
       [&](XMPCall_Result* r) { XMPCall_RegisterNotify(nullptr, nullptr, nullptr, r); },
       "4 Null client notify routine"},
      {"output object", [&](XMPCall_Result* r) { XMPCall_AppendProperties(meta_, nullptr, 0, r); },
       "4 Output XMP pointer is null"},
      {"source ns",
       [&](XMPCall_Result* r) {
         XMPCall_DuplicateSubtree(meta_, meta_, "", "a", nullptr, nullptr, 0, r);
       },
       "101 Empty source schema URI"},
      {"source root",
       [&](XMPCall_Result* r) {
         XMPCall_DuplicateSubtree(meta_, meta_, kNS, nullptr, nullptr, nullptr, 0, r);
       },
       "102 Empty source root name"},
      {"date", [&](XMPCall_Result* r) { XMPCall_ConvertToDate("2007", nullptr, r); },
       "4 Null output date"},
      {"string", [&](XMPCall_Result* r) { XMPCall_ConvertToInt("", r); }, "4 Empty string value"},
      {"packet", [&](XMPCall_Result* r) { XMPCall_LoadWorkingXMP(meta_, nullptr, 5, r); },
       "4 Null packet string"},
      {"object options", [&](XMPCall_Result* r) { XMPCall_SetObjectOptions(meta_, 0, r); },
       "8 Unimplemented method XMPMeta::SetObjectOptions"},
      {"global options", [&](XMPCall_Result* r) { XMPCall_SetGlobalOptions(0, r); },
       "8 Unimplemented method XMPMeta::SetGlobalOptions"},
      {"table iterator",
       [&](XMPCall_Result* r) { XMPCall_NewTableIterator(nullptr, nullptr, 0, r); },
       "8 Unimplemented XMPIterator constructor for global tables"},
      {"memory procs", [&](XMPCall_Result* r) { XMPCall_GetMemoryProcs(nullptr, &deleteProc, r); },
       "4 Null output pointer"},
      {"memory procs given",
       [&](XMPCall_Result* r) { XMPCall_GetMemoryProcs(&allocProc, &deleteProc, r); },
       "2 XMP memory procs are only supported in DLL builds"},
  };
  for (const auto& c : cases) {
    XMPCall_Result result;
    c.call(&result);
    EXPECT_EQ(Outcome(result), c.expected) << c.what;
    // After a failure pointerValue holds this text, not an object, so it must not be used as a
    // result before errorText has been checked.
    EXPECT_STREQ(static_cast<const char*>(result.pointerValue), "XMP") << c.what;
    // A failed entry keeps no hold on the lock, so the caller has nothing to release.
    EXPECT_EQ(XMP_ToolkitLockDepth(), 0) << c.what;
  }
}

TEST_F(XMPCallTest, FoundOutputsKeepTheLock) {
  XMPCall_Result result;
  XMPCall_SetProperty(meta_, kNS, "a", "value", 0, &result);
  ASSERT_EQ(Outcome(result), "ok");

  XMP_StringPtr value = nullptr;
  XMP_StringLen length = 0;
  XMPCall_GetProperty(meta_, kNS, "missing", &value, &length, nullptr, &result);
  EXPECT_EQ(Outcome(result), "ok");
  // Not finding the property is a success with int32Value 0. No output was handed out, so no
  // release call may follow.
  EXPECT_EQ(result.int32Value, 0u);
  EXPECT_EQ(XMP_ToolkitLockDepth(), 0);
  EXPECT_TRUE(OtherThreadCanEnter());

  XMPCall_GetProperty(meta_, kNS, "a", &value, &length, nullptr, &result);
  EXPECT_EQ(result.int32Value, 1u);
  // The text is copied while the lock is held; after the release another thread may enter the
  // toolkit and change what the pointer refers to.
  EXPECT_EQ(std::string(value, length), "value");
  EXPECT_EQ(XMP_ToolkitLockDepth(), 1);
  EXPECT_FALSE(OtherThreadCanEnter());
  XMPCall_ReleaseOutput_Properties(meta_, nullptr);
  EXPECT_TRUE(OtherThreadCanEnter());

  // Outputs left null go to scratch variables; the hold is kept all the same.
  XMPCall_GetProperty(meta_, kNS, "a", nullptr, nullptr, nullptr, &result);
  EXPECT_EQ(result.int32Value, 1u);
  EXPECT_EQ(XMP_ToolkitLockDepth(), 1);
  // The release follows from int32Value being 1, whether or not the caller asked for the text.
  XMPCall_ReleaseOutput_Properties(meta_, nullptr);

  // Text results are always kept.
  XMPCall_ComposeArrayItemPath(kNS, "list", 2, &value, &length, &result);
  EXPECT_EQ(std::string(value, length), "list[2]");
  EXPECT_EQ(XMP_ToolkitLockDepth(), 1);
  // The release call belongs to the family of the entry that gave the output: Properties, Utils,
  // Meta or Iterator.
  XMPCall_ReleaseOutput_Utils();

  XMPCall_GetNamespacePrefix("http://ns.example.com/unknown/", &value, &length, &result);
  // An unknown namespace behaves like a missing property: no error, a 0 and no hold.
  EXPECT_EQ(result.int32Value, 0u);
  EXPECT_EQ(XMP_ToolkitLockDepth(), 0);
  XMPCall_GetNamespacePrefix(kNS, &value, &length, &result);
  EXPECT_EQ(std::string(value, length), "ns:");
  XMPCall_ReleaseOutput_Meta();
  EXPECT_EQ(XMP_ToolkitLockDepth(), 0);
}

TEST_F(XMPCallTest, EveryFailureComesBackInTheRecord) {
  // An XMP_Error without a message, a standard exception and a thrown value of no exception type.
  // The second builds its text at run time, so the record's text has to remain readable after the
  // exception is gone.
  const std::vector<std::function<void()>> throwers = {
      [] { throw XMP_Error(5, nullptr); },
      [] { throw std::runtime_error(std::string("made at ") + "run time"); },
      [] { throw 42; },
  };
  // The first entry ends in a space because a null message comes back as an empty text, which
  // still marks a failure.
  const char* expected[] = {"5 ", "13 made at run time", "14 Caught unknown exception"};
  XMPCall_Result result;
  XMPCall_SetProperty(meta_, kNS, "a", "value", 0, &result);

  for (size_t i = 0; i < throwers.size(); ++i) {
    // A lambda without captures converts to the plain function pointer the entry wants, so the
    // thrower travels through refCon. Throwing from the output routine raises the exception in the
    // middle of a toolkit call.
    auto output = [](void* refCon, XMP_StringPtr, XMP_StringLen) -> XMP_Int32 {
      (*static_cast<const std::function<void()>*>(refCon))();
      return 0;
    };
    // refCon is a pointer to non-const, hence the const_cast; the routine casts straight back to
    // const and changes nothing.
    XMPCall_DumpObject(meta_, output, const_cast<std::function<void()>*>(&throwers[i]), &result);
    EXPECT_EQ(Outcome(result), expected[i]);
    EXPECT_EQ(XMP_ToolkitLockDepth(), 0);
    EXPECT_TRUE(OtherThreadCanEnter());
  }
}

TEST_F(XMPCallTest, ReferenceCounts) {
  // A new object starts with one reference, which belongs to its creator.
  EXPECT_EQ(meta_->refCount, 1);
  XMPCall_AddRefMeta(meta_);
  EXPECT_EQ(meta_->refCount, 2);
  XMPCall_ReleaseMeta(meta_);
  EXPECT_EQ(meta_->refCount, 1);

  XMPCall_Result result;
  XMPCall_SetProperty(meta_, kNS, "a", "1", 0, &result);
  XMPCall_Clone(meta_, 0, &result);
  auto* clone = static_cast<XMPMeta*>(result.pointerValue);
  ASSERT_NE(clone, nullptr);
  // The clone has a count of its own, starting at 1 whatever the source's count is.
  EXPECT_EQ(clone->refCount, 1);
  XMPCall_DeleteProperty(meta_, kNS, "a", &result);
  // Deleting the property from the source leaves it in the clone, so the two do not share their
  // contents.
  XMPCall_DoesPropertyExist(clone, kNS, "a", &result);
  EXPECT_EQ(result.int32Value, 1u);
  XMPCall_AddRefMeta(clone);
  XMPCall_ReleaseMeta(clone);
  XMPCall_ReleaseMeta(clone);  // deleted here
}

TEST_F(XMPCallTest, IteratorOutlivesItsObject) {
  XMPCall_Result result;
  XMPCall_SetProperty(meta_, kNS, "a", "1", 0, &result);
  XMPCall_NewIterator(meta_, kNS, nullptr, 0, &result);
  ASSERT_EQ(Outcome(result), "ok");
  auto* iter = static_cast<XMPIterator*>(result.pointerValue);
  // The iterator holds a reference of its own beside the fixture's.
  EXPECT_EQ(meta_->refCount, 2);
  // This takes the count from 2 to 1, and the iterator's reference keeps the object alive for the
  // loop below.
  XMPCall_ReleaseMeta(meta_);
  meta_ = nullptr;

  std::vector<std::string> paths;
  XMP_StringPtr path = nullptr;
  XMP_StringLen length = 0;
  for (;;) {
    XMPCall_IteratorNext(iter, nullptr, nullptr, &path, &length, nullptr, nullptr, nullptr,
                         &result);
    ASSERT_EQ(Outcome(result), "ok");
    // A 0 marks the end and comes without a hold, so the loop leaves before the release call. A
    // step that found something holds the lock until its path has been copied and released.
    if (result.int32Value == 0) break;
    EXPECT_EQ(XMP_ToolkitLockDepth(), 1);
    paths.emplace_back(path, length);
    XMPCall_ReleaseOutput_Iterator();
  }
  // The schema itself comes first, with an empty path, followed by its property.
  EXPECT_EQ(paths, (std::vector<std::string>{"", "ns:a"}));
  EXPECT_EQ(XMP_ToolkitLockDepth(), 0);

  XMPCall_IteratorSkip(iter, 0, &result);
  // Skipping with no option set is refused, not ignored.
  EXPECT_EQ(Outcome(result), "103 Must specify what to skip");
  XMPCall_AddRefIterator(iter);
  XMPCall_ReleaseIterator(iter);
  XMPCall_ReleaseIterator(iter);  // the object goes with it

  XMPCall_NewMeta(&result);  // for TearDown
  meta_ = static_cast<XMPMeta*>(result.pointerValue);
}

TEST_F(XMPCallTest, ConversionsAndTypedValues) {
  XMPCall_Result result;
  // The type of the conversion decides which field of the record carries the value: doubleValue,
  // int64Value or int32Value.
  XMPCall_ConvertToFloat("1.5", &result);
  EXPECT_EQ(result.doubleValue, 1.5);
  // The number does not fit in 32 bits, so a detour through int32Value would lose it.
  XMPCall_ConvertToInt64("-5000000000", &result);
  EXPECT_EQ(result.int64Value, -5000000000LL);
  XMPCall_ConvertToBool("True", &result);
  EXPECT_EQ(result.int32Value, 1u);
  // Leading digits are not enough: the x after them makes the whole string invalid.
  XMPCall_ConvertToInt("12x", &result);
  EXPECT_EQ(Outcome(result), "4 Invalid integer string");

  DateTimeRecord early, late;
  early.year = 2005;
  late.year = 2009;
  XMPCall_CompareDateTime(early, late, &result);
  // The earlier date gives -1, which has to be cast back from the unsigned field.
  EXPECT_EQ(static_cast<XMP_Int32>(result.int32Value), -1);

  XMP_StringPtr text = nullptr;
  XMP_StringLen length = 0;
  XMPCall_ConvertFromInt(42, nullptr, &text, &length, &result);
  EXPECT_EQ(std::string(text, length), "42");
  EXPECT_EQ(XMP_ToolkitLockDepth(), 1);
  XMPCall_ReleaseOutput_Utils();

  XMPCall_SetProperty_Int(meta_, kNS, "n", -7, 0, &result);
  XMP_Int32 number = 0;
  XMPCall_GetProperty_Int(meta_, kNS, "n", &number, nullptr, &result);
  EXPECT_EQ(result.int32Value, 1u);
  EXPECT_EQ(number, -7);
  // A missing property with no place for its value is still a success with 0, and no lock is kept.
  XMPCall_GetProperty_Float(meta_, kNS, "missing", nullptr, nullptr, &result);
  EXPECT_EQ(Outcome(result), "ok");
  EXPECT_EQ(result.int32Value, 0u);
  EXPECT_EQ(XMP_ToolkitLockDepth(), 0);
}

// A plain TEST without the fixture, because it has to begin with the toolkit down and drives
// start-up and shut-down itself.
TEST(XMPCallStartUp, InitializeAndTerminate) {
  auto allocate = [](XMP_StringLen size) -> void* { return ::operator new(size); };
  auto release = [](void* p) { ::operator delete(p); };
  XMPCall_Result result;

  // One function without the other is refused before the question of whether a pair is supported
  // comes up.
  XMPCall_Initialize(allocate, nullptr, &result);
  EXPECT_EQ(Outcome(result),
            "4 The allocate/delete functions must be provided together or not at all");
  XMPCall_Initialize(allocate, release, &result);
  EXPECT_EQ(Outcome(result), "2 XMP memory procs are only supported in DLL builds");
  // Neither refused start leaves the toolkit partly started.
  EXPECT_FALSE(XMPToolkitIsInitialized());

  XMPCall_Initialize(nullptr, nullptr, &result);
  EXPECT_EQ(Outcome(result), "ok");
  EXPECT_EQ(result.int32Value, 1u);
  EXPECT_TRUE(XMPToolkitIsInitialized());
  XMPCall_Terminate();
  EXPECT_FALSE(XMPToolkitIsInitialized());
  XMPCall_Terminate();  // no matching start-up: nothing happens

  // Entries of an uninitialised toolkit fail instead of reaching freed state.
  XMP_StringPtr prefix = nullptr;
  XMP_StringLen length = 0;
  XMPCall_GetNamespacePrefix(kXMP_NS_DC, &prefix, &length, &result);
  EXPECT_EQ(Outcome(result), "9 XMP toolkit is not initialized");
  // The refusal also leaves the lock free, although this entry keeps it after a successful lookup.
  EXPECT_EQ(XMP_ToolkitLockDepth(), 0);

  XMP_VersionInfo info;
  // The version can be read while the toolkit is down, and this entry takes no result record.
  XMPCall_GetToolkitVersion(&info);
  EXPECT_EQ(info.majorVersion, 4);
}

}  // namespace xmp_call_test
