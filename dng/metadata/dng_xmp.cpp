/*
 * Reads and writes typed values in an XMP tree and reconciles them with native metadata fields.
 * Plain access is forwarded to the SDK object in fSDK, and the typed getters and setters convert
 * between values and text on top of it. The Sync members for single values and lists share one
 * decision, SyncValue, where the option flags and the state of the native field choose between
 * reading, writing and removing. SyncIPTC and RebuildIPTC pass a whole IPTC record through those
 * members, and a stored digest tells SyncIPTC whether the tree already matches a given block.
 */
#include "dng/metadata/dng_xmp.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "dng/base/dng_date_time.h"
#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_host.h"
#include "dng/base/dng_memory.h"
#include "dng/io/dng_parse_utils.h"
#include "dng/io/dng_resolution.h"
#include "dng/metadata/dng_iptc.h"
#include "dng/metadata/dng_metadata.h"

namespace {

// A zero denominator marks a rational as unset, here and in the signed overload: 0/1 is a real
// value, 0/0 a missing one.
bool IsUnset(const dng_ratio_u32& r) { return r.d == 0; }
bool IsUnset(const dng_ratio_s32& r) { return r.d == 0; }

// Applies the ASCII rule to a text taken from XMP.
void MakeAscii(dng_utf8_string& s, uint32_t options) {
  if (!(options & dng_xmp::asciiOnly)) return;
  // Under nativeFirst a read happens only for an empty native field, so dropping a non-ASCII text
  // leaves that field as empty as before. Otherwise the text is kept in transliterated form.
  if (options & dng_xmp::nativeFirst) {
    if (!IsAsciiText(s.Text())) s.Clear();
  } else {
    s.TransliterateToAscii();
  }
}

// The shared decision of every Sync member. `read` fills the native value
// and answers whether the property was found.
template <typename Read, typename Write, typename Remove>
bool SyncValue(uint32_t options, bool isUnset, Read&& read, Write&& write,
               Remove&& remove) {
  // Mirrors the native value without reading the XMP. An unset value removes the property, so no
  // stale one stays behind.
  if (options & dng_xmp::nativeOnly) {
    if (isUnset)
      remove();
    else
      write();
    return false;
  }
  // An unset native value is looked up in the XMP whatever the priority. A set one is replaced
  // only under xmpFirst without nativeFirst, so with neither flag the native value wins. With "A"
  // native and "B" in the XMP, xmpFirst yields "B" and returns true, while nativeFirst writes "A"
  // over "B" and returns false.
  if ((!(options & dng_xmp::nativeFirst) || isUnset) &&
      ((options & dng_xmp::xmpFirst) || isUnset)) {
    if (read()) return true;
    // Neither side has a value, and going on would store an empty property. A set native value
    // whose property is missing or unreadable does go on and is written.
    if (isUnset) return false;
  }
  write();
  return false;
}

bool IsHexText(const char* text) {
  // Empty text passes, so the caller has to check the length as well, as GetFingerprintValue does.
  for (; *text; ++text) {
    const char c = *text;
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') ||
          (c >= 'A' && c <= 'F')))
      return false;
  }
  return true;
}

// Trailing zeros of a number with a fraction, then its bare point.
void TrimFractionZeros(char* text) {
  // Without this exit "100" would become "1". With a point, "2.500" becomes "2.5", and "3.00"
  // becomes "3." and then "3".
  if (std::strchr(text, '.') == nullptr) return;
  size_t length = std::strlen(text);
  while (length > 0 && text[length - 1] == '0') text[--length] = 0;
  if (length > 0 && text[length - 1] == '.') text[--length] = 0;
}

}  // namespace

// ---------------------------------------------------------------------------

dng_xmp::dng_xmp(dng_memory_allocator& allocator) : fAllocator(&allocator) {
  fSDK.reset(new (std::nothrow) dng_xmp_sdk());
  if (!fSDK) ThrowOutOfMemory();
}

// The copy borrows the same allocator pointer as its source, so that allocator has to outlive both
// objects.
dng_xmp::dng_xmp(const dng_xmp& other) : fAllocator(other.fAllocator) {
  fSDK.reset(new (std::nothrow) dng_xmp_sdk(*other.fSDK));
  if (!fSDK) ThrowOutOfMemory();
}

