// The virtual heap over a host with volumes of any size, its swap files in
// a private test folder, and virtual pixmaps paged through it.
#include "ormund/pixmaps/virtual/CVirtualHeap.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>

#include "ormund/core/CException.h"
#include "ormund/pixmaps/kernels/PixelDrivers.h"
#include "ormund/pixmaps/process/CPixOperation.h"
#include "ormund/pixmaps/raster/CMemoryPixmap.h"
#include "ormund/pixmaps/virtual/CVirtualHeapHost.h"
#include "ormund/pixmaps/virtual/CVirtualPixmap.h"

namespace virtual_heap_test {

using namespace Ormund;
namespace fs = std::filesystem;

// Runs the process-wide heap against a host whose disk space, process id and tick count are fixed
// by the test. A heap test builds a FakeHost, passes it to Use and then fetches the heap with
// GetVirtualHeap(true), or lets a virtual pixmap work through it. The checks cover tile sizes,
// swap file layout and naming, eviction and write-back, and pixel data that has to survive paging.
// The heap must be released before its host goes away, which both the host's destructor and the
// fixture see to.
constexpr uint64_t kGiB = uint64_t{1} << 30;

class FakeHost : public CVirtualHeapHost {
 public:
  explicit FakeHost(std::vector<uint64_t> volumes) : volumes_(std::move(volumes)) {
    // The real process id keeps test programs running at the same time out of each other's
    // folders; the ProcessId below is a fixed one for the file names.
    folder_ = fs::temp_directory_path() / ("tw_vheap_" + std::to_string(::getpid()));
    fs::create_directories(folder_);
  }
  ~FakeHost() override {
    // The heap's swap files go before their folder.
    ReleaseVirtualHeap();
    fs::remove_all(folder_);
  }
  std::vector<uint64_t> VolumeFreeSpace() const override { return volumes_; }
  uint64_t FolderFreeSpace(const std::string&) const override { return folderFree; }
  uint64_t TotalPhysicalMemory() const override { return uint64_t{8} << 30; }
  std::string TemporaryFolder() const override { return folder_.string() + "/"; }
  uint32_t ProcessId() const override { return 4242; }
  uint32_t TickCount() const override { return 1000; }
  const fs::path& folder() const { return folder_; }

  uint64_t folderFree = 500 * kGiB;

