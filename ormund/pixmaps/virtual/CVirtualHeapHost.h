// What the virtual heap needs of the system: its volumes and their free
// space, the memory size, the temporary folder, the names' process id and
// tick count, and private files. The default reads the platform; tests
// give the heap volumes of any size without a disk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/files.h"

namespace Ormund {

class CVirtualHeapHost {
 public:
  virtual ~CVirtualHeapHost();

  // Free bytes of the volumes that may hold swap files, in drive order: at
  // most four fixed, accessible, non-optical ones; unreadable ones skipped.
  virtual std::vector<uint64_t> VolumeFreeSpace() const;
  // Free bytes of the volume holding a folder (0 when unreadable).
  virtual uint64_t FolderFreeSpace(const std::string& folder) const;
  virtual uint64_t TotalPhysicalMemory() const;
  // Where swap files go: the user's temporary folder, with its separator.
  virtual std::string TemporaryFolder() const;
  virtual uint32_t ProcessId() const;
  virtual uint32_t TickCount() const;

  // The default, over the platform.
  static CVirtualHeapHost& System();
};

}  // namespace Ormund