dng_xmp::~dng_xmp() = default;

std::unique_ptr<dng_xmp> dng_xmp::Clone() const {
  dng_xmp* copy = new (std::nothrow) dng_xmp(*this);
  if (!copy) ThrowOutOfMemory();
  return std::unique_ptr<dng_xmp>(copy);
}

// Packets -------------------------------------------------------------------

void dng_xmp::ParseBuffer(dng_host& host, const void* buffer, uint32_t count) {
  fSDK->ParseBuffer(host, buffer, count);
}

std::unique_ptr<dng_memory_block> dng_xmp::SerializeToBlock(
    bool asPacket, uint32_t exactLength, uint32_t padding, bool forJPEG) const {
  // The block comes from the allocator given at construction, and the caller owns it.
  return fSDK->SerializeToBlock(*fAllocator, asPacket, exactLength, padding,
                                forJPEG);
}

void dng_xmp::PackageForJPEG(std::unique_ptr<dng_memory_block>& standardBlock,
                             std::unique_ptr<dng_memory_block>& extendedBlock,
                             dng_utf8_string& extendedDigest) const {
  fSDK->PackageForJPEG(*fAllocator, standardBlock, extendedBlock,
                       extendedDigest);
}

void dng_xmp::MergeFromJPEG(const dng_xmp& extended) {
  fSDK->MergeFromJPEG(extended.fSDK.get());
}

void dng_xmp::DuplicateSubtree(const dng_xmp& source, const char* sourceNS,
                               const char* sourcePath, const char* destNS,
                               const char* destPath) {
  fSDK->DuplicateSubtree(*source.fSDK, sourceNS, sourcePath, destNS, destPath);
}

bool dng_xmp::HasMeta() const { return fSDK->HasMeta(); }

// Call this on a clone before editing it, as the dng_metadata copy constructor does; until then an
// edit could reach the tree shared with the source.
void dng_xmp::MakeMetaPrivate() { fSDK->MakeMetaPrivate(); }

// Forwarders ----------------------------------------------------------------

bool dng_xmp::HasProperty(const char* ns, const char* path) const {
  return fSDK->PropertyExists(ns, path);
}

bool dng_xmp::HasNamespaceProperties(const char* ns) const {
  return fSDK->HasNamespaceProperties(ns);
}

bool dng_xmp::IteratePaths(dng_xmp_sdk::IteratePathsCallback callback,
                           void* userData, const char* ns,
                           const char* path) const {
  return fSDK->IteratePaths(callback, userData, ns, path);
}

void dng_xmp::RemoveProperty(const char* ns, const char* path) {
  fSDK->RemoveProperty(ns, path);
}

void dng_xmp::RemoveNamespaceProperties(const char* ns) {
  fSDK->RemoveNamespaceProperties(ns);
}

void dng_xmp::SetStringValue(const char* ns, const char* path,
                             const char* text) {
  fSDK->SetStringValue(ns, path, text);
}

bool dng_xmp::GetStringValue(const char* ns, const char* path,
                             dng_utf8_string& value) const {
  return fSDK->GetStringValue(ns, path, value);
}

void dng_xmp::SetNormalizedString(const char* ns, const char* path,
                                  const dng_utf8_string& text) {
  fSDK->SetNormalizedString(ns, path, text);
}

bool dng_xmp::GetStringListValue(const char* ns, const char* path,
                                 dng_utf8_string_list& list) const {
  return fSDK->GetStringListValue(ns, path, list);
}

void dng_xmp::SetStringListValue(const char* ns, const char* path,
                                 const dng_utf8_string_list& list,
                                 bool isUnordered) {
  fSDK->SetStringListValue(ns, path, list, isUnordered);
}

void dng_xmp::SetStructFieldValue(const char* ns, const char* structPath,
                                  const char* fieldNS, const char* fieldName,
                                  const char* text) {
  fSDK->SetStructFieldValue(ns, structPath, fieldNS, fieldName, text);
}