 private:
  std::vector<uint64_t> volumes_;
  fs::path folder_;
};

// A heap over a fake host, released at the end of each test.
class VirtualHeap : public ::testing::Test {
 protected:
  // The old heap goes first, so that the next GetVirtualHeap(true) starts from this host and not
  // from a heap built on the previous one.
  void Use(FakeHost& host) {
    ReleaseVirtualHeap();
    SetVirtualHeapHost(&host);
  }
  // A host local to the test body is already destroyed here, so the pointer to it has to be
  // cleared before the next test.
  void TearDown() override {
    ReleaseVirtualHeap();
    SetVirtualHeapHost(nullptr);
  }
};

TEST(VirtualPixmapTiles, SizeByClassAndDepth) {
  struct Case {
    int32_t tileClass, depthLog2, width, height;
  };
  // A tile holds 256 << class bytes at any of these depths. Class 5 gives 8192 bytes, which at 32
  // bits a pixel is 2048 pixels, or 64 x 32; when the pixel count is an odd power of two, the
  // width is twice the height.
  const Case cases[] = {{0, 3, 16, 16},      {0, 0, 64, 32},   {5, 5, 64, 32},
                        {15, 3, 4096, 2048}, {8, 3, 256, 256}, {10, 5, 256, 256}};
  for (const Case& c : cases)
    EXPECT_EQ(CVirtualPixmap::TileSize(c.tileClass, c.depthLog2), CPoint(c.width, c.height))
        << c.tileClass << " " << c.depthLog2;
}

TEST_F(VirtualHeap, PresetsGiveSquareTilesAtEveryDepth) {
  FakeHost host({100 * kGiB});
  Use(host);
  {
    // The preset settles on the tile's shape and lets the class follow from the depth: 256 x 256
    // takes 64 KiB at 8 bits, class 8, and 256 KiB at 32 bits, class 10.
    CVirtualPixmap grey(3, 300, 300, 1, CVirtualPixmap::kPreset | 2, false, false);
    EXPECT_EQ(grey.GetTileClass(), 8);
    EXPECT_EQ(grey.GetTileWidth(), 256);
    EXPECT_EQ(grey.GetTileHeight(), 256);
    EXPECT_EQ(grey.GetTilesAcross(), 2);
    CVirtualPixmap wide(5, 300, 300, 1, CVirtualPixmap::kPreset | 2, false, false);
    EXPECT_EQ(wide.GetTileClass(), 10);
    EXPECT_EQ(wide.GetTileWidth(), 256);
    EXPECT_EQ(wide.GetRowBytes(), 1024);
    EXPECT_EQ(wide.GetPlaneStrideBytes(), 0);
  }
}

TEST_F(VirtualHeap, SwapFilesFollowTheVolumes) {
  struct Case {
    std::vector<uint64_t> volumes;
    size_t files;
  };
  const Case cases[] = {
      {{200 * kGiB}, 4},                 // three in the first pass, one in the second
      {{10 * kGiB}, 1},                  // none in the first pass
      {{10 * kGiB, 70 * kGiB}, 3},       // 70 GiB: one, then one more each
      {{4096 * kGiB, 4096 * kGiB}, 16},  // never more than 16
      {{}, 1},                           // no volume: one in the temporary folder
  };
  for (const Case& c : cases) {
    // A new host for each case: its destructor removes the folder, so files of one case cannot be
    // counted in the next.
    FakeHost host(c.volumes);
    Use(host);
    CVirtualHeap* heap = GetVirtualHeap(true);
    ASSERT_NE(heap, nullptr);
    EXPECT_EQ(heap->GetSwapFiles().size(), c.files);
    std::set<std::string> names;
    for (const auto& file : heap->GetSwapFiles()) {
      const fs::path path = file->GetPath();
      EXPECT_EQ(path.parent_path(), host.folder());
      // rfind with position 0 can match only at the start, which makes this a prefix test.
      EXPECT_EQ(path.filename().string().rfind("4242_1000_OVM_", 0), 0u);
      EXPECT_EQ(path.extension(), ".tmp");
      names.insert(path.filename().string());
    }
    // A set drops duplicates, so equal counts mean that all the names differ.
    EXPECT_EQ(names.size(), c.files);
    // The files are used without a name: none is left in the folder while
    // the heap is open, so a crash leaves no image data behind.
    CVirtualTile* tile = heap->AcquireTile(0, 1);
    heap->ReleaseTile(tile);
    EXPECT_TRUE(fs::is_empty(host.folder()));
    ReleaseVirtualHeap();
    EXPECT_TRUE(fs::is_empty(host.folder()));
  }
}

TEST_F(VirtualHeap, NamesCannotBeForeseenAndPlantedLinksAreLeftAlone) {
  FakeHost host({});
  // Links planted at the names a predictable scheme would use, pointing at
  // a file of someone else's.
  const fs::path victim = host.folder() / "victim";
  // Seven bytes, checked again by size at the end, so a truncated or extended file would show.
  std::ofstream(victim) << "keep me";
  for (int n = 0; n < 4; ++n)
    fs::create_symlink(victim, host.folder() / ("4242_1000_OVM_" + std::to_string(n) + ".tmp"));
  Use(host);
  CVirtualHeap* heap = GetVirtualHeap(true);
  ASSERT_EQ(heap->GetSwapFiles().size(), 1u);
  const std::string name = fs::path(heap->GetSwapFiles()[0]->GetPath()).filename().string();
  EXPECT_NE(name, "4242_1000_OVM_0.tmp");
  // Acquiring a tile puts the swap file to use; the planted links and their target are examined
  // only after that.
  CVirtualTile* tile = heap->AcquireTile(0, 1);
  heap->ReleaseTile(tile);
  ReleaseVirtualHeap();
  std::ifstream in(victim);
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "keep me");
  EXPECT_EQ(fs::file_size(victim), 7u);
  for (int n = 0; n < 4; ++n)
    EXPECT_TRUE(fs::is_symlink(host.folder() / ("4242_1000_OVM_" + std::to_string(n) + ".tmp")));
}

