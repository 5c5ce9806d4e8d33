/*
 * Holds one lens profile in memory, with its validity rules, derived names and focal values, and
 * its conversion to and from XMP bytes. Reading parses into a local object and replaces the target
 * only once that object is valid. The identity's digest is the MD5 of the file bytes, so GetId and
 * EnsureFileData fill the two on demand and Changed drops them together after an edit to the info
 * or nodes. Helpers outside the classes turn lens text and sizes into numbers and cap how much of
 * a stream is read.
 */
#include "fk/lens/profiles/fk_lens_profile.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_host.h"
#include "dng/base/dng_memory.h"
#include "dng/io/dng_memory_stream.h"
#include "dng/io/dng_parse_utils.h"
#include "dng/io/dng_stream.h"
#include "dng/metadata/dng_exif.h"
#include "dng/metadata/dng_metadata.h"
#include "dng/negative/dng_negative.h"
#include "fk/settings/fk_settings_io.h"
#include "fk/settings/fk_xmp.h"

namespace {

void WriteText(dng_stream& stream, const char* text) {
  stream.WriteBytes(text, uint32_t(std::strlen(text)));
}

// Text bytes, or one space byte for an empty text.
void WriteTextOrSpace(dng_stream& stream, const dng_utf8_string& s) {
  if (s.IsEmpty())
    stream.WriteU8(' ');
  else
    WriteText(stream, s.Text());
}

dng_utf8_string Trimmed(const dng_utf8_string& s) {
  dng_utf8_string r(s);
  (void)r.StripLeadingSpaces();  // changed or not, r is what is wanted
  (void)r.StripTrailingSpaces();
  return r;
}

// One "%u": leading blanks, an optional '+', digits within 32 bits.
bool ParseU32(const char*& p, uint32_t& value) {
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  if (*p == '+') ++p;
  if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
  // Accumulating in 64 bits lets the range check run after each digit, before v can wrap:
  // "4294967295" passes and "4294967296" fails at its last digit.
  uint64_t v = 0;
  while (std::isdigit(static_cast<unsigned char>(*p))) {
    v = v * 10 + uint64_t(*p - '0');
    if (v > 0xFFFFFFFFull) return false;
    ++p;
  }
  value = uint32_t(v);
  return true;
}

// The whole file parsed into `xmp`; its bytes, or null when too large.
std::unique_ptr<dng_memory_block> ParseWhole(dng_stream& stream, fk_xmp& xmp) {
  // The block must outlive the parse, and callers that keep the profile also keep these bytes for
  // its digest.
  std::unique_ptr<dng_memory_block> bytes = ReadLensProfileBytes(stream);
  if (!bytes) return nullptr;
  dng_host host;
  xmp.ParseBuffer(host, bytes->Data(), bytes->ByteCount());
  return bytes;
}

}  // namespace

bool ParseLensInfoText(const char* text, dng_ratio_u32 info[4]) {
  if (!text) return false;
  dng_ratio_u32 r[4];
  const char* p = text;
  // A text that ends early fails the '/' test at its terminator, so nothing behind it is read.
  // "24/1 70/1 28/10 28/10" gives 24, 70, 2.8 and 2.8; text after the fourth ratio is ignored.
  for (uint32_t i = 0; i < 4; ++i) {
    if (!ParseU32(p, r[i].n) || *p++ != '/' || !ParseU32(p, r[i].d))
      return false;
  }
  std::copy(r, r + 4, info);
  return true;
}

uint32_t LensProfileSizeFromReal(double value) {
  const double v = value + 0.5;
  // The negated comparison also catches NaN, and the upper bound keeps the cast defined. 3999.5
  // gives 4000, -0.4 gives 0 by way of 0.1, and 4294967295.5 gives 0.
  if (!(v >= 0) || v >= 4294967296.0) return 0;
  return uint32_t(v);
}

// ---- fk_lens_info

const fk_lens_info::names fk_lens_info::kProfileNames = {
    "LensID", "Lens", "LensInfo", "AlternateLensIDs"};