void dng_xmp::SetStructFieldString(const char* ns, const char* structPath,
                                   const char* fieldNS, const char* fieldName,
                                   const dng_utf8_string& text) {
  // The caller's text is const, so it is normalised in a copy. SetStructFieldValue forwards its
  // text as it is, which makes this the variant for text that has not been normalised yet.
  dng_utf8_string clean(text);
  NormalizeXMPText(clean);
  fSDK->SetStructFieldValue(ns, structPath, fieldNS, fieldName, clean.Text());
}

void dng_xmp::RemoveStructField(const char* ns, const char* structPath,
                                const char* fieldNS, const char* fieldName) {
  fSDK->RemoveStructField(ns, structPath, fieldNS, fieldName);
}

bool dng_xmp::GetStructFieldValue(const char* ns, const char* structPath,
                                  const char* fieldNS, const char* fieldName,
                                  dng_utf8_string& value) const {
  return fSDK->GetStructFieldValue(ns, structPath, fieldNS, fieldName, value);
}

void dng_xmp::SetDefaultLangValue(const char* ns, const char* path,
                                  const dng_utf8_string& text) {
  fSDK->SetDefaultLangValue(ns, path, text);
}

bool dng_xmp::GetDefaultLangValue(const char* ns, const char* path,
                                  dng_utf8_string& value) const {
  return fSDK->GetDefaultLangValue(ns, path, value);
}

void dng_xmp::DropMalformedArray(const char* ns, const char* path) {
  fSDK->DropMalformedArray(ns, path);
}

void dng_xmp::ComposeArrayItemPath(const char* ns, const char* arrayPath,
                                   int32_t index, dng_utf8_string& path) const {
  fSDK->ComposeArrayItemPath(ns, arrayPath, index, path);
}

void dng_xmp::ComposeStructFieldPath(const char* ns, const char* structPath,
                                     const char* fieldNS, const char* fieldName,
                                     dng_utf8_string& path) const {
  fSDK->ComposeStructFieldPath(ns, structPath, fieldNS, fieldName, path);
}

int32_t dng_xmp::CountArrayItems(const char* ns, const char* path) const {
  return fSDK->CountArrayItems(ns, path);
}

void dng_xmp::AppendArrayItem(const char* ns, const char* arrayPath,
                              const char* itemValue, bool isUnordered,
                              bool isStruct) {
  fSDK->AppendArrayItem(ns, arrayPath, itemValue, isUnordered, isStruct);
}

// Typed values --------------------------------------------------------------

bool dng_xmp::GetBooleanValue(const char* ns, const char* path,
                              bool& value) const {
  // Text other than these two words, such as "1", returns false and leaves `value` alone, so a
  // default set by the caller survives.
  dng_utf8_string s;
  if (!GetStringValue(ns, path, s)) return false;
  if (s.EqualsText("True", false)) {
    value = true;
    return true;
  }
  if (s.EqualsText("False", false)) {
    value = false;
    return true;
  }
  return false;
}

void dng_xmp::SetBooleanValue(const char* ns, const char* path, bool value) {
  SetStringValue(ns, path, value ? "True" : "False");
}

bool dng_xmp::GetInt32Value(const char* ns, const char* path,
                            int32_t& value) const {
  dng_utf8_string s;
  if (!GetStringValue(ns, path, s) || s.IsEmpty()) return false;
  int x = 0;
  // sscanf takes a leading number and ignores the rest: "12 px" gives 12, while "px" fails.
  if (std::sscanf(s.Text(), "%d", &x) != 1) return false;
  value = int32_t(x);
  return true;
}

void dng_xmp::SetInt32Value(const char* ns, const char* path, int32_t value,
                            bool usePlus) {
  char text[32];
  // Only positive numbers get the sign: 3 becomes "+3", while 0 and -3 stay "0" and "-3". The %d
  // in GetInt32Value accepts the plus.
  std::snprintf(text, sizeof(text), (usePlus && value > 0) ? "+%d" : "%d",
                int(value));
  SetStringValue(ns, path, text);
}

