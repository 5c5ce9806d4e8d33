// The XMP packet of one image: typed readers and writers that store every
// value as text of a fixed form, and the rules that keep the XMP in step
// with the native values (EXIF, IPTC, orientation, date-time).
#pragma once

#include <cstdint>
#include <memory>

#include "dng/base/dng_fingerprint.h"
#include "dng/base/dng_orientation.h"
#include "dng/base/dng_rational.h"
#include "dng/base/dng_string.h"
#include "dng/metadata/dng_xmp_sdk.h"

class dng_calendar_time_info;
class dng_exif;
class dng_host;
class dng_iptc;
class dng_memory_allocator;
class dng_memory_block;
class dng_metadata;
class dng_resolution;
class dng_utf8_string_list;

class dng_xmp {
 public:
  // Sync options, combined as bits.
  enum : uint32_t {
    // XMP is never read: the native value is written, or the property
    // deleted when the native value is unset.
    nativeOnly = 1,
    // A value found in XMP replaces even a set native value.
    xmpFirst = 2,
    // A set native value is written and XMP is not read; beats xmpFirst.
    nativeFirst = 4,
    // Text taken from XMP is made ASCII (emptied under nativeFirst).
    asciiOnly = 8
  };

  explicit dng_xmp(dng_memory_allocator& allocator);
  // Shares the source's toolkit object until either side replaces it.
  dng_xmp(const dng_xmp& other);
  dng_xmp& operator=(const dng_xmp&) = delete;
  virtual ~dng_xmp();

  virtual std::unique_ptr<dng_xmp> Clone() const;

  // Reconciles the EXIF record with the XMP. With `removeFromXMP` the
  // native values are written alone and `originalExif` (the record as read
  // from the file) must be given.
  virtual void SyncExif(dng_exif& exif, const dng_exif* originalExif = nullptr,
                        bool removeFromXMP = false);

  dng_memory_allocator& Allocator() const { return *fAllocator; }

  // Packets.
  void ParseBuffer(dng_host& host, const void* buffer, uint32_t count);
  std::unique_ptr<dng_memory_block> SerializeToBlock(
      bool asPacket = true, uint32_t exactLength = 0, uint32_t padding = 4096,
      bool forJPEG = false) const;
  void PackageForJPEG(std::unique_ptr<dng_memory_block>& standardBlock,
                      std::unique_ptr<dng_memory_block>& extendedBlock,
                      dng_utf8_string& extendedDigest) const;
  void MergeFromJPEG(const dng_xmp& extended);
  bool HasMeta() const;

  // Copies a property with everything below it from another packet (see
  // dng_xmp_sdk::DuplicateSubtree).
  void DuplicateSubtree(const dng_xmp& source, const char* sourceNS,
                        const char* sourcePath, const char* destNS,
                        const char* destPath);

  // Gives this object a tree of its own when it shares one with copies.
  void MakeMetaPrivate();

  // Forwarders to the wrapper.
  bool HasProperty(const char* ns, const char* path) const;
  bool HasNamespaceProperties(const char* ns) const;
  bool IteratePaths(dng_xmp_sdk::IteratePathsCallback callback, void* userData,
                    const char* ns = nullptr, const char* path = nullptr) const;
  void RemoveProperty(const char* ns, const char* path);
  void RemoveNamespaceProperties(const char* ns);
  void SetStringValue(const char* ns, const char* path, const char* text);
  bool GetStringValue(const char* ns, const char* path,
                      dng_utf8_string& value) const;
  void SetNormalizedString(const char* ns, const char* path,
                           const dng_utf8_string& text);
  bool GetStringListValue(const char* ns, const char* path,
                          dng_utf8_string_list& list) const;
  void SetStringListValue(const char* ns, const char* path,
                          const dng_utf8_string_list& list,
                          bool isUnordered = false);
  void SetStructFieldValue(const char* ns, const char* structPath,
                           const char* fieldNS, const char* fieldName,
                           const char* text);
  void SetStructFieldString(const char* ns, const char* structPath,
                            const char* fieldNS, const char* fieldName,
                            const dng_utf8_string& text);
  void RemoveStructField(const char* ns, const char* structPath,
                         const char* fieldNS, const char* fieldName);
  bool GetStructFieldValue(const char* ns, const char* structPath,
                           const char* fieldNS, const char* fieldName,
                           dng_utf8_string& value) const;
  void SetDefaultLangValue(const char* ns, const char* path,
                           const dng_utf8_string& text);
  bool GetDefaultLangValue(const char* ns, const char* path,
                           dng_utf8_string& value) const;
  void DropMalformedArray(const char* ns, const char* path);
  void ComposeArrayItemPath(const char* ns, const char* arrayPath,
                            int32_t index, dng_utf8_string& path) const;
  void ComposeStructFieldPath(const char* ns, const char* structPath,
                              const char* fieldNS, const char* fieldName,
                              dng_utf8_string& path) const;
  int32_t CountArrayItems(const char* ns, const char* path) const;
  void AppendArrayItem(const char* ns, const char* arrayPath,
                       const char* itemValue, bool isUnordered = true,
                       bool isStruct = false);