// Overwrites a field only where the EXIF data has a value, so what was set before survives. One
// nonzero denominator is enough to take over the four ratios together.
void fk_lens_info::FromNegative(const dng_negative& negative) {
  const dng_exif* exif = negative.Metadata().GetExif();
  if (!exif) return;
  if (exif->fLensName.NotEmpty()) fLens = exif->fLensName;
  if (exif->fLensID.NotEmpty()) fLensID = exif->fLensID;
  if (exif->fLensInfo[0].d || exif->fLensInfo[1].d || exif->fLensInfo[2].d ||
      exif->fLensInfo[3].d)
    std::copy(exif->fLensInfo, exif->fLensInfo + 4, fLensInfo);
}

dng_utf8_string fk_lens_info::LensInfoText() const {
  char text[96];
  // Eight numbers of up to ten digits, four slashes and three spaces make 87 characters at the
  // longest, which fits with the terminator.
  std::snprintf(text, sizeof(text), "%u/%u %u/%u %u/%u %u/%u", fLensInfo[0].n,
                fLensInfo[0].d, fLensInfo[1].n, fLensInfo[1].d, fLensInfo[2].n,
                fLensInfo[2].d, fLensInfo[3].n, fLensInfo[3].d);
  dng_utf8_string s;
  s.AssignText(text);
  return s;
}

// True when the main or an alternate ID of one lens equals the main or an alternate ID of the
// other. Two empty main IDs are equal too, which lets Matches hold for lenses without IDs;
// ScoreMatch in the database therefore asks only when its key has a main ID.
bool fk_lens_info::IdsMatch(const fk_lens_info& other) const {
  auto has = [&other](const dng_utf8_string& id) {
    if (id == other.fLensID) return true;
    for (const dng_utf8_string& o : other.fAlternateIDs)
      if (id == o) return true;
    return false;
  };
  if (has(fLensID)) return true;
  for (const dng_utf8_string& id : fAlternateIDs)
    if (has(id)) return true;
  return false;
}

// Compares the quotients, not the pairs, so 28/10 equals 14/5.
bool fk_lens_info::LensInfoEquals(const fk_lens_info& o) const {
  for (uint32_t i = 0; i < 4; ++i)
    if (fLensInfo[i].AsReal64() != o.fLensInfo[i].AsReal64()) return false;
  return true;
}

bool fk_lens_info::FocalRangeEquals(const fk_lens_info& o) const {
  return fLensInfo[0].AsReal64() == o.fLensInfo[0].AsReal64() &&
         fLensInfo[1].AsReal64() == o.fLensInfo[1].AsReal64();
}

// Alternate IDs without a main ID are refused. Otherwise one of main ID, name, or a nonzero
// denominator in either focal length is enough.
bool fk_lens_info::IsUsable() const {
  if (fLensID.IsEmpty() && !fAlternateIDs.empty()) return false;
  if (fLensID.IsEmpty() && fLens.IsEmpty() && fLensInfo[0].d == 0 &&
      fLensInfo[1].d == 0)
    return false;
  return true;
}

// "24-70mm f/2.8" is generic, while the E in "EF 50mm" makes that name distinctive. An empty name
// never enters the loop and counts as generic.
bool fk_lens_info::IsGenericName() const {
  for (const char* p = fLens.Text(); *p; ++p)
    if (!std::strchr(" \t\r\n0123456789.,fF/:-mM", *p)) return false;
  return true;
}

// The order of the writes is part of the result, so moving or adding one changes the fingerprint
// of existing lenses. Ratios go in as quotients, and a zero denominator becomes a space.
void fk_lens_info::Fingerprint(dng_stream& stream) const {
  WriteText(stream, "fk_lens_info");
  WriteTextOrSpace(stream, fLensID);
  WriteTextOrSpace(stream, fLens);
  for (const dng_ratio_u32& r : fLensInfo)
    if (r.d != 0)
      stream.WriteReal64(r.AsReal64());
    else
      stream.WriteU8(' ');
  for (const dng_utf8_string& id : fAlternateIDs) WriteText(stream, id.Text());
}