bool dng_xmp::GetUInt32Value(const char* ns, const char* path,
                             uint32_t& value) const {
  dng_utf8_string s;
  if (!GetStringValue(ns, path, s) || s.IsEmpty()) return false;
  unsigned x = 0;
  // Parsing goes through a local so that `value` is unchanged on failure. SyncUInt32 depends on
  // this: after a failed read under xmpFirst, SyncValue writes the native value back.
  if (std::sscanf(s.Text(), "%u", &x) != 1) return false;
  value = uint32_t(x);
  return true;
}

void dng_xmp::SetUInt32Value(const char* ns, const char* path, uint32_t value) {
  char text[32];
  std::snprintf(text, sizeof(text), "%u", unsigned(value));
  SetStringValue(ns, path, text);
}

bool dng_xmp::GetRealValue(const char* ns, const char* path,
                           double& value) const {
  dng_utf8_string s;
  if (!GetStringValue(ns, path, s) || s.IsEmpty()) return false;
  double x = 0;
  if (std::sscanf(s.Text(), "%lf", &x) != 1) return false;
  value = x;
  return true;
}

void dng_xmp::SetRealValue(const char* ns, const char* path, double value,
                           uint32_t places, bool trimZeros, bool usePlus) {
  // The cap keeps the text inside the buffer: the largest double has 309 digits before the point,
  // so with sign, point, 20 decimals and terminator it takes 332 of the 400 bytes.
  if (places > 20) places = 20;
  char text[400];
  std::snprintf(text, sizeof(text), (usePlus && value > 0) ? "+%0.*f" : "%0.*f",
                int(places), value);
  if (trimZeros) TrimFractionZeros(text);
  SetStringValue(ns, path, text);
}

bool dng_xmp::GetURationalValue(const char* ns, const char* path,
                                dng_ratio_u32& value) const {
  dng_utf8_string s;
  if (!GetStringValue(ns, path, s) || s.IsEmpty()) return false;
  unsigned n = 0;
  unsigned d = 0;
  // Both numbers and the slash are required, so "28" fails. "28/0" fails too, since a zero
  // denominator would read as unset in SyncURational.
  if (std::sscanf(s.Text(), "%u/%u", &n, &d) != 2 || d == 0) return false;
  value = dng_ratio_u32(n, d);
  return true;
}

void dng_xmp::SetURationalValue(const char* ns, const char* path,
                                const dng_ratio_u32& value) {
  char text[64];
  std::snprintf(text, sizeof(text), "%u/%u", unsigned(value.n),
                unsigned(value.d));
  SetStringValue(ns, path, text);
}

bool dng_xmp::GetSRationalValue(const char* ns, const char* path,
                                dng_ratio_s32& value) const {
  dng_utf8_string s;
  if (!GetStringValue(ns, path, s) || s.IsEmpty()) return false;
  int n = 0;
  int d = 0;
  // Same rule as for the unsigned form, with a sign allowed: "-1/3" gives n = -1 and d = 3.
  if (std::sscanf(s.Text(), "%d/%d", &n, &d) != 2 || d == 0) return false;
  value = dng_ratio_s32(n, d);
  return true;
}

void dng_xmp::SetSRationalValue(const char* ns, const char* path,
                                const dng_ratio_s32& value) {
  char text[64];
  std::snprintf(text, sizeof(text), "%d/%d", int(value.n), int(value.d));
  SetStringValue(ns, path, text);
}

bool dng_xmp::GetFingerprintValue(const char* ns, const char* path,
                                  dng_md5_fingerprint& value) const {
  dng_utf8_string s;
  if (!GetStringValue(ns, path, s)) return false;
  // An MD5 digest has 16 bytes, hence exactly 32 hex digits. Checking first keeps malformed text
  // away from FromHexText.
  if (s.ByteLength() != 32 || !IsHexText(s.Text())) return false;
  const dng_md5_fingerprint f = dng_md5_fingerprint::FromHexText(s.Text());
  // A null fingerprint counts as absent, in line with SetFingerprintValue, which never stores one.
  if (f.IsNull()) return false;
  value = f;
  return true;
}

