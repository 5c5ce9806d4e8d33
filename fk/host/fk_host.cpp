/*
 * Supplies the DNG reader and writer with the engine's objects, threads and version choices, and
 * holds the state of one source file. The source digest, the sidecar functions and the negative
 * cache all depend on the folder and name, so both must be set before any of these is used. The
 * digest is kept after its first success and is the key for loading from the negative cache as
 * well as saving to it. Without a folder or name, the lookups report null, zero or false instead
 * of throwing.
 */
#include "fk/host/fk_host.h"

#include <new>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_memory.h"
#include "dng/io/dng_parse_utils.h"
#include "dng/io/dng_stream.h"
#include "dng/negative/dng_mosaic_info.h"
#include "dng/negative/dng_negative.h"
#include "fk/host/fk_content_digest.h"
#include "fk/host/fk_negative.h"
#include "fk/host/fk_negative_cache.h"
#include "fk/host/fk_opcode_pipes.h"
#include "fk/host/fk_settings_database.h"
#include "fk/host/fk_sniffer.h"
#include "fk/lens/warp/fk_radial_warp.h"
#include "fk/pipe/fk_image.h"
#include "fk/read/fk_exif.h"
#include "fk/read/fk_ifd.h"
#include "fk/read/fk_shared.h"
#include "fk/runtime/fk_area_task_runner.h"
#include "fk/runtime/fk_file_system.h"
#include "fk/settings/fk_default_manager.h"
#include "fk/settings/fk_file_helpers.h"
#include "fk/settings/fk_xmp.h"

namespace {

// Major and minor version take one byte each from the top, so 4.6 is 0x04060000 and a plain
// integer comparison puts versions in order.
constexpr uint32_t kVersion_4_1 = 0x04010000;
constexpr uint32_t kVersion_4_6 = 0x04060000;
constexpr uint32_t kVersion_5_4 = 0x05040000;
constexpr uint32_t kDngVersion_1_1 = 0x01010000;
constexpr uint32_t kDngVersion_1_3 = 0x01030000;

// Layouts from 6 on came after DNG 1.1.
constexpr uint32_t kFirstLayoutAfterDng11 = 6;

// A failed allocation is reported through the DNG layer's own memory error instead of
// std::bad_alloc. Exceptions from T's constructor pass through unchanged.
template <typename T, typename... Args>
std::unique_ptr<T> NewOrThrow(Args&&... args) {
  std::unique_ptr<T> p(new (std::nothrow) T(std::forward<Args>(args)...));
  if (!p) ThrowOutOfMemory();
  return p;
}

// The array size of 5 counts the literal's hidden terminator, so exactly four characters are
// accepted. "TIF\0" becomes 0x54494600.
constexpr uint32_t FourCC(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 |
         uint32_t(uint8_t(s[2])) << 8 | uint32_t(uint8_t(s[3]));
}

}  // namespace

fk_host::fk_host(dng_memory_allocator* allocator, dng_abort_sniffer* sniffer)
    : dng_host(allocator, sniffer) {
  // The base was built with a null sniffer, so the default one is installed here, while
  // fOwnedSniffer keeps it alive.
  if (!sniffer) {
    fOwnedSniffer = NewOrThrow<fk_default_sniffer>();
    SetSniffer(fOwnedSniffer.get());
  }
}

fk_host::~fk_host() {
  // Members are destroyed before the base class, so the base must not keep pointing at the owned
  // sniffer. One installed later by someone else is left in place.
  if (fOwnedSniffer && Sniffer() == fOwnedSniffer.get()) SetSniffer(nullptr);
}

uint32_t fk_host::DngVersionToWrite() {
  if (fCompatibilityVersion == 0) return dng_host::DngVersionToWrite();
  // Version 5.3 (0x05030000) gives DNG 1.1, and 5.4 itself already gives DNG 1.3.
  return fCompatibilityVersion < kVersion_5_4 ? kDngVersion_1_1
                                              : kDngVersion_1_3;
}