// Absent values are removed rather than skipped, so that writing over older parameters leaves no
// stale lens data behind.
void fk_lens_info::Write(fk_params_writer& writer, const names& n) const {
  if (fLensID.NotEmpty())
    writer.SetString(n.fLensID, fLensID);
  else
    writer.Remove(n.fLensID);
  if (fLens.NotEmpty())
    writer.SetString(n.fLens, fLens);
  else
    writer.Remove(n.fLens);
  if (HasLensInfo())
    writer.SetString(n.fLensInfo, LensInfoText());
  else
    writer.Remove(n.fLensInfo);
  if (!fAlternateIDs.empty()) {
    dng_utf8_string_list ids;
    for (const dng_utf8_string& id : fAlternateIDs) ids.Append(id);
    writer.SetStringList(n.fAlternateIDs, ids, false);
  } else {
    writer.Remove(n.fAlternateIDs);
  }
}

// A missing value leaves its field as it was, and alternate IDs are appended to those already
// held, so a clean result needs a fresh object.
void fk_lens_info::Read(const fk_params_reader& reader, const names& n) {
  (void)reader.GetString(n.fLensID, fLensID);  // each optional
  (void)reader.GetString(n.fLens, fLens);
  dng_utf8_string text;
  if (reader.GetString(n.fLensInfo, text))
    (void)ParseLensInfoText(text.Text(), fLensInfo);  // kept only when whole
  dng_utf8_string_list ids;
  if (reader.GetStringList(n.fAlternateIDs, ids))
    for (uint32_t i = 0; i < ids.Count(); ++i)
      if (ids[i].NotEmpty()) fAlternateIDs.push_back(ids[i]);
}

// ---- fk_lens_profile_info

bool fk_lens_profile_info::IsValid() const {
  // The display name is tested as well because it is trimmed: pretty names made only of spaces
  // pass NotEmpty but still leave nothing to show.
  return fVersion == 2 && fMake.NotEmpty() && fCameraPrettyName.NotEmpty() &&
         fLensPrettyName.NotEmpty() && fModelType <= 1 &&
         DisplayName().NotEmpty();
}

// Prefers the profile's own name, then "camera - lens", then whichever of the two is present. The
// parts are trimmed first, so a name of blanks counts as missing.
dng_utf8_string fk_lens_profile_info::DisplayName() const {
  const dng_utf8_string profile = Trimmed(fProfileName);
  if (profile.NotEmpty()) return profile;
  dng_utf8_string camera = Trimmed(fCameraPrettyName);
  const dng_utf8_string lens = Trimmed(fLensPrettyName);
  if (camera.NotEmpty() && lens.NotEmpty()) {
    camera.AppendText(" - ");
    camera.AppendText(lens.Text());
    return camera;
  }
  return camera.NotEmpty() ? camera : lens;
}

dng_utf8_string fk_lens_profile_info::LensDisplayName() const {
  if (fLensPrettyName.NotEmpty()) return fLensPrettyName;
  dng_utf8_string s;
  s.AssignText("Built-in");
  return s;
}

// The text order outranks the maker order: a lens named "Sigma 35mm" gives Sigma even when the
// make is Canon. Within one text the table order decides, so "Sigma 50mm for Canon" gives Canon.
// On failure `name` is left untouched.
bool fk_lens_profile_info::MakerName(dng_utf8_string& name) const {
  static const char* const kMakers[] = {
      "Canon",   "Nikon",  "Sony",        "Panasonic", "Olympus",
      "Sigma",   "Tamron", "Tokina",      "Fujifilm",  "Minolta",
      "Kodak",   "Leaf",   "Contax",      "Pentax",    "Epson",
      "Mamiya",  "Leica",  "Samsung",     "Phase One", "Schneider",
      "Vivitar", "Zeiss",  "Voigtlander", "Hasselblad"};
  const dng_utf8_string* texts[] = {&fLensPrettyName, &fLens.fLens,
                                    &fCameraPrettyName, &fUniqueCameraModel,
                                    &fMake};
  for (const dng_utf8_string* t : texts) {
    if (t->IsEmpty()) continue;
    for (const char* maker : kMakers)
      if (t->FindText(maker, false)) {
        name.AssignText(maker);
        return true;
      }
  }
  if (fMake.IsEmpty()) return false;
  name = fMake;
  return true;
}

