/*
 * Builds small chains from test doubles and checks how they join, lock, compose matrices, optimise
 * and wrap. ChrelConcat and ChrelMerge give a transform that holds references to its parts and
 * asks them for layouts, flags and matrix pieces, so a test can flip a field on a part and look at
 * the whole again. Pixel lambdas and marker values show which part ran and in which order. The
 * factory hooks and the profile pair maker are process-wide state, which the fixture resets around
 * a test. The wrapper tests go through registries in the context that list wrappers without owning
 * them.
 */
#include "chrel/transforms/chrel_composite_transforms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "chrel/core/chrel_pooled.h"
#include "chrel/transforms/chrel_hdr_toning.h"
#include "chrel/transforms/chrel_special_transforms.h"
#include "chrel/transforms/chrel_transform_hooks.h"
#include "chrel/transforms/chrel_wrapper_transforms.h"
#include "chrel_fixture.h"
#include "transform_test_util.h"

namespace composite_transforms_test {

using namespace chrel;
using chreltest::C;
using chreltest::CodeOf;
using chreltest::LambdaTransform;

constexpr int32_t kRGB = int32_t(C("RGB "));
constexpr int32_t kXYZ = int32_t(C("XYZ "));
constexpr int32_t kGray = int32_t(C("GRAY"));

// A transform with matrix forms and loadable data whose load may fail.
class MatrixTransform : public LambdaTransform {
 public:
  using LambdaTransform::LambdaTransform;
  // Hands out the matrix only when the test has switched this form on; a refusal here is what
  // makes a concatenation refuse its own form. The tables are filled with 7 so that a composed
  // form shows whose output tables it took.
  bool GetXYZToRGBMatrix(ChrelXYZToRGBForm& form) override {
    if (!xyzToRgb) return false;
    std::copy(matrix, matrix + 9, form.matrix);
    for (auto& table : form.output)
      std::fill(std::begin(table), std::end(table), 7);
    return true;
  }
  // Uses 5 where the other form uses 7, so input tables and output tables can be told apart after
  // the two have been composed.
  bool GetRGBToXYZMatrix(ChrelRGBToXYZForm& form) override {
    if (!rgbToXyz) return false;
    std::copy(matrix, matrix + 9, form.matrix);
    for (auto& table : form.input)
      std::fill(std::begin(table), std::end(table), 5);
    return true;
  }
  bool GetXYZMatrix(ChrelXYZMatrix& m) override {
    if (!xyz) return false;
    std::copy(wide, wide + 9, m.matrix);
    return true;
  }
  // Throws before counting, so a failed load leaves the counter as it was. Lock reaches this
  // method, which lets a test make one part of a chain fail.
  void Load() override {
    if (failLoad) ThrowChrelException(kChrelScratchFailure);
    ++loads;
  }
  void Unload() override { ++unloads; }

