/*
 * Pulls the descriptive fields out of the start of a lens-profile file by plain text search
 * instead of XML parsing. The stream entry reads a bounded prefix and hands it to the text entry,
 * which demands a version 2 marker, keeps the text ahead of it and searches that for one element
 * after another. Results collect in a local record that is copied to the caller once it proves
 * valid, so a refusal leaves the caller's record as it was.
 */
#include "fk/lens/profiles/fk_lens_profile_scan.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "dng/base/dng_exceptions.h"
#include "dng/io/dng_stream.h"
#include "fk/lens/profiles/fk_lens_profile.h"

namespace {

constexpr std::string_view kFieldStart = "<stCamera:";
constexpr std::string_view kVersionMarker =
    "<stCamera:Version>2</stCamera:Version>";

// The text between "<stCamera:name>" and "</stCamera:name>" of the first
// such element, undecoded.
bool Field(std::string_view text, const char* name, std::string& value) {
  const std::string open = "<stCamera:" + std::string(name) + ">";
  const std::string close = "</stCamera:" + std::string(name) + ">";
  const size_t a = text.find(open);
  if (a == std::string_view::npos) return false;
  const size_t b = text.find(close, a + open.size());
  if (b == std::string_view::npos) return false;
  value.assign(text.substr(a + open.size(), b - a - open.size()));
  return true;
}

// A missing or unclosed element leaves `s` as it was, so the record's default stands.
void TextField(std::string_view text, const char* name, dng_utf8_string& s) {
  std::string value;
  if (Field(text, name, value)) s.AssignText(value.c_str());
}

void SizeField(std::string_view text, const char* name, uint32_t& size) {
  std::string value;
  if (Field(text, name, value))
    size = LensProfileSizeFromReal(std::strtod(value.c_str(), nullptr));
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) {
             return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
           };
           return lower(x) == lower(y);
         });
}

}  // namespace

bool ScanLensProfileText(const char* data, uint32_t count,
                         fk_lens_profile_info& info) {
  std::string_view text(data, std::min(count, kLensProfileScanBytes));
  const size_t first = text.find(kFieldStart);
  if (first == std::string_view::npos) return false;
  const size_t marker = text.find(kVersionMarker);
  if (marker == std::string_view::npos) return false;
  // Cutting at the marker keeps elements behind it from being taken for descriptive fields; the
  // fields wanted must stand before it.
  text = text.substr(0, marker);
  // The search text stops short of the closing bracket, so the element is found with or without
  // attributes.
  const bool fisheye = text.find("<stCamera:FisheyeModel") != text.npos;
  // When the marker is itself the first field, `first` equals the shortened size and the view
  // becomes empty.
  text = first < text.size() ? text.substr(first) : std::string_view();

  fk_lens_profile_info r;
  r.fVersion = 2;
  TextField(text, "Author", r.fAuthor);
  TextField(text, "Make", r.fMake);
  TextField(text, "Model", r.fModel);
  TextField(text, "UniqueCameraModel", r.fUniqueCameraModel);
  TextField(text, "Lens", r.fLens.fLens);
  TextField(text, "LensID", r.fLens.fLensID);
  std::string value;
  if (Field(text, "LensInfo", value))
    (void)ParseLensInfoText(value.c_str(), r.fLens.fLensInfo);  // whole or not
  SizeField(text, "ImageWidth", r.fImageWidth);
  SizeField(text, "ImageLength", r.fImageLength);
  TextField(text, "CameraPrettyName", r.fCameraPrettyName);
  TextField(text, "LensPrettyName", r.fLensPrettyName);
  TextField(text, "ProfileName", r.fProfileName);
  // An element with text other than "True", in whatever letter case, sets the flag to false; a
  // missing one keeps the default.
  if (Field(text, "FennickProfile", value))
    r.fRawProfile = EqualsIgnoringCase(value, "True");
  if (Field(text, "SensorFormatFactor", value))
    r.fSensorFormatFactor = std::strtod(value.c_str(), nullptr);

  if (Field(text, "AlternateLensIDs", value)) {
    std::string_view list(value);
    std::vector<dng_utf8_string> ids;
    // The 8 and 9 are the lengths of the opening and closing tags, so the next search starts just
    // behind this item. An unclosed last item is dropped.
    for (size_t at = 0;;) {
      const size_t a = list.find("<rdf:li>", at);
      if (a == list.npos) break;
      const size_t b = list.find("</rdf:li>", a + 8);
      if (b == list.npos) break;
      dng_utf8_string id;
      id.AssignText(std::string(list.substr(a + 8, b - a - 8)).c_str());
      ids.push_back(id);
      at = b + 9;
    }
    if (!ids.empty()) r.fLens.fAlternateIDs = std::move(ids);
  }
  r.fModelType = fisheye ? 1 : 0;
  if (!r.IsValid()) return false;
  info = r;
  return true;
}

bool ScanLensProfileInfo(dng_stream& stream, fk_lens_profile_info& info) {
  try {
    const uint64_t length = stream.TotalLength();
    // A file shorter than the limit is read whole, since asking for all 4096 bytes would run past
    // its end.
    const uint32_t count =
        uint32_t(std::min<uint64_t>(length, kLensProfileScanBytes));
    std::string bytes(count, '\0');
    stream.SeekForReading(0);
    if (count) stream.ReadBytes(bytes.data(), count);
    return ScanLensProfileText(bytes.data(), count, info);
  } catch (const dng_exception&) {
    return false;
  }
}
