#include "chrel/profiles/chrel_device_links.h"

#include "chrel/core/chrel_status.h"
#include "chrel/profiles/chrel_profile_tags.h"

namespace chrel {

namespace {

constexpr uint32_t kEngineSignature = ChrelFourCC("NLVO");

}  // namespace

ChrelProfileHeader ChrelMakeEngineHeader(uint32_t version, uint32_t deviceClass,
                                         uint32_t space, uint32_t pcs,
                                         const ChrelCalendarTime& date,
                                         uint32_t intent) {
  ChrelProfileHeader header;
  header.cmm = kEngineSignature;
  header.version = version;
  header.deviceClass = deviceClass;
  header.space = space;
  header.pcs = pcs;
  header.date = date;
  header.magic = ChrelFourCC("acsp");
  header.platform = ChrelFourCC("APPL");
  header.intent = intent;
  // The D50 white point in 16.16 fixed point: 0xF6D6 is 63190 / 65536, about 0.9642, then 1.0, and
  // 0xD32D is about 0.8249.
  header.illuminant[0] = 0x0000F6D6;
  header.illuminant[1] = 0x00010000;
  header.illuminant[2] = 0x0000D32D;
  header.creator = kEngineSignature;
  return header;
}

ChrelProfileBytes ChrelMakeDeviceLink(ChrelGlobals* context, uint32_t space,
                                      uint32_t outputSpace, CProfileTag& lut,
                                      CDescriptionMLUCTag* description) {
  // A fixed date keeps equal links byte for byte equal.
  const ChrelProfileHeader header =
      ChrelMakeEngineHeader(0x04000000, ChrelFourCC("link"), space, outputSpace,
                            ChrelCalendarTime{2002, 7, 9}, 0);
  ChrelProfileWriter writer(context, header);

  // Built even when the caller gives a description, so that desc can refer to either one for the
  // rest of the function.
  CDescriptionMLUCTag fallback(context, "Chrel Device Link");
  CProfileTag& desc = description ? static_cast<CProfileTag&>(*description)
                                  : static_cast<CProfileTag&>(fallback);
  CCopyrightMLUCTag copyright(context, 2002);
  CProfileSequenceDescriptionTag sequence;
  writer.AddTag(&desc);
  writer.AddTag(&copyright);
  writer.AddTag(&sequence);
  writer.AddTag(&lut);
  ChrelProfileBytes bytes = writer.MakeProfileBytes();
  // The ID depends on the profile's contents, so it is set last, once the bytes are complete.
  ChrelSetProfileID(bytes.data(), uint32_t(bytes.size()));
  return bytes;
}

}  // namespace chrel
