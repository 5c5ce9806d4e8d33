// Database entries: their lifetime, the selector table, and how an entry
// is made from a profile file's scan record.
#include "chrel/database/chrel_database.h"

#include <cstring>

#include "chrel/core/chrel_globals.h"
#include "chrel/core/chrel_spaces.h"
#include "chrel/core/chrel_status.h"
#include "chrel/io/chrel_checksum.h"
#include "chrel/profiles/chrel_profile.h"
#include "chrel/profiles/chrel_profile_kinds.h"
#include "chrel/profiles/chrel_text_tags.h"
#include "chrel/text/chrel_string.h"

namespace chrel {

namespace {

constexpr uint32_t kDbXYZ = kChrelSpaceXYZ;
constexpr uint32_t kDbLab = kChrelSpaceLab;
constexpr uint32_t kDbRGB = kChrelSpaceRGB;
constexpr uint32_t kDbCMYK = kChrelSpaceCMYK;
constexpr uint32_t kDbGray = kChrelSpaceGray;
// MatchesRow skips the class test for this value.
constexpr uint32_t kAnyClass = 0;

// What a selector asks of an entry besides not being hidden.
enum Direction : uint8_t { kIn, kOut, kNoDirection };
// Compared with the entry's fSceneOrVideo; kAnyVideo leaves that flag out of the decision.
enum Video : uint8_t { kAnyVideo, kVideoOnly, kNoVideo };

// One row holds the conditions that must all be met. 'cOut', for example, asks for a CMYK space
// and conversion both ways, and leaves out what 'cStd' matches, which are the recommended profiles
// of the same kind.
struct Selector {
  uint32_t code;
  uint32_t space;        // 0: 'XYZ ' or 'Lab ' ('abst')
  uint32_t deviceClass;  // kAnyClass for any
  uint32_t connection;   // 0: 'XYZ ' or 'Lab '
  Direction direction;
  Video video;
  bool recommended;       // recommended entries only (no MP rule)
  bool mpRule;            // not from the MP folder unless asked
  uint32_t excludedBy;    // the entry must not match this selector
  uint32_t technology;    // 0: any
  bool technologyOrNone;  // 'iYCC': the technology or none
};

// Rows may stand in any order, since the lookup goes through them one by one. A code in
// `excludedBy` must have a row here, because MatchesRow uses the result of FindSelector without a
// null test. The rows named that way exclude nothing themselves, which ends the recursion after
// one step.
constexpr Selector kSelectors[] = {
    {ChrelFourCC("abst"), 0, ChrelFourCC("abst"), 0, kNoDirection, kAnyVideo,
     false, true, 0, 0, false},
    {ChrelFourCC("cInp"), kDbCMYK, kAnyClass, 0, kIn, kAnyVideo, false, true,
     ChrelFourCC("cSIn"), 0, false},
    {ChrelFourCC("cOut"), kDbCMYK, kAnyClass, 0, kOut, kAnyVideo, false, true,
     ChrelFourCC("cStd"), 0, false},
    {ChrelFourCC("cSIn"), kDbCMYK, kAnyClass, 0, kIn, kAnyVideo, true, false, 0,
     0, false},
    {ChrelFourCC("cStd"), kDbCMYK, kAnyClass, 0, kOut, kAnyVideo, true, false,
     0, 0, false},
    {ChrelFourCC("dOth"), kDbGray, ChrelFourCC("prtr"), 0, kOut, kAnyVideo,
     false, true, ChrelFourCC("dStd"), 0, false},
    {ChrelFourCC("dStd"), kDbGray, ChrelFourCC("prtr"), 0, kOut, kAnyVideo,
     true, false, 0, 0, false},
    {ChrelFourCC("dlCC"), kDbCMYK, ChrelFourCC("link"), kDbCMYK, kNoDirection,
     kAnyVideo, false, true, 0, 0, false},
    {ChrelFourCC("dlRR"), kDbRGB, ChrelFourCC("link"), kDbRGB, kNoDirection,
     kAnyVideo, false, true, 0, 0, false},
    {ChrelFourCC("gInp"), kDbGray, kAnyClass, 0, kIn, kAnyVideo, false, true,
     ChrelFourCC("gStd"), 0, false},
    {ChrelFourCC("gOut"), kDbGray, kAnyClass, 0, kOut, kAnyVideo, false, true,
     ChrelFourCC("gStd"), 0, false},
    {ChrelFourCC("gStd"), kDbGray, kAnyClass, 0, kOut, kAnyVideo, true, false,
     0, 0, false},
    {ChrelFourCC("iYCC"), ChrelFourCC("3CLR"), kAnyClass, 0, kIn, kAnyVideo,
     false, true, 0, ChrelFourCC("KPCD"), true},
    {ChrelFourCC("mfri"), kDbRGB, kAnyClass, 0, kIn, kAnyVideo, false, false,
     ChrelFourCC("rStd"), ChrelFourCC("mpfr"), false},
    {ChrelFourCC("mfsi"), kDbRGB, kAnyClass, 0, kIn, kAnyVideo, false, false,
     ChrelFourCC("rStd"), ChrelFourCC("mpfs"), false},
    {ChrelFourCC("mfso"), kDbRGB, kAnyClass, 0, kOut, kAnyVideo, false, false,
     ChrelFourCC("rStd"), ChrelFourCC("mpfs"), false},
    {ChrelFourCC("mpci"), kDbRGB, kAnyClass, 0, kIn, kAnyVideo, false, false,
     ChrelFourCC("rStd"), ChrelFourCC("dmpc"), false},
    {ChrelFourCC("mpco"), kDbRGB, kAnyClass, 0, kOut, kAnyVideo, false, false,
     ChrelFourCC("rStd"), ChrelFourCC("dmpc"), false},
    {ChrelFourCC("rIni"), kDbRGB, kAnyClass, 0, kIn, kVideoOnly, false, true,
     ChrelFourCC("rStd"), 0, false},
    {ChrelFourCC("rIno"), kDbRGB, kAnyClass, 0, kIn, kNoVideo, false, true,
     ChrelFourCC("rStd"), 0, false},
    {ChrelFourCC("rInp"), kDbRGB, kAnyClass, 0, kIn, kAnyVideo, false, true,
     ChrelFourCC("rStd"), 0, false},
    {ChrelFourCC("rOui"), kDbRGB, kAnyClass, 0, kOut, kVideoOnly, false, true,
     ChrelFourCC("rStd"), 0, false},
    {ChrelFourCC("rOuo"), kDbRGB, kAnyClass, 0, kOut, kNoVideo, false, true,
     ChrelFourCC("rStd"), 0, false},
    {ChrelFourCC("rOut"), kDbRGB, kAnyClass, 0, kOut, kAnyVideo, false, true,
     ChrelFourCC("rStd"), 0, false},
    {ChrelFourCC("rStd"), kDbRGB, kAnyClass, 0, kOut, kAnyVideo, true, false, 0,
     0, false},
    {ChrelFourCC("rSti"), kDbRGB, kAnyClass, 0, kOut, kVideoOnly, true, false,
     0, 0, false},
    {ChrelFourCC("rSto"), kDbRGB, kAnyClass, 0, kOut, kNoVideo, true, false, 0,
     0, false},
};

// The two spaces through which ICC profiles connect to each other.
bool IsPCS(uint32_t space) { return space == kDbXYZ || space == kDbLab; }

// '2Out' to '8Out' take the space of the same digit.
bool MultiColourSelector(uint32_t selector, uint32_t& space) {
  // A four-character code keeps its first character in the top byte. '6Out' gives the digit '6'
  // and so the space '6CLR', while '9Out' is turned down and leaves `space` untouched.
  const uint32_t digit = selector >> 24;
  if ((selector & 0x00FFFFFF) != (ChrelFourCC("0Out") & 0x00FFFFFF) ||
      digit < '2' || digit > '8')
    return false;
  space = (digit << 24) | (ChrelFourCC("0CLR") & 0x00FFFFFF);
  return true;
}

// Null for an unknown code and also for '2Out' to '8Out', which have no rows; callers test those
// with MultiColourSelector.
const Selector* FindSelector(uint32_t code) {
  for (const Selector& s : kSelectors)
    if (s.code == code) return &s;
  return nullptr;
}

// Does not look at fHidden, which Matches tests itself.
bool MatchesRow(const ChrelDatabaseEntry& e, const Selector& s,
                bool includeMP) {
  if (s.space ? e.fSpace != s.space : !IsPCS(e.fSpace)) return false;
  if (s.deviceClass != kAnyClass && e.fDeviceClass != s.deviceClass)
    return false;
  // The device link rows name a device space here: 'dlCC' wants CMYK on both sides, where a zero
  // accepts either connection space.
  if (s.connection ? e.fConnectionSpace != s.connection
                   : !IsPCS(e.fConnectionSpace))
    return false;
  if (s.direction == kIn && !e.fToPCS) return false;
  // Output needs both directions, so a profile that converts only from the connection space does
  // not match.
  if (s.direction == kOut && !(e.fToPCS && e.fFromPCS)) return false;
  if (s.video == kVideoOnly && !e.fSceneOrVideo) return false;
  if (s.video == kNoVideo && e.fSceneOrVideo) return false;
  if (s.recommended && !e.fRecommended) return false;
  // Rows without this rule accept MP entries whatever includeMP says.
  if (s.mpRule && e.fMP && !includeMP) return false;
  // For 'iYCC' both 'KPCD' and a technology of 0 get through, and another value fails. Rows that
  // name a technology without technologyOrNone also turn down 0.
  if (s.technology && e.fTechnology != s.technology &&
      !(s.technologyOrNone && e.fTechnology == 0))
    return false;
  // A recommended CMYK profile that converts both ways meets the tests of 'cOut' above, but it
  // matches 'cStd' as well and is turned down here. Without the recommended flag 'cStd' fails and
  // the entry stays in 'cOut'.
  if (s.excludedBy && MatchesRow(e, *FindSelector(s.excludedBy), includeMP))
    return false;
  return true;
}

}  // namespace

bool ChrelIsKnownSelector(uint32_t selector) {
  uint32_t space = 0;
  return FindSelector(selector) || MultiColourSelector(selector, space);
}

ChrelDatabaseEntry::~ChrelDatabaseEntry() {
  // Null after Detach, or when the entry never got its description.
  if (fDescription) fDescription->Release();
}

ChrelDatabaseEntry::ChrelDatabaseEntry(const ChrelDatabaseEntry& other)
    : fOwner(other.fOwner),
      fBuiltinCode(other.fBuiltinCode),
      fPath(other.fPath),
      fFileDate(other.fFileDate),
      fRecommended(other.fRecommended),
      fMP(other.fMP),
      fConverted(other.fConverted),
      fDeviceClass(other.fDeviceClass),
      fSpace(other.fSpace),
      fConnectionSpace(other.fConnectionSpace),
      fTechnology(other.fTechnology),
      fProfileDate(other.fProfileDate),
      fToPCS(other.fToPCS),
      fFromPCS(other.fFromPCS),
      fSceneOrVideo(other.fSceneOrVideo),
      fFilled(other.fFilled),
      fDescription(other.fDescription),
      fIdentityUsable(other.fIdentityUsable),
      fHidden(other.fHidden) {
  std::memcpy(fIdentity, other.fIdentity, 16);
  // Both entries now point to one description and each destructor releases it once, so the count
  // has to go up here.
  if (fDescription) fDescription->Retain();
}

// The delegated constructor first gives the members their defaults. The assignment reads
// fDescription to release the old one and would otherwise find an uninitialised pointer. Being
// noexcept lets std::vector move entries when it grows instead of copying them.
ChrelDatabaseEntry::ChrelDatabaseEntry(ChrelDatabaseEntry&& other) noexcept
    : ChrelDatabaseEntry(other.fOwner) {
  *this = static_cast<ChrelDatabaseEntry&&>(other);
}

ChrelDatabaseEntry& ChrelDatabaseEntry::operator=(
    ChrelDatabaseEntry&& other) noexcept {
  // Without this test, moving an entry onto itself would release its description and then clear
  // its path.
  if (this == &other) return *this;
  if (fDescription) fDescription->Release();
  fOwner = other.fOwner;
  fBuiltinCode = other.fBuiltinCode;
  fPath = static_cast<ChrelPath&&>(other.fPath);
  fFileDate = other.fFileDate;
  fRecommended = other.fRecommended;
  fMP = other.fMP;
  fConverted = other.fConverted;
  fDeviceClass = other.fDeviceClass;
  fSpace = other.fSpace;
  fConnectionSpace = other.fConnectionSpace;
  fTechnology = other.fTechnology;
  fProfileDate = other.fProfileDate;
  fToPCS = other.fToPCS;
  fFromPCS = other.fFromPCS;
  fSceneOrVideo = other.fSceneOrVideo;
  fFilled = other.fFilled;
  fDescription = other.fDescription;
  std::memcpy(fIdentity, other.fIdentity, 16);
  fIdentityUsable = other.fIdentityUsable;
  fHidden = other.fHidden;
  // The reference now belongs to this entry, so the source must forget it without a release. The
  // source can still be destroyed or assigned to.
  other.Detach();
  return *this;
}

// Meant for an entry whose reference has passed to another one; called on a sole owner it would
// leak the description.
void ChrelDatabaseEntry::Detach() {
  fDescription = nullptr;
  fPath.clear();
}

bool ChrelDatabaseEntry::Matches(uint32_t selector, bool includeMP) const {
  uint32_t space = 0;
  // Tried before the table, which has no rows for these codes.
  if (MultiColourSelector(selector, space)) {
    if (fHidden) return false;
    // The same demands as a table row with kOut and the MP rule; recommended entries are not set
    // apart.
    return fSpace == space && IsPCS(fConnectionSpace) && fToPCS && fFromPCS &&
           (!fMP || includeMP);
  }
  const Selector* row = FindSelector(selector);
  // An unknown selector throws even for a hidden entry, because the row is looked up first.
  if (!row) ThrowChrelException(kChrelGeneralFailure);
  return !fHidden && MatchesRow(*this, *row, includeMP);
}

// ---- Records ---------------------------------------------------------------

void ChrelMakeScanRecord(ChrelGlobals* context, const ChrelPath& path,
                         const ChrelCalendarTime& fileDate, bool recommended,
                         bool mp, ChrelScanRecord& record) {
  // A failure to open the file goes to the caller, and the reference is released on every way out.
  // The caller reuses one record for many files, so each field must be set again below; after a
  // throw the record is a mixture of two files.
  ChrelRef<ChrelProfile> profile(ChrelOpenFileProfile(context, path));
  ChrelProfile& p = *profile.Get();
  record.path = path;
  record.fileDate = fileDate;
  record.recommended = recommended;
  record.mp = mp;
  record.size = p.Size();
  record.version = p.Header().version;
  record.deviceClass = p.DeviceClass();
  record.space = p.ColorSpace();
  record.connectionSpace = p.ConnectionSpace();
  record.platform = p.Platform();
  p.Date(record.profileDate);
  record.converted =
      p.HasTag(ChrelFourCC("MS00")) || p.HasTag(ChrelFourCC("desx"));

  // The raw description texts, which the cache keeps instead of the file.
  const uint32_t desc = ChrelFourCC("desc"), dscm = ChrelFourCC("dscm");
  // A file with a missing, empty or oversized description is refused as a whole.
  if (!p.HasTag(desc)) ThrowChrelException(kChrelBadProfile);
  const uint32_t descLength = p.TagSize(desc);
  if (descLength == 0 || descLength > kChrelDescriptionBytes)
    ThrowChrelException(kChrelBadProfile);
  p.ReadData(p.FindTag(desc), descLength, record.text);
  record.descLength = descLength;
  // Clears the length left by the previous file, which would otherwise stand for a profile without
  // 'dscm'.
  record.dscmLength = 0;
  if (p.HasTag(dscm)) {
    const uint32_t dscmLength = p.TagSize(dscm);
    // Both texts share one buffer: a 'desc' of 24000 bytes leaves 576 for 'dscm'. The subtraction
    // cannot wrap after the check on descLength above.
    if (dscmLength > kChrelDescriptionBytes - descLength)
      ThrowChrelException(kChrelBadProfile);
    if (dscmLength)
      p.ReadData(p.FindTag(dscm), dscmLength, record.text + descLength);
    record.dscmLength = dscmLength;
  }

  record.technology = p.Technology();
  record.toPCS = p.CanConvertToPCS();
  record.fromPCS = p.CanConvertFromPCS();
  record.sceneOrVideo = p.IsSceneReferredOrVideo();
  record.filled = true;
  // The ICC header holds the 16-byte profile ID at offset 84, and zeros there mean that none was
  // computed. Below major version 3 those bytes are not taken as an ID.
  record.headerIDValid =
      p.MajorVersion() >= 3 && !ChrelIDIsZero(p.RawHeader() + 84);
  // Hashing a large version 2 profile reads all of it: only when a lookup
  // by identity has asked for it.
  if (record.headerIDValid || record.size <= 8192 ||
      context->fIdentitiesRequired)
    p.ProfileID(record.identity);
  else
    ChrelIDClear(record.identity);
}

void ChrelEntryFromRecord(ChrelGlobals* context, const ChrelScanRecord& record,
                          ChrelDatabaseEntry& entry) {
  // The major version is the top byte: 0x04200000 gives 4.
  const uint32_t major = record.version >> 24;
  const ChrelOptionBlock& options = context->Options();
  // Tested here and not while the record is made, because the options may differ between runs that
  // share one cache. The throw comes before the entry is changed.
  if (major < options.minVersion || major > options.maxVersion || major == 3)
    ThrowChrelException(kChrelUnsupportedProfile);
  entry.fBuiltinCode = 0;
  entry.fPath = record.path;
  entry.fFileDate = record.fileDate;
  entry.fRecommended = record.recommended;
  entry.fMP = record.mp;
  entry.fConverted = record.converted;
  entry.fDeviceClass = record.deviceClass;
  entry.fSpace = record.space;
  entry.fConnectionSpace = record.connectionSpace;
  entry.fTechnology = record.technology;
  entry.fProfileDate = record.profileDate;
  entry.fToPCS = record.toPCS;
  entry.fFromPCS = record.fromPCS;
  entry.fSceneOrVideo = record.sceneOrVideo;
  entry.fFilled = record.filled;
  std::memcpy(entry.fIdentity, record.identity, 16);
  // A file of 8192 bytes is usable without an ID in its header, one of 8193 is not, even if its
  // identity was computed on demand. FindByID reaches such entries in its later passes.
  entry.fIdentityUsable = record.headerIDValid || record.size <= 8192;
  entry.fHidden = false;

  // The description as the profile itself would give it.
  ChrelString* description = nullptr;
  const uint8_t* desc = record.text;
  const uint8_t* dscm = record.text + record.descLength;
  // An ICC tag starts with a four-byte type signature, so a shorter text cannot be parsed. A
  // 'dscm' that short is treated as absent instead.
  if (record.descLength < 4) ThrowChrelException(kChrelBadDescription);
  if (record.dscmLength < 4)
    description = ChrelParseDescriptionTag(context, desc, record.descLength,
                                           record.platform);
  else
    description = ChrelChooseDescription(context, desc, record.descLength, dscm,
                                         record.dscmLength, record.platform);
  // The old description goes only after the new one has been made, so a failed parse leaves the
  // entry with a valid pointer. The entry then owns the new reference.
  if (entry.fDescription) entry.fDescription->Release();
  entry.fDescription = description;
}

}  // namespace chrel