dng_utf8_string fk_lens_profile_info::MakerNameOrUnknown() const {
  dng_utf8_string name;
  if (!MakerName(name)) name.AssignText("Unknown");
  return name;
}

// Feeds the fields in a fixed order. The space for an empty text keeps a make without a model
// distinct from the same text as a model without a make.
void fk_lens_profile_info::Fingerprint(dng_stream& stream) const {
  WriteText(stream, "fk_lens_profile_info");
  WriteTextOrSpace(stream, fAuthor);
  WriteTextOrSpace(stream, fMake);
  WriteTextOrSpace(stream, fModel);
  WriteTextOrSpace(stream, fUniqueCameraModel);
  fLens.Fingerprint(stream);
  stream.WriteU8(fRawProfile ? 1 : 0);
  stream.WriteReal64(fSensorFormatFactor);
  WriteTextOrSpace(stream, fCameraPrettyName);
  WriteTextOrSpace(stream, fLensPrettyName);
  WriteTextOrSpace(stream, fProfileName);
  stream.WriteU32(fImageWidth);
  stream.WriteU32(fImageLength);
  stream.WriteU32(fVersion);
  stream.WriteU32(fModelType);
}

// The lens is compared with Matches, so two infos can be equal while their ID lists differ,
// provided they share one ID.
bool fk_lens_profile_info::operator==(const fk_lens_profile_info& o) const {
  return fAuthor == o.fAuthor && fMake == o.fMake && fModel == o.fModel &&
         fUniqueCameraModel == o.fUniqueCameraModel && fLens.Matches(o.fLens) &&
         fRawProfile == o.fRawProfile &&
         fSensorFormatFactor == o.fSensorFormatFactor &&
         fCameraPrettyName == o.fCameraPrettyName &&
         fLensPrettyName == o.fLensPrettyName &&
         fProfileName == o.fProfileName && fImageWidth == o.fImageWidth &&
         fImageLength == o.fImageLength && fVersion == o.fVersion &&
         fModelType == o.fModelType;
}

// Works on a local info, so a file that is too large, unparsable or invalid leaves this object
// unchanged.
bool fk_lens_profile_info::ReadFromStream(dng_stream& stream) {
  try {
    fk_xmp xmp(DefaultMemoryAllocator());
    if (!ParseWhole(stream, xmp)) return false;
    fk_lens_profile_info info;
    if (!xmp.ReadLensProfileHeader(info) || !info.IsValid()) return false;
    *this = info;
    return true;
  } catch (const dng_exception&) {
    return false;
  }
}

// ---- fk_lens_profile

fk_lens_profile::fk_lens_profile() = default;
// Defined here because the header only forward-declares dng_memory_block, and destroying its
// unique_ptr needs the complete type.
fk_lens_profile::~fk_lens_profile() = default;

fk_lens_profile::fk_lens_profile(const fk_lens_profile& other)
    : fId(other.fId), fInfo(other.fInfo), fNodes(other.fNodes) {
  if (other.fFileData)
    fFileData = other.fFileData->Duplicate(DefaultMemoryAllocator());
}

fk_lens_profile::fk_lens_profile(fk_lens_profile&&) noexcept = default;
fk_lens_profile& fk_lens_profile::operator=(fk_lens_profile&&) noexcept =
    default;

fk_lens_profile& fk_lens_profile::operator=(const fk_lens_profile& other) {
  if (this != &other) {
    // Nodes and file bytes are duplicated before a member changes, so a failed allocation in the
    // copy leaves this object as it was.
    fk_lens_profile copy(other);
    fId = copy.fId;
    fInfo = copy.fInfo;
    fNodes = std::move(copy.fNodes);
    fFileData = std::move(copy.fFileData);
  }
  return *this;
}

