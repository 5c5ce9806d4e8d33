/*
 * Answers the heap's questions about disks, memory and names from the platform. Free space is
 * worked out in one helper, whose failure drops a volume from the list but counts as 0 for a
 * folder, so that the heap makes no tiles there.
 */
#include "ormund/pixmaps/virtual/CVirtualHeapHost.h"

#include "platform/clock.h"
#include "platform/folders.h"
#include "platform/heap.h"
#include "platform/sysinfo.h"

namespace Ormund {

namespace {

constexpr uint32_t kMaxVolumes = 4;

uint64_t FreeBytes(const std::string& root, bool& ok) {
  uint32_t sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, totalClusters = 0;
  ok = platform::GetDiskFreeSpace(root, sectorsPerCluster, bytesPerSector, freeClusters,
                                  totalClusters);
  // Widened before multiplying: 16777216 clusters of 8 sectors of 512 bytes are 64 GiB, too much
  // for 32 bits.
  return uint64_t{freeClusters} * sectorsPerCluster * bytesPerSector;
}

}  // namespace

CVirtualHeapHost::~CVirtualHeapHost() = default;

std::vector<uint64_t> CVirtualHeapHost::VolumeFreeSpace() const {
  std::vector<uint64_t> volumes;
  const uint32_t drives = platform::LogicalDrives();
  for (uint32_t bit = 0; bit < 32 && volumes.size() < kMaxVolumes; ++bit) {
    if (!(drives & (1u << bit))) continue;
    const std::string root = platform::DriveRoot(bit);
    // Skipped drives do not count towards the four.
    if (platform::GetDriveType(root) != platform::kDriveFixed) continue;
    bool ok = false;
    const uint64_t free = FreeBytes(root, ok);
    if (ok) volumes.push_back(free);
  }
  return volumes;
}

uint64_t CVirtualHeapHost::FolderFreeSpace(const std::string& folder) const {
  bool ok = false;
  const uint64_t free = FreeBytes(folder, ok);
  return ok ? free : 0;
}

uint64_t CVirtualHeapHost::TotalPhysicalMemory() const { return platform::TotalPhysicalMemory(); }

std::string CVirtualHeapHost::TemporaryFolder() const {
  std::string folder = platform::TempFolder();
  // The heap appends file names directly, so the separator must be there. An empty folder stays
  // empty.
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

uint32_t CVirtualHeapHost::ProcessId() const { return platform::CurrentProcessId(); }

uint32_t CVirtualHeapHost::TickCount() const { return platform::TickCount(); }

CVirtualHeapHost& CVirtualHeapHost::System() {
  static CVirtualHeapHost host;
  return host;
}

}  // namespace Ormund