bool fk_host::SaveAsLinearDng(const dng_negative& negative) const {
  if (fCompatibilityVersion == 0) return dng_host::SaveAsLinearDng(negative);
  const dng_utf8_string& model = negative.ModelName();
  // Each camera has its own threshold. At version 4.3 the IS Pro is written linear, while the
  // S5Pro goes on to the layout test below.
  if (model.EqualsText("Fujifilm FinePix S5Pro", false) &&
      fCompatibilityVersion < kVersion_4_1)
    return true;
  if (model.EqualsText("Fujifilm IS Pro", false) &&
      fCompatibilityVersion < kVersion_4_6)
    return true;
  // A negative without mosaic info has no layout to check and ends at false.
  const dng_mosaic_info* mosaic = negative.GetMosaicInfo();
  if (mosaic && mosaic->fCFALayout >= kFirstLayoutAfterDng11 &&
      fCompatibilityVersion < kVersion_5_4)
    return true;
  return false;
}

void fk_host::RunAreaTask(dng_area_task& task, const dng_rect_int32& area) {
  // The rendezvous is null unless SetRendezvous was called, and is passed on as it is.
  PerformAreaTaskOnThreads(task, area, Allocator(), Sniffer(), fRendezvous);
}

std::unique_ptr<dng_exif> fk_host::MakeExif() { return NewOrThrow<fk_exif>(); }

std::unique_ptr<dng_xmp> fk_host::MakeXmp() {
  return NewOrThrow<fk_xmp>(Allocator());
}

std::unique_ptr<dng_shared> fk_host::MakeShared() {
  return NewOrThrow<fk_shared>();
}

std::unique_ptr<dng_ifd> fk_host::MakeIfd() { return NewOrThrow<fk_ifd>(); }

std::unique_ptr<dng_negative> fk_host::MakeNegative() {
  return fk_negative::Make(*this);
}

std::unique_ptr<dng_image> fk_host::MakeImage(const dng_rect_int32& bounds,
                                              uint32_t planes,
                                              uint32_t pixelType) {
  return NewOrThrow<fk_image>(bounds, planes, pixelType, Allocator());
}

std::unique_ptr<dng_opcode> fk_host::MakeOpcode(uint32_t opcodeID,
                                                dng_stream& stream) {
  // The opcode's constructor reads its data from the stream, so the class has to be chosen by ID
  // before anything is consumed.
  if (opcodeID == dngOpcode_WarpRectilinear)
    return std::make_unique<fk_opcode_WarpRectilinear>(stream);
  return dng_host::MakeOpcode(opcodeID, stream);
}

void fk_host::RunOpcodeList(dng_opcode_sequence& list, dng_negative& negative,
                            std::unique_ptr<dng_image>& image) {
  RunOpcodeListInPipes(*this, list, negative, image);
}

// Source file

void fk_host::AdoptSourceFolder(std::unique_ptr<fk_directory>& folder) {
  // A digest that is already known stays: neither this nor SetSourceName resets it. Folder and
  // name therefore have to be final before the first successful SourceDigest call.
  fSourceFolder = std::move(folder);
}

std::unique_ptr<fk_file> fk_host::SourceFile() const {
  if (!fSourceFolder || fSourceName.IsEmpty()) return nullptr;
  return fSourceFolder->File(fSourceName.Text(), false);
}

dng_md5_fingerprint fk_host::SourceDigest() {
  // The flag, not the digest's value, says whether the work is done. It is set last, so a missing
  // file or an exception leaves it false and the next call tries again.
  if (!fSourceDigestKnown) {
    std::unique_ptr<fk_file> file = SourceFile();
    if (!file) return dng_md5_fingerprint();
    fSourceDigest = FileContentDigest(*file);
    fSourceDigestKnown = true;
  }
  return fSourceDigest;
}

uint64_t fk_host::SourceModificationTime() const {
  std::unique_ptr<fk_file> file = SourceFile();
  // Zero stands for no source file, so callers cannot take it as a real time.
  return file ? file->ModificationTime() : 0;
}

// Sidecar

std::unique_ptr<fk_file> fk_host::OpenSidecarFile() const {
  if (!fSourceFolder || fSourceName.IsEmpty()) return nullptr;
  // Whatever goes wrong, there is no sidecar to read.
  try {
    return fSourceFolder->File(SidecarPath(fSourceName).Text(), false, true);
  } catch (...) {
    return nullptr;
  }
}

uint64_t fk_host::SidecarModificationTime() const {
  std::unique_ptr<fk_file> file = OpenSidecarFile();
  return file ? file->ModificationTime() : 0;
}