void dng_xmp::SetFingerprintValue(const char* ns, const char* path,
                                  const dng_md5_fingerprint& value) {
  // Null means there is no digest. RebuildIPTCFromXMP relies on the removal when the XMP yields no
  // IPTC block, or the digest of an earlier block would remain.
  if (value.IsNull()) {
    RemoveProperty(ns, path);
    return;
  }
  SetStringValue(ns, path, value.ToHexText().c_str());
}

// Synchronisation -----------------------------------------------------------

bool dng_xmp::SyncString(const char* ns, const char* path, dng_utf8_string& s,
                         uint32_t options) {
  // Emptiness is passed by value, so the decision rests on the native text even after the read has
  // filled `s`. The ASCII rule applies only to text coming in; native text is written without it.
  return SyncValue(
      options, s.IsEmpty(),
      [&] {
        if (!GetStringValue(ns, path, s)) return false;
        MakeAscii(s, options);
        return true;
      },
      [&] { SetNormalizedString(ns, path, s); },
      [&] { RemoveProperty(ns, path); });
}

bool dng_xmp::SyncDefaultLang(const char* ns, const char* path,
                              dng_utf8_string& s, uint32_t options) {
  // Under nativeOnly an empty text removes the whole property, not just its default-language
  // entry.
  return SyncValue(
      options, s.IsEmpty(),
      [&] {
        if (!GetDefaultLangValue(ns, path, s)) return false;
        MakeAscii(s, options);
        return true;
      },
      [&] { SetDefaultLangValue(ns, path, s); },
      [&] { RemoveProperty(ns, path); });
}

bool dng_xmp::SyncStringList(const char* ns, const char* path,
                             dng_utf8_string_list& list, bool isUnordered,
                             uint32_t options) {
  // Runs before the decision and under all options, so neither the read nor the write below has to
  // deal with a malformed array.
  DropMalformedArray(ns, path);
  return SyncValue(
      options, list.Count() == 0,
      [&] {
        // The ASCII rule starts at the old count, so entries that were there before the read are
        // left alone: with 2 native items it begins at list[2].
        const uint32_t first = list.Count();
        if (!GetStringListValue(ns, path, list)) return false;
        for (uint32_t i = first; i < list.Count(); ++i)
          MakeAscii(list[i], options);
        return true;
      },
      [&] { SetStringListValue(ns, path, list, isUnordered); },
      [&] { RemoveProperty(ns, path); });
}

// A uint32_t has no natural unset value, so the caller names one; SyncIPTCFields uses 0xFFFFFFFF
// for the urgency.
bool dng_xmp::SyncUInt32(const char* ns, const char* path, uint32_t& value,
                         bool isUnset, uint32_t options) {
  return SyncValue(
      options, isUnset, [&] { return GetUInt32Value(ns, path, value); },
      [&] { SetUInt32Value(ns, path, value); },
      [&] { RemoveProperty(ns, path); });
}

bool dng_xmp::SyncUInt32Array(const char* ns, const char* path, uint32_t* data,
                              uint32_t& count, uint32_t maxCount,
                              uint32_t options) {
  // Cut to the capacity first, so that the loop below does not read past the end of `data`.
  if (count > maxCount) count = maxCount;
  dng_utf8_string_list list;
  for (uint32_t i = 0; i < count; ++i) {
    // Room enough: the largest uint32_t has ten digits, plus the terminator.
    char text[16];
    std::snprintf(text, sizeof(text), "%u", unsigned(data[i]));
    dng_utf8_string item;
    item.AssignText(text);
    list.Append(item);
  }
  const bool result = SyncStringList(ns, path, list, false, options);

  // `data` is rebuilt from the list whichever side won, so it needs room for maxCount values even
  // when `count` is smaller. Items that are not numbers are skipped and later ones move up: "5",
  // "x", "7" give 5 and 7 with a count of 2, and the remaining slots stay zero.
  for (uint32_t i = 0; i < maxCount; ++i) data[i] = 0;
  count = 0;
  for (uint32_t i = 0; i < list.Count() && count < maxCount; ++i) {
    unsigned x = 0;
    if (std::sscanf(list[i].Text(), "%u", &x) == 1) data[count++] = x;
  }
  return result;
}

