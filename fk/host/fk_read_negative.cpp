/*
 * Turns a stream into a negative in a fixed order: parse, make the negative, read its metadata
 * blocks, then add metadata and build the stage images as far as the host asks for them. Only
 * exceptions from the parse are reworded; those of later steps pass through unchanged. Packing the
 * maker note is one of the metadata steps and can also be called by itself; it leaves the negative
 * alone when its conditions do not hold.
 */
#include "fk/host/fk_read_negative.h"

#include <cstring>
#include <utility>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_memory.h"
#include "dng/image/dng_pixel_buffer.h"
#include "dng/io/dng_ifd.h"
#include "dng/io/dng_parse_utils.h"
#include "dng/io/dng_shared.h"
#include "dng/io/dng_stream.h"
#include "dng/metadata/dng_metadata.h"
#include "fk/camera/fk_builtin_camera_profiles.h"
#include "fk/host/fk_host.h"
#include "fk/host/fk_negative.h"
#include "fk/host/fk_negative_from_info.h"
#include "fk/host/fk_negative_parts.h"
#include "fk/host/fk_sniffer.h"
#include "fk/read/fk_info.h"
#include "fk/settings/fk_xmp.h"

namespace {

constexpr uint32_t kPhotometricCFA = 32803;
constexpr uint32_t kResourceANPA = 0x414E5041;  // 'ANPA'
constexpr uint32_t kIPTCResourceID = 10000;

bool EndsWith(const dng_utf8_string& name, const char* suffix) {
  return name.HasSuffix(suffix, false);
}

// A file that is not a DNG this engine reads: worded by its extension.
[[noreturn]] void RefuseFile(const fk_host& host) {
  const dng_utf8_string& name = host.SourceName();
  // Tested before the list, so a name with this ending is reported as not a DNG even if the list
  // holds the extension too.
  if (EndsWith(name, ".TIF")) ThrowBadFormat("not a DNG");
  dng_utf8_string_list extensions;
  fk_host::RawFileExtensions(extensions);
  for (uint32_t i = 0; i < extensions.Count(); ++i) {
    dng_utf8_string suffix;
    // The dot makes the whole extension match: "abc" becomes ".abc", which a name ending in "xabc"
    // does not have.
    suffix.AssignText(".");
    suffix.AppendText(extensions[i].Text());
    if (EndsWith(name, suffix.Text())) ThrowUnsupportedRawFormat();
  }
  ThrowBadFormat("not a DNG");
}

// Null when the main index is out of range or its slot is empty, so callers have to test the
// result.
const dng_ifd* MainIfd(const dng_info& info) {
  if (info.fMainIndex < 0 || uint32_t(info.fMainIndex) >= dng_info::kMaxIFDs)
    return nullptr;
  return info.fIFD[info.fMainIndex].get();
}

void AddMetadata(fk_host& host, dng_stream& stream, fk_info& info,
                 fk_negative& negative) {
  BuildDNGPrivateData(info, host, stream, negative);

  if (negative.ColorChannels() > 1) AddBuiltInCameraProfiles(host, negative);

  // The built-in noise profile is only a fallback for mosaic images: a valid profile already in
  // the negative stays.
  const dng_ifd* main = MainIfd(info);
  if (main && main->fPhotometricInterpretation == kPhotometricCFA &&
      !negative.NoiseProfile().IsValidForNegative(negative))
    // false keeps it as it was
    (void)NegativeParts().assignBuiltInNoiseProfile(negative);

  // Without such a resource the pointer is null and the metadata keeps the IPTC block it has.
  if (std::unique_ptr<dng_memory_block> iptc =
          host.ReadImageResource(kResourceANPA, kIPTCResourceID))
    negative.Metadata().SetIPTCBlock(std::move(iptc));

  // The sidecar is read first because the database step needs the time it returns; synchronizing
  // follows both, so that it sees the settings they brought in.
  const uint64_t settingsTime = negative.ReadSidecarXMP(host);
  host.ApplySettingsFromDatabase(negative, settingsTime);
  negative.Metadata().SynchronizeMetadata();

  // A file without the mark ends up marked as not applied.
  fk_xmp& xmp = negative.FkXMP();
  xmp.SetAlreadyApplied(xmp.GetAlreadyApplied(true));
}

void BuildImages(fk_host& host, fk_negative& negative) {
  if (!host.ForPreview()) negative.ValidateRawImageDigest(host);
  negative.ProduceStage2(host, kPixelType_uint16);
  // Has to stand between the two stages, since stage 3 is made from stage 2 and must already find
  // the four colours.
  if (host.FourColorBayer()) (void)negative.ExpandToFourColorBayer();
  negative.ProduceStage3(host, host.Stage3Plane());
  negative.BuildLevelImages(host);
  // A negative that came from the cache is not written back to it.
  if (!negative.LoadedFromCache()) host.SaveToNegativeCache(negative);
}

}  // namespace

