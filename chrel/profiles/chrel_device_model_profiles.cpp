#include "chrel/profiles/chrel_device_model_profiles.h"

#include <cstdio>

#include "chrel/core/chrel_calendar_time.h"
#include "chrel/core/chrel_status.h"
#include "chrel/io/chrel_checksum.h"
#include "chrel/profiles/chrel_device_links.h"
#include "chrel/profiles/chrel_profile_tags.h"
#include "chrel/profiles/chrel_transform_tag.h"

namespace chrel {

namespace {

constexpr uint32_t C(const char (&text)[5]) { return ChrelFourCC(text); }

// The day only, so that equal models made on one day give equal bytes.
ChrelProfileHeader DeviceModelHeader(uint32_t deviceClass, uint32_t space,
                                     uint32_t pcs, uint32_t intent) {
  ChrelCalendarTime now, day;
  if (ChrelCurrentCalendarTime(now)) {
    day.year = now.year;
    day.month = now.month;
    day.day = now.day;
  }
  return ChrelMakeEngineHeader(0x02100000, deviceClass, space, pcs, day,
                               intent);
}

}  // namespace

ChrelProfileBytes ChrelFinishDeviceModelProfile(const ChrelString* description,
                                                ChrelGlobals* context,
                                                ChrelProfileWriter& writer) {
  (void)context;
  if (description != nullptr) {
    CDescriptionTag tag(description, nullptr);
    writer.AddTag(&tag);
    return writer.MakeProfileBytes();
  }
  const ChrelProfileBytes first = writer.MakeProfileBytes();
  char text[64];
  std::snprintf(text, sizeof text, "Profile %u from PostScript CSA",
                ChrelCRC32(first.data(), first.size()));
  CDescriptionTag tag(nullptr, text);
  writer.AddTag(&tag);
  return writer.MakeProfileBytes();
}

ChrelProfileBytes ChrelMakeDeviceModelProfile(ChrelGlobals* context,
                                              const ChrelDeviceModel& model,
                                              uint32_t intent,
                                              const ChrelString* description) {
  ChrelDeviceModel copy = model;
  double white[3] = {kChrelD50White[0], kChrelD50White[1], kChrelD50White[2]};
  const uint32_t space = ChrelClassifyDeviceModel(copy);
  if (intent == 3 && space != C("XYZ ")) {
    double w[3];
    ChrelFindDeviceWhite(w, copy);
    if (w[0] > 0 && w[1] > 0 && w[2] > 0) {
      // Absolute intent: the device's own white becomes D50.
      for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) copy.second[3 * c + r] *= white[r] / w[r];
      }
      for (int r = 0; r < 3; ++r) white[r] = w[r];
    }
  }

  bool exact = false;
  uint8_t tables[768];
  if (!ChrelIsLabModel(copy, exact, tables))
    ThrowChrelException(kChrelUnsupportedProfile);

  ChrelProfileWriter writer(
      context, DeviceModelHeader(exact ? C("spac") : C("scnr"), C("Lab "),
                                 C("Lab "), intent));
  CCopyrightTag copyright(int32_t(writer.Header().date.year));
  CXYZTag whiteTag(C("wtpt"), white, true);
  writer.AddTag(&copyright);
  writer.AddTag(&whiteTag);
  CTransformTag lut =
      exact ? CTransformTag(C("A2B0"), C("B2A0")) : CTransformTag(C("A2B0"));
  lut.SetPrecision(1);
  lut.SetSpaces(C("Lab "), C("Lab "));
  ChrelCurveTable clamps[3];
  if (!exact) {
    for (int c = 0; c < 3; ++c) {
      clamps[c] = {1, 256, tables + 256 * c};
      lut.SetInputTable(uint32_t(c), &clamps[c]);
    }
  }
  writer.AddTag(&lut);
  return ChrelFinishDeviceModelProfile(description, context, writer);
}

}  // namespace chrel