bool dng_xmp::SyncURational(const char* ns, const char* path,
                            dng_ratio_u32& value, uint32_t options) {
  return SyncValue(
      options, IsUnset(value),
      [&] { return GetURationalValue(ns, path, value); },
      [&] { SetURationalValue(ns, path, value); },
      [&] { RemoveProperty(ns, path); });
}

bool dng_xmp::SyncSRational(const char* ns, const char* path,
                            dng_ratio_s32& value, uint32_t options) {
  return SyncValue(
      options, IsUnset(value),
      [&] { return GetSRationalValue(ns, path, value); },
      [&] { SetSRationalValue(ns, path, value); },
      [&] { RemoveProperty(ns, path); });
}

// Image level ---------------------------------------------------------------

void dng_xmp::UpdateDateTime(const dng_calendar_time_info& dateTime) {
  // Overwrites the property without the Sync priorities; dng_metadata::UpdateDateTime gives the
  // EXIF record the same time just before.
  SetStringValue(kXMP_NS_TIFF, "DateTime", dateTime.EncodeISO8601().Text());
}

void dng_xmp::DropMalformedLists() {
  // SyncStringList checks the other two lists again, but SyncIPTCFields does not touch "creator",
  // so that one depends on this call.
  DropMalformedArray(kXMP_NS_DC, "creator");
  DropMalformedArray(kXMP_NS_Graviel, "Keywords");
  DropMalformedArray(kXMP_NS_Graviel, "SupplementalCategories");
}

bool dng_xmp::HasOrientation() const {
  uint32_t x = 0;
  // TIFF defines the orientations 1 to 8. A stored 0 or 9 counts as none, and SyncOrientation then
  // overwrites it with the base orientation.
  return GetUInt32Value(kXMP_NS_TIFF, "Orientation", x) && x >= 1 && x <= 8;
}

dng_image_orientation dng_xmp::GetOrientation() const {
  uint32_t x = 0;
  if (GetUInt32Value(kXMP_NS_TIFF, "Orientation", x) && x >= 1 && x <= 8)
    return dng_image_orientation::FromTiffValue(x);
  // Same answer as for a stored 1, so a caller that must tell "normal" from "missing" has to ask
  // HasOrientation first.
  return dng_image_orientation::Normal();
}

void dng_xmp::RemoveTiffOrientation() {
  RemoveProperty(kXMP_NS_TIFF, "Orientation");
}

void dng_xmp::SetTiffOrientation(const dng_image_orientation& orientation) {
  SetUInt32Value(kXMP_NS_TIFF, "Orientation", orientation.ToTiffValue());
}

void dng_xmp::SyncOrientation(dng_metadata& metadata, bool xmpInSidecar) {
  // A sidecar value outranks the base orientation, while an embedded one only fills in a missing
  // base. With base 6 and XMP 3, a sidecar changes the base to 3, and an embedded packet has its 3
  // replaced by 6. Both sides agree afterwards.
  if (HasOrientation() && (xmpInSidecar || !metadata.HasBaseOrientation()))
    metadata.SetBaseOrientation(GetOrientation());
  else
    SetTiffOrientation(metadata.BaseOrientation());
}

void dng_xmp::RemoveTiffImageTags() {
  static const char* const kTiffNames[] = {"ImageWidth",
                                           "ImageLength",
                                           "BitsPerSample",
                                           "Compression",
                                           "PhotometricInterpretation",
                                           "SamplesPerPixel",
                                           "PlanarConfiguration",
                                           "XResolution",
                                           "YResolution",
                                           "ResolutionUnit"};
  // The EXIF pixel dimensions that SetImageSize writes, and the TIFF orientation, are not in this
  // list and stay in the tree.
  for (const char* name : kTiffNames) RemoveProperty(kXMP_NS_TIFF, name);
  RemoveProperty(kXMP_NS_Graviel, "ColorMode");
  RemoveProperty(kXMP_NS_Graviel, "ICCProfile");
}

