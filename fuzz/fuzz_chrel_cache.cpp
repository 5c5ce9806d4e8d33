// The colour engine's profile cache file ("ChrelCache11.lst") read as the
// profile database reads it: the header, then the records it announces
// (at most 256 here), each usable one made into a database entry whose
// description is chosen from the stored texts and which is asked about
// every selector. The records read are written to a new cache through the
// cache's writer, which must read back record for record, byte for byte.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "chrel/api/chrel_api.h"
#include "chrel/core/chrel_status.h"
#include "chrel/database/chrel_cache_file.h"
#include "chrel/database/chrel_database.h"
#include "chrel/io/chrel_files.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_folder.h"

namespace {

using namespace chrel;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kMaxRecords = 256;

// A record's bytes, or none for a 'null' record.
using Records = std::vector<Bytes>;

struct Setup {
  fuzz::ScratchFolder scratch{"chrel_cache"};
  ChrelGlobals* context = nullptr;
  Setup() {
    fuzz::Require(ChrelCreateGlobals(&context, nullptr) == 0,
                  "a colour engine context");
  }
  ~Setup() { (void)ChrelDisposeGlobals(context); }  // at exit: nothing to do
  ChrelPath Path(const char* name) const {
    return ChrelUTF8ToWide((scratch.Path() / name).string());
  }
};

Setup& Get() {
  static Setup setup;
  return setup;
}

void AskSelectors(const ChrelDatabaseEntry& entry) {
  static const char* const kSelectors[] = {
      "2Out", "8Out", "abst", "cInp", "cOut", "cSIn", "cStd", "dOth",
      "dStd", "dlCC", "dlRR", "gInp", "gOut", "gStd", "iYCC", "mfri",
      "mfsi", "mfso", "mpci", "mpco", "rIni", "rIno", "rInp", "rOui",
      "rOuo", "rOut", "rStd", "rSti", "rSto", "none"};
  for (const char* s : kSelectors) {
    const uint32_t selector = uint32_t(uint8_t(s[0])) << 24 |
                              uint32_t(uint8_t(s[1])) << 16 |
                              uint32_t(uint8_t(s[2])) << 8 | uint8_t(s[3]);
    for (const bool mp : {false, true}) {
      try {
        (void)entry.Matches(selector, mp);
      } catch (const ChrelException& e) {
        fuzz::Require(!ChrelIsKnownSelector(selector),
                      "a known selector has an answer");
      }
    }
  }
}

// Reads the records the header announces, as far as they read.
Records ReadCache(Setup& s, const ChrelPath& path, ChrelCacheHeader& header,
                  bool makeEntries) {
  Records records;
  auto record = std::make_unique<ChrelScanRecord>();
  try {
    ChrelCacheReader reader(path);
    reader.ReadHeader(header);
    if (header.magic != kChrelCacheMagic ||
        header.version != kChrelCacheVersion)
      return records;
    const uint32_t count = std::min(header.fileCount, kMaxRecords);
    for (uint32_t i = 0; i < count; ++i) {
      bool usable = false;
      if (!reader.ReadRecord(*record, usable) || !usable) {
        records.emplace_back();
        continue;
      }
      if (makeEntries) {
        try {
          ChrelDatabaseEntry entry(s.context);
          ChrelEntryFromRecord(s.context, *record, entry);
          AskSelectors(entry);
        } catch (const ChrelException&) {
          // The database skips such an entry.
        }
      }
      try {
        records.push_back(ChrelEncodeCacheRecord(*record));
      } catch (const ChrelException&) {
        records.emplace_back();  // a path the cache cannot hold
      }
    }
  } catch (const ChrelException& e) {
    fuzz::Require(e.Code() != kChrelOutOfMemory,
                  "a cache file never runs out of memory");
  }
  return records;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  Setup& s = Get();
  const ChrelPath input = s.Path("ChrelCache11.lst");
  fuzz::PutFile(s.scratch.Path() / "ChrelCache11.lst", data, size);
  ChrelCacheHeader header;
  const Records records = ReadCache(s, input, header, true);
  if (records.empty()) return 0;

  header.fileCount = uint32_t(records.size());
  const ChrelPath again = s.Path("Again.lst");
  {
    ChrelCacheWriter writer;
    writer.Create(again, header);
    for (const Bytes& r : records) {
      if (r.empty())
        writer.WriteNull();
      else
        writer.Write(r);
    }
    fuzz::Require(!writer.Spoiled(), "the cache writes");
    writer.Commit();
  }
  ChrelCacheHeader readBack;
  fuzz::Require(ReadCache(s, again, readBack, false) == records,
                "the cache written reads back the same");
  fuzz::Require(readBack.fileCount == header.fileCount &&
                    readBack.fingerprintCRC == header.fingerprintCRC,
                "the header reads back the same");
  return 0;
}
