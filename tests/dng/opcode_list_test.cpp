/*
 * Checks how opcode lists are read, written, digested and applied, and how an opcode area picks
 * rows and columns. Most tests spell a list out as big-endian bytes with Bytes, parse it through
 * ReadList into a dng_opcode_sequence, then compare the opcodes' parameter bytes or apply them to
 * a tiny image from Fixture. Others add opcodes built in memory, which take a different path
 * through the version check. Reading and applying are separate steps with separate errors: a list
 * may parse well and still be refused when applied. The last test damages a good list in many ways
 * and watches the allocator while it is read, applied and rewritten.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "dng/opcodes/dng_bad_pixels.h"
#include "dng/opcodes/dng_gain_map.h"
#include "dng/opcodes/dng_misc_opcodes.h"
#include "dng/opcodes/dng_opcode_list.h"
#include "dng/opcodes/dng_opcodes.h"
#include "dng/opcodes/dng_vignette.h"
#include "opcode_test_util.h"

using namespace optest;

namespace opcode_list_test {

// Reads a whole list held in `list` into a fresh sequence.
void ReadList(dng_host& host, dng_opcode_sequence& sequence, const Bytes& list,
              uint32_t byteCount) {
  // The stream ends where the real bytes end, while byteCount is only what the caller claims the
  // list occupies. Keeping the two apart lets a test claim more than is there.
  dng_stream stream(list.fData.data(), uint32_t(list.fData.size()));
  sequence.ReadFromStream(host, stream, byteCount, 0);
}

// Claims exactly the bytes that are present, which is what a well-formed list needs.
void ReadList(dng_host& host, dng_opcode_sequence& sequence,
              const Bytes& list) {
  ReadList(host, sequence, list, uint32_t(list.fData.size()));
}

// An opcode made in memory with any version, counting its applications.
class CountingOpcode : public dng_inplace_opcode {
 public:
  // The MapTable id is borrowed: the object is built directly, so no table is read, and
  // ProcessArea leaves the pixels alone.
  CountingOpcode(uint32_t version, uint32_t flags)
      : dng_inplace_opcode(dngOpcode_MapTable, version, flags) {}
  void ProcessArea(dng_negative&, uint32_t, dng_pixel_buffer&,
                   const dng_rect_int32&, const dng_rect_int32&) override {
    // One application may be split into several calls, so this counts calls to ProcessArea rather
    // than calls to Apply.
    ++tiles;
  }
  int tiles = 0;
};

// A list with one opcode of every implemented kind; those that build
// large tables come last, so that most damaged copies fail before them.
Bytes EveryKindList() {
  Bytes list;
  // This count must equal the number of headers below, and the expected ids in
  // EveryKindReadsBackOpcodeByOpcode follow the same order.
  list.U32(10);
  // After each header comes the byte count of the parameters: here four 32-bit edges, 16 bytes.
  list.Header(dngOpcode_TrimBounds).U32(16).U32(1).U32(1).U32(7).U32(7);
  // The size is 32 bytes of area, 4 of degree and, for degree 1, two 8-byte coefficients: 52,
  // written as 44 + 8.
  list.Header(dngOpcode_MapPolynomial, dng_opcode::kFlag_Optional)
      .U32(44 + 8)
      .Area(0, 0, 8, 8, 0, 1, 2, 2)
      .U32(1)
      .F64(0.25)
      .F64(0.5);
  // Rows 0 to 3 at row pitch 2 select rows 0 and 2, so the table must hold two floats. The fixed
  // 36 bytes are the area and the entry count.
  list.Header(dngOpcode_DeltaPerRow)
      .U32(36 + 4 * 2)
      .Area(0, 0, 4, 4, 0, 1, 2, 1);
  list.U32(2).F32(1.5f).F32(-2.0f);
  // Four columns at pitch 1 need four entries.
  list.Header(dngOpcode_ScalePerColumn).U32(36 + 4 * 4).Area(0, 0, 4, 4);
  list.U32(4).F32(1.0f).F32(2.0f).F32(0.5f).F32(0.25f);
  // The fixed 76 bytes are the area (32), the grid size (8), spacing (16), origin (16) and plane
  // count (4). Then come 2 x 2 x 1 gains of 4 bytes each.
  list.Header(dngOpcode_GainMap)
      .U32(76 + 4 * 2 * 2)
      .Area(0, 0, 0, 0)
      .U32(2)
      .U32(2)
      .F64(1.0)
      .F64(1.0)
      .F64(0.0)
      .F64(0.0)
      .U32(1)
      .F32(1.0f)
      .F32(1.5f)
      .F32(2.0f)
      .F32(2.5f);
  list.Header(dngOpcode_FixBadPixelsConstant).U32(8).U32(0).U32(1);
  // Three leading words (12 bytes), two points of 8 bytes and one rectangle of 16.
  list.Header(dngOpcode_FixBadPixelsList)
      .U32(12 + 16 + 16)
      .U32(0)
      .U32(2)
      .U32(1);
  // The points (3,2) and (5,6) are already in ascending order. Points come back sorted, so another
  // order here would break the byte-for-byte comparison.
  list.U32(3).U32(2).U32(5).U32(6).U32(1).U32(1).U32(3).U32(2);
  // An id without a class, with an odd parameter length: the next header follows directly, with no
  // padding to a 4-byte boundary.
  list.Header(77, dng_opcode::kFlag_Optional).U32(3).U8(0xAA).U8(0xBB).U8(0xCC);
  list.Header(dngOpcode_MapTable).U32(36 + 2 * 3).Area(0, 0, 4, 4).U32(3);
  list.U16(5).U16(6).U16(7);
  // Seven doubles, 56 bytes: five polynomial terms and the two coordinates of the centre.
  list.Header(dngOpcode_FixVignetteRadial, dng_opcode::kFlag_SkipIfPreview)
      .U32(56)
      .F64(0.1)
      .F64(0.2)
      .F64(0.0)
      .F64(0.0)
      .F64(-0.05)
      .F64(0.4)
      .F64(0.6);
  return list;
}

// Writes a constant over part of the image.
class PatchOpcode : public dng_filter_opcode {
 public:
  PatchOpcode() : dng_filter_opcode(dngOpcode_Private, dngVersion_1_3_0_0, 0) {}
  // The answer ignores the image bounds it is given, so on a 4 x 4 image the filter covers just
  // rows and columns 1 and 2.
  dng_rect_int32 AffectedBounds(const dng_rect_int32&) override {
    return dng_rect_int32(1, 1, 3, 3);
  }
  void ProcessArea(dng_negative&, uint32_t, dng_pixel_buffer&,
                   dng_pixel_buffer& dst, const dng_rect_int32& area,
                   const dng_rect_int32&) override {
    // Writes 9 to one plane, starting at plane 0, and touches nothing outside the area handed in.
    // Whatever lies beyond must reach the new image by some other means.
    dst.FillConstant(area, 0, 1, 9);
  }
};

// Counts every block and remembers the largest.
class WatchingAllocator : public dng_memory_allocator {
 public:
  std::unique_ptr<dng_memory_block> NewBlock(uint32_t size) override {
    // Recorded before the request is passed on, so a huge request counts even if the allocation
    // then fails.
    largest = std::max(largest, size);
    return dng_memory_allocator::NewBlock(size);
  }
  uint32_t largest = 0;
};

TEST(DngOpcodeList, EmptyList) {
  Fixture f;
  dng_opcode_sequence sequence(1);
  // The four bytes are the opcode count itself, which is the smallest complete list.
  ReadList(f.host, sequence, Bytes().U32(0), 4);
  EXPECT_TRUE(sequence.IsEmpty());
  // An empty list yields no block at all rather than a block holding a zero count, so callers must
  // test the pointer before using it.
  EXPECT_EQ(sequence.WriteToBlock(f.host), nullptr);
  EXPECT_EQ(sequence.MinimumVersion(true), 0u);

  dng_memory_stream digest(DefaultMemoryAllocator());
  sequence.DigestInto(digest);
  // Not even the count is written for an empty list, whereas a list with opcodes starts its digest
  // with it.
  EXPECT_EQ(digest.TotalLength(), 0u);
}

TEST(DngOpcodeList, EveryKindReadsBackOpcodeByOpcode) {
  Fixture f;
  const Bytes list = EveryKindList();
  dng_opcode_sequence sequence(2);
  ReadList(f.host, sequence, list);
  // Fatal on failure, because the loop below indexes ten opcodes.
  ASSERT_EQ(sequence.Count(), 10u);

  const uint32_t ids[10] = {6, 8, 10, 13, 9, 4, 5, 77, 7, 3};
  for (uint32_t i = 0; i < 10; ++i) {
    EXPECT_EQ(sequence.OpcodeAt(i).OpcodeID(), ids[i]);
    // The stage is the number given to the sequence's constructor; the list's bytes do not carry
    // it.
    EXPECT_EQ(sequence.OpcodeAt(i).Stage(), 2u);
    EXPECT_TRUE(sequence.OpcodeAt(i).WasReadFromStream());
  }
  // Index 7 is id 77. Its parameters are kept as raw bytes, which is how a list with an unknown
  // opcode can still be written back unchanged.
  EXPECT_NE(dynamic_cast<dng_opcode_Unknown*>(&sequence.OpcodeAt(7)), nullptr);

  // The written block is the list we read, byte for byte.
  std::unique_ptr<dng_memory_block> block = sequence.WriteToBlock(f.host);
  ASSERT_NE(block, nullptr);
  ASSERT_EQ(block->ByteCount(), list.fData.size());
  EXPECT_TRUE(
      std::equal(list.fData.begin(), list.fData.end(), block->Buffer_uint8()));

  // And reads back into an equal sequence.
  dng_opcode_sequence again(2);
  dng_stream stream(block->Data(), block->ByteCount());
  again.ReadFromStream(f.host, stream, block->ByteCount(), 0);
  ASSERT_EQ(again.Count(), sequence.Count());
  for (uint32_t i = 0; i < again.Count(); ++i) {
    const dng_opcode& a = sequence.OpcodeAt(i);
    const dng_opcode& b = again.OpcodeAt(i);
    EXPECT_EQ(a.OpcodeID(), b.OpcodeID());
    EXPECT_EQ(a.MinVersion(), b.MinVersion());
    EXPECT_EQ(a.Flags(), b.Flags());
    // Comparing the written parameter bytes covers each kind of opcode without needing its
    // concrete class.
    EXPECT_EQ(ParametersOf(a), ParametersOf(b)) << "opcode " << i;
  }
}

TEST(DngOpcodeList, InMemoryOpcodesWriteAndReadBack) {
  Fixture f;
  dng_opcode_sequence sequence(3);
  const uint16_t table[2] = {100, 200};
  const double poly[3] = {0.0, 1.0, 0.0};
  // Five floats, one for each row that the area used below selects: rows 0 to 9 at pitch 2 give 0,
  // 2, 4, 6 and 8.
  auto rows = f.host.AllocateBlock(4 * 5);
  for (uint32_t i = 0; i < 5; ++i)
    static_cast<float*>(rows->Data())[i] = float(i) * 10.0f;
  // A grid of 1 x 2 points and one plane, so exactly two gains have to be set.
  auto grid = std::make_unique<dng_gain_grid>(
      f.host.Allocator(), dng_point_int32(1, 2), dng_point_real64(1, 1),
      dng_point_real64(0, 0), 1);
  grid->Gains()[0] = 1.0f;
  grid->Gains()[1] = 2.0f;
  auto set = std::make_unique<dng_bad_pixel_set>();
  // Added out of order on purpose; the checks at the end expect them sorted.
  set->AddPoint(dng_point_int32(9, 9));
  set->AddPoint(dng_point_int32(3, 4));
  set->AddRect(dng_rect_int32(1, 1, 2, 5));

  // The sequence takes ownership of each opcode, and rows, grid and set are moved into theirs, so
  // none of those pointers may be used after its Add.
  sequence.Add(
      std::make_unique<dng_opcode_TrimBounds>(dng_rect_int32(0, 0, 8, 8)));
  sequence.Add(std::make_unique<dng_opcode_MapTable>(f.host, dng_opcode_area(),
                                                     table, 2));
  sequence.Add(
      std::make_unique<dng_opcode_MapPolynomial>(dng_opcode_area(), 2, poly));
  sequence.Add(std::make_unique<dng_opcode_DeltaPerRow>(
      dng_opcode_area(dng_rect_int32(0, 0, 10, 5), 0, 1, 2, 1),
      std::move(rows)));
  sequence.Add(
      std::make_unique<dng_opcode_GainMap>(dng_opcode_area(), std::move(grid)));
  sequence.Add(
      std::make_unique<dng_opcode_FixBadPixelsList>(std::move(set), 1));
  sequence.Add(std::make_unique<dng_opcode_FixVignetteRadial>(
      dng_radial_vignette_terms({1, 0, 0, 0, 0}, dng_point_real64(0.5, 0.5)),
      dng_opcode::kFlag_Optional));
  // Opcodes built in memory are told apart from ones read from a stream.
  // NewerVersionsAndUnknownIds shows them being treated differently when applied.
  EXPECT_FALSE(sequence.OpcodeAt(0).WasReadFromStream());
  EXPECT_EQ(sequence.OpcodeAt(0).MinVersion(), dngVersion_1_3_0_0);

  std::unique_ptr<dng_memory_block> block = sequence.WriteToBlock(f.host);
  ASSERT_NE(block, nullptr);
  dng_opcode_sequence again(3);
  dng_stream stream(block->Data(), block->ByteCount());
  again.ReadFromStream(f.host, stream, block->ByteCount(), 0);
  ASSERT_EQ(again.Count(), sequence.Count());
  for (uint32_t i = 0; i < again.Count(); ++i) {
    EXPECT_EQ(again.OpcodeAt(i).OpcodeID(), sequence.OpcodeAt(i).OpcodeID());
    EXPECT_EQ(again.OpcodeAt(i).Flags(), sequence.OpcodeAt(i).Flags());
    EXPECT_EQ(ParametersOf(again.OpcodeAt(i)),
              ParametersOf(sequence.OpcodeAt(i)))
        << "opcode " << i;
  }
  // The bad points come back sorted.
  const auto& list =
      dynamic_cast<dng_opcode_FixBadPixelsList&>(again.OpcodeAt(5)).List();
  // Index 5 is the sixth opcode added. The list is a reference into the sequence read back, which
  // must stay alive here.
  EXPECT_EQ(list.PointAt(0), dng_point_int32(3, 4));
  EXPECT_EQ(list.PointAt(1), dng_point_int32(9, 9));
}

TEST(DngOpcodeList, ListLongerThanItsOpcodesIsMalformed) {
  Fixture f;
  Bytes list;
  // The opcode ends after 22 bytes: 4 for the count, 12 for the header, 4 for the size and 2 of
  // parameters. The list claims 26.
  list.U32(1).Header(1234).U32(2).U16(0xBEEF).U32(0);  // 4 stray bytes
  dng_opcode_sequence sequence(1);
  EXPECT_EQ(ErrorOf([&] { ReadList(f.host, sequence, list); }),
            dng_error_malformed);
  // The opcode read before the failure stays.
  EXPECT_EQ(sequence.Count(), 1u);
  // Parameters cut short: the stream's own end-of-data error.
  Bytes cut;
  // The size promises 16 bytes but only two of the four edges follow.
  cut.U32(1).Header(dngOpcode_TrimBounds).U32(16).U32(1).U32(1);
  EXPECT_EQ(ErrorOf([&] { ReadList(f.host, sequence, cut); }),
            dng_error_past_end);
}

TEST(DngOpcodeList, CountsBeyondTheDataAreMalformedNotMemoryFull) {
  Fixture f;
  dng_opcode_sequence sequence(1);
  // An opcode count that the list's bytes cannot hold.
  EXPECT_EQ(ErrorOf([&] {
              // An opcode takes at least 16 bytes, 12 of header and 4 of size. 0x10000000 of them
              // need 2^32 bytes, more than the 0xFFFFFF00 claimed, yet a 32-bit product would wrap
              // to 0 and seem to fit.
              ReadList(f.host, sequence, Bytes().U32(0x10000000).Header(5),
                       0xFFFFFF00u);
            }),
            dng_error_malformed);
  EXPECT_TRUE(sequence.IsEmpty());
  // An unknown opcode claiming almost 4 GB of parameters.
  Bytes list;
  // Four bytes follow where almost 4 GB are claimed. The size has to be held against the data
  // before a buffer is allocated, or the error would be about memory instead.
  list.U32(1).Header(99).U32(0xFFFFFFF0u).U32(0);
  EXPECT_EQ(ErrorOf([&] { ReadList(f.host, sequence, list); }),
            dng_error_malformed);
  // Likewise a per-row table.
  Bytes rows;
  // Rows, entry count and byte size agree with one another, and 36 + 4 * 0x3FFFFFF0 still fits in
  // 32 bits as 0xFFFFFFE4. Only a comparison with the bytes really present can reject it.
  rows.U32(1)
      .Header(dngOpcode_DeltaPerRow)
      .U32(36 + 4 * 0x3FFFFFF0u)
      .Area(0, 0, 0x3FFFFFF0, 1)
      .U32(0x3FFFFFF0u);
  EXPECT_EQ(ErrorOf([&] { ReadList(f.host, sequence, rows); }),
            dng_error_malformed);
}

TEST(DngOpcodeList, PrivateOpcodeMustAlwaysApplyAndCannotBeStored) {
  Fixture f;
  Bytes list;
  // Id 0 is the private opcode, given here with four parameter bytes that the digest must leave
  // out.
  list.U32(2).Header(0, 0, 0x01040000).U32(4).U32(0x01020304);
  list.Header(dngOpcode_FixBadPixelsConstant).U32(8).U32(7).U32(0);
  dng_opcode_sequence sequence(1);
  ReadList(f.host, sequence, list);
  EXPECT_TRUE(sequence.MustAlwaysApply());
  // Reported as a program error and not as malformed data, since the list did parse; asking to
  // store it is the caller's mistake.
  EXPECT_EQ(ErrorOf([&] { sequence.WriteToBlock(f.host); }), dng_error_program);

  // The digest carries the private opcode's header only.
  dng_memory_stream digest(DefaultMemoryAllocator());
  // Set before writing, and it holds for the reads below too, as the same stream serves both.
  digest.SetBigEndian();
  sequence.DigestInto(digest);
  // That is the count (4), the private header (12), then the second opcode's header (12), size (4)
  // and parameters (8): 40 bytes.
  EXPECT_EQ(digest.TotalLength(), 4u + 12u + 12u + 4u + 8u);
  digest.SeekForReading(0);
  EXPECT_EQ(digest.ReadU32(), 2u);
  EXPECT_EQ(digest.ReadU32(), 0u);
  EXPECT_EQ(digest.ReadU32(), 0x01040000u);
  EXPECT_EQ(digest.ReadU32(), 0u);
  // The next opcode's id follows the private flags at once, so neither a size nor parameters were
  // written in between.
  EXPECT_EQ(digest.ReadU32(), uint32_t(dngOpcode_FixBadPixelsConstant));

  sequence.Clear();
  EXPECT_FALSE(sequence.MustAlwaysApply());
}

TEST(DngOpcodeList, NewerVersionsAndUnknownIds) {
  struct Case {
    uint32_t id;
    uint32_t flags;
    uint32_t version;
    // Zero means that ApplyAll is expected to succeed.
    int32_t applyError;
  };
  const Case cases[] = {
      // A version above the one understood: skipped only when optional.
      {dngOpcode_FixBadPixelsConstant, dng_opcode::kFlag_Optional, 0x01030001,
       0},
      {dngOpcode_FixBadPixelsConstant, 0, 0x01030001, dng_error_malformed},
      // An id without a class: silent only when optional.
      {200, dng_opcode::kFlag_Optional, dngVersion_1_3_0_0, 0},
      {200, 0, dngVersion_1_3_0_0, dng_error_malformed},
      {0, 0, dngVersion_1_3_0_0, dng_error_malformed},
  };
  // A new host and negative for each case, so no state carries over from one to the next.
  for (const Case& c : cases) {
    Fixture f;
    Bytes list;
    list.U32(1).Header(c.id, c.flags, c.version);
    if (c.id == dngOpcode_FixBadPixelsConstant)
      list.U32(8).U32(1).U32(0);
    else
      list.U32(0);
    dng_opcode_sequence sequence(1);
    // Not wrapped in ErrorOf: all five cases must parse. The refusal belongs to ApplyAll, when it
    // is known whether the opcode is needed.
    ReadList(f.host, sequence, list);
    auto image = f.Image(4, 4);
    // The bad-pixel cases look for the value 1, which this image does not contain, so the pixels
    // must remain 5 whether the opcode is skipped or refused.
    image->FillConstant(5, image->Bounds());
    EXPECT_EQ(ErrorOf([&] { sequence.ApplyAll(f.host, *f.negative, image); }),
              c.applyError)
        << c.id << " " << c.flags;
    EXPECT_EQ(Get16(*image, 0, 0), 5);
  }

  // The same version on an opcode built in memory is not refused.
  Fixture f;
  dng_opcode_sequence sequence(1);
  auto counting = std::make_unique<CountingOpcode>(0x01030001, 0);
  // Add takes the ownership, so this plain pointer is kept for reading the counter and is valid as
  // long as the sequence holds the opcode.
  CountingOpcode* opcode = counting.get();
  sequence.Add(std::move(counting));
  auto image = f.Image(4, 4);
  sequence.ApplyAll(f.host, *f.negative, image);
  // The number of tiles is the host's choice, so the test asks just for at least one.
  EXPECT_GT(opcode->tiles, 0);
}

TEST(DngOpcodeList, PreviewSkipsMarkTheNegative) {
  struct Case {
    uint32_t id;
    uint32_t flags;
    uint32_t version;
  };
  // Neither case could be applied normally: 200 has no class and 0x01050000 is too new. Flags 3
  // combine optional (1) with skip-if-preview (2), and the preview skip must still be the one that
  // marks the negative.
  const Case cases[] = {
      {200, dng_opcode::kFlag_SkipIfPreview, dngVersion_1_3_0_0},
      {dngOpcode_FixBadPixelsConstant, 3, 0x01050000},
  };
  for (const Case& c : cases) {
    Fixture f;
    // Has to be set before ApplyAll, which is where the skip is decided.
    f.host.SetForPreview(true);
    Bytes list;
    list.U32(1).Header(c.id, c.flags, c.version);
    if (c.id == dngOpcode_FixBadPixelsConstant)
      list.U32(8).U32(1).U32(0);
    else
      list.U32(0);
    dng_opcode_sequence sequence(1);
    ReadList(f.host, sequence, list);
    auto image = f.Image(4, 4);
    EXPECT_FALSE(f.negative->IsPreview());
    sequence.ApplyAll(f.host, *f.negative, image);
    // The mark records that the result lacks a step and so is fit for a preview only.
    EXPECT_TRUE(f.negative->IsPreview());
  }

  // Without the preview option the flag means nothing.
  Fixture f;
  dng_opcode_sequence sequence(1);
  // Flags 2 lack the optional bit, so outside a preview this is a required opcode nobody can run.
  ReadList(f.host, sequence, Bytes().U32(1).Header(200, 2).U32(0));
  auto image = f.Image(4, 4);
  EXPECT_EQ(ErrorOf([&] { sequence.ApplyAll(f.host, *f.negative, image); }),
            dng_error_malformed);
  EXPECT_FALSE(f.negative->IsPreview());
}

TEST(DngOpcodeList, MinimumVersionSkipsOptionalOpcodes) {
  Fixture f;
  dng_opcode_sequence sequence(1);
  ReadList(f.host, sequence,
           Bytes()
               .U32(1)
               .Header(200, dng_opcode::kFlag_Optional, 0x01040000)
               .U32(0));
  // With optional opcodes left out nothing remains, and the answer is 0 as for an empty list.
  EXPECT_EQ(sequence.MinimumVersion(false), 0u);
  EXPECT_EQ(sequence.MinimumVersion(true), 0x01040000u);
  sequence.Add(
      std::make_unique<dng_opcode_TrimBounds>(dng_rect_int32(0, 0, 2, 2)));
  // The required trim now sets the minimum, while the optional opcode's higher 0x01040000 is still
  // ignored.
  EXPECT_EQ(sequence.MinimumVersion(false), dngVersion_1_3_0_0);
}

TEST(DngOpcodeList, HostRunsTheListAndMayReplaceTheImage) {
  Fixture f;
  dng_opcode_sequence sequence(1);
  // Looks for the value 0. The fill below starts at 1, so no pixel matches and the filter must
  // pass the values through unchanged.
  sequence.Add(std::make_unique<dng_opcode_FixBadPixelsConstant>(0, 0));
  sequence.Add(
      std::make_unique<dng_opcode_TrimBounds>(dng_rect_int32(1, 1, 3, 4)));
  auto image = f.Image(4, 6);
  FillWith<uint16_t>(
      *image, [](int32_t r, int32_t c, uint32_t) { return 10 * r + c + 1; });
  const dng_image* before = image.get();
  f.host.RunOpcodeList(sequence, *f.negative, image);
  // The bad-pixel filter wrote a new image, which the trim cut down.
  EXPECT_NE(image.get(), before);
  // The trim keeps rows 1 to 2 and columns 1 to 3, and the result is moved to start at (0,0).
  EXPECT_EQ(image->Bounds(), dng_rect_int32(0, 0, 2, 3));
  // Former pixel (1,1): 10 + 1 + 1.
  EXPECT_EQ(Get16(*image, 0, 0), 12);
  // Former pixel (2,3): 20 + 3 + 1.
  EXPECT_EQ(Get16(*image, 1, 2), 24);
}

TEST(DngOpcodeList, PartialFilterKeepsTheRestOfTheImage) {
  Fixture f;
  PatchOpcode opcode;
  auto image = f.Image(4, 4);
  image->FillConstant(5, image->Bounds());
  const dng_image* before = image.get();
  // Apply is handed the owning pointer itself and replaces the image it holds, so earlier
  // references to the image must not be used afterwards.
  opcode.Apply(f.host, *f.negative, image);
  EXPECT_NE(image.get(), before);
  // The 2 x 2 patch holds 9. The other twelve pixels must have been copied from the old image,
  // because the filter did not write them.
  for (int32_t r = 0; r < 4; ++r)
    for (int32_t c = 0; c < 4; ++c)
      EXPECT_EQ(Get16(*image, r, c), r >= 1 && r < 3 && c >= 1 && c < 3 ? 9 : 5)
          << r << "," << c;
}

TEST(DngOpcodeArea, SelectedBounds) {
  struct Case {
    dng_rect_int32 area;
    uint32_t rowPitch;
    uint32_t colPitch;
    dng_rect_int32 tile;
    dng_rect_int32 want;
  };
  // In the first case the grid rows are 10, 13, 16, 19 and the columns 10, 14, 18. The tile starts
  // at row 12, so rows run from 13 to the end 20 and columns from 10 to 19, the ends being
  // exclusive. A tile outside the area gives an empty rectangle, while an empty area stands for
  // the whole tile.
  const Case cases[] = {
      {{10, 10, 20, 20}, 3, 4, {12, 0, 100, 100}, {13, 10, 20, 19}},
      {{10, 10, 20, 20}, 1, 1, {30, 30, 40, 40}, {0, 0, 0, 0}},
      {{0, 0, 0, 0}, 1, 1, {5, 6, 7, 8}, {5, 6, 7, 8}},
      // No grid row is left inside the overlap.
      {{0, 0, 10, 10}, 5, 1, {1, 0, 5, 10}, {0, 0, 0, 0}},
      // Pitches beyond the area select its first row and column only.
      {{-4, -4, 4, 4},
       0xFFFFFFFFu,
       0xFFFFFFFFu,
       {-100, -100, 100, 100},
       {-4, -4, -3, -3}},
  };
  for (const Case& c : cases) {
    dng_opcode_area area(c.area, 0, 1, c.rowPitch, c.colPitch);
    EXPECT_EQ(area.SelectedBounds(c.tile), c.want)
        << c.area.t << "," << c.area.l << " pitch " << c.rowPitch;
  }
}

TEST(DngOpcodeArea, ReadRejectsUnusableAreas) {
  struct Case {
    dng_rect_int32 r;
    uint32_t planes, rowPitch, colPitch;
    int32_t error;
  };
  // An empty rectangle is accepted with pitches of 1 but not with a row pitch of 2. Zero planes or
  // a zero pitch is refused even for a good rectangle.
  const Case cases[] = {
      {{0, 0, 4, 4}, 1, 1, 1, 0},
      {{0, 0, 4, 4}, 0, 1, 1, dng_error_malformed},
      {{0, 0, 4, 4}, 1, 0, 1, dng_error_malformed},
      {{0, 0, 4, 4}, 1, 1, 0, dng_error_malformed},
      {{0, 0, 0, 0}, 1, 2, 1, dng_error_malformed},
      {{0, 0, 0, 0}, 1, 1, 1, 0},
  };
  for (const Case& c : cases) {
    Bytes b;
    b.Area(c.r.t, c.r.l, c.r.b, c.r.r, 0, c.planes, c.rowPitch, c.colPitch);
    OpcodeStream s(b);
    dng_opcode_area area;
    EXPECT_EQ(ErrorOf([&] { area.Read(*s.stream); }), c.error);
  }
}

// Damaged copies of a list our writer made: every truncation and many bit
// flips must end in the layer's own error or a usable sequence, without a
// large allocation, and applying what was read must not crash either.
TEST(DngOpcodeList, DamagedListsFailCleanly) {
  // Declared before the host that points to it, so it is destroyed after the host and the
  // negative.
  WatchingAllocator allocator;
  dng_host host(&allocator);
  std::unique_ptr<dng_negative> negative = host.MakeNegative();

  // The good list is built with a separate host, which keeps its allocations out of the watched
  // figure.
  Fixture maker;
  dng_opcode_sequence original(1);
  ReadList(maker.host, original, EveryKindList());
  std::unique_ptr<dng_memory_block> block = original.WriteToBlock(maker.host);
  const std::vector<uint8_t> good(block->Buffer_uint8(),
                                  block->Buffer_uint8() + block->ByteCount());

  // Either outcome is accepted: a dng_exception or a sequence that applies and writes. Any other
  // exception type is not caught and fails the test.
  auto tryList = [&](const std::vector<uint8_t>& bytes, uint32_t byteCount) {
    dng_opcode_sequence sequence(1);
    try {
      dng_stream stream(bytes.data(), uint32_t(bytes.size()));
      sequence.ReadFromStream(host, stream, byteCount, 0);
      auto image =
          host.MakeImage(dng_rect_int32(0, 0, 12, 12), 1, kPixelType_uint16);
      image->FillConstant(300, image->Bounds());
      sequence.ApplyAll(host, *negative, image);
      sequence.WriteToBlock(host);
    } catch (const dng_exception&) {
    }
  };

  // Stops one byte short of the full list. The claimed size stays that of the whole, so each cut
  // must give an error, including the one at length 0.
  for (size_t length = 0; length < good.size(); ++length) {
    const std::vector<uint8_t> cut(good.begin(),
                                   good.begin() + ptrdiff_t(length));
    dng_opcode_sequence sequence(1);
    dng_stream stream(cut.data(), uint32_t(cut.size()));
    EXPECT_NE(ErrorOf([&] {
                sequence.ReadFromStream(host, stream, uint32_t(good.size()), 0);
              }),
              0)
        << "cut at " << length;
  }

  // One bit per byte, walking through the bit positions.
  for (size_t i = 0; i < good.size(); ++i) {
    std::vector<uint8_t> bad = good;
    // Byte 0 has bit 0 flipped, byte 9 has bit 1 flipped, and so on, which reaches counts, sizes,
    // ids and values without trying all eight bits of each byte.
    bad[i] ^= uint8_t(1u << (i % 8));
    tryList(bad, uint32_t(bad.size()));
  }
  // The limit of 1 MiB covers the truncated and the flipped lists together, since the largest
  // request is kept over the whole test. A corrupt count must be caught before it turns into a
  // buffer.
  EXPECT_LT(allocator.largest, 1u << 20);
}

}  // namespace opcode_list_test