// The digest describes the file bytes, and both describe the content. Keeping either after an edit
// would let GetId or WriteFileData return the old state.
void fk_lens_profile::Changed() {
  fId.fDigest = dng_md5_fingerprint();
  fFileData.reset();
}

void fk_lens_profile::SetInfo(const fk_lens_profile_info& info) {
  fInfo = info;
  Changed();
  fId.fProfileName = fInfo.DisplayName();
}

// The file bytes stay, so the next GetId hashes them again without serialising.
void fk_lens_profile::SetIdentity(const dng_utf8_string& name,
                                  const dng_utf8_string& source) {
  fId.fProfileName = name;
  fId.fFileName = source;
  fId.fDigest = dng_md5_fingerprint();
}

void fk_lens_profile::AppendNode(const fk_lens_profile_node& node) {
  fNodes.push_back(node);
  Changed();
}

void fk_lens_profile::ReplaceNode(uint32_t index,
                                  const fk_lens_profile_node& node) {
  if (index >= fNodes.size()) ThrowProgramError("Invalid index!");
  fNodes[index] = node;
  Changed();
}

void fk_lens_profile::DeleteNode(uint32_t index) {
  if (index >= fNodes.size()) ThrowProgramError("Invalid index!");
  fNodes.erase(fNodes.begin() + index);
  Changed();
}

void fk_lens_profile::ClearNodes() {
  fNodes.clear();
  Changed();
}

void fk_lens_profile::Clear() {
  fId = fk_lens_profile_id();
  fInfo.Reset();
  fNodes.clear();
  Changed();
}

bool fk_lens_profile::HasDistortion() const {
  return std::any_of(fNodes.begin(), fNodes.end(),
                     [](const auto& n) { return n.HasDistortion(); });
}

bool fk_lens_profile::HasVignetting() const {
  return std::any_of(fNodes.begin(), fNodes.end(),
                     [](const auto& n) { return n.HasVignetting(); });
}

bool fk_lens_profile::HasLateralCA() const {
  return std::any_of(fNodes.begin(), fNodes.end(),
                     [](const auto& n) { return n.HasLateralCA(); });
}

// Counts distinct focal lengths, not nodes: 24, 24, 70 varies, while two nodes at 50 that differ
// only in aperture do not.
bool fk_lens_profile::HasFocalLengthVariation() const {
  return HasSeveralNodes() && SortedFocalLengths().size() >= 2;
}

bool fk_lens_profile::FocusDistanceRange(double& minimum,
                                         double& maximum) const {
  // The limits start crossed, at the largest and the smallest normal float, so without a focus
  // distance lo stays above hi and the test below fails. One distance gives a range with equal
  // ends.
  double lo = 3.4028234663852886e38;
  double hi = 1.1754943508222875e-38;
  for (const fk_lens_profile_node& n : fNodes)
    if (n.HasFocusDistance()) {
      lo = std::min(lo, n.fFocusDistance);
      hi = std::max(hi, n.fFocusDistance);
    }
  if (lo <= hi && lo > 0) {
    minimum = lo;
    maximum = hi;
    return true;
  }
  minimum = maximum = 0;
  return false;
}

std::vector<double> fk_lens_profile::SortedFocalLengths() const {
  std::vector<double> f;
  for (const fk_lens_profile_node& n : fNodes)
    if (n.HasFocalLength()) f.push_back(n.fFocalLength);
  std::sort(f.begin(), f.end());
  // unique drops only neighbouring duplicates, hence the sort before it.
  f.erase(std::unique(f.begin(), f.end()), f.end());
  return f;
}

bool fk_lens_profile::IsValid() const {
  // all_of is true for an empty list, so the node count needs its own test.
  return fInfo.IsValid() && !fNodes.empty() &&
         std::all_of(fNodes.begin(), fNodes.end(),
                     [](const auto& n) { return n.IsUsable(); });
}