void dng_xmp::SetImageSize(uint32_t rows, uint32_t columns) {
  // Columns are the TIFF width and rows its length: 3000 rows by 4000 columns give ImageWidth 4000
  // and ImageLength 3000. The EXIF pair repeats the size, so all four have to be updated together.
  SetUInt32Value(kXMP_NS_TIFF, "ImageWidth", columns);
  SetUInt32Value(kXMP_NS_TIFF, "ImageLength", rows);
  SetUInt32Value(kXMP_NS_EXIF, "PixelXDimension", columns);
  SetUInt32Value(kXMP_NS_EXIF, "PixelYDimension", rows);
}

void dng_xmp::SetSampleInfo(uint32_t samplesPerPixel, uint32_t bitsPerSample) {
  SetUInt32Value(kXMP_NS_TIFF, "SamplesPerPixel", samplesPerPixel);
  char text[16];
  std::snprintf(text, sizeof(text), "%u", unsigned(bitsPerSample));
  dng_utf8_string item;
  item.AssignText(text);
  dng_utf8_string_list list;
  // TIFF keeps one depth per sample, so 3 samples of 16 bits become the ordered list 16, 16, 16.
  for (uint32_t i = 0; i < samplesPerPixel; ++i) list.Append(item);
  SetStringListValue(kXMP_NS_TIFF, "BitsPerSample", list, false);
}

void dng_xmp::SetPhotometricInterpretation(uint32_t value) {
  SetUInt32Value(kXMP_NS_TIFF, "PhotometricInterpretation", value);
}

void dng_xmp::SetResolution(const dng_resolution& resolution) {
  // The ratios have no scale without the unit, so all three are replaced together.
  SetURationalValue(kXMP_NS_TIFF, "XResolution", resolution.fXResolution);
  SetURationalValue(kXMP_NS_TIFF, "YResolution", resolution.fYResolution);
  SetUInt32Value(kXMP_NS_TIFF, "ResolutionUnit", resolution.fResolutionUnit);
}

// IPTC ----------------------------------------------------------------------

dng_md5_fingerprint dng_xmp::GetLegacyIPTCDigest() const {
  dng_md5_fingerprint digest;
  // The result can be ignored: if the digest is missing or malformed, `digest` keeps its default
  // state, which SyncIPTC tests with IsValid.
  GetFingerprintValue(kXMP_NS_Graviel, "LegacyIPTCDigest", digest);
  return digest;
}

void dng_xmp::SetLegacyIPTCDigest(const dng_md5_fingerprint& digest) {
  SetFingerprintValue(kXMP_NS_Graviel, "LegacyIPTCDigest", digest);
}

// `iptc` is both input and output. Under nativeFirst its set fields go to the XMP and its empty
// ones are filled from there; on a fresh record the same walk serves to read the XMP.
void dng_xmp::SyncIPTCFields(dng_iptc& iptc, uint32_t options) {
  SyncDefaultLang(kXMP_NS_DC, "title", iptc.fTitle, options);
  SyncString(kXMP_NS_Graviel, "Category", iptc.fCategory, options);

  {
    // A negative urgency means unset and becomes 0xFFFFFFFF, the marker passed to SyncUInt32.
    uint32_t urgency =
        iptc.fUrgency < 0 ? 0xFFFFFFFFu : uint32_t(iptc.fUrgency);
    SyncUInt32(kXMP_NS_Graviel, "Urgency", urgency, urgency == 0xFFFFFFFFu,
               options);
    // Only a single digit is taken back. An XMP value of 5 is stored, whereas 12, or the marker
    // left when nothing was found, leaves fUrgency as it was.
    if (urgency <= 9) iptc.fUrgency = int32_t(urgency);
  }

  SyncStringList(kXMP_NS_Graviel, "SupplementalCategories",
                 iptc.fSupplementalCategories, true, options);
  SyncStringList(kXMP_NS_Graviel, "Keywords", iptc.fKeywords, true, options);
  SyncString(kXMP_NS_Graviel, "Instructions", iptc.fInstructions, options);

  {
    // The date travels as text and is decoded only if it came from the XMP, so a native date is
    // not altered by a round trip through its text form.
    dng_utf8_string s = iptc.fDateTimeCreated.EncodeISO8601();
    if (SyncString(kXMP_NS_Graviel, "DateCreated", s, options))
      iptc.fDateTimeCreated.DecodeISO8601(s.Text());
  }

  SyncString(kXMP_NS_Graviel, "Author", iptc.fAuthor, options);
  SyncString(kXMP_NS_Graviel, "AuthorsPosition", iptc.fAuthorsPosition,
             options);
  SyncString(kXMP_NS_Graviel, "City", iptc.fCity, options);
  SyncString(kXMP_NS_Graviel, "State", iptc.fState, options);
  SyncString(kXMP_NS_Graviel, "Country", iptc.fCountry, options);
  SyncString(kXMP_NS_IPTCCore, "CountryCode", iptc.fCountryCode, options);
  SyncString(kXMP_NS_IPTCCore, "Location", iptc.fLocation, options);
  SyncString(kXMP_NS_Graviel, "TransmissionReference",
             iptc.fTransmissionReference, options);
  SyncString(kXMP_NS_Graviel, "Headline", iptc.fHeadline, options);
  SyncString(kXMP_NS_Graviel, "Credit", iptc.fCredit, options);
  SyncString(kXMP_NS_Graviel, "Source", iptc.fSource, options);
  SyncDefaultLang(kXMP_NS_DC, "rights", iptc.fCopyrightNotice, options);
  SyncDefaultLang(kXMP_NS_DC, "description", iptc.fDescription, options);
  SyncString(kXMP_NS_Graviel, "CaptionWriter", iptc.fDescriptionWriter,
             options);
}

