// The raw engine's host: the DNG host with the engine's object factories,
// area tasks on the engine's worker threads, the DNG-version policy for
// writing, the reading options of the engine's readers, and the context of
// the file being read (its name, folder, content digest and ".xmp"
// sidecar). Made on the stack for one operation.
#pragma once

#include <cstdint>
#include <memory>

#include "dng/base/dng_fingerprint.h"
#include "dng/base/dng_host.h"
#include "dng/base/dng_string.h"

class dng_utf8_string_list;
class fk_default_sniffer;
class fk_directory;
class fk_file;
class fk_main_thread_rendezvous;

class fk_host : public dng_host {
 public:
  // Sidecars larger than this are not settings files and count as none.
  static constexpr uint64_t kMaxSidecarBytes = 16u << 20;

  // Without a sniffer the host owns a default one, so it always has one.
  explicit fk_host(dng_memory_allocator* allocator = nullptr,
                   dng_abort_sniffer* sniffer = nullptr);
  ~fk_host() override;

  // The base's version unless a compatibility version is set: before 5.4
  // DNG 1.1, from 5.4 on DNG 1.3.
  uint32_t DngVersionToWrite() override;
  // The base's choice unless a compatibility version is set; then two
  // cameras and layouts DNG 1.1 cannot describe are written linear.
  bool SaveAsLinearDng(const dng_negative& negative) const override;
  void RunAreaTask(dng_area_task& task, const dng_rect_int32& area) override;
  // Batches of tile-wise opcodes share one render pipe.
  void RunOpcodeList(dng_opcode_sequence& list, dng_negative& negative,
                     std::unique_ptr<dng_image>& image) override;

  std::unique_ptr<dng_exif> MakeExif() override;
  std::unique_ptr<dng_xmp> MakeXmp() override;
  std::unique_ptr<dng_shared> MakeShared() override;
  std::unique_ptr<dng_ifd> MakeIfd() override;
  std::unique_ptr<dng_negative> MakeNegative() override;
  std::unique_ptr<dng_image> MakeImage(const dng_rect_int32& bounds,
                                       uint32_t planes,
                                       uint32_t pixelType) override;
  // WarpRectilinear opcodes read from a file become the engine's radial
  // form; every other opcode is the DNG layer's.
  std::unique_ptr<dng_opcode> MakeOpcode(uint32_t opcodeID,
                                         dng_stream& stream) override;

  // The source file.
  void SetSourceName(const char* name) { fSourceName.AssignText(name); }
  const dng_utf8_string& SourceName() const { return fSourceName; }
  // Takes the folder out of `folder`, leaving it null.
  void AdoptSourceFolder(std::unique_ptr<fk_directory>& folder);
  const fk_directory* SourceFolder() const { return fSourceFolder.get(); }
  // Computed once, on the first call that has a folder and a name; zero
  // (and still unknown) without them. Errors reading the file propagate.
  dng_md5_fingerprint SourceDigest();
  bool SourceDigestKnown() const { return fSourceDigestKnown; }

  // The ".xmp" beside the source; null (or 0) without a folder and name or
  // without the file.
  std::unique_ptr<fk_file> OpenSidecarFile() const;
  uint64_t SidecarModificationTime() const;
  // The sidecar's bytes; null for no sidecar, an empty one or one over
  // kMaxSidecarBytes. `path` (when given) is cleared, then set to the
  // sidecar's path when bytes are returned. Read errors propagate.
  std::unique_ptr<dng_memory_block> ReadSidecarFile(dng_utf8_string* path);
  uint64_t SourceModificationTime() const;

  // Hooks of a read. A stored resource of the source file: never any here.
  std::unique_ptr<dng_memory_block> ReadImageResource(uint32_t type,
                                                      uint32_t id) const;
  bool IgnoreSidecarsForDNG() const;
  // The settings database, when the host may use it.
  void ApplySettingsFromDatabase(dng_negative& negative, uint64_t settingsTime);
  // The negative cache, for a parsed engine negative of a source file:
  // loads only for a preview of a preferred size; stores when allowed.
  bool LoadFromNegativeCache(dng_negative& negative);
  void SaveToNegativeCache(dng_negative& negative);

  // The extensions of the raw formats a read can name when it refuses one.
  static void RawFileExtensions(dng_utf8_string_list& list);

  // A raw-engine version, 0xMMmm0000, whose file conventions a write
  // keeps; 0 for none.
  uint32_t CompatibilityVersion() const { return fCompatibilityVersion; }
  void SetCompatibilityVersion(uint32_t v) { fCompatibilityVersion = v; }

  // Reading switches of the stored-preview read.
  bool ReadStoredPreviews() const { return fReadStoredPreviews; }
  void SetReadStoredPreviews(bool on) { fReadStoredPreviews = on; }
  bool TakeColorJPEGPreviewData() const { return fTakeColorJPEGData; }
  void SetTakeColorJPEGPreviewData(bool on) { fTakeColorJPEGData = on; }
  bool TakeGrayJPEGPreviewData() const { return fTakeGrayJPEGData; }
  void SetTakeGrayJPEGPreviewData(bool on) { fTakeGrayJPEGData = on; }
  bool DecodeTakenPreviewData() const { return fDecodeTakenData; }
  void SetDecodeTakenPreviewData(bool on) { fDecodeTakenData = on; }
  // When not zero, the settings digest a stored preview must carry.
  const dng_md5_fingerprint& WantedPreviewDigest() const {
    return fWantedPreviewDigest;
  }
  void SetWantedPreviewDigest(const dng_md5_fingerprint& digest) {
    fWantedPreviewDigest = digest;
  }

  bool FourColorBayer() const { return fFourColorBayer; }
  void SetFourColorBayer(bool on) { fFourColorBayer = on; }
  // The plane stage 3 interpolates, or -1 for all.
  int32_t Stage3Plane() const { return fStage3Plane; }
  void SetStage3Plane(int32_t plane) { fStage3Plane = plane; }

  bool UseSettingsDatabase() const { return fUseSettingsDatabase; }
  void SetUseSettingsDatabase(bool on) { fUseSettingsDatabase = on; }
  bool SaveNegativeToCache() const { return fSaveToNegativeCache; }
  void SetSaveNegativeToCache(bool on) { fSaveToNegativeCache = on; }

  fk_main_thread_rendezvous* Rendezvous() const { return fRendezvous; }
  void SetRendezvous(fk_main_thread_rendezvous* r) { fRendezvous = r; }

  // The sniffer the host made for itself, or null.
  const fk_default_sniffer* OwnedSniffer() const { return fOwnedSniffer.get(); }

 private:
  std::unique_ptr<fk_file> SourceFile() const;

  dng_utf8_string fSourceName;
  std::unique_ptr<fk_directory> fSourceFolder;
  uint32_t fCompatibilityVersion = 0;
  bool fReadStoredPreviews = false;
  bool fTakeColorJPEGData = false;
  bool fTakeGrayJPEGData = false;
  bool fDecodeTakenData = false;
  dng_md5_fingerprint fWantedPreviewDigest;
  bool fFourColorBayer = false;
  int32_t fStage3Plane = -1;
  bool fUseSettingsDatabase = true;
  fk_main_thread_rendezvous* fRendezvous = nullptr;
  bool fSourceDigestKnown = false;
  dng_md5_fingerprint fSourceDigest;
  bool fSaveToNegativeCache = true;
  std::unique_ptr<fk_default_sniffer> fOwnedSniffer;
};