TEST_F(VirtualHeap, SmallClassesRefillSixtyFourKilobytesAtATime) {
  FakeHost host({100 * kGiB});
  Use(host);
  CVirtualHeap& heap = *GetVirtualHeap(true);
  // A class 3 tile has 2048 bytes, so 64 KiB makes 32 of them: one is handed out, 31 stay free,
  // and the swap file grows by the whole batch.
  CVirtualTile* tile = heap.AcquireTile(3, 1);
  EXPECT_EQ(tile->flags, CVirtualTile::kInUse);
  EXPECT_EQ(tile->Bytes(), 2048u);
  EXPECT_EQ(heap.GetFreeCount(3), 31u);
  EXPECT_EQ(heap.GetSwapFiles()[0]->GetSize(), 32u * 2048);
  // A class 9 tile is 128 KiB, already more than 64 KiB, so here the count of 3 decides: one is
  // handed out and two stay free. The batch starts in the file where the class 3 tiles end.
  CVirtualTile* big = heap.AcquireTile(9, 3);
  EXPECT_EQ(heap.GetFreeCount(9), 2u);
  EXPECT_EQ(big->FileOffset(), 32u * 2048);
  heap.ReleaseTile(tile);
  heap.ReleaseTile(big);
  EXPECT_EQ(heap.GetFreeCount(3), 32u);
}

TEST_F(VirtualHeap, NoSpaceMeansNoTile) {
  FakeHost host({});
  host.folderFree = 4 << 20;  // below the reserve
  Use(host);
  try {
    // The shortage is reported when a tile is asked for, as a CError, and not as a null pointer.
    GetVirtualHeap(true)->AcquireTile(0, 1);
    FAIL() << "no throw";
  } catch (const CError& e) {
    EXPECT_EQ(std::string(e.GetMessageText().GetUTF8View()), kVirtualHeapAcquireTileError);
    EXPECT_TRUE(e.WantsAlert());
  }
}

TEST_F(VirtualHeap, LocksKeepTilesAndDirtyReleasedTilesAreNotWritten) {
  FakeHost host({100 * kGiB});
  Use(host);
  CVirtualHeap& heap = *GetVirtualHeap(true);
  CVirtualTile* a = heap.AcquireTile(2, 1);
  CVirtualTile* b = heap.AcquireTile(2, 1);
  std::memset(heap.Lock(a, true), 0x5A, a->Bytes());
  (void)heap.Lock(a, false);
  heap.Unlock(a, true, false);  // locked twice, unlocked once
  std::memset(heap.Lock(b, true), 0x33, b->Bytes());
  heap.Unlock(b, true, false);
  // A limit of 0 pushes out whatever is not locked. Tile a still has one lock and stays in memory;
  // b has none and is written out, which is the single write counted below.
  heap.SetLimit(0);
  EXPECT_TRUE(a->IsResident());
  EXPECT_FALSE(b->IsResident());
  EXPECT_EQ(heap.GetWriteCount(), 1u);
  // b comes back from its swap file.
  EXPECT_EQ(heap.Lock(b, false)[100], 0x33);
  heap.Unlock(b, false, false);

  heap.Unlock(a, false, false);
  heap.ReleaseTile(a);  // dirty, and still not written
  EXPECT_EQ(heap.GetWriteCount(), 1u);
  heap.ReleaseTile(b);
}

TEST_F(VirtualHeap, AllocatorRequestsReleaseBuffers) {
  FakeHost host({100 * kGiB});
  Use(host);
  CVirtualHeap& heap = *GetVirtualHeap(true);
  EXPECT_EQ(CurrentMemoryReleaser(), &heap);
  std::vector<CVirtualTile*> tiles;
  for (int i = 0; i < 8; ++i) {
    // Locking gives the tile its buffer, and the unlock leaves that buffer resident but free to be
    // taken away.
    tiles.push_back(heap.AcquireTile(8, 1));
    (void)heap.Lock(tiles.back(), true);
    heap.Unlock(tiles.back(), false, false);
  }
  EXPECT_EQ(heap.GetTotalBytes(), 8u * 65536);
  // The request comes to 106250 bytes, so one buffer of 65536 is too little and two, 131072 bytes,
  // are enough.
  heap.ReleaseMemory(100000);  // plus 6250 of margin: two 64 KiB buffers
  EXPECT_EQ(heap.GetTotalBytes(), 6u * 65536);
  for (CVirtualTile* tile : tiles) heap.ReleaseTile(tile);
  // Released tiles leave their buffers with the heap for reuse, so the six remaining ones now
  // count as cached.
  EXPECT_EQ(heap.GetCachedBytes(), 6u * 65536);
}