void dng_xmp::SyncIPTC(dng_metadata& metadata, bool xmpIsNewer) {
  if (metadata.IPTCLength() != 0) {
    dng_iptc iptc;
    iptc.Parse(metadata.IPTCData(), metadata.IPTCLength(),
               metadata.IPTCOffset());
    // Only ever switches the flag on; a block without the marker does not reset an earlier true.
    if (iptc.fForceUTF8) metadata.SetIPTCCharSetUTF8(true);

    // Both digests are needed because the stored one may have been taken before the block was
    // padded. They have to be computed while the block is still held, as the last step clears it.
    const dng_md5_fingerprint withPadding = metadata.IPTCDigest(true);
    const dng_md5_fingerprint withoutPadding = metadata.IPTCDigest(false);

    uint32_t options;
    const dng_md5_fingerprint stored = GetLegacyIPTCDigest();
    if (stored.IsValid()) {
      // The XMP already holds this block's values.
      if (stored == withPadding) return;
      if (stored == withoutPadding) {
        // Stores the padded form, so the first comparison succeeds next time. On both of these
        // early returns the metadata keeps its block.
        SetLegacyIPTCDigest(withPadding);
        return;
      }
      // The XMP was matched to a different block, so this block's values win even when xmpIsNewer
      // is set. That flag counts only when there is no stored digest.
      options = nativeFirst;
    } else {
      options = xmpIsNewer ? xmpFirst : nativeFirst;
    }

    // Marks this block as merged, so that meeting the same bytes again ends at the digest
    // comparison and does not overwrite later XMP edits.
    SetLegacyIPTCDigest(withPadding);
    SyncIPTCFields(iptc, options);
  }
  // From here on the XMP carries the values; a block for output has to come from
  // RebuildIPTCFromXMP.
  metadata.ClearIPTC();
}

void dng_xmp::RebuildIPTC(dng_metadata& metadata,
                          dng_memory_allocator& allocator, bool padForTIFF,
                          bool forceUTF8) {
  if (!HasMeta()) return;
  dng_iptc iptc;
  // The record is fresh, so its unset fields are filled from the XMP.
  SyncIPTCFields(iptc, xmpFirst);
  // Returns without setting a block. RebuildIPTCFromXMP has already cleared the old one, so the
  // metadata then has no IPTC.
  if (iptc.IsEmpty()) return;
  // Has to be set before Spool, which builds the block from the record.
  iptc.fForceUTF8 = forceUTF8;
  metadata.SetIPTCBlock(iptc.Spool(allocator, padForTIFF));
}