  // Typed values. Readers answer false and leave the output alone when the
  // property is absent, empty or does not parse.
  bool GetBooleanValue(const char* ns, const char* path, bool& value) const;
  void SetBooleanValue(const char* ns, const char* path, bool value);
  bool GetInt32Value(const char* ns, const char* path, int32_t& value) const;
  void SetInt32Value(const char* ns, const char* path, int32_t value,
                     bool usePlus = false);
  bool GetUInt32Value(const char* ns, const char* path, uint32_t& value) const;
  void SetUInt32Value(const char* ns, const char* path, uint32_t value);
  bool GetRealValue(const char* ns, const char* path, double& value) const;
  void SetRealValue(const char* ns, const char* path, double value,
                    uint32_t places = 6, bool trimZeros = false,
                    bool usePlus = false);
  bool GetURationalValue(const char* ns, const char* path,
                         dng_ratio_u32& value) const;
  void SetURationalValue(const char* ns, const char* path,
                         const dng_ratio_u32& value);
  bool GetSRationalValue(const char* ns, const char* path,
                         dng_ratio_s32& value) const;
  void SetSRationalValue(const char* ns, const char* path,
                         const dng_ratio_s32& value);
  bool GetFingerprintValue(const char* ns, const char* path,
                           dng_md5_fingerprint& value) const;
  // The null fingerprint deletes the property.
  void SetFingerprintValue(const char* ns, const char* path,
                           const dng_md5_fingerprint& value);

  // Synchronisation of one value; true when it was taken from XMP.
  bool SyncString(const char* ns, const char* path, dng_utf8_string& s,
                  uint32_t options = 0);
  bool SyncDefaultLang(const char* ns, const char* path, dng_utf8_string& s,
                       uint32_t options = 0);
  bool SyncStringList(const char* ns, const char* path,
                      dng_utf8_string_list& list, bool isUnordered = false,
                      uint32_t options = 0);
  bool SyncUInt32(const char* ns, const char* path, uint32_t& value,
                  bool isUnset, uint32_t options = 0);
  // Always an ordered array; `count` values in, the values stored out.
  bool SyncUInt32Array(const char* ns, const char* path, uint32_t* data,
                       uint32_t& count, uint32_t maxCount,
                       uint32_t options = 0);
  bool SyncURational(const char* ns, const char* path, dng_ratio_u32& value,
                     uint32_t options = 0);
  bool SyncSRational(const char* ns, const char* path, dng_ratio_s32& value,
                     uint32_t options = 0);

  // Image level.
  void SyncDateTimes(dng_exif& exif);
  void UpdateDateTime(const dng_calendar_time_info& dateTime);
  void SyncFlash(uint32_t& flash, uint32_t& flashMask, uint32_t options);

  void DropMalformedLists();

  bool HasOrientation() const;
  dng_image_orientation GetOrientation() const;
  void RemoveTiffOrientation();
  void SetTiffOrientation(const dng_image_orientation& orientation);
  void SyncOrientation(dng_metadata& metadata, bool xmpInSidecar);

  void RemoveTiffImageTags();
  void SetImageSize(uint32_t rows, uint32_t columns);
  void SetSampleInfo(uint32_t samplesPerPixel, uint32_t bitsPerSample);
  void SetPhotometricInterpretation(uint32_t value);
  void SetResolution(const dng_resolution& resolution);

  dng_md5_fingerprint GetLegacyIPTCDigest() const;
  void SetLegacyIPTCDigest(const dng_md5_fingerprint& digest);
  void SyncIPTCFields(dng_iptc& iptc, uint32_t options);
  // Takes the metadata's IPTC block into the XMP (unless the XMP already
  // holds it) and drops the block.
  void SyncIPTC(dng_metadata& metadata, bool xmpIsNewer);
  // Writes the IPTC fields of the XMP as the metadata's new IPTC block.
  void RebuildIPTC(dng_metadata& metadata, dng_memory_allocator& allocator,
                   bool padForTIFF, bool forceUTF8);

 protected:
  dng_xmp_sdk& SDK() { return *fSDK; }
  const dng_xmp_sdk& SDK() const { return *fSDK; }

 private:
  // Row helpers of SyncExif.
  void SyncExifVersion(dng_exif& exif, uint32_t options);
  void SyncISOSpeedRatings(dng_exif& exif, uint32_t options);
  void SyncXMPLed(dng_exif& exif, const dng_exif* originalExif,
                  bool removeFromXMP);
  void SyncLens(dng_exif& exif, uint32_t textOptions, uint32_t options);
  void SyncGPS(dng_exif& exif, uint32_t textOptions, uint32_t options);

  dng_memory_allocator* fAllocator;
  std::unique_ptr<dng_xmp_sdk> fSDK;
};
