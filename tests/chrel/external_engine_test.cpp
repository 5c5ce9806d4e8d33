// The system colour engine behind a fake colour library: the engine list
// with registered matchers, external transforms and their sharing, memory
// reservations and colour records, and the fallback to the own engine.
#include "chrel/transforms/chrel_external_transform.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "chrel/api/chrel_api.h"
#include "chrel/core/chrel_engine_list.h"
#include "chrel/core/chrel_globals.h"
#include "chrel/icc/chrel_engine_transform.h"
#include "chrel/icc/chrel_pair_transform.h"
#include "chrel/profiles/chrel_profile.h"
#include "chrel/profiles/chrel_profile_kinds.h"
#include "chrel/text/chrel_string.h"
#include "chrel/transforms/chrel_composite_transforms.h"
#include "chrel_fixture.h"
#include "icc_bytes.h"
#include "platform/colorlib.h"
#include "platform/colormatchers.h"
#include "tests/outside_data.h"

namespace external_engine_test {

using namespace chrel;
using chreltest::Bytes;
using chreltest::CodeOf;
using chreltest::Sig;

// ------------------------------------------------------ the fake library

struct FakeProfile {
  // The size is the fake's only means of telling profiles apart, so a test that depends on the
  // source needs profiles of different sizes.
  uint32_t size;
};
// Keeps the first profile's size by value, so the transform stays usable after the profile handles
// are closed.
struct FakeTransform {
  uint32_t firstSize;
  uint32_t count;
};

// Shared between the fake library functions, which write what they were asked, and the tests,
// which set the failures and lifts. SetUp replaces the whole object, so nothing carries over from
// one test to the next.
struct FakeState {
  bool refuseOpen = false;
  bool failTranslate = false;
  std::map<uint32_t, uint16_t> liftBySize;  // dark L* per source profile
  std::vector<uint32_t> opened;             // sizes
  uint32_t selected = 0;
  int liveProfiles = 0;
  int liveTransforms = 0;
  std::vector<uint32_t> intents;
  std::vector<std::vector<uint8_t>> translatedInputs;
} gFake;

// Record sizes in bytes: types from 13 up take eight 16-bit words, the lower ones four.
uint32_t RecordBytes(uint32_t type) { return type >= 13 ? 16 : 8; }

// Checks the arguments of every open, refused ones included. Byte 36 of an ICC header starts the
// 'acsp' signature, so reading it there shows that the data pointer leads to a real header. A
// refusal returns before anything is counted, so it leaves no handle to close.
platform::ColorProfileHandle Open(const platform::ColorProfileSource* s,
                                  uint32_t access, uint32_t sharing,
                                  uint32_t creation) {
  EXPECT_EQ(s->type, 2u);
  EXPECT_EQ(access, 1u);
  EXPECT_EQ(sharing, 1u);
  EXPECT_EQ(creation, 3u);
  // The whole profile is readable.
  EXPECT_EQ(static_cast<const uint8_t*>(s->data)[36], 'a');
  if (gFake.refuseOpen) return nullptr;
  gFake.opened.push_back(s->size);
  ++gFake.liveProfiles;
  return reinterpret_cast<platform::ColorProfileHandle>(
      new FakeProfile{s->size});
}
// Pairs with Open: a handle that is never closed leaves liveProfiles above zero and fails
// TearDown.
int32_t Close(platform::ColorProfileHandle p) {
  delete reinterpret_cast<FakeProfile*>(p);
  --gFake.liveProfiles;
  return 1;
}
// Only the latest choice is kept, so a test has to read it before another transform is made.
int32_t Select(uint32_t matcher) {
  gFake.selected = matcher;
  return 1;
}
// Expects one intent for each profile and copies them, since the caller's array need not outlive
// the call.
platform::ColorTransformHandle Create(platform::ColorProfileHandle* profiles,
                                      uint32_t count, const uint32_t* intents,
                                      uint32_t intentCount, uint32_t flags,
                                      uint32_t preferred) {
  EXPECT_EQ(intentCount, count);
  EXPECT_EQ(flags, 3u);
  EXPECT_EQ(preferred, 0u);
  gFake.intents.assign(intents, intents + intentCount);
  ++gFake.liveTransforms;
  return reinterpret_cast<platform::ColorTransformHandle>(new FakeTransform{
      reinterpret_cast<FakeProfile*>(profiles[0])->size, count});
}
// Lab out: a dark input comes out at the source's lift, anything else
// light; other spaces pass their words on.
int32_t Translate(platform::ColorTransformHandle t, void* colors,
                  uint32_t count, uint32_t from, void* out, uint32_t to) {
  auto* transform = reinterpret_cast<FakeTransform*>(t);
  // Fails before anything is recorded or written, so a refused call leaves both the output and
  // translatedInputs untouched.
  if (gFake.failTranslate) return 0;
  const uint32_t inBytes = RecordBytes(from), outBytes = RecordBytes(to);
  auto* in = static_cast<uint8_t*>(colors);
  auto* dst = static_cast<uint8_t*>(out);
  for (uint32_t i = 0; i < count; ++i) {
    // Copies the full record by its type's size, so a wrong stride or a cut record shows up in
    // translatedInputs.
    std::vector<uint8_t> record(in + i * inBytes, in + (i + 1) * inBytes);
    gFake.translatedInputs.push_back(record);
    uint16_t words[8] = {};
    // Eight words hold the largest record of 16 bytes; for an 8-byte record the last four stay
    // zero.
    std::memcpy(words, record.data(), std::min(inBytes, 16u));
    uint16_t result[8] = {};
    if (to == 5) {
      // Looks at no more than the first four words. Type 7 counts 0xFFFF as dark as well as 0, so
      // 0, 0, 0, 0xFFFF is dark there but light as type 2.
      bool dark = true;
      for (uint32_t k = 0; k < inBytes / 2 && k < 4; ++k)
        if (words[k] != 0 && !(from == 7 && words[k] == 0xFFFF)) dark = false;
      // Uses find, so a profile without a lift gets 0 and no entry is added to the map.
      const auto lift = gFake.liftBySize.find(transform->firstSize);
      const uint16_t l = lift == gFake.liftBySize.end() ? 0 : lift->second;
      // The first word is L and the other two sit at the neutral 0x8000. A lift of 0x1000 is 4096
      // / 65535, about 6 percent of full lightness.
      result[0] = dark ? l : 0xFFFF;
      result[1] = result[2] = 0x8000;
    } else {
      // Going from 8 to 16 bytes, the record is filled up with zeros; going from 16 to 8, the copy
      // below drops the second half.
      std::memcpy(result, words, sizeof result);
    }
    std::memcpy(dst + i * outBytes, result, outBytes);
  }
  return 1;
}
// Reports success without filling in the result bytes.
int32_t Check(platform::ColorTransformHandle, const void*, uint32_t, uint32_t,
              uint8_t*) {
  return 1;
}
// Counterpart of Create. The count must be back at zero by the end of TearDown.
int32_t Delete(platform::ColorTransformHandle t) {
  delete reinterpret_cast<FakeTransform*>(t);
  --gFake.liveTransforms;
  return 1;
}

// ------------------------------------------------------ the fake matchers

bool ReadValues(std::vector<platform::ColorMatcherValue>& values) {
  // Only ZZZZ, AAAA and BBB reach the engine list. The others each fail in one way: an empty
  // description, a name longer than four characters, a false flag, and a library that Describe
  // does not know. The values are out of name order, so the list has to sort them itself.
  values = {
      {"ZZZZ", true, "zeta.dll"},   {"AAAA", true, "alpha.dll"},
      {"MMMM", true, "empty.dll"},  {"TOOLONG", true, "alpha.dll"},
      {"NSTR", false, "alpha.dll"}, {"QQQQ", true, "missing.dll"},
      {"BBB", true, "beta.dll"},
  };
  return true;
}
bool Describe(const std::string& library, std::string& text) {
  static const std::map<std::string, std::string> kTexts = {
      {"zeta.dll", "Zeta CMM"},
      {"alpha.dll", "Alpha \xE9tude"},  // Windows-1252 e acute
      {"empty.dll", ""},
      {"beta.dll", "beta"},
  };
  const auto found = kTexts.find(library);
  // An unknown library is a failure, unlike empty.dll, which succeeds with an empty text. Neither
  // kind is listed.
  if (found == kTexts.end()) return false;
  text = found->second;
  return true;
}

// Runs each test against the fake library and matchers and checks for leaks at the end. SetUp only
// fills in the function tables; a test calls Install to put them in place, which lets one test run
// without the library.
class ExternalEngineTest : public chreltest::ChrelContextTest {
 protected:
  void SetUp() override {
    gFake = FakeState{};
    library_.openColorProfileW = Open;
    library_.closeColorProfile = Close;
    library_.selectCMM = Select;
    library_.createMultiProfileTransform = Create;
    library_.translateColors = Translate;
    library_.checkColors = Check;
    library_.deleteColorTransform = Delete;
    matchers_.readValues = ReadValues;
    matchers_.describe = Describe;
    ChrelContextTest::SetUp();
  }
  // The order matters. Profiles are released while their context still exists, and the fakes are
  // removed only after the base class has torn the context down, so handles closed on the way
  // still reach them. The leak counts are read last.
  void TearDown() override {
    for (ChrelProfile* p : held_) p->Release();
    held_.clear();
    ChrelContextTest::TearDown();
    platform::SetColorLibraryForTesting(nullptr);
    platform::SetColorMatcherHostForTesting(nullptr);
    EXPECT_EQ(platform::ColorLibraryLoadsForTesting(), 0);
    EXPECT_EQ(gFake.liveProfiles, 0);
    EXPECT_EQ(gFake.liveTransforms, 0);
  }
  // The tables are passed by address, so they live in the fixture and TearDown sets both pointers
  // back to null before the fixture goes away.
  void Install() {
    platform::SetColorLibraryForTesting(&library_);
    platform::SetColorMatcherHostForTesting(&matchers_);
  }
  // The fixture keeps the reference and releases it in TearDown, so tests must not release the
  // returned profile.
  ChrelProfile* Adopt(const Bytes& b) {
    ChrelProfile* p =
        ChrelMakeMemoryProfileCopy(context_, b.data(), uint32_t(b.size()));
    held_.push_back(p);
    return p;
  }
  // Each call makes a new profile object, even for a name used before.
  ChrelProfile* Shared(const char* name) {
    return Adopt(chreltest::ReadFileBytes(chreltest::SharedIccPath(name)));
  }
  // A profile of the space that only the system engine would read.
  ChrelProfile* OfSpace(const char (&space)[5]) {
    // Builds a 'prtr' profile with matrix tags but no lookup tables. The own engine answers
    // kChrelBadProfile for such a profile, which the tests use to tell which engine was asked.
    chreltest::TestHeader h;
    h.deviceClass = Sig("prtr");
    h.space = Sig(space);
    return Adopt(chreltest::BuildProfile(chreltest::MatrixTags(space), h));
  }