void ThrowUnsupportedRawFormat() {
  ThrowDngError(200022, "File appears to be an unsupported raw format");
}

std::unique_ptr<fk_negative> ReadNegative(fk_host& host, dng_stream& stream) {
  SnifferTaskScope task(host.Sniffer(), "ReadNegative", 0.0);

  fk_info info;
  try {
    info.ParseStream(host, stream);
    info.FinishParse(host);
  } catch (const dng_exception& e) {
    if (host.IsAbortOrMemoryError(e.ErrorCode())) throw;
    ThrowBadFormat("parse failed");
  } catch (...) {
    ThrowBadFormat("parse failed");
  }

  std::unique_ptr<fk_negative> negative =
      MakeNegativeFromInfo(host, stream, info);
  // RefuseFile never returns, so the negative can be dereferenced from here on.
  if (!negative) RefuseFile(host);

  negative->ParseMetadataBlocks(host, stream, info);
  if (host.NeedsMeta()) AddMetadata(host, stream, info, *negative);
  if (host.NeedsImage() && !negative->HasPreviewSource())
    BuildImages(host, *negative);
  return negative;
}

void BuildDNGPrivateData(const dng_info& info, fk_host& host,
                         dng_stream& stream, fk_negative& negative) {
  if (host.DngVersionToWrite() == 0 || negative.PrivateData()) return;
  const dng_shared* shared = info.fShared.get();
  if (!shared || shared->fMakerNoteCount == 0 ||
      shared->fMakerNoteSafety != 0 ||
      stream.OffsetInOriginalFile() == dng_stream::kUnknownOffset)
    return;

  const uint32_t count = shared->fMakerNoteCount;
  const uint64_t offset = shared->fMakerNoteOffset;
  const uint64_t length = stream.TotalLength();
  // Comparing with the remaining length avoids the sum offset + count, which could wrap. A note
  // ending exactly at the end of the stream is accepted.
  if (offset > length || length - offset < count) return;
  // The block length field is 32-bit.
  if (count > 0xFFFFFFFFu - 6 - 21) return;

  // A 20-byte header, the note, and a padding byte if the count is odd: 5 bytes of note give 20 +
  // 5 + 1 = 26.
  const uint32_t size = 20 + count + (count & 1);
  std::unique_ptr<dng_memory_block> block = host.AllocateBlock(size);
  uint8_t* p = static_cast<uint8_t*>(block->Data());
  // Zeroing also sets the padding byte, which nothing below writes.
  std::memset(p, 0, size);
  auto putBE32 = [](uint8_t* at, uint32_t v) {
    at[0] = uint8_t(v >> 24);
    at[1] = uint8_t(v >> 16);
    at[2] = uint8_t(v >> 8);
    at[3] = uint8_t(v);
  };
  // Six bytes, because the string's terminating zero is part of the header.
  std::memcpy(p, "Nelvo", 6);
  std::memcpy(p + 6, "MakN", 4);
  // The length covers the 2-byte order mark, the 4-byte offset and the note, but not the padding:
  // 11 for a note of 5 bytes.
  putBE32(p + 10, count + 6);
  std::memcpy(p + 14, info.fBigEndian ? "MM" : "II", 2);
  // The note's old position counts from the start of the TIFF block: offset 1000 in a block at 200
  // is stored as 800.
  putBE32(p + 16, uint32_t(offset - info.fTIFFBlockOffset));
  stream.SeekForReading(offset);
  stream.ReadBytes(p + 20, count);
  negative.SetPrivateData(std::move(block));
}
