// The stage contract and the render pipe: areas, kinds, signs, tile sizes,
// buffers, scratch, aborts and threaded runs.
#include "fk/pipe/fk_pipe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include "dng/base/dng_abort_sniffer.h"
#include "dng/base/dng_exceptions.h"
#include "dng/dng_test_util.h"
#include "fk/pipe/fk_pipe_stage.h"
#include "pipe_test_stages.h"
#include "platform/topology.h"

namespace pipe_test {

using fktest::HalfStage32;
using fktest::InvertStage16;
using fktest::Pattern;
using fktest::PatternSource;
using fktest::RecordingSink;
using fktest::TestPipe;
using fktest::ThreadedHost;
using fktest::VerticalMean16;

using twtest::ErrorOf;

TEST(PipeStage, DefaultsTakeUnsignedSamplesInPlaceAndFailToProcess) {
  // A bare base stage supports neither sample kind, so a derived stage has to set fSupports16 or
  // fSupports32 itself before a pipe can use it.
  fk_pipe_stage s;
  EXPECT_FALSE(s.fSupports16);
  EXPECT_FALSE(s.fSupports32);
  EXPECT_FALSE(s.fAcceptsSigned16);
  EXPECT_TRUE(s.fAcceptsUnsigned16);
  EXPECT_TRUE(s.fInPlace);
  fk_pipe pipe;
  fk_pipe_buffer_16 b16;
  fk_pipe_buffer_32 b32;
  // The base processing methods throw instead of doing nothing, so a stage that claims a kind
  // without overriding the matching method fails loudly. ErrorOf turns the throw into its error
  // code.
  EXPECT_EQ(ErrorOf([&] { s.Process16(pipe, 0, b16, {}); }), 100000);
  EXPECT_EQ(ErrorOf([&] { s.Process32Into(pipe, 0, b32, b32); }), 100000);
  const dng_rect_int32 r(1, 2, 3, 4);
  // By default a stage needs just the area it produces and maps an area to itself. Stages that
  // read neighbours or move samples override these two.
  EXPECT_EQ(s.SrcArea(r), r);
  EXPECT_EQ(s.MapArea(r), r);
}

class GrowingStage : public fk_pipe_stage {
 public:
  dng_rect_int32 SrcArea(const dng_rect_int32& d) const override {
    // Two extra samples on every side make a source tile four larger in each direction than the
    // tile it serves.
    return dng_rect_int32(d.t - 2, d.l - 2, d.b + 2, d.r + 2);
  }
};

TEST(PipeStage, SrcTileSizeNeverExceedsTheClippedArea) {
  GrowingStage s;
  struct Case {
    // The tile is first clipped to the area and then grown through SrcArea. In the first case 512
    // x 512 over 100 x 50 becomes 100 x 50 and then 104 x 54; in the third, 512 x 16 over 10 rows
    // and 90 columns becomes 10 x 16 and then 14 x 20. A zero tile still gets its margin of four.
    dng_point_int32 tile;
    dng_rect_int32 area;
    dng_point_int32 expected;
  } cases[] = {
      {{512, 512}, {0, 0, 100, 50}, {104, 54}},
      {{32, 32}, {0, 0, 100, 50}, {36, 36}},
      {{512, 16}, {10, 10, 20, 100}, {14, 20}},
      {{0, 0}, {0, 0, 10, 10}, {4, 4}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(s.SrcTileSize(c.tile, c.area), c.expected);
  fk_pipe_stage plain;
  // An area with no rows but four columns gives a 0 x 4 tile, since each direction is clipped on
  // its own.
  EXPECT_EQ(plain.SrcTileSize({512, 512}, {5, 5, 5, 9}), dng_point_int32(0, 4));
}

TEST(PipeStage, DefaultMapAreaListKeepsOrderAndForwardDoesNothing) {
  class Shift : public fk_pipe_stage {
   public:
    dng_rect_int32 MapArea(const dng_rect_int32& s) const override {
      return OffsetRectBy(s, {1, 2});
    }
  } s;
  fk_area_list list = {{0, 0, 1, 1}, {5, 5, 6, 6}};
  fk_local_change_lists changes;
  // The default forward step leaves the list alone; a stage that wants its areas moved has to call
  // MapAreaList from its own override.
  s.ForwardAreaList(list, changes);
  EXPECT_EQ(list[0], dng_rect_int32(0, 0, 1, 1));
  // MapAreaList rewrites each entry in place through MapArea: one row down and two columns right
  // takes (0, 0, 1, 1) to (1, 2, 2, 3).
  s.MapAreaList(list, changes);
  EXPECT_EQ(list[0], dng_rect_int32(1, 2, 2, 3));
  EXPECT_EQ(list[1], dng_rect_int32(6, 7, 7, 8));
}

TEST(SimpleStage32, AFloatPipeAllocatesNoScratch) {
  ThreadedHost host;
  TestPipe pipe;
  auto* half = new HalfStage32(3);
  pipe.Append(new PatternSource(3, false, true), true);
  pipe.Append(half, true);
  // The last argument prefers kind 2, the 32-bit buffers. The half stage then works directly on
  // floats and has nothing to convert, so it reserves no scratch.
  pipe.Prepare(host, {0, 0, 64, 64}, 2);
  EXPECT_EQ(pipe.BufferKind(1), 2u);
  EXPECT_EQ(half->ScratchBytes(0), 0u);

  TestPipe pipe16;
  auto* half16 = new HalfStage32(3);
  pipe16.Append(new PatternSource(3, true, false), true);
  pipe16.Append(half16, true);
  pipe16.Prepare(host, {0, 0, 64, 64});
  EXPECT_EQ(pipe16.BufferKind(1), 1u);
  // On 16-bit buffers the float work goes through scratch, here the full 16 KB cap, and the tile
  // is cut into bands of rows that fit it.
  EXPECT_EQ(half16->ScratchBytes(0), 16384u);
}

TEST(SimpleStage32, ATooSmallBlockGivesOneRowBands) {
  // Ten planes of 512 columns: one float row is larger than the 16 KB cap.
  ThreadedHost host;
  TestPipe pipe;
  auto* half = new HalfStage32(10);
  auto* sink = new RecordingSink(10, true, false);
  pipe.Append(new PatternSource(10, true, false), true);
  pipe.Append(half, true);
  pipe.Append(sink, true);
  pipe.fTileSize = 512;
  // Three rows of 512 columns fit one tile. A float row takes at least 512 * 10 * 4 = 20480 bytes
  // against the cap of 16384, so the scratch has to exceed the cap to hold even one row.
  pipe.Run(host, {0, 0, 3, 512});
  // One row of the tile and of the 16-byte groups beside it.
  EXPECT_EQ(half->ScratchBytes(0),
            fk_pipe_buffer_32::SpaceNeeded({1, 520}, 10));
  ASSERT_EQ(half->fBands.size(), 3u);
  for (const dng_rect_int32& band : half->fBands) EXPECT_EQ(band.H(), 1u);
  // The last row and last plane are checked, where a wrong band or plane offset would show. The
  // tolerance of one covers the rounding from float back to 16 bits.
  const uint16_t v = Pattern(2, 300, 9);
  EXPECT_NEAR(sink->fSamples[RecordingSink::Key(2, 300, 9)],
              (v / 65535.0 * 0.5 + 0.25) * 65535.0, 1.0);
}

TEST(SimpleStage32, BandsCoverTheTileAndKeepTheSign) {
  ThreadedHost host;
  TestPipe pipe;
  auto* half = new HalfStage32(3);
  auto* sink = new RecordingSink(3, true, false);
  // The last two flags make the source accept signed samples and refuse unsigned ones, which makes
  // the pipe start out signed.
  pipe.Append(new PatternSource(3, true, false, true, false), true);
  pipe.Append(half, true);
  pipe.Append(sink, true);
  pipe.Run(host, {0, 0, 40, 100});
  EXPECT_TRUE(pipe.IsSigned(1));
  // The tile needs at least 40 * 100 * 3 * 4 = 48000 bytes as floats, about three times the
  // scratch, so one band cannot hold it.
  EXPECT_GT(half->fBands.size(), 1u);
  for (int32_t r = 0; r < 40; r += 7)
    for (int32_t c = 0; c < 100; c += 9) {
      // The expected value is worked out in unsigned terms although the buffers are signed, so a
      // sign lost in either conversion would be off by half the range.
      const double expect = (Pattern(r, c, 1) / 65535.0 * 0.5 + 0.25) * 65535.0;
      EXPECT_NEAR(sink->fSamples[RecordingSink::Key(r, c, 1)], expect, 1.0);
    }
}

// Hands on its source area less three columns on the left and eight on
// the right, so that the next stage's area starts three samples into a
// 16-byte group of the rows.
class TrimStage16 : public fk_pipe_stage {
 public:
  TrimStage16() {
    fSupports16 = true;
    fAcceptsSigned16 = true;
    fDstPlanes = 3;
  }
  dng_rect_int32 SrcArea(const dng_rect_int32& d) const override {
    // For an output of columns 0 to 51 the source has to write columns -3 to 59, which leaves
    // known samples on both sides of the area the later stages work on.
    return dng_rect_int32(d.t, d.l - 3, d.b, d.r + 8);
  }
  // The empty body is enough because the stage works in place: the buffer it is handed already
  // holds the source's samples.
  void Process16(fk_pipe&, uint32_t, fk_pipe_buffer_16&,
                 const dng_rect_int32&) override {}
};

// Counts the samples beside its area, in the columns the trim stage
// dropped, that differ from the pattern the source wrote there.
class BesideSink : public fk_pipe_stage {
 public:
  // The unsigned flag keeps its default of true, so the sink takes either sign and has to allow
  // for both when it compares.
  BesideSink() {
    fSupports16 = true;
    fAcceptsSigned16 = true;
    fDstPlanes = 3;
  }
  void Process16(fk_pipe&, uint32_t, fk_pipe_buffer_16& b,
                 const dng_rect_int32& a) override {
    // A signed buffer holds each sample with its top bit flipped. Reading it as unsigned and
    // flipping that bit again gives back the value the pattern has.
    const uint16_t flip = b.IsSigned() ? 0x8000 : 0;
    for (int32_t r = a.t; r < a.b; ++r)
      for (uint32_t p = 0; p < 3; ++p)
        for (int32_t c = a.l - 3; c < a.r + 8; ++c) {
          // On reaching the area the loop jumps to its right edge, so just the 3 columns before it
          // and the 8 after it are compared, 11 per row and plane.
          if (c == a.l) c = a.r;
          ++fChecked;
          fDiffer += (*b.Unsigned(r, c, p) ^ flip) != Pattern(r, c, p);
        }
  }
  // The counters are atomic because tiles may be processed on several threads.
  std::atomic<int> fChecked{0};
  std::atomic<int> fDiffer{0};
};

// The vector conversion back to 16 bits rewrites the whole 16-byte groups
// of each row, beside the area too: the float stage gives those samples
// back as they were, not as whatever its float scratch held, in one band
// and in several.
TEST(SimpleStage32, SamplesBesideTheAreaComeBackAsTheyWere) {
  // Four rows of 51 columns and three planes need about 2.4 KB as floats and fit one band; forty
  // need more than 24 KB and must be split.
  for (int32_t rows : {4, 40}) {
    SCOPED_TRACE(rows);
    ThreadedHost host;
    TestPipe pipe;
    auto* half = new HalfStage32(3);
    auto* sink = new BesideSink;
    pipe.Append(new PatternSource(3, true, false), true);
    pipe.Append(new TrimStage16, true);
    pipe.Append(half, true);
    pipe.Append(sink, true);
    pipe.Run(host, {0, 0, rows, 51});
    EXPECT_EQ(half->fBands.size() > 1, rows == 40);
    // The exact count proves that the comparison really ran, and that the area was a single tile:
    // a second tile would have added its own columns at each side. Four rows give 4 * 3 * 11 =
    // 132.
    EXPECT_EQ(sink->fChecked, rows * 3 * 11);
    EXPECT_EQ(sink->fDiffer, 0);
  }
}

// A one-stage pipe prepared over an area, to read the tile size.
dng_point_int32 TileFor(int32_t tileSize, const dng_rect_int32& area) {
  ThreadedHost host;
  TestPipe pipe;
  pipe.Append(new PatternSource(3, true, true), true);
  // The size has to be set before Prepare, which settles the tile that TileSize then returns.
  pipe.fTileSize = tileSize;
  pipe.Prepare(host, area);
  return pipe.TileSize();
}

TEST(Pipe, ExplicitTileSizesAreClampedAndRoundedToEight) {
  // A size above 512 is cut to 512 and others go down to a multiple of eight, 37 to 32. Clipping
  // to the area comes last, so a tile of 100 rows is allowed. Zero asks for the automatic size.
  EXPECT_EQ(TileFor(1000, {0, 0, 2000, 2000}), dng_point_int32(512, 512));
  EXPECT_EQ(TileFor(37, {0, 0, 2000, 2000}), dng_point_int32(32, 32));
  EXPECT_EQ(TileFor(200, {0, 0, 2000, 2000}), dng_point_int32(200, 200));
  EXPECT_EQ(TileFor(200, {0, 0, 100, 300}), dng_point_int32(100, 200));
  EXPECT_EQ(TileFor(0, {0, 0, 100, 300}), dng_point_int32(100, 300));
}

// Logs the tiles the pipe tries while shrinking.
class TileLogSink : public RecordingSink {
 public:
  TileLogSink() : RecordingSink(3, false, true) {}
  dng_point_int32 SrcTileSize(const dng_point_int32& t,
                              const dng_rect_int32& a) const override {
    // The pipe asks for the source size of each tile it considers, so logging here records the
    // whole search. The log is mutable because the query is const.
    fTried.push_back(t.v);
    return RecordingSink::SrcTileSize(t, a);
  }
  mutable std::vector<int32_t> fTried;
};

TEST(Pipe, AutomaticTilesShrinkByFourthRootsOfTwo) {
  ThreadedHost host;
  TestPipe pipe;
  auto* sink = new TileLogSink;
  pipe.Append(new PatternSource(3, false, true), true);
  pipe.Append(sink, true);
  pipe.Prepare(host, {0, 0, 2000, 2000});
  // Each size is about 0.841 of the one before, brought to a multiple of eight: 512 gives 430.5
  // and so 424, and 424 gives 356.5 and so 352.
  EXPECT_EQ(sink->fTried,
            (std::vector<int32_t>{512, 424, 352, 296, 248, 208, 168}));
  EXPECT_EQ(pipe.TileSize(), dng_point_int32(168, 168));
  EXPECT_LE(pipe.BufferBytesA(0), 409600u);
  // The size tried just before the last one was still too large: 208 * 208 * 3 * 4 is 519168
  // bytes, over the 409600 allowed. The search therefore stops at the first tile that fits.
  EXPECT_GT(fk_pipe_buffer_32::SpaceNeeded({208, 208}, 3), 409600u);
}

class CountedStage : public fk_pipe_stage {
 public:
  // The counter belongs to the test and is held by reference, so it has to outlive every stage,
  // including those the pipe deletes in its destructor.
  explicit CountedStage(int& alive) : fAlive(alive) { ++fAlive; }
  ~CountedStage() override { --fAlive; }
  int& fAlive;
};

TEST(Pipe, TheHundredAndFirstStageIsRefusedAndDeleted) {
  int alive = 0;
  {
    fk_pipe pipe;
    for (int i = 0; i < 100; ++i) pipe.Append(new CountedStage(alive), true);
    EXPECT_EQ(alive, 100);
    // With true the pipe owns the stage from the moment of the call, even when it refuses it. The
    // caller has no pointer left to delete, so a refusal without a delete would leak.
    EXPECT_EQ(ErrorOf([&] { pipe.Append(new CountedStage(alive), true); }),
              100000);
    EXPECT_EQ(alive, 100) << "the refused stage is gone";
    EXPECT_EQ(pipe.StageCount(), 100u);
    // This stage lives on the stack, so a pipe that deleted it after refusing it would corrupt
    // memory.
    CountedStage mine(alive);
    EXPECT_EQ(ErrorOf([&] { pipe.Append(&mine, false); }), 100000);
    EXPECT_EQ(alive, 101) << "a stage not owned is left alone";
  }
  EXPECT_EQ(alive, 0);
}

TEST(Pipe, AStageWithoutAKindFailsToPrepare) {
  ThreadedHost host;
  fk_pipe pipe;
  pipe.Append(new PatternSource(1, true, true), true);
  // A plain base stage supports neither 16 nor 32 bits, so Prepare has no kind to give it and
  // throws before any tile runs.
  pipe.Append(new fk_pipe_stage, true);
  EXPECT_EQ(ErrorOf([&] { pipe.Prepare(host, {0, 0, 8, 8}); }), 100000);
}

TEST(Pipe, TheGPUKindIsNeverChosen) {
  ThreadedHost host;
  TestPipe gpuOnly;
  auto* stage = new PatternSource(1, false, false);
  // The GPU flag is the sole support this stage claims, and it does not count as a usable kind.
  stage->fSupportsGPU = true;
  gpuOnly.Append(stage, true);
  EXPECT_EQ(ErrorOf([&] { gpuOnly.Prepare(host, {0, 0, 8, 8}); }), 100000);
  TestPipe pipe;
  auto* both = new PatternSource(1, true, true);
  both->fSupportsGPU = true;
  pipe.Append(both, true);
  // Kind 3 is the GPU. The request falls back to a kind the stage supports rather than failing.
  pipe.Prepare(host, {0, 0, 8, 8}, 3, 0);
  EXPECT_EQ(pipe.BufferKind(0), 1u) << "GPU asked for, 16-bit given";
  EXPECT_GT(pipe.ThreadCount(), 0u);
}

TEST(Pipe, KindsFollowPreferenceAndFallback) {
  ThreadedHost host;
  TestPipe pipe;
  pipe.Append(new PatternSource(3, true, true), true);
  pipe.Append(new HalfStage32(3), true);
  pipe.Append(new RecordingSink(3, false, true), true);
  // With no preference given, 16 bits wins where a stage supports it. The last stage takes floats
  // alone, so the pipe has to convert in front of it.
  pipe.Prepare(host, {0, 0, 8, 8});
  EXPECT_EQ(pipe.BufferKind(0), 1u);
  EXPECT_EQ(pipe.BufferKind(1), 1u);
  EXPECT_EQ(pipe.BufferKind(2), 2u);
  // A second Prepare chooses all the kinds again; preferring floats now moves the first two stages
  // as well.
  pipe.Prepare(host, {0, 0, 8, 8}, 2, 0);
  EXPECT_EQ(pipe.BufferKind(0), 2u);
  EXPECT_EQ(pipe.BufferKind(1), 2u);
}

TEST(Pipe, AlternatingKindsConvertAtEachChangeOnTwoBlocks) {
  ThreadedHost host;
  TestPipe pipe;
  auto* sink = new RecordingSink(3, true, false);
  pipe.Append(new PatternSource(3, true, false), true);
  pipe.Append(new HalfStage32(3), true);
  pipe.Append(new InvertStage16(3, false, true), true);
  pipe.Append(new fktest::RecordingSink(3, false, true), true);
  pipe.Append(new InvertStage16(3, false, true), true);
  pipe.Append(sink, true);
  // Make the float stage float-only.
  static_cast<HalfStage32*>(pipe.Stage(1))->fSupports16 = false;
  // The half stage's flag has to be cleared before this call, which settles the kinds. The kinds
  // run 1, 2, 1, 2, 1, 1, so there are four conversions.
  pipe.Run(host, {0, 0, 20, 30});
  for (uint32_t i : {0u, 2u, 4u, 5u}) EXPECT_EQ(pipe.BufferKind(i), 1u) << i;
  for (uint32_t i : {1u, 3u}) EXPECT_EQ(pipe.BufferKind(i), 2u) << i;
  EXPECT_GT(pipe.BufferBytesA(0), 0u);
  // The second block is in use too, since a change of kind moves the samples from one block to the
  // other.
  EXPECT_GT(pipe.BufferBytesB(0), 0u);
  for (int32_t r = 0; r < 20; r += 3)
    for (int32_t c = 0; c < 30; c += 4) {
      // The two inverting stages cancel out, which leaves the half stage's result as the value to
      // expect at the end.
      const double half = Pattern(r, c, 2) / 65535.0 * 0.5 + 0.25;
      EXPECT_NEAR(sink->fSamples[RecordingSink::Key(r, c, 2)], half * 65535.0,
                  1.0);
    }
}

TEST(Pipe, ASignedOnlyStageAfterAnUnsignedProducerGetsAFlippedBuffer) {
  ThreadedHost host;
  TestPipe pipe;
  auto* signedOnly = new InvertStage16(2, true, false);
  auto* sink = new RecordingSink(2, true, false);
  pipe.Append(new PatternSource(2, true, false, false, true), true);
  pipe.Append(signedOnly, true);
  pipe.Append(sink, true);
  pipe.Run(host, {0, 0, 16, 16});
  EXPECT_FALSE(pipe.IsSigned(0));
  EXPECT_TRUE(pipe.IsSigned(1));
  EXPECT_TRUE(pipe.IsSigned(2)) << "takes the sign it is handed";
  EXPECT_EQ(signedOnly->fWrongSign, 0);
  // Inverting and flipping the sign are both exclusive ors, so their order does not matter: 0x1234
  // is flipped to 0x9234, inverted to 0x6DCB and read back without the flip as 0xEDCB, the plain
  // inverse of 0x1234.
  EXPECT_EQ(sink->fSamples[RecordingSink::Key(3, 5, 1)],
            uint16_t(Pattern(3, 5, 1) ^ 0xFFFF));
}

// Acquires scratch, then asks a sniffer that has been told to stop.
class AbortingStage : public fk_pipe_stage {
 public:
  AbortingStage() {
    fSupports16 = true;
    fAcceptsSigned16 = true;
    fDstPlanes = 1;
  }
  void Prepare(fk_pipe& pipe, uint32_t, uint32_t, const dng_point_int32&,
               const dng_rect_int32&, dng_memory_allocator&,
               dng_abort_sniffer*) override {
    // Scratch has to be announced while preparing, with the size that processing will acquire; a
    // later request beyond the total reserved is refused.
    pipe.ReserveScratch(1000, "AbortingStage");
  }
  void Process16(fk_pipe& pipe, uint32_t t, fk_pipe_buffer_16&,
                 const dng_rect_int32&) override {
    pipe.AcquireScratch(t, 1000, "AbortingStage");
    fSeenMark = pipe.ScratchMark(t);
    fSeenSniffer = pipe.Sniffer(t);
    // The poll comes after the scratch is taken and may throw, so the stage never hands anything
    // back itself. Undoing the mark and the sniffer is left to the pipe.
    dng_abort_sniffer::PollForAbort(pipe.Sniffer(t));
  }
  uint32_t fSeenMark = 0;
  dng_abort_sniffer* fSeenSniffer = nullptr;
};

class StopSniffer : public dng_abort_sniffer {
 public:
  void CheckForAbort() override {
    if (fStop) ThrowCancelled();
  }
  bool fStop = false;
};

TEST(Pipe, AnAbortInsideAStageRestoresSnifferAndScratchMarks) {
  StopSniffer sniffer;
  ThreadedHost host(nullptr, nullptr);
  TestPipe pipe;
  auto* stage = new AbortingStage;
  pipe.Append(new PatternSource(1, true, false), true);
  pipe.Append(stage, true);
  pipe.Prepare(host, {0, 0, 8, 8});
  // The 1000 bytes are rounded up to 1024, a multiple of 64, and a gap of 64 follows.
  EXPECT_EQ(pipe.ScratchSize(), 1024u + 64);
  // Straight to the tile, as the runner would call it, then stop.
  pipe.ProcessTile(0, {0, 0, 8, 8}, &sniffer);
  EXPECT_EQ(stage->fSeenMark, 1088u);
  EXPECT_EQ(stage->fSeenSniffer, &sniffer);
  // The mark returns to zero after a normal tile as well, otherwise the next tile would find the
  // reservation used up.
  EXPECT_EQ(pipe.ScratchMark(0), 0u);
  // The same tile now throws halfway through the stage, so the checks below cover the exit by
  // exception.
  sniffer.fStop = true;
  EXPECT_EQ(ErrorOf([&] {
              pipe.ProcessTile(0, {0, 0, 8, 8}, &sniffer);
            }),
            100003);
  EXPECT_EQ(pipe.ScratchMark(0), 0u);
  // A sniffer left behind would be a dangling pointer once the caller's object is gone.
  EXPECT_EQ(pipe.Sniffer(0), nullptr);
}

TEST(Pipe, ScratchBeyondTheReservationIsAProgramError) {
  ThreadedHost host;
  TestPipe pipe;
  pipe.Append(new PatternSource(1, true, false), true);
  pipe.Append(new AbortingStage, true);
  pipe.Prepare(host, {0, 0, 8, 8});
  EXPECT_NE(pipe.AcquireScratch(0, 1000, "x"), nullptr);
  // The first piece used all 1088 bytes with its gap, so even 64 more are too many.
  EXPECT_EQ(ErrorOf([&] { pipe.AcquireScratch(0, 64, "x"); }), 100000);
  // Setting the mark back to zero makes the whole reservation available again.
  pipe.RestoreScratchMark(0, 0);
  void* a = pipe.AcquireScratch(0, 10, "x");
  void* b = pipe.AcquireScratch(0, 10, "x");
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
  // Ten bytes take 64 and the gap another 64, so neighbouring pieces start 128 apart.
  EXPECT_EQ(static_cast<uint8_t*>(b) - static_cast<uint8_t*>(a), 128);
}

// Hands out blocks holding 0xA5, as reused memory may.
class DirtyAllocator : public dng_memory_allocator {
 public:
  std::unique_ptr<dng_memory_block> NewBlock(uint32_t size) override {
    std::unique_ptr<dng_memory_block> block =
        dng_memory_allocator::NewBlock(size);
    // The known byte lets a test tell memory that the pipe has filled from memory it has not
    // touched.
    std::fill_n(block->Buffer_uint8(), size, uint8_t(0xA5));
    return block;
  }
};

// Scratch is filled as far as it has been handed out, with the gap after
// each piece; the rest of the block is left as it came.
TEST(Pipe, ScratchIsFilledAsItIsHandedOut) {
  // The fill byte is shared by all pipes, so the old value is kept and put back at the end for the
  // tests that follow.
  const uint8_t before = fk_pipe::FreshBufferFill();
  fk_pipe::SetFreshBufferFill(0x11);
  DirtyAllocator allocator;
  ThreadedHost host(&allocator);
  TestPipe pipe;
  pipe.Append(new PatternSource(1, true, false), true);
  pipe.Append(new AbortingStage, true);
  pipe.Prepare(host, {0, 0, 8, 8});
  // The loops below read up to 1088 bytes from the first piece, so a smaller block has to end the
  // test here.
  ASSERT_EQ(pipe.ScratchSize(), 1088u);
  const auto* a = static_cast<const uint8_t*>(pipe.AcquireScratch(0, 100, "x"));
  // 100 bytes take 128 and a 64-byte gap.
  size_t filled = 0;
  while (filled < 1088 && a[filled] == 0x11) ++filled;
  EXPECT_EQ(filled, 192u);
  const auto* b = static_cast<const uint8_t*>(pipe.AcquireScratch(0, 300, "x"));
  // The second piece starts right after the first one's gap, so the filled stretch can be followed
  // on from the same pointer.
  EXPECT_EQ(b, a + 192);
  while (filled < 1088 && a[filled] == 0x11) ++filled;
  // The 300 bytes take 320 and a gap of 64, which brings the filled part to 576 bytes.
  EXPECT_EQ(filled, 192u + 320 + 64);
  EXPECT_EQ(a[filled], 0xA5);
  fk_pipe::SetFreshBufferFill(before);
}

TEST(Pipe, ForwardAreaListRunsEveryStageInOrder) {
  class Offset : public fk_pipe_stage {
   public:
    explicit Offset(dng_point_int32 o) : fOffset(o) {}
    dng_rect_int32 MapArea(const dng_rect_int32& s) const override {
      return OffsetRectBy(s, fOffset);
    }
    void ForwardAreaList(fk_area_list& l, fk_local_change_lists& c) override {
      // The base version does nothing, so the stage has to ask for the mapping. The plain stage
      // between the two offsets keeps that default and lets the list pass unchanged.
      MapAreaList(l, c);
    }
    dng_point_int32 fOffset;
  };
  fk_pipe pipe;
  pipe.Append(new Offset({1, 0}), true);
  pipe.Append(new fk_pipe_stage, true);
  pipe.Append(new Offset({0, 5}), true);
  fk_area_list list = {{0, 0, 2, 2}};
  fk_local_change_lists changes;
  pipe.ForwardAreaList(list, changes);
  // The first stage gives (1, 0, 3, 2) and the last one moves that five columns to (1, 5, 3, 7).
  EXPECT_EQ(list[0], dng_rect_int32(1, 5, 3, 7));
}

// The same pipe at several thread counts and tile sizes.
std::map<uint64_t, uint16_t> RunMixedPipe(uint32_t threads, int32_t tile) {
  ThreadedHost host;
  TestPipe pipe(threads);
  auto* sink = new RecordingSink(3, true, false);
  pipe.Append(new PatternSource(3, true, true), true);
  pipe.Append(new HalfStage32(3), true);
  pipe.Append(new VerticalMean16(3), true);
  pipe.Append(new InvertStage16(3, true, true), true);
  pipe.Append(sink, true);
  pipe.fTileSize = tile;
  // The area starts at a negative row and an odd column, and its 150 rows and 260 columns are no
  // multiple of 32, so there are partial tiles at the edges.
  pipe.Run(host, {-7, 3, 143, 263});
  // Samples are stored by position, so the exact count shows that no position was missed.
  EXPECT_EQ(sink->fSamples.size(), 150u * 260 * 3);
  return sink->fSamples;
}

TEST(Pipe, ThreadCountsAndTileSizesGiveIdenticalOutput) {
  // One thread with the largest tile is the reference. The vertical mean reads across tile edges,
  // so a wrong margin or a shared buffer would make the smaller tiles or more threads differ.
  const auto reference = RunMixedPipe(1, 512);
  for (uint32_t threads : {1u, 2u, 8u})
    for (int32_t tile : {32, 512})
      EXPECT_TRUE(RunMixedPipe(threads, tile) == reference)
          << threads << " threads, tile " << tile;
}

// Counts the blocks it hands out, to any thread.
class CountingAllocator : public dng_memory_allocator {
 public:
  std::unique_ptr<dng_memory_block> NewBlock(uint32_t size) override {
    ++fBlocks;
    return dng_memory_allocator::NewBlock(size);
  }
  std::atomic<uint32_t> fBlocks{0};
};

// Preparing takes no memory for the workers and sizes the tile to the
// bands the workers take; each worker takes its two blocks at its first
// tile, and a second run takes none.
TEST(Pipe, WorkersTakeBlocksSizedToTheirBandsAndKeepThem) {
  // Fixed processor counts make the eight threads independent of the machine. The call with zeros
  // further down ends the override.
  platform::SetProcessorCountsForTesting(16, 8);
  CountingAllocator allocator;
  ThreadedHost host(&allocator);
  TestPipe pipe(8);
  auto* sink = new RecordingSink(3, true, false);
  pipe.Append(new PatternSource(3, true, false), true);
  pipe.Append(new VerticalMean16(3), true);
  pipe.Append(sink, true);
  const dng_rect_int32 area(0, 0, 200, 800);
  pipe.Prepare(host, area);
  EXPECT_EQ(allocator.fBlocks.load(), 0u);
  ASSERT_EQ(pipe.ThreadCount(), 8u);
  // Eight bands of 104 columns (the last 72), not the 296 of one thread.
  EXPECT_EQ(pipe.TileSize(), dng_point_int32(200, 104));

  pipe.Perform(host, area);
  const uint32_t taken = allocator.fBlocks.load();
  // Eight workers with two blocks each make 16.
  EXPECT_EQ(taken, 16u);
  for (uint32_t t = 0; t < 8; ++t) {
    // The mean needs one row above and one below, hence 202 rows. Which worker gets the narrow
    // last band is not fixed, so each size may lie between the two.
    EXPECT_GE(pipe.BufferBytesA(t),
              fk_pipe_buffer_16::SpaceNeeded({202, 72}, 3))
        << t;
    EXPECT_LE(pipe.BufferBytesA(t),
              fk_pipe_buffer_16::SpaceNeeded({202, 104}, 3))
        << t;
  }

  pipe.Perform(host, area);
  // The second run has the same bands, so the blocks already held are large enough.
  EXPECT_EQ(allocator.fBlocks.load(), taken);
  platform::SetProcessorCountsForTesting(0, 0);
  EXPECT_EQ(sink->fSamples.size(), 200u * 800 * 3);
  EXPECT_EQ(sink->fSamples[RecordingSink::Key(5, 700, 1)],
            uint16_t((uint32_t(Pattern(4, 700, 1)) + Pattern(6, 700, 1)) / 2));

  TestPipe alone(1);
  alone.Append(new PatternSource(3, true, false), true);
  alone.Append(new VerticalMean16(3), true);
  alone.Append(new RecordingSink(3, true, false), true);
  alone.Prepare(host, area);
  // Alone, the tile shrinks until a buffer fits 409600 bytes: 202 rows of 352 columns take 426624
  // bytes and are too many, 296 columns take 358752.
  EXPECT_EQ(alone.TileSize(), dng_point_int32(200, 296));
}

// A later run over a larger area than the first grows the blocks.
TEST(Pipe, ALargerRunGrowsTheBlocks) {
  ThreadedHost host;
  TestPipe pipe(1);
  auto* sink = new RecordingSink(1, true, false);
  pipe.Append(new PatternSource(1, true, false), true);
  pipe.Append(new VerticalMean16(1), true);
  pipe.Append(sink, true);
  // Preparing covers the larger area, so both runs stay within what was prepared while the blocks
  // follow the run itself.
  pipe.Prepare(host, {0, 0, 300, 300});
  pipe.Perform(host, {0, 0, 10, 10});
  const uint32_t small = pipe.BufferBytesA(0);
  EXPECT_EQ(small, fk_pipe_buffer_16::SpaceNeeded({12, 10}, 1));
  pipe.Perform(host, {0, 0, 300, 300});
  EXPECT_GT(pipe.BufferBytesA(0), small);
  EXPECT_EQ(sink->fSamples.size(), 300u * 300);
  // Row 299 is the last of the area, and its mean needs row 300, so the source must also have been
  // asked for the row beyond the edge.
  EXPECT_EQ(
      sink->fSamples[RecordingSink::Key(299, 299, 0)],
      uint16_t((uint32_t(Pattern(298, 299, 0)) + Pattern(300, 299, 0)) / 2));
}

// A source that leaves the last row of every tile it is asked for unwritten.
class ShortSource : public PatternSource {
 public:
  ShortSource() : PatternSource(1, true, false) {}
  void Process16(fk_pipe& pipe, uint32_t t, fk_pipe_buffer_16& b,
                 const dng_rect_int32& a) override {
    // The dropped row is part of the margin that the vertical mean reads, so the gap reaches the
    // output.
    PatternSource::Process16(pipe, t, b,
                             dng_rect_int32(a.t, a.l, a.b - 1, a.r));
  }
};

std::map<uint64_t, uint16_t> RunUnderPoison(uint8_t poison, bool shortSource) {
  const uint8_t before = fk_pipe::FreshBufferFill();
  fk_pipe::SetFreshBufferFill(poison);
  ThreadedHost host;
  TestPipe pipe(2);
  auto* sink = new RecordingSink(1, true, false);
  if (shortSource)
    pipe.Append(new ShortSource, true);
  else
    pipe.Append(new PatternSource(1, true, false), true);
  pipe.Append(new VerticalMean16(1), true);
  pipe.Append(sink, true);
  // Small tiles make each worker use its blocks several times: 100 x 90 gives 4 x 3 tiles. Samples
  // left from an earlier tile could hide a gap if the poison were not laid down again for each
  // tile.
  pipe.fTileSize = 32;
  pipe.Run(host, {0, 0, 100, 90});
  fk_pipe::SetFreshBufferFill(before);
  return sink->fSamples;
}

// Under a poison every buffer a stage writes starts as the poison, in every
// tile: a stage reading what nothing wrote gives output that follows it.
TEST(Pipe, APoisonShowsSamplesNoStageWrote) {
  // With a complete source the poison is overwritten before it is read, so two different bytes
  // give the same output. With the short source the unwritten rows carry the byte into the means
  // and the outputs differ.
  EXPECT_TRUE(RunUnderPoison(0x5A, false) == RunUnderPoison(0xC3, false));
  EXPECT_FALSE(RunUnderPoison(0x5A, true) == RunUnderPoison(0xC3, true));
}

}  // namespace pipe_test