TEST_F(VirtualHeap, PixmapSurvivesEvictionUnderASmallBudget) {
  FakeHost host({100 * kGiB});
  Use(host);
  {
    CVirtualPixmap pixmap(3, 512, 512, 2, 4, false, false);  // class 4: 64 x 64 tiles
    // The pixmap needs 8 x 8 tiles in each of 2 planes, 128 tiles of 4 KiB or 512 KiB, while the
    // budget holds only 16 of them. The copy therefore cannot finish without writing tiles out.
    GetVirtualHeap(true)->SetLimit(64 << 10);
    CMemoryPixmap source(8, 512, 512, 2, 1, 0);
    // i * 7 alone repeats every 256 bytes and would make all rows of 512 alike; adding i / 512
    // makes neighbouring rows differ, so a shifted row is noticed.
    for (uint32_t i = 0; i < source.GetStorage().GetSize(); ++i)
      source.GetBaseAddress()[i] = uint8_t(i * 7 + i / 512);
    kernels::CopyPixmap(pixmap, source, 0, -1, 0, -1);
    EXPECT_LE(GetVirtualHeap(false)->GetTotalBytes(), uint64_t{64} << 10);
    EXPECT_GT(GetVirtualHeap(false)->GetWriteCount(), 0u);
    CMemoryPixmap back(8, 512, 512, 2, 1, 0);
    kernels::CopyPixmap(back, pixmap, 0, -1, 0, -1);
    EXPECT_EQ(
        std::memcmp(back.GetBaseAddress(), source.GetBaseAddress(), source.GetStorage().GetSize()),
        0);
  }
}

TEST_F(VirtualHeap, InterleavedTablesAndResizing) {
  FakeHost host({100 * kGiB});
  Use(host);
  CVirtualPixmap p(3, 40, 20, 3, 0, true, true);  // 16 x 16 tiles: 3 x 2 of them
  EXPECT_EQ(p.GetTiles().GetCount(), 18u);
  // Planes of one position lie side by side here: a column step is 3 entries and a row step 3 x 3
  // = 9, giving index 14.
  EXPECT_EQ(p.TileIndex(1, 1, 2), 1u * 3 + 1 * 9 + 2);
  CVirtualPixmap q(3, 40, 20, 3, 0, false, false);
  // Here each plane has a table of 3 x 2 = 6 entries of its own, so plane 2 starts at 12 and the
  // index is 16.
  EXPECT_EQ(q.TileIndex(1, 1, 2), 1u + 1 * 3 + 2 * 6);
  EXPECT_EQ(q.GetTiles().GetTile(0), nullptr);
  q.SetSize(20, 20);
  EXPECT_EQ(q.GetTiles().GetCount(), 2u * 2 * 3);
  // The pixmap began with an empty table, yet after resizing the last of its 12 entries holds a
  // tile.
  EXPECT_NE(q.GetTiles().GetTile(11), nullptr);
  EXPECT_EQ(q.GetBounds(), CRect(0, 0, 20, 20));
  q.SetOrigin(-5, 3);
  // Columns count from the origin: x = 10 is 15 pixels from -5 and still in the first 16-pixel
  // tile, while x = 11 is 16 away and opens the second.
  EXPECT_EQ(q.GetTileColumn(10), 0);
  EXPECT_EQ(q.GetTileColumn(11), 1);
  EXPECT_EQ(q.ToLocalX(11), 0);
  EXPECT_EQ(q.GetLeft(1), 11);
}

TEST_F(VirtualHeap, ClearZeroesEveryTile) {
  FakeHost host({100 * kGiB});
  Use(host);
  CVirtualPixmap p(3, 50, 30, 1, 0, false, false);
  const uint8_t nine = 9;
  // Filled with a nonzero value first, so that the zeros found later must come from Clear and not
  // from fresh tiles.
  kernels::FillPixmap(p, &nine, 0, -1);
  p.Clear();
  CMemoryPixmap back(8, 50, 30, 1, 1, 0);
  kernels::CopyPixmap(back, p, 0, -1, 0, -1);
  for (uint32_t i = 0; i < back.GetStorage().GetSize(); ++i) ASSERT_EQ(back.GetBaseAddress()[i], 0);
}

}  // namespace virtual_heap_test
