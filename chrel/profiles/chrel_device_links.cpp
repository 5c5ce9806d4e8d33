#include "chrel/profiles/chrel_device_links.h"

#include "chrel/core/chrel_status.h"
#include "chrel/profiles/chrel_profile_tags.h"

namespace chrel {

namespace {

constexpr uint32_t kEngineSignature = ChrelFourCC("NLVO");

}  // namespace

ChrelProfileBytes ChrelMakeDeviceLink(ChrelGlobals* context, uint32_t space,
                                      uint32_t outputSpace, CProfileTag& lut,
                                      CDescriptionMLUCTag* description) {
  ChrelProfileHeader header;
  header.cmm = kEngineSignature;
  header.version = 0x04000000;
  header.deviceClass = ChrelFourCC("link");
  header.space = space;
  header.pcs = outputSpace;
  // A fixed date keeps equal links byte for byte equal.
  header.date = ChrelCalendarTime{2002, 7, 9, 0, 0, 0};
  header.magic = ChrelFourCC("acsp");
  header.platform = ChrelFourCC("APPL");
  header.illuminant[0] = 0x0000F6D6;
  header.illuminant[1] = 0x00010000;
  header.illuminant[2] = 0x0000D32D;
  header.creator = kEngineSignature;
  ChrelProfileWriter writer(context, header);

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
  ChrelSetProfileID(bytes.data(), uint32_t(bytes.size()));
  return bytes;
}

}  // namespace chrel