std::unique_ptr<dng_memory_block> fk_host::ReadSidecarFile(
    dng_utf8_string* path) {
  // Clearing first means that each null return below also leaves the path empty.
  if (path) path->Clear();
  std::unique_ptr<fk_file> file = OpenSidecarFile();
  if (!file) return nullptr;

  std::unique_ptr<dng_stream> stream = file->OpenStream(0, 4096);
  const uint64_t length = stream->TotalLength();
  // The block's size is 32-bit, and a real settings file is far smaller.
  if (length == 0 || length > kMaxSidecarBytes) return nullptr;

  std::unique_ptr<dng_memory_block> block = AllocateBlock(uint32_t(length));
  stream->SeekForReading(0);
  stream->ReadBytes(block->Data(), uint32_t(length));
  // Assigned only after the read has succeeded, so an exception while reading leaves the path
  // empty.
  if (path) *path = file->Path();
  return block;
}

// Hooks of a read

std::unique_ptr<dng_memory_block> fk_host::ReadImageResource(
    uint32_t /*type*/, uint32_t /*id*/) const {
  return nullptr;
}

bool fk_host::IgnoreSidecarsForDNG() const { return GetDNGIgnoreSidecars(); }

void fk_host::ApplySettingsFromDatabase(dng_negative& negative,
                                        uint64_t settingsTime) {
  if (!fUseSettingsDatabase) return;
  // A negative of another class is skipped silently. The call below needs its leading colons
  // because this member has the same name as the free function and would hide it.
  if (auto* engineNegative = dynamic_cast<fk_negative*>(&negative))
    ::ApplySettingsFromDatabase(*this, *engineNegative, settingsTime);
}

namespace {

// Only a negative whose read has not gone past parsing may be filled from
// or handed to the cache.
fk_negative* CacheableNegative(dng_negative& negative) {
  // The cast gives null for negatives that are not the engine's, which makes both cache functions
  // do nothing for them.
  auto* engine = dynamic_cast<fk_negative*>(&negative);
  if (!engine || engine->ParseState() > 1) return nullptr;
  return engine;
}

}  // namespace

bool fk_host::LoadFromNegativeCache(dng_negative& negative) {
  // These tests come before SourceDigest because that call may have to open and read the source
  // file.
  if (!NegativeCacheExists() || !ForPreview() || PreferredSize() == 0)
    return false;
  fk_negative* engine = CacheableNegative(negative);
  if (!engine) return false;
  // Without a source file there is no key to look for.
  const dng_md5_fingerprint key = SourceDigest();
  // The lookup is skipped for a null key. True means that the cache reported a successful load
  // into the negative.
  return key.IsValid() && LoadNegativeFromCache(*this, *engine, key);
}

void fk_host::SaveToNegativeCache(dng_negative& negative) {
  // Unlike loading, saving does not ask for a preview or a preferred size.
  if (!fSaveToNegativeCache || !NegativeCacheExists()) return;
  fk_negative* engine = CacheableNegative(negative);
  if (!engine) return;
  // After an earlier load attempt that got a digest, this returns the remembered value without
  // touching the file.
  const dng_md5_fingerprint key = SourceDigest();
  if (key.IsValid()) AddNegativeToCache(*this, *engine, key);
}

void fk_host::RawFileExtensions(dng_utf8_string_list& list) {
  // The codes are four characters wide, so three-letter extensions are padded with a zero byte.
  static constexpr uint32_t kCodes[] = {
      FourCC("TIF\0"), FourCC("CRW\0"), FourCC("NEF\0"), FourCC("RAF\0"),
      FourCC("ORF\0"), FourCC("MRW\0"), FourCC("DCR\0"), FourCC("MOS\0"),
      FourCC("RAW\0"), FourCC("PEF\0"), FourCC("SRF\0"), FourCC("DNG\0"),
      FourCC("X3F\0"), FourCC("CR2\0"), FourCC("ERF\0"), FourCC("SR2\0"),
      FourCC("KDC\0"), FourCC("MFW\0"), FourCC("MEF\0"), FourCC("ARW\0"),
      FourCC("NRW\0"), FourCC("RW2\0"), FourCC("RWL\0"), FourCC("IIQ\0"),
      FourCC("3FR\0"), FourCC("SRW\0")};
  // Whatever the caller had in the list is dropped, and the result follows the table's order.
  list.Clear();
  for (uint32_t code : kCodes) list.Append(FourCharCodeText(code));
}