double fk_lens_profile::AverageFocalLength35() const {
  if (!fInfo.HasImageSize()) return -1;
  const double w = fInfo.fImageWidth;
  const double h = fInfo.fImageLength;
  double sum = 0;
  uint32_t count = 0;
  for (const fk_lens_profile_node& n : fNodes) {
    const fk_lens_profile_common& c = n.fDistortion.fCommon;
    if (!c.HasFocalLengths()) continue;
    // The geometric focal length is relative to the longer image side, so this product is in
    // pixels.
    sum += c.GeometricFocalLength() * std::max(w, h);
    ++count;
  }
  if (count == 0) return -1;
  // Scales the mean by the ratio of the diagonals. For 6000 x 4000 pixels and a relative focal
  // length of 1.4, 8400 pixels * 43.27 / 7211 gives about 50.4 mm.
  return sum / count * std::hypot(24.0, 36.0) / std::hypot(w, h);
}

void fk_lens_profile::WriteXMP(dng_stream& stream) const {
  fk_xmp xmp(DefaultMemoryAllocator());
  (void)xmp.WriteLensProfiles(*this);  // the node count is not needed here
  std::unique_ptr<dng_memory_block> block = xmp.SerializeToBlock(false, 0, 0);
  const uint32_t count = block ? block->ByteCount() : 0;
  if (count) stream.WriteBytes(block->Data(), count);
  // Cuts off what a longer earlier content would leave behind the new text.
  stream.ChangeLength(stream.Position());
  stream.FlushWriteBuffer();
}

// Serialises only when no bytes are held, so a profile read from a file keeps that file's exact
// bytes, and its digest, until Changed is called.
void fk_lens_profile::EnsureFileData() {
  if (fFileData) return;
  dng_memory_stream stream(DefaultMemoryAllocator(), nullptr, 64 * 1024);
  WriteXMP(stream);
  stream.SeekForReading(0);
  fFileData = stream.ReadWholeIntoBlock(DefaultMemoryAllocator());
}

void fk_lens_profile::WriteFileData(dng_stream& stream) {
  EnsureFileData();
  if (fFileData && fFileData->ByteCount())
    stream.WriteBytes(fFileData->Data(), fFileData->ByteCount());
}

void fk_lens_profile::ComputeDigest() {
  EnsureFileData();
  if (!fFileData) ThrowProgramError("Missing file data.");
  dng_md5_printer printer;
  printer.AddBytes(fFileData->Data(), fFileData->ByteCount());
  fId.fDigest = printer.DigestResult();
}

// Not const, since it may serialise and hash first. The reference points into this object and
// follows later edits.
const fk_lens_profile_id& fk_lens_profile::GetId() {
  if (fId.fDigest.IsNull()) ComputeDigest();
  return fId;
}

bool fk_lens_profile::ReadFromStream(dng_stream& stream,
                                     const dng_utf8_string& source) {
  try {
    fk_xmp xmp(DefaultMemoryAllocator());
    std::unique_ptr<dng_memory_block> bytes = ParseWhole(stream, xmp);
    if (!bytes) return false;
    fk_lens_profile profile;
    if (!xmp.ReadLensProfiles(profile, source) || !profile.IsValid())
      return false;
    // Changed must come before the bytes are stored, as it would discard them. It also empties the
    // digest, so GetId computes it from the file as read.
    profile.Changed();
    profile.fFileData = std::move(bytes);
    *this = std::move(profile);
    return true;
  } catch (const dng_exception&) {
    return false;
  }
}

std::unique_ptr<dng_memory_block> ReadLensProfileBytes(dng_stream& stream) {
  // The length is tested before reading, so an oversized file costs no memory. Exactly 16777216
  // bytes still passes.
  if (stream.TotalLength() > kMaxLensProfileFileBytes) return nullptr;
  return stream.ReadWholeIntoBlock(DefaultMemoryAllocator());
}