  bool xyzToRgb = false, rgbToXyz = false, xyz = false, failLoad = false;
  int16_t matrix[9] = {};
  int32_t wide[9] = {};
  int loads = 0, unloads = 0;
};

// Owns every transform a test creates through Make or passes to Hold, so the tests can work with
// raw pointers that stay valid until TearDown.
class CompositeTest : public chreltest::ChrelContextTest {
 protected:
  // These tests install factories of their own, starting from none.
  void SetUp() override {
    ChrelContextTest::SetUp();
    ChrelSetOptimizedFactoryHooks({});
  }
  template <class T = LambdaTransform>
  T* Make(uint32_t kind, int32_t from, int32_t to, bool flatFrom = false,
          bool flatTo = false) {
    // Placed in the context's allocator, so the object must be gone before the context is disposed
    // of.
    T* t = new (context_->Allocator())
        T(context_, kind, from, to, false, flatFrom, flatTo);
    Hold(t);
    return t;
  }
  // Takes over the caller's reference and adds none: a transform fresh from Make has a count of 1.
  // A call that returns an existing transform must therefore add a reference of its own, or Hold
  // would later release one too many.
  ChrelTransform* Hold(ChrelTransform* t) {
    held_.push_back(std::make_unique<ChrelRef<ChrelTransform>>(t));
    return t;
  }
  // The references go first, while the context that owns the transforms still exists; the base
  // class ends the context's part last. The hooks and the maker are global and would otherwise
  // leak into the next test.
  void TearDown() override {
    held_.clear();
    ChrelSetOptimizedFactoryHooks({});
    ChrelSetProfilePairMaker(nullptr);
    ChrelContextTest::TearDown();
  }
  std::vector<std::unique_ptr<ChrelRef<ChrelTransform>>> held_;
};

TEST_F(CompositeTest, IdentitiesFoldAway) {
  LambdaTransform* t = Make(0, kRGB, kXYZ);
  auto* nop = Hold(ChrelNOPTransform::Make(context_, 0, kRGB, false));
  // Read before the concatenation, because folding is expected to add exactly one reference for
  // the caller.
  const int32_t refs = t->RefCount();
  ChrelTransform* same = Hold(ChrelConcat(*nop, *t));
  EXPECT_EQ(same, t) << "the transform itself";
  EXPECT_EQ(t->RefCount(), refs + 1) << "with one more reference";

  auto* tail = Hold(ChrelNOPTransform::Make(context_, 0, kXYZ, false));
  EXPECT_EQ(Hold(ChrelConcat(*t, *tail)), t);

  // Kind 1 is a gamut check. It leaves pixels alone but still asks a question about them, so it
  // cannot be dropped behind t as a plain identity can. The result is instead an identity of that
  // kind which starts from RGB, t's source, not from XYZ, where the check was made.
  auto* gamut = Hold(ChrelNOPTransform::Make(context_, 1, kXYZ, false));
  ChrelTransform* check = Hold(ChrelConcat(*t, *gamut));
  EXPECT_NE(check, t);
  EXPECT_TRUE(check->IsIdentity());
  EXPECT_EQ(check->Kind(), uint32_t(kChrelGamutCheck));
  EXPECT_EQ(check->SourceSpace(), kRGB) << "over the first's source";

  // The check is made over RGB and the next transform reads gray, yet the two are expected to join
  // instead of throwing kChrelCannotConcat.
  auto* leadingGamut = Hold(ChrelNOPTransform::Make(context_, 1, kRGB, false));
  LambdaTransform* gray = Make(0, kGray, kGray);
  ChrelTransform* kept = Hold(ChrelConcat(*leadingGamut, *gray));
  EXPECT_NE(kept, gray) << "a leading gamut check is not folded";
}

TEST_F(CompositeTest, ConcatenationsThatDoNotMeet) {
  // Its destination has the same space code as the source of fromPCS, XYZ, so in the first case
  // below the flat flag alone decides.
  LambdaTransform* toFlat = Make(0, kRGB, kXYZ, false, true);
  LambdaTransform* fromPCS = Make(0, kXYZ, kRGB, false, false);
  // Ends in XYZ that is not flat, just as fromPCS begins. Space and flag agree, which leaves kind
  // 2 as the reason for the refusal.
  LambdaTransform* mixer = Make(2, kGray, kXYZ);
  LambdaTransform* rgb = Make(0, kRGB, kRGB);
  EXPECT_EQ(CodeOf([&] { (void)ChrelConcat(*toFlat, *fromPCS); }),
            kChrelCannotConcat)
      << "flat XYZ into PCS XYZ";
  EXPECT_EQ(CodeOf([&] { (void)ChrelConcat(*mixer, *fromPCS); }),
            kChrelCannotConcat);
  EXPECT_EQ(CodeOf([&] { (void)ChrelConcat(*rgb, *fromPCS); }),
            kChrelCannotConcat);
}

TEST_F(CompositeTest, ConcatenationTakesItsPartsLayoutsAndFlags) {
  LambdaTransform* a = Make(0, kRGB, kXYZ, false, true);
  LambdaTransform* b = Make(2, kXYZ, kXYZ, true, true);
  // Set on the second part alone: one part that cannot run in parallel holds the whole chain back,
  // and one over-range part makes the whole over-range.
  b->parallel = false;
  b->overRange = true;
  // The cast relies on neither part being an identity, since folding would return a transform of
  // another class.
  auto* c = static_cast<ChrelConcatTransform*>(Hold(ChrelConcat(*a, *b)));
  EXPECT_EQ(c->Kind(), uint32_t(kChrelMixer)) << "the second's kind";
  EXPECT_EQ(c->SourceSpace(), kRGB);
  EXPECT_TRUE(c->DestinationFlatXYZ());
  // The source layout comes from the first part and the destination layout from the second; the
  // XYZ between them does not show outside.
  EXPECT_EQ(c->NativeSource(0), C("PRGB"));
  EXPECT_EQ(c->NativeDest(0), C("PXYZ"));
  EXPECT_EQ(c->InputChannels(), 3u);
  EXPECT_FALSE(c->CanRunInParallel());
  EXPECT_TRUE(c->IsOverRange());
  // One reference belongs to the fixture, one to the concatenation.
  EXPECT_EQ(a->RefCount(), 2);
}

TEST_F(CompositeTest, LockingLocksBothPartsOrNeither) {
  auto* a = Make<MatrixTransform>(0, kRGB, kRGB);
  auto* b = Make<MatrixTransform>(0, kRGB, kRGB);
  ChrelTransform* c = Hold(ChrelConcat(*a, *b));
  c->Lock();
  EXPECT_EQ(a->LockCount(), 1u);
  EXPECT_EQ(b->LockCount(), 1u);
  c->Unlock();
  EXPECT_EQ(a->LockCount(), 0u);
  EXPECT_EQ(b->LockCount(), 0u);
  // The first lock has been fully undone, so the next Lock loads again and meets the failure. The
  // second part fails after the first is already locked, which is the case that needs a rollback.
  b->failLoad = true;
  EXPECT_EQ(CodeOf([&] { c->Lock(); }), kChrelScratchFailure);
  EXPECT_EQ(a->LockCount(), 0u) << "the first unlocked again";
  EXPECT_EQ(c->LockCount(), 0u);
}

TEST_F(CompositeTest, InPlaceConcatenationEqualsTheChunkedOne) {
  // Invert, then halve: neither its own inverse nor order-free.
  LambdaTransform* a = Make(0, kRGB, kRGB);
  a->pixels = chreltest::InvertPRGB;
  LambdaTransform* b = Make(0, kRGB, kRGB);
  // Copies word 0 of a pixel and halves the other three. Word i is read before it is written and
  // no other word is touched, so the lambda also works with source and destination being the same
  // buffer, as happens when no intermediate buffer is used.
  b->pixels = [](const void* s, void* d, uint32_t n) {
    const uint16_t* in = static_cast<const uint16_t*>(s);
    uint16_t* out = static_cast<uint16_t*>(d);
    for (uint32_t i = 0; i < 4 * n; ++i)
      out[i] = uint16_t(i % 4 ? in[i] / 2 : in[i]);
  };
  ChrelTransform* c = Hold(ChrelConcat(*a, *b));
  // 6000 pixels: enough that the chunked path needs several calls, while the direct path should
  // still need one.
  const uint32_t rows = 30, columns = 200;
  // A fixed seed gives the same pixels on each run.
  std::mt19937 random(9);
  std::vector<uint16_t> source(4 * rows * columns);
  // Keeps the values in 0..0x7FFF, so inverting from 0x8000 stays positive.
  for (auto& v : source) v = uint16_t(random() % 0x8000);

  // 'PRGB' has the middle layout's size: no intermediate buffer.
  std::vector<uint16_t> direct(source.size());
  // TransformBuffers is called directly, so the test holds the lock itself, across both runs. The
  // tests that go through Apply or ApplyToBuffers do without one.
  ChrelLockGuard lock(c);
  c->TransformBuffers(ChrelBufferDesc::Interleaved(C("PRGB"), source.data()),
                      ChrelBufferDesc::Interleaved(C("PRGB"), direct.data()),
                      rows, columns, false, context_->fEvalContext);
  EXPECT_EQ(a->calls.size(), 1u) << "the whole block at once";

  // Channel by channel into the same arrangement: the chunked path.
  std::vector<uint16_t> chunked(source.size());
  // Describes three of the four words of a PRGB pixel as separate channels. Channel k starts at
  // word 1 + k, pixels are 8 bytes apart and rows 8 * 200 = 1600 bytes, so the results land at the
  // same indices as in the direct run.
  ChrelBufferDesc planar;
  planar.space = kRGB;
  planar.channelCount = 3;
  planar.bytesPerChannel = 2;
  for (int k = 0; k < 3; ++k)
    planar.channels[k] = {chunked.data() + 1 + k, int32_t(8 * columns), 8, 0};
  // Forgets the call of the direct run, so that the count below is that of the chunked run alone.
  a->calls.clear();
  c->TransformBuffers(ChrelBufferDesc::Interleaved(C("PRGB"), source.data()),
                      planar, rows, columns, false, context_->fEvalContext);
  EXPECT_GT(a->calls.size(), 1u) << "chunks";
  // Word 0 is left out: the planar description does not name it, so only the direct run writes it.
  for (size_t i = 0; i < source.size(); ++i)
    if (i % 4) {
      ASSERT_EQ(chunked[i], direct[i]) << i;
    }
  // Fixes the order of the parts as well. A source of 0x2000 gives (0x8000 - 0x2000) / 2 = 0x3000,
  // while halving first would give 0x8000 - 0x1000 = 0x7000.
  EXPECT_EQ(direct[1], uint16_t((0x8000 - source[1]) / 2));
}

TEST_F(CompositeTest, MatrixFormsCompose) {
  // Compression 0.5 in flat XYZ, then an XYZ-to-RGB matrix.
  auto* compress = Hold(ChrelCompressXYZ::Make(context_, 0.5));
  auto* rgb = Make<MatrixTransform>(0, kXYZ, kRGB, true, false);
  rgb->xyzToRgb = true;
  // Twelve fractional bits, so 4096 stands for 1.0.
  const int16_t m[9] = {4096, -1024, 300, -2000, 5000, 100, 50, -400, 4000};
  std::copy(m, m + 9, rgb->matrix);
  ChrelTransform* c = Hold(ChrelConcat(*compress, *rgb));
  ChrelXYZToRGBForm form;
  ASSERT_TRUE(c->GetXYZToRGBMatrix(form));
  ChrelXYZMatrix k;
  ASSERT_TRUE(compress->GetXYZMatrix(k));
  for (int r = 0; r < 3; ++r)
    for (int col = 0; col < 3; ++col) {
      // Row r of the second matrix times column col of the first, because the compression acts on
      // the pixel before m does. Its matrix has 16 fractional bits, hence the division by 65536,
      // and the sum stays in m's 12 bits. A tolerance of 0.5 asks for rounding to the nearest
      // integer.
      double sum = 0;
      for (int i = 0; i < 3; ++i)
        sum += m[3 * r + i] * (k.matrix[3 * i + col] / 65536.0);
      EXPECT_NEAR(form.matrix[3 * r + col], sum, 0.5) << r << "," << col;
    }
  EXPECT_EQ(form.output[2][4096], 7) << "the second's output tables";

  // RGB to flat XYZ, then the compression: the RGB-to-XYZ form.
  auto* toXYZ = Make<MatrixTransform>(0, kRGB, kXYZ, false, true);
  toXYZ->rgbToXyz = true;
  const int16_t n[9] = {13000, 8000, 4000, 7000, 20000, 2000, 500, 3000, 25000};
  std::copy(n, n + 9, toXYZ->matrix);
  ChrelTransform* d = Hold(ChrelConcat(*toXYZ, *compress));
  ChrelRGBToXYZForm in;
  ASSERT_TRUE(d->GetRGBToXYZMatrix(in));
  EXPECT_EQ(in.input[1][200], 5);
  EXPECT_EQ(in.matrix[3], n[3]) << "Y's row passes unchanged";
  // Row 0 becomes the mean of the X and Y rows, rounded up at a half: (13000 + 7000 + 1) / 2 =
  // 10000 in integer division.
  EXPECT_EQ(in.matrix[0], (n[0] + n[3] + 1) / 2) << "X pulled half way to Y";

  // RGB to XYZ then XYZ to RGB: the RGB-to-RGB form, 14 fractional bits.
  auto* toXYZ2 = Make<MatrixTransform>(0, kRGB, kXYZ, false, true);
  toXYZ2->rgbToXyz = true;
  std::fill(toXYZ2->matrix, toXYZ2->matrix + 9, int16_t(0));
  // RGB-to-XYZ matrices carry 15 fractional bits, so 16384 is 0.5 here, whereas it would be 4.0 in
  // the 12 bits of m.
  toXYZ2->matrix[0] = toXYZ2->matrix[4] = toXYZ2->matrix[8] = 16384;  // 0.5
  ChrelTransform* e = Hold(ChrelConcat(*toXYZ2, *rgb));
  auto both = std::make_unique<ChrelRGBToRGBForm>();
  ASSERT_TRUE(e->GetRGBToRGBMatrix(*both));
  // m (12 bits) times 0.5, in 14 fractional bits.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(both->matrix[i], 2 * m[i]) << i;
  // The input tables are those of the first part and the output tables those of the second, as the
  // markers 5 and 7 show.
  EXPECT_EQ(both->input[0][0], 5);
  EXPECT_EQ(both->output8[0][0], 7);

  // A coefficient that leaves 16 bits refuses the form.
  rgb->matrix[0] = 32767;
  toXYZ2->matrix[0] = 32767;
  EXPECT_FALSE(e->GetRGBToRGBMatrix(*both));
  EXPECT_FALSE(
      Hold(ChrelConcat(*rgb, *Make(0, kRGB, kRGB)))->GetXYZToRGBMatrix(form))
      << "only where both parts hand out their pieces";
}

// A factory that accepts everything and makes an identity of the kind.
ChrelTransform* gLastFactoryInput = nullptr;
bool AcceptAll(ChrelTransform&) { return true; }
// Records what it was asked to speed up, without taking a reference, and returns an identity,
// which no LambdaTransform chain in the test is; IsIdentity therefore tells that a factory made
// the result.
ChrelTransform* MakeFast(ChrelTransform& t, uint32_t) {
  gLastFactoryInput = &t;
  return ChrelNOPTransform::Make(t.Owner(), t.Kind(), t.SourceSpace(),
                                 t.SourceFlatXYZ());
}
// Looks at neither part: an identity coming back is the sign that this hook answered.
ChrelTransform* ConcatOverRange(ChrelGlobals* context, ChrelTransform&,
                                ChrelTransform&, uint32_t) {
  return ChrelNOPTransform::Make(context, 0, int32_t(ChrelFourCC("RGB ")),
                                 false);
}

TEST_F(CompositeTest, OptimisationWithoutAndWithAFactory) {
  LambdaTransform* a = Make(0, kRGB, kRGB);
  LambdaTransform* b = Make(0, kRGB, kRGB);
  ChrelTransform* c = Hold(ChrelConcat(*a, *b));
  EXPECT_FALSE(c->CanOptimize()) << "no factory: no fast form";
  // Returns the chain itself with a reference added, which Hold then owns.
  EXPECT_EQ(Hold(c->MakeOptimized(1)), c);

  ChrelOptimizedFactoryHooks hooks;
  hooks.accepts = AcceptAll;
  hooks.make = MakeFast;
  hooks.concatOverRange = ConcatOverRange;
  ChrelSetOptimizedFactoryHooks(hooks);
  EXPECT_TRUE(c->CanOptimize());
  ChrelTransform* fast = Hold(c->MakeOptimized(1));
  EXPECT_TRUE(fast->IsIdentity());
  EXPECT_EQ(gLastFactoryInput, c) << "the whole concatenation";

  // Set on the part after c was built, so the flag has to be read from the part when MakeOptimized
  // runs.
  a->overRange = true;
  ChrelTransform* over = Hold(c->MakeOptimized(1));
  EXPECT_TRUE(over->IsIdentity()) << "the over-range concatenation";

  hooks.concatOverRange = nullptr;
  ChrelSetOptimizedFactoryHooks(hooks);
  gLastFactoryInput = nullptr;
  // With no over-range hook, the chain is no longer given to the factory as a whole. The parts are
  // optimised one by one and joined again; both come back as themselves here, so the result is a
  // new concatenation of the same a and b.
  auto* parts = dynamic_cast<ChrelConcatTransform*>(Hold(c->MakeOptimized(1)));
  ASSERT_NE(parts, nullptr) << "each part's own form, concatenated";
  EXPECT_NE(parts, c);
  EXPECT_EQ(parts->First(), a);
  EXPECT_EQ(parts->Second(), b);
}

TEST_F(CompositeTest, MergedTransforms) {
  // The transforms below differ from what main needs in one respect at a time: plain is not of
  // kind 2, pcs ends in XYZ that is not flat, mixer does not share main's source, and sameMixer is
  // not gray.
  LambdaTransform* main = Make(0, kRGB, kXYZ, false, true);
  LambdaTransform* mixer = Make(2, kGray, kXYZ, false, true);
  LambdaTransform* sameMixer = Make(2, kRGB, kXYZ, false, true);
  LambdaTransform* plain = Make(0, kGray, kXYZ, false, true);
  LambdaTransform* pcs = Make(2, kGray, kXYZ, false, false);
  EXPECT_EQ(CodeOf([&] { (void)ChrelMerge(*main, *plain, false); }),
            kChrelCannotMerge);
  EXPECT_EQ(CodeOf([&] { (void)ChrelMerge(*main, *pcs, false); }),
            kChrelCannotMerge);
  EXPECT_EQ(CodeOf([&] { (void)ChrelMerge(*main, *mixer, true); }),
            kChrelCannotMerge)
      << "same input needs the same source";
  EXPECT_EQ(CodeOf([&] { (void)ChrelMerge(*main, *sameMixer, false); }),
            kChrelCannotMerge)
      << "an extra channel is gray";

  // Main's three channels and one gray channel make four. With a shared input, as in the next
  // merge, the mixer reads main's channels and the count stays at three.
  ChrelTransform* extra = Hold(ChrelMerge(*main, *mixer, false));
  EXPECT_EQ(extra->InputChannels(), 4u) << "one more input channel";
  EXPECT_EQ(extra->Kind(), 0u);
  ChrelTransform* same = Hold(ChrelMerge(*main, *sameMixer, true));
  EXPECT_EQ(same->InputChannels(), 3u);

  // Without the same input the source must come channel by channel.
  std::vector<uint16_t> xyz(4 * 4);
  std::vector<uint16_t> rgba(4 * 4, 0x4000);
  EXPECT_EQ(CodeOf([&] {
              extra->ApplyToBuffers(rgba.data(), xyz.data(), 4, C("PRGB"),
                                    C("PXYZ"), false);
            }),
            kChrelUnsupportedLayout);

  // Main reads R, G, B; the mixer the fourth channel as gray, after main.
  std::vector<uint16_t> order;
  // Overwrites all words of the output, so anything the mixer had added earlier would be lost.
  main->pixels = [&](const void*, void* d, uint32_t n) {
    std::fill_n(static_cast<uint16_t*>(d), 4 * n, uint16_t(1));
    order.push_back(1);
  };
  // Adds to what is already in the output, so it needs main's result to be there. The source is
  // packed gray, one word per pixel, while the output has four.
  mixer->pixels = [&](const void* s, void* d, uint32_t n) {
    const uint16_t* g = static_cast<const uint16_t*>(s);
    uint16_t* out = static_cast<uint16_t*>(d);
    for (uint32_t i = 0; i < n; ++i)
      out[4 * i + 2] = uint16_t(out[4 * i + 2] + g[i]);
    order.push_back(2);
  };
  // Puts 0, 100, 200 and 300 into the fourth words of the pixels.
  for (int i = 0; i < 4; ++i) rgba[4 * size_t(i) + 3] = uint16_t(100 * i);
  ChrelBufferDesc planar;
  planar.space = kRGB;  // the main part's space, and one channel more
  planar.channelCount = 4;
  planar.bytesPerChannel = 2;
  // Four channels laid over one interleaved buffer: channel k starts at word k, and the next pixel
  // follows 8 bytes later. Channel 3 is the gray one.
  for (int k = 0; k < 4; ++k) planar.channels[k] = {rgba.data() + k, 8, 8, 0};
  extra->Apply(planar, ChrelBufferDesc::Interleaved(C("PXYZ"), xyz.data()), 1,
               4, false);
  EXPECT_EQ(order, (std::vector<uint16_t>{1, 2}));
  EXPECT_EQ(xyz[2], 1);
  // Main's 1 plus the 300 of the last pixel, in the word the mixer adds to.
  EXPECT_EQ(xyz[4 * 3 + 2], 301);
}

TEST_F(CompositeTest, InvertedGray) {
  ChrelTransform* t = Hold(ChrelMakeInvertGray(context_));
  uint16_t values[5] = {0, 0x8000, 0x9000, 0x2000, 0xFFFF};
  // Source and destination are the same array, so the inversion has to work in place. White is
  // 0x8000: 0x2000 becomes 0x6000, and inputs above white, such as 0x9000, end at 0 instead of
  // wrapping round.
  t->ApplyToBuffers(values, values, 5, C("G15K"), C("G15K"), false);
  EXPECT_EQ(values[0], 0x8000);
  EXPECT_EQ(values[1], 0);
  EXPECT_EQ(values[2], 0);
  EXPECT_EQ(values[3], 0x6000);
  EXPECT_EQ(values[4], 0);
}

TEST_F(CompositeTest, ToningChains) {
  ChrelToningRecord record;
  record.method = ChrelHDRToningTransform::kHighlightCompression;
  LambdaTransform* curve = Make(0, kRGB, kRGB);
  LambdaTransform* toDisplay = Make(0, kRGB, kRGB);
  ChrelTransform* chain = Hold(
      ChrelHDRToningTransform::Chain(context_, record, *curve, *toDisplay));
  auto* outer = dynamic_cast<ChrelConcatTransform*>(chain);
  ASSERT_NE(outer, nullptr);
  EXPECT_NE(dynamic_cast<ChrelHDRToningTransform*>(outer->First()), nullptr);
  // The three steps nest to the right: toning first, then a concatenation of the curve and the
  // step to the display.
  auto* rest = dynamic_cast<ChrelConcatTransform*>(outer->Second());
  ASSERT_NE(rest, nullptr);
  EXPECT_EQ(rest->First(), curve);
  EXPECT_EQ(rest->Second(), toDisplay);
}

// ---------------------------------------------------------------- wrappers

TEST_F(CompositeTest, BinaryWrappersAreSharedByKey) {
  LambdaTransform* source = Make(0, kRGB, kRGB);  // stands in for a profile
  LambdaTransform* t = Make(0, kRGB, kXYZ);
  LambdaTransform* again = Make(0, kRGB, kXYZ);
  ChrelBinaryKey key;
  key.sourceProfile = source;
  key.intent = 1;
  key.kind = 0;
  ChrelTransform* w = Hold(ChrelFindBinaryWrapper(*t, key));
  // The key alone decides. A different transform comes in with the same key, and the wrapper made
  // for the first one is returned.
  EXPECT_EQ(Hold(ChrelFindBinaryWrapper(*again, key)), w) << "the same handle";
  EXPECT_EQ(w->RefCount(), 2);
  key.intent = 0;
  ChrelTransform* other = Hold(ChrelFindBinaryWrapper(*again, key));
  EXPECT_NE(other, w);
  EXPECT_EQ(context_->fBinaryWrappers, other) << "newest first";

  auto* wrapper = static_cast<ChrelBinaryWrapper*>(w);
  EXPECT_EQ(wrapper->Wrapped(), t);
  EXPECT_EQ(wrapper->NativeSource(2), kChrelNoLayout);
  EXPECT_EQ(wrapper->NativeDest(1), kChrelNoLayout);
  // The fixture's reference plus one from each of the two wrappers, whose keys name the same
  // profile.
  EXPECT_EQ(source->RefCount(), 3) << "each wrapper holds its profile";
}

TEST_F(CompositeTest, RegistriesHoldNoReference) {
  LambdaTransform* t = Make(0, kRGB, kRGB);
  ChrelBinaryKey key;
  // Not passed to Hold, because the test has to release the last reference itself to watch the
  // registry empty.
  ChrelTransform* w = ChrelFindBinaryWrapper(*t, key);
  EXPECT_EQ(context_->fBinaryWrappers, w);
  // The last release takes the wrapper out of the list and drops its reference to t, which returns
  // to 1.
  w->Release();
  EXPECT_EQ(context_->fBinaryWrappers, nullptr);
  EXPECT_EQ(t->RefCount(), 1);

  LambdaTransform* fast = Make(0, kRGB, kRGB);
  ChrelTransform* o = ChrelFindOptimizedWrapper(*fast, *t, 1);
  ChrelTransform* same = ChrelFindOptimizedWrapper(*fast, *t, 1);
  EXPECT_EQ(o, same);
  // The mode is part of what identifies an optimised wrapper, so the same two transforms give a
  // second one.
  ChrelTransform* otherMode = ChrelFindOptimizedWrapper(*fast, *t, 0);
  EXPECT_NE(o, otherMode);
  otherMode->Release();
  // Both names stand for one wrapper with two references, so it takes both releases to clear the
  // list.
  same->Release();
  o->Release();
  EXPECT_EQ(context_->fOptimizedWrappers, nullptr);
}

ChrelTransform* gRebuilt = nullptr;
// Ownership goes to the caller; gRebuilt keeps a bare pointer, which stays usable while the
// wrapper holds the transform.
ChrelTransform* RebuildPair(ChrelGlobals* context,
                            const ChrelProfilePairRequest& r) {
  EXPECT_TRUE(r.runLengthCache);
  gRebuilt = ChrelNOPTransform::Make(context, r.kind,
                                     int32_t(ChrelFourCC("RGB ")), false);
  return gRebuilt;
}

// Records each progress call. The callback is a plain function, so the object travels through the
// void pointer; an answer of 0 asks for an abort.
struct Progress {
  std::vector<std::pair<uint32_t, uint32_t>> calls;
  int32_t answer = 1;
  static int32_t Call(uint32_t index, uint32_t total, void* self) {
    auto* p = static_cast<Progress*>(self);
    p->calls.push_back({index, total});
    return p->answer;
  }
};

TEST_F(CompositeTest, RebuildReplacesWhatWrappersStandFor) {
  ChrelSetProfilePairMaker(RebuildPair);
  LambdaTransform* t = Make(0, kRGB, kRGB);
  ChrelBinaryKey stale;
  // The context's engine is 0, so this key no longer agrees with it and the wrapper is due for
  // rebuilding.
  stale.engine = 0x42;  // no longer the selection
  auto* w =
      static_cast<ChrelBinaryWrapper*>(Hold(ChrelFindBinaryWrapper(*t, stale)));
  ChrelBinaryKey current;
  current.intent = 2;
  auto* fresh = static_cast<ChrelBinaryWrapper*>(
      Hold(ChrelFindBinaryWrapper(*t, current)));
  LambdaTransform* unoptimized = Make(0, kRGB, kRGB);
  auto* o = static_cast<ChrelOptimizedWrapper*>(
      Hold(ChrelFindOptimizedWrapper(*t, *unoptimized, 1)));

  // Locks the wrapper before the rebuild, so the exchange happens while the wrapped transform is
  // in use and the lock has to be carried over.
  w->Lock();
  EXPECT_EQ(t->LockCount(), 1u);
  Progress progress;
  ChrelRebuildWrappers(context_, Progress::Call, &progress);
  // Three wrappers exist, but two steps are reported.
  EXPECT_EQ(progress.calls,
            (std::vector<std::pair<uint32_t, uint32_t>>{{0, 2}, {1, 2}}));
  EXPECT_EQ(w->Wrapped(), gRebuilt);
  EXPECT_EQ(w->Key().engine, 0u);
  EXPECT_EQ(gRebuilt->LockCount(), 1u) << "the lock moved";
  EXPECT_EQ(t->LockCount(), 0u);
  EXPECT_EQ(fresh->Wrapped(), t) << "up to date: left alone";
  // The wrapper gives up t and asks the transform it was made from for an optimised form, which
  // for a LambdaTransform is the transform itself.
  EXPECT_EQ(o->Wrapped(), unoptimized)
      << "the unoptimised transform's own form";
  // The unlock must reach the new transform, since the old one has already lost its lock.
  w->Unlock();
  EXPECT_EQ(gRebuilt->LockCount(), 0u);

  progress.answer = 0;
  EXPECT_EQ(CodeOf([&] {
              ChrelRebuildWrappers(context_, Progress::Call, &progress);
            }),
            kChrelAborted);
}

}  // namespace composite_transforms_test