  platform::ColorLibrary library_;
  platform::ColorMatcherHost matchers_;
  std::vector<ChrelProfile*> held_;
};

// ----------------------------------------------------------------- tests

TEST_F(ExternalEngineTest, WithoutTheLibraryTheSystemEngineIsRefused) {
  TW_REQUIRE_SHARED("icc");
  // Installs the matchers alone. Registered matchers without the library add no entry, so the own
  // engine remains the only one.
  platform::SetColorMatcherHostForTesting(&matchers_);
  EXPECT_EQ(context_->GetOrMakeEngineList()->Count(), 1u);
  EXPECT_EQ(ChrelSetOption(context_, kChrelOptionEngine, kChrelSystemEngine),
            kChrelUnknownEngine);
  ChrelProfile* srgb = Shared("sRGB-v4.icc");
  // The reference inside the lambda releases the transform should one be returned, so a failing
  // check does not also leak.
  EXPECT_EQ(
      CodeOf([&] {
        ChrelRef<ChrelTransform> t(ChrelMakeExternalTransform(
            srgb, Shared("ProPhoto-v4.icc"), 0, kChrelSystemEngine, 0, 0));
      }),
      kChrelUnknownEngine);
}

TEST_F(ExternalEngineTest, MatchersFollowTheFixedEntriesSortedByName) {
  Install();
  ChrelEngineList* list = context_->GetOrMakeEngineList();
  ASSERT_EQ(list->Count(), 5u);
  // The expected order shows that case is ignored: compared by character code, "Zeta" (Z is 0x5A)
  // would come before "beta" (b is 0x62). The two fixed entries stay in front whatever their
  // names. The three-letter matcher is padded with a zero byte, not a space.
  struct Row {
    uint32_t engine, matcher;
    const char16_t* name;
  } rows[] = {
      {0, 0, u"Nelvo (Chrel)"},
      {kChrelSystemEngine, 0, u"Microsoft ICM"},
      {kChrelSystemEngine, Sig("AAAA"), u"Alpha \u00E9tude"},
      {kChrelSystemEngine, 0x42424200u /* "BBB" */, u"beta"},
      {kChrelSystemEngine, Sig("ZZZZ"), u"Zeta CMM"},
  };
  for (uint32_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    ChrelEngineListEntry* e = list->EntryAt(i);
    EXPECT_EQ(e->Engine(), rows[i].engine);
    EXPECT_EQ(e->Matcher(), rows[i].matcher);
    // A name may be held as Unicode or as single bytes. The single-byte branch widens each byte as
    // it is, through uint8_t so that bytes from 0x80 up do not turn negative.
    std::u16string name;
    if (const char16_t* u = e->Name()->DefaultUnicode())
      name = u;
    else
      for (const char* c = e->Name()->SingleByte(); *c; ++c)
        name += char16_t(uint8_t(*c));
    EXPECT_EQ(name, rows[i].name);
  }
  EXPECT_EQ(CodeOf([&] { list->EntryAt(5); }), kChrelBadParameter);

  // ChrelResolveEngine changes both arguments in place. A listed pair passes unchanged, an
  // unlisted matcher is replaced by 0 and still succeeds, and an unlisted engine clears both and
  // returns false.
  uint32_t engine = kChrelSystemEngine, matcher = Sig("ZZZZ");
  EXPECT_TRUE(ChrelResolveEngine(context_, engine, matcher));
  EXPECT_EQ(matcher, Sig("ZZZZ"));
  matcher = Sig("MMMM");  // described with an empty text: not listed
  EXPECT_TRUE(ChrelResolveEngine(context_, engine, matcher));
  EXPECT_EQ(engine, kChrelSystemEngine);
  EXPECT_EQ(matcher, 0u);
  engine = Sig("csyn"), matcher = Sig("ZZZZ");
  EXPECT_FALSE(ChrelResolveEngine(context_, engine, matcher));
  EXPECT_EQ(engine, 0u);
  EXPECT_EQ(matcher, 0u);
}

TEST_F(ExternalEngineTest, InsertSortedPlacesByNameAfterTheFirstEntries) {
  ChrelEngineList* list = new (context_->Allocator()) ChrelEngineList(context_);
  // The second argument is the number of leading entries that the sort must leave alone.
  const auto add = [&](const char* text, uint32_t first) {
    ChrelString* name =
        ChrelMakeStringFromCodePage(context_, text, Sig("MSFT"));
    list->InsertSorted(new (context_->Allocator())
                           ChrelEngineListEntry(context_, 1, Sig("test"), name),
                       first);
  };
  add("m", 0);  // an empty list: appended
  add("b", 0);  // before the first
  add("z", 0);
  // The list is b, m, z by now. The search starts at index 2, so "a" lands before z, giving b, m,
  // a, z, and "c" then goes between a and z.
  add("a", 2);  // after the first two whatever its name
  add("c", 2);
  std::string order;
  for (uint32_t i = 0; i < list->Count(); ++i)
    order += list->EntryAt(i)->Name()->SingleByte();
  EXPECT_EQ(order, "bmacz");
  delete list;
}

TEST_F(ExternalEngineTest, SameRequestSameTransformAndRecordsBySpace) {
  TW_REQUIRE_SHARED("icc");
  Install();
  ChrelProfile* srgb = Shared("sRGB-v4.icc");
  ChrelProfile* prophoto = Shared("ProPhoto-v4.icc");
  ChrelRef<ChrelTransform> a(ChrelMakeExternalTransform(
      srgb, prophoto, 1, kChrelSystemEngine, Sig("ZZZZ"), 0));
  ChrelRef<ChrelTransform> b(ChrelMakeExternalTransform(
      srgb, prophoto, 1, kChrelSystemEngine, Sig("ZZZZ"), 0));
  // The second request returns the live transform instead of building another, so the two
  // references share one object.
  EXPECT_EQ(a.Get(), b.Get());
  EXPECT_EQ(gFake.selected, Sig("ZZZZ"));
  // The requested intent is repeated for both profiles.
  EXPECT_EQ(gFake.intents, (std::vector<uint32_t>{1, 1}));
  EXPECT_EQ(gFake.liveProfiles, 0) << "closed once the transform is made";
  // Two references but one transform, so the library is held once. The count would be higher if
  // each request took its own hold.
  EXPECT_EQ(context_->ColorLibraryLoads(), 1u) << "held by the transform";
  ChrelRef<ChrelTransform> other(
      ChrelMakeExternalTransform(srgb, prophoto, 1, kChrelSystemEngine, 0, 0));
  EXPECT_NE(other.Get(), a.Get());
  // A matcher of 0 reaches the system as 'Win '. It also makes this a different request from the
  // one with ZZZZ, hence the separate transform.
  EXPECT_EQ(gFake.selected, Sig("Win "));
  EXPECT_EQ(a->NativeSource(0), Sig("CS02"));
  EXPECT_EQ(a->NativeDest(0), Sig("CS02"));
  EXPECT_FALSE(a->CanRunInParallel());

  EXPECT_EQ(ChrelExternalRecordOf(Sig("YCbr")), Sig("CS07"));
  EXPECT_EQ(ChrelExternalRecordOf(Sig("FCLR")), Sig("CS13"));
  EXPECT_EQ(ChrelExternalRecordOf(Sig("2CLR")), Sig("null"));
  EXPECT_EQ(ChrelExternalColorType(Sig("CS05")), 5u);
  // The last two characters are read as hexadecimal: 0D is 13.
  EXPECT_EQ(ChrelExternalColorType(Sig("CS0D")), 13u);
  // A layout code that is not one of the record codes raises an error instead of yielding a type.
  EXPECT_EQ(CodeOf([] { (void)ChrelExternalColorType(Sig("PRGB")); }),
            kChrelSystemEngineError);
}

// Filled by Reserve, a plain function without a context argument, so the record has to be global.
std::vector<int32_t> gReservations;
// Notes each change, positive when memory is taken and negative when it is given back, and accepts
// them all.
int32_t Reserve(int32_t delta) {
  gReservations.push_back(delta);
  return 1;
}

TEST_F(ExternalEngineTest, InksReserveMoreMemoryAndARefusalIsMemF) {
  TW_REQUIRE_SHARED("icc");
  Install();
  // The callback is handed over when a context is created, so the fixture's context is replaced.
  // This happens before the first profile is made, since profiles belong to a context.
  ASSERT_EQ(ChrelDisposeGlobals(context_), 0u);
  ChrelClientInfo info = chreltest::CountingInfo(counter_);
  info.reserveMemory = Reserve;
  ASSERT_EQ(ChrelCreateGlobals(&context_, &info), 0u);
  ChrelProfile* cmyk = OfSpace("CMYK");
  ChrelProfile* srgb = Shared("sRGB-v4.icc");
  // Ink channels on either side raise the reservation from 300000 to 700000, and 4CLR counts as
  // inks just like CMYK.
  struct Case {
    ChrelProfile* source;
    ChrelProfile* destination;
    int32_t reserved;
  } cases[] = {{cmyk, srgb, 700000},
               {srgb, Shared("ProPhoto-v4.icc"), 300000},
               {srgb, OfSpace("4CLR"), 700000}};
  for (const Case& c : cases) {
    // Cleared after the case's profiles exist, so the first entry recorded belongs to the
    // transform.
    gReservations.clear();
    ChrelRef<ChrelTransform> t(ChrelMakeExternalTransform(
        c.source, c.destination, 0, kChrelSystemEngine, 0, 0));
    ASSERT_FALSE(gReservations.empty());
    EXPECT_EQ(gReservations.front(), c.reserved);
  }
  // The reservation is given back with the transform.
  int64_t total = 0;
  // Only the last case's entries remain, because each round clears the list. Its transform was
  // released at the end of the loop body, so +700000 and the amount given back cancel out.
  for (int32_t d : gReservations) total += d;
  EXPECT_EQ(total, 0);

  // Refuses every request for memory but accepts giving it back.
  info.reserveMemory = [](int32_t delta) { return delta > 0 ? 0 : 1; };
  // The profiles belong to the context about to be disposed of, so they go first. Clearing held_
  // keeps TearDown from releasing them a second time.
  for (ChrelProfile* p : held_) p->Release();
  held_.clear();
  ASSERT_EQ(ChrelDisposeGlobals(context_), 0u);
  ASSERT_EQ(ChrelCreateGlobals(&context_, &info), 0u);
  srgb = Shared("sRGB-v4.icc");
  EXPECT_EQ(
      CodeOf([&] {
        ChrelRef<ChrelTransform> t(ChrelMakeExternalTransform(
            srgb, Shared("ProPhoto-v4.icc"), 0, kChrelSystemEngine, 0, 0));
      }),
      kChrelOutOfMemory);
  // The failed attempt must not keep a hold on the library.
  EXPECT_EQ(context_->ColorLibraryLoads(), 0u);
}

TEST_F(ExternalEngineTest, ManyChannelsNeedTheOptionAndRecordsStayInside) {
  TW_REQUIRE_SHARED("icc");
  Install();
  ChrelProfile* ten = OfSpace("ACLR");
  ChrelProfile* srgb = Shared("sRGB-v4.icc");
  // Ten channels are refused while the option is off, and the library is not left loaded
  // afterwards.
  EXPECT_EQ(CodeOf([&] {
              ChrelRef<ChrelTransform> t(ChrelMakeExternalTransform(
                  ten, srgb, 1, kChrelSystemEngine, 0, 0));
            }),
            kChrelSystemEngineError);
  EXPECT_EQ(context_->ColorLibraryLoads(), 0u);
  // Any other engine is not the system's.
  EXPECT_EQ(CodeOf([&] {
              ChrelRef<ChrelTransform> t(ChrelMakeExternalTransform(
                  srgb, Shared("ProPhoto-v4.icc"), 1, Sig("csyn"), 0, 0));
            }),
            kChrelUnknownEngine);

  ASSERT_EQ(ChrelSetOption(context_, kChrelOptionXCMM, 1), 0u);
  ChrelRef<ChrelTransform> t(
      ChrelMakeExternalTransform(ten, srgb, 1, kChrelSystemEngine, 0, 0));
  // 0E is type 14, so RecordBytes gives 16 bytes for each source record.
  ASSERT_EQ(t->NativeSource(0), Sig("CS0E"));
  // 16-byte records in, 8-byte records out, in exactly sized buffers: each
  // source record reaches the system whole.
  constexpr uint32_t kCount = 700;  // more than one piece
  std::vector<uint8_t> in(kCount * 16), out(kCount * 8);
  // The pattern repeats after 256 bytes, which is 16 records, so neighbouring records differ and a
  // shift by one would be noticed. The check below steps by 97, one more than a multiple of 16, so
  // each record it compares has a different pattern.
  for (size_t i = 0; i < in.size(); ++i) in[i] = uint8_t(i * 7);
  t->EvaluateBlock(in.data(), out.data(), kCount, Sig("CS0E"), Sig("CS02"));
  // One entry for each colour: none is lost or translated twice where the run is split into
  // pieces.
  ASSERT_EQ(gFake.translatedInputs.size(), kCount);
  for (uint32_t i = 0; i < kCount; i += 97)
    EXPECT_EQ(
        gFake.translatedInputs[i],
        std::vector<uint8_t>(in.begin() + i * 16, in.begin() + i * 16 + 16));
  // And back into 16-byte records in place of 8-byte ones.
  ChrelRef<ChrelTransform> back(
      ChrelMakeExternalTransform(srgb, ten, 1, kChrelSystemEngine, 0, 0));
  // Sized for the wider output records; with the 8-byte source size it would be half as long as
  // needed.
  std::vector<uint8_t> wide(kCount * 16);
  back->EvaluateBlock(out.data(), wide.data(), kCount, Sig("CS02"),
                      Sig("CS0E"));
  EXPECT_EQ(std::memcmp(wide.data(), out.data(), 8), 0);
  // A translation the system refuses.
  gFake.failTranslate = true;
  // A return of 0 from the library must surface as an error and not pass as finished output.
  EXPECT_EQ(CodeOf([&] {
              back->EvaluateBlock(out.data(), wide.data(), 1, Sig("CS02"),
                                  Sig("CS0E"));
            }),
            kChrelSystemEngineError);
}

TEST_F(ExternalEngineTest, AnIdentityLabSpaceIsReplacedBySixteenBitLab) {
  TW_REQUIRE_SHARED("icc");
  Install();
  // Describes a colour space profile with Lab on both sides and identity tables in both
  // directions, so it changes nothing and a plain Lab profile can take its place.
  chreltest::TestHeader h;
  h.deviceClass = Sig("spac");
  h.space = h.pcs = Sig("Lab ");
  ChrelProfile* lab =
      Adopt(chreltest::BuildProfile({{Sig("A2B0"), chreltest::IdentityMft1()},
                                     {Sig("B2A0"), chreltest::IdentityMft1()}},
                                    h));
  ChrelProfile* srgb = Shared("sRGB-v4.icc");
  ChrelRef<ChrelTransform> from(
      ChrelMakeExternalTransform(lab, srgb, 1, kChrelSystemEngine, 0, 0));
  EXPECT_EQ(from->NativeSource(0), Sig("CS05"));
  // The source is opened first, so the front entry is the profile that stood in for lab; the fake
  // sees only its size.
  EXPECT_NE(gFake.opened.front(), lab->Size()) << "the built-in went instead";
  ChrelRef<ChrelTransform> to(
      ChrelMakeExternalTransform(srgb, lab, 1, kChrelSystemEngine, 0, 0));
  EXPECT_EQ(to->NativeDest(0), Sig("CS05"));
  // The own matcher keeps the profile as it is.
  ChrelRef<ChrelTransform> own(ChrelMakeExternalTransform(
      lab, srgb, 1, kChrelSystemEngine, Sig("NLVO"), 0));
  EXPECT_EQ(own->NativeSource(0), Sig("CS04"));
}

TEST_F(ExternalEngineTest, ALabSpaceOneByteFromTheIdentityIsKept) {
  TW_REQUIRE_SHARED("icc");
  Install();
  chreltest::TestHeader h;
  h.deviceClass = Sig("spac");
  h.space = h.pcs = Sig("Lab ");
  // Offsets into the mft1 tag: its type, the channel and grid counts, the
  // input tables (from 48), the grid (from 816), the output tables (840).
  const struct {
    // Each case breaks one byte of the identity. Byte 5 of the first input table should be 5 and
    // becomes 4. Grid byte 3 starts the second node, (0, 0, 255), so its 0 becomes 255. Byte 700
    // of the output tables is entry 188 of the third table (2 * 256 + 188) and becomes 0.
    size_t offset;
    uint8_t value;
    const char* what;
  } cases[] = {
      {0, 'M', "type"},
      {3, '2', "type"},
      {8, 4, "inputs"},
      {9, 1, "outputs"},
      {10, 3, "grid"},
      {48 + 5, 4, "input table"},
      {816 + 3, 255, "grid node"},
      {840 + 700, 0, "output table"},
  };
  // The changed tag is used for both directions and keeps its length, so only the content can tell
  // the profile from a true identity. CS04 in place of CS05 shows that the profile itself was
  // used.
  for (const auto& c : cases) {
    chreltest::Bytes tag = chreltest::IdentityMft1();
    tag[c.offset] = c.value;
    ChrelProfile* lab = Adopt(
        chreltest::BuildProfile({{Sig("A2B0"), tag}, {Sig("B2A0"), tag}}, h));
    ChrelRef<ChrelTransform> from(ChrelMakeExternalTransform(
        lab, Shared("sRGB-v4.icc"), 1, kChrelSystemEngine, 0, 0));
    EXPECT_EQ(from->NativeSource(0), Sig("CS04"))
        << c.what << " at " << c.offset;
  }
}

// The error that reaches the caller tells which engine spoke last: the system's refusal would be
// kChrelSystemEngineError, while kChrelBadProfile comes from the own engine asked after it.
TEST_F(ExternalEngineTest, TenChannelsWithoutTheOptionGoToTheOwnEngine) {
  TW_REQUIRE_SHARED("icc");
  Install();
  // The system refuses ('icmE'), so the own engine is asked and finds this
  // table-less profile unusable.
  EXPECT_EQ(CodeOf([&] {
              ChrelRef<ChrelTransform> t(ChrelEngineOrSystemTransform(
                  OfSpace("ACLR"), Shared("sRGB-v4.icc"), 1, kChrelSystemEngine,
                  0, 0, 0, ChrelPairFlags::Internal()));
            }),
            kChrelBadProfile);
  EXPECT_EQ(context_->ColorLibraryLoads(), 0u);
}

TEST_F(ExternalEngineTest, PreservingInksTurnsTheSystemEngineOff) {
  TW_REQUIRE_SHARED("icc");
  Install();
  ChrelProfile* srgb = Shared("sRGB-v4.icc");
  ChrelPairRequest r;
  r.source = srgb;
  r.destination = Shared("ProPhoto-v4.icc");
  r.intent = 1;
  r.flags.runLength = true;
  r.engine = kChrelSystemEngine;
  ChrelRef<ChrelTransform> system(ChrelMakeProfilePairTransform(r));
  // Run length alone does not rule out the system engine; this is the baseline for the change
  // below.
  EXPECT_NE(dynamic_cast<ChrelExternalTransform*>(system.Get()), nullptr);
  // Gray to K only into CMYK: the own engine.
  r.destination = OfSpace("CMYK");
  // The system engine accepts this kind of CMYK profile, as the reservation test shows, so
  // kChrelBadProfile can only mean that the request was sent to the own engine.
  r.flags.grayToK = true;
  EXPECT_EQ(CodeOf([&] {
              ChrelRef<ChrelTransform> t(ChrelMakeProfilePairTransform(r));
            }),
            kChrelBadProfile)
      << "the own engine, which cannot read the table-less CMYK profile";
  EXPECT_EQ(context_->ColorLibraryLoads(), 1u) << "the first transform's only";
}

TEST_F(ExternalEngineTest, AFailingSystemEngineFallsBackToTheOwn) {
  TW_REQUIRE_SHARED("icc");
  Install();
  ChrelProfile* srgb = Shared("sRGB-v4.icc");
  ChrelProfile* prophoto = Shared("ProPhoto-v4.icc");
  // Every open now returns null, so the system transform cannot be made and the same call has to
  // deliver an engine transform instead.
  gFake.refuseOpen = true;
  ChrelRef<ChrelTransform> t(
      ChrelEngineOrSystemTransform(srgb, prophoto, 1, kChrelSystemEngine, 0, 0,
                                   0, ChrelPairFlags::Internal()));
  EXPECT_NE(dynamic_cast<ChrelEngineTransform*>(t.Get()), nullptr);
  gFake.refuseOpen = false;
  // Repeats the request while the fallback transform is still alive. Getting an external transform
  // shows that the earlier fallback is not handed out in its place.
  ChrelRef<ChrelTransform> system(
      ChrelEngineOrSystemTransform(srgb, prophoto, 1, kChrelSystemEngine, 0, 0,
                                   0, ChrelPairFlags::Internal()));
  EXPECT_NE(dynamic_cast<ChrelExternalTransform*>(system.Get()), nullptr);
}

TEST_F(ExternalEngineTest, DifferentBlacksSplitAtLabWithOnlyTheMiddleOurs) {
  TW_REQUIRE_SHARED("icc");
  Install();
  ChrelProfile* srgb = Shared("sRGB-v4.icc");
  ChrelProfile* micro = Shared("sRGB-v2-micro.icc");
  ASSERT_NE(srgb->Size(), micro->Size());  // the fake tells them by size
  // Only sRGB gets a lift, so its black comes out at L 0x1000 while that of the micro profile
  // stays at 0.
  gFake.liftBySize[srgb->Size()] = 0x1000;
  ChrelPairRequest r;
  r.source = srgb;
  r.destination = micro;
  r.intent = 1;
  r.blackPointCompensation = true;
  r.flags.runLength = true;
  r.engine = kChrelSystemEngine;
  // Makes sure the two blacks really differ; with equal values the pair would not be split and the
  // checks below would fail for another reason.
  const uint16_t s = srgb->SourceIntentValue(1, kChrelSystemEngine, 0);
  const uint16_t d = micro->DestinationIntentValue(1, kChrelSystemEngine, 0);
  ASSERT_NE(s, d);
  ChrelRef<ChrelTransform> t(ChrelMakeProfilePairTransform(r));
  // The expected nesting is ((system, own), system): the head goes from the source to Lab and
  // scales the black there, and the outer second part goes from Lab to the destination.
  auto* outer = dynamic_cast<ChrelConcatTransform*>(t.Get());
  ASSERT_NE(outer, nullptr);
  auto* head = dynamic_cast<ChrelConcatTransform*>(outer->First());
  ASSERT_NE(head, nullptr);
  EXPECT_NE(dynamic_cast<ChrelExternalTransform*>(head->First()), nullptr);
  auto* middle = dynamic_cast<ChrelEngineTransform*>(head->Second());
  ASSERT_NE(middle, nullptr);
  // The middle step is the own engine working in Lab with black scaling on, the one part not left
  // to the system.
  EXPECT_TRUE(middle->fKeys.blackScale);
  EXPECT_EQ(uint32_t(middle->SourceSpace()), Sig("Lab "));
  EXPECT_NE(dynamic_cast<ChrelExternalTransform*>(outer->Second()), nullptr);

  // Equal blacks need no detour: one system transform.
  gFake.liftBySize.clear();
  // With the lifts cleared, both profiles report a black of 0. Intent 0 also sets this request
  // apart from the one that t still holds.
  ChrelRef<ChrelTransform> same(ChrelMakeProfilePairTransform([&] {
    ChrelPairRequest q = r;
    q.intent = 0;
    return q;
  }()));
  EXPECT_NE(dynamic_cast<ChrelExternalTransform*>(same.Get()), nullptr);
}

}  // namespace external_engine_test
