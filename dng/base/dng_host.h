// The context of one DNG operation: allocator, abort sniffer, what readers
// read and writers write, and the factories through which the layer makes
// its objects, so that an application can substitute subclasses.
#pragma once

#include <cstdint>
#include <memory>

#include "dng/base/dng_rect.h"

class dng_abort_sniffer;
class dng_area_task;
class dng_exif;
class dng_ifd;
class dng_image;
class dng_memory_allocator;
class dng_memory_block;
class dng_negative;
class dng_opcode;
class dng_opcode_sequence;
class dng_shared;
class dng_stream;
class dng_xmp;

class dng_host {
 public:
  // Either may be null: no allocator means the process default, no
  // sniffer means no abort polling.
  explicit dng_host(dng_memory_allocator* allocator = nullptr,
                    dng_abort_sniffer* sniffer = nullptr);
  virtual ~dng_host();
  dng_host(const dng_host&) = delete;
  dng_host& operator=(const dng_host&) = delete;

  virtual std::unique_ptr<dng_memory_block> AllocateBlock(uint32_t byteCount);
  virtual void PollAbort();
  virtual uint32_t DngVersionToWrite();
  virtual bool SaveAsLinearDng(const dng_negative& negative) const;
  virtual bool IsAbortOrMemoryError(int32_t errorCode) const;
  virtual void RunAreaTask(dng_area_task& task, const dng_rect_int32& area);

  // Factories: a derived host (the raw engine's) returns its own subclasses.
  // Each throws only memory-full.
  virtual std::unique_ptr<dng_exif> MakeExif();
  virtual std::unique_ptr<dng_xmp> MakeXmp();
  virtual std::unique_ptr<dng_shared> MakeShared();
  virtual std::unique_ptr<dng_ifd> MakeIfd();
  virtual std::unique_ptr<dng_negative> MakeNegative();
  virtual std::unique_ptr<dng_image> MakeImage(const dng_rect_int32& bounds,
                                               uint32_t planes,
                                               uint32_t pixelType);
  virtual std::unique_ptr<dng_opcode> MakeOpcode(uint32_t opcodeID,
                                                 dng_stream& stream);
  virtual void RunOpcodeList(dng_opcode_sequence& list, dng_negative& negative,
                             std::unique_ptr<dng_image>& image);

  dng_memory_allocator& Allocator();
  dng_abort_sniffer* Sniffer() { return fSniffer; }
  // Lends the host another sniffer (null allowed); the caller puts the
  // previous one back.
  void SetSniffer(dng_abort_sniffer* sniffer) { fSniffer = sniffer; }

  // Lowers the minimum and preferred sizes to the maximum and derives a
  // missing minimum from the preferred size.
  void NormalizeSizes();

  bool NeedsMeta() const { return fNeedsMeta; }
  void SetNeedsMeta(bool needs) { fNeedsMeta = needs; }
  bool NeedsImage() const { return fNeedsImage; }
  void SetNeedsImage(bool needs) { fNeedsImage = needs; }
  bool ForPreview() const { return fForPreview; }
  void SetForPreview(bool preview) { fForPreview = preview; }
  // Speed before quality: the full-size demosaic skips its refinement.
  bool QuickRender() const { return fQuickRender; }
  void SetQuickRender(bool quick) { fQuickRender = quick; }
  uint32_t MinimumSize() const { return fMinimumSize; }
  void SetMinimumSize(uint32_t size) { fMinimumSize = size; }
  uint32_t PreferredSize() const { return fPreferredSize; }
  void SetPreferredSize(uint32_t size) { fPreferredSize = size; }
  uint32_t MaximumSize() const { return fMaximumSize; }
  void SetMaximumSize(uint32_t size) { fMaximumSize = size; }
  double CropFactor() const { return fCropFactor; }
  void SetCropFactor(double factor) { fCropFactor = factor; }
  uint32_t SaveDNGVersion() const { return fSaveDNGVersion; }
  void SetSaveDNGVersion(uint32_t version) { fSaveDNGVersion = version; }
  bool SaveLinearDNG() const { return fSaveLinearDNG; }
  void SetSaveLinearDNG(bool linear) { fSaveLinearDNG = linear; }
  bool KeepOriginalFile() const { return fKeepOriginalFile; }
  void SetKeepOriginalFile(bool keep) { fKeepOriginalFile = keep; }

 private:
  dng_memory_allocator* fAllocator;
  dng_abort_sniffer* fSniffer;
  bool fNeedsMeta = true;
  bool fNeedsImage = true;
  bool fForPreview = false;
  bool fQuickRender = false;
  uint32_t fMinimumSize = 0;
  uint32_t fPreferredSize = 0;
  uint32_t fMaximumSize = 0;
  double fCropFactor = 1.0;
  uint32_t fSaveDNGVersion = 0;
  bool fSaveLinearDNG = false;
  bool fKeepOriginalFile = false;
};
