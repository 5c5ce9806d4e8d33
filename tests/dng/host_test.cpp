/*
 * Exercises a dng_host: its starting values, the way it passes allocation, cancellation and tile
 * work to the objects given at construction, and the way it reconciles requested image sizes. Two
 * helpers make those hand-offs visible: an allocator that counts requests and a sniffer that
 * throws after a set number of polls. ErrorOf turns a thrown error into its code and gives 0 when
 * nothing is thrown, so success and failure are compared alike.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dng/base/dng_abort_sniffer.h"
#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_host.h"
#include "dng/base/dng_memory.h"
#include "dng/image/dng_area_task.h"
#include "dng/image/dng_image.h"
#include "dng_test_util.h"

namespace host_test {

using twtest::ErrorOf;

class CountingAllocator : public dng_memory_allocator {
 public:
  std::unique_ptr<dng_memory_block> NewBlock(uint32_t size) override {
    ++blocks;
    return dng_memory_allocator::NewBlock(size);
  }
  int blocks = 0;
};

class CancelAfter : public dng_abort_sniffer {
 public:
  explicit CancelAfter(int polls) : left(polls) {}
  // The post-decrement lets `left` polls pass before the throw. With 1, the first poll tests 1 and
  // returns, the second tests 0 and throws.
  void CheckForAbort() override {
    ++polls;
    if (left-- <= 0) ThrowCancelled();
  }
  int left;
  int polls = 0;
};

TEST(DngHost, DefaultsAndAllocator) {
  dng_host host;
  EXPECT_EQ(&host.Allocator(), &DefaultMemoryAllocator());
  EXPECT_EQ(host.Sniffer(), nullptr);
  EXPECT_TRUE(host.NeedsMeta());
  EXPECT_TRUE(host.NeedsImage());
  EXPECT_FALSE(host.ForPreview());
  EXPECT_EQ(host.CropFactor(), 1.0);
  EXPECT_EQ(host.DngVersionToWrite(), 0u);
  host.SetSaveDNGVersion(0x01030000);
  EXPECT_EQ(host.DngVersionToWrite(), 0x01030000u);
  host.PollAbort();  // no sniffer: nothing happens

  CountingAllocator counting;
  dng_host own(&counting);
  EXPECT_EQ(own.AllocateBlock(16)->ByteCount(), 16u);
  std::unique_ptr<dng_image> image =
      own.MakeImage(dng_rect_int32(0, 0, 3, 4), 2, kPixelType_uint16);
  // One block comes from AllocateBlock and one from the image, so both planes of the 3 x 4 image
  // share a single block.
  EXPECT_EQ(counting.blocks, 2);
  EXPECT_EQ(image->Bounds(), dng_rect_int32(0, 0, 3, 4));
  EXPECT_EQ(image->Planes(), 2u);
  EXPECT_EQ(image->PixelType(), kPixelType_uint16);
}

TEST(DngHost, AbortAndMemoryErrors) {
  dng_host host;
  EXPECT_TRUE(host.IsAbortOrMemoryError(dng_error_cancelled));
  EXPECT_TRUE(host.IsAbortOrMemoryError(dng_error_memory_full));
  EXPECT_FALSE(host.IsAbortOrMemoryError(dng_error_malformed));

  CancelAfter sniffer(1);
  dng_host polled(nullptr, &sniffer);
  EXPECT_EQ(ErrorOf([&] { polled.PollAbort(); }), 0);
  EXPECT_EQ(ErrorOf([&] { polled.PollAbort(); }), dng_error_cancelled);
  dng_abort_sniffer::PollForAbort(nullptr);
  EXPECT_FALSE(sniffer.IsThreadSafe());
  EXPECT_EQ(sniffer.Priority(), 2);
}

TEST(DngHost, NormalizeSizes) {
  struct Case {
    uint32_t minimum, preferred, maximum;
    uint32_t wantMinimum, wantPreferred, wantMaximum;
  };
  // A zero minimum is derived from the preferred size, and a zero maximum means no limit. The
  // maximum is applied first: 1024 with a limit of 500 becomes 500, and the minimum follows that
  // to 490, not 980. A given minimum is kept unless it exceeds the preferred size, as 800 does
  // with 600.
  const Case cases[] = {
      {0, 1024, 0, 980, 1024, 0},    {0, 700, 0, 700, 700, 0},
      {0, 1024, 500, 490, 500, 500}, {0, 0, 300, 300, 300, 300},
      {0, 200, 0, 160, 200, 0},      {0, 1536, 0, 1470, 1536, 0},
      {0, 2000, 0, 1960, 2000, 0},   {100, 1024, 0, 100, 1024, 0},
      {800, 600, 0, 600, 600, 0},    {0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    dng_host host;
    host.SetMinimumSize(c.minimum);
    host.SetPreferredSize(c.preferred);
    host.SetMaximumSize(c.maximum);
    host.NormalizeSizes();
    EXPECT_EQ(host.MinimumSize(), c.wantMinimum) << c.preferred;
    EXPECT_EQ(host.PreferredSize(), c.wantPreferred) << c.preferred;
    EXPECT_EQ(host.MaximumSize(), c.wantMaximum) << c.preferred;
  }
}

TEST(DngHost, RunsAreaTasksOnTheCallingThread) {
  class Task : public dng_area_task {
   public:
    void BeginTask(uint32_t threads, const dng_point_int32& size,
                   dng_memory_allocator& a, dng_abort_sniffer*) override {
      calls.push_back("begin" + std::to_string(threads));
      tileSize = size;
      allocator = &a;
    }
    void ProcessTile(uint32_t thread, const dng_rect_int32& tile,
                     dng_abort_sniffer*) override {
      calls.push_back("tile" + std::to_string(thread));
      pixels += uint64_t(tile.H()) * tile.W();
    }
    void EndTask(uint32_t threads) override {
      calls.push_back("end" + std::to_string(threads));
    }
    std::vector<std::string> calls;
    dng_point_int32 tileSize;
    dng_memory_allocator* allocator = nullptr;
    uint64_t pixels = 0;
  };

  CountingAllocator counting;
  dng_host host(&counting);
  Task task;
  // Rectangles are top, left, bottom, right, so this is 300 rows by 100 columns. Two tiles give
  // four calls in order: begin, tile, tile, end.
  host.RunAreaTask(task, dng_rect_int32(0, 0, 300, 100));
  ASSERT_EQ(task.calls.size(), 4u);  // 2 tiles of 150 x 100
  EXPECT_EQ(task.calls.front(), "begin1");
  EXPECT_EQ(task.calls[1], "tile0");
  EXPECT_EQ(task.calls.back(), "end1");
  EXPECT_EQ(task.tileSize, dng_point_int32(150, 100));
  EXPECT_EQ(task.allocator, &counting);
  EXPECT_EQ(task.pixels, 30000u);

  // An abort between tiles leaves the end undone.
  CancelAfter sniffer(1);
  dng_host polled(nullptr, &sniffer);
  Task aborted;
  // The one poll that passes is used up by the time the first tile is done, and the next throws
  // out of RunAreaTask. A task therefore cannot rely on EndTask for its cleanup.
  EXPECT_EQ(ErrorOf([&] {
              polled.RunAreaTask(aborted, dng_rect_int32(0, 0, 600, 100));
            }),
            dng_error_cancelled);
  EXPECT_EQ(aborted.calls, (std::vector<std::string>{"begin1", "tile0"}));
}

}  // namespace host_test
