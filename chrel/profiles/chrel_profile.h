// The engine's read-only view of one ICC profile (versions 2 and 4): its
// header and sorted tag table, tag data read on demand, the facts the
// transforms and the profile database derive from it (capabilities,
// identity, descriptions, dates, colorants) and changed copies. The three
// kinds (memory, delta, file) differ only in where the bytes live; equal
// profiles are shared as one object (chrel_profile_kinds.h).
#pragma once

#include <cstdint>

#include "chrel/core/chrel_calendar_time.h"
#include "chrel/core/chrel_pooled.h"
#include "chrel/io/chrel_files.h"
#include "chrel/io/chrel_stream.h"
#include "chrel/profiles/chrel_profile_writer.h"

namespace chrel {

class ChrelString;

inline constexpr uint32_t kChrelMaxTags = 4096;

struct ChrelTagEntry {
  uint32_t signature = 0;
  uint32_t offset = 0;
  uint32_t size = 0;
  uint32_t type = 0;  // 0 until computed
  uint32_t crc = 0;   // 0 until computed
};

// One colorant: a NUL-terminated name and its 8-bit Lab (PCS) value.
struct ChrelColorant {
  char name[32] = {};
  uint8_t unused = 0;
  uint8_t lab[3] = {};
};

struct ChrelColorants {
  uint32_t count = 0;
  ChrelColorant entries[15];
};

// Yes/no answers kept by a profile for the display-profile checks.
enum class ChrelProfileFact {
  kColorMatchRGB,
  kSRGB,
  kDimWhite,
  kLightBlack,
  kUsableDisplay,
};
inline constexpr int kChrelProfileFactCount = 5;

// The last of the RGB, grey or Lab analyses run on a profile.
struct ChrelAnalysisCache {
  uint8_t kind = 0;  // 0 none, 1 RGB, 2 grey, 3 Lab
  uint8_t flag = 0;
  alignas(8) uint8_t result[144] = {};
};

class ChrelProfile : public ChrelPooled {
 public:
  ~ChrelProfile() override;

  // ---- Bytes ---------------------------------------------------------------
  virtual void ReadData(uint32_t offset, uint32_t length, void* buffer);
  // `length` readable bytes until the matching UnlockData.
  virtual const uint8_t* LockData(uint32_t offset, uint32_t length);
  virtual void UnlockData(uint32_t offset, uint32_t length,
                          const uint8_t* data);
  virtual bool GetFilePath(ChrelPath& path) const;

  // Reads and checks the header and the tag table; once, when made.
  void ParseHeader();

  // ---- Header --------------------------------------------------------------
  const ChrelProfileHeader& Header() const { return fHeader; }
  // The 128 header bytes as stored.
  const uint8_t* RawHeader() const { return fRawHeader; }
  uint32_t Size() const { return fHeader.size; }
  uint32_t MajorVersion() const { return fHeader.version >> 24; }
  uint32_t DeviceClass() const { return fHeader.deviceClass; }
  uint32_t ColorSpace() const { return fHeader.space; }
  uint32_t ConnectionSpace() const { return fHeader.pcs; }
  uint32_t Platform() const { return fHeader.platform; }
  // 'bPro' for a space without a channel count.
  [[nodiscard]] uint32_t ChannelCount();

  // ---- Tags ----------------------------------------------------------------
  uint32_t TagCount() const { return fTagCount; }
  // In signature order.
  const ChrelTagEntry& TagAt(uint32_t index) const { return fTags[index]; }
  [[nodiscard]] uint32_t FindTag(uint32_t signature) const;
  [[nodiscard]] uint32_t TagSize(uint32_t signature) const;
  [[nodiscard]] bool HasTag(uint32_t signature) const {
    return Entry(signature) != nullptr;
  }
  [[nodiscard]] uint32_t TagType(uint32_t signature);
  [[nodiscard]] uint32_t TagCRC(uint32_t signature);
  [[nodiscard]] bool TagSharesData(uint32_t signature) const;
  // s15Fixed16 values; false when absent, 'bPro' below 20 bytes.
  [[nodiscard]] bool ReadXYZTag(uint32_t signature, int32_t xyz[3]);
  void MediaWhitePoint(int32_t xyz[3]);
  [[nodiscard]] uint32_t Technology();

  // ---- Derived facts -------------------------------------------------------
  [[nodiscard]] bool IsMatrixRGB() const;
  [[nodiscard]] bool IsMatrixGray() const;
  [[nodiscard]] bool CanConvertToPCS() const;
  [[nodiscard]] bool CanConvertFromPCS();
  // 'mwpy' when the media white's Y is above 1, else 0.
  [[nodiscard]] uint32_t WhitePointWarning();
  void ProfileID(uint8_t id[16]);
  [[nodiscard]] bool PrivateID(uint8_t id[16]);
  // Engine strings with one reference for the caller.
  [[nodiscard]] ChrelString* Description();
  [[nodiscard]] ChrelString* Copyright();
  // Null when absent, too short or unreadable.
  [[nodiscard]] ChrelString* TextTag(uint32_t signature);
  void Date(ChrelCalendarTime& date);
  [[nodiscard]] bool Equals(ChrelProfile& other);
  [[nodiscard]] uint32_t ContentCRC();
  [[nodiscard]] bool IsSceneReferredOrVideo();
  void Colorants(ChrelColorants& record);
  [[nodiscard]] bool IsSubtractive();

  // ---- Changed copies (new copied memory profiles, one reference) ----------
  [[nodiscard]] ChrelProfile* WithoutTag(uint32_t signature);
  [[nodiscard]] ChrelProfile* WithTag(uint32_t signature, uint32_t length,
                                      const void* bytes);

  // ---- Memos ---------------------------------------------------------------
  [[nodiscard]] bool IsInvertedGray(uint32_t engine, uint32_t matcher);
  [[nodiscard]] uint16_t SourceIntentValue(int32_t intent, uint32_t engine,
                                           uint32_t matcher);
  [[nodiscard]] uint16_t DestinationIntentValue(int32_t intent, uint32_t engine,
                                                uint32_t matcher);
  void RememberAnswer(uint32_t key, bool answer);
  [[nodiscard]] bool RecallAnswer(uint32_t key, bool& answer);
  ChrelAnalysisCache& AnalysisCache() { return fAnalysisCache; }
  // The kept answer, computed by `compute` the first time.
  [[nodiscard]] bool Remembered(ChrelProfileFact fact,
                                bool (*compute)(ChrelProfile& profile));

 protected:
  ChrelProfile(ChrelGlobals* context, ChrelPooled** kindList);
  // 'bPro' unless [offset, offset + length) is a non-empty range of the
  // profile's `size` bytes.
  static void CheckRange(uint32_t offset, uint32_t length, uint32_t size);

 private:
  struct BlackPointMemo {
    bool valid = false;
    uint16_t value = 0;
    int32_t intent = 0;
    uint32_t engine = 0;
    uint32_t matcher = 0;
  };
  struct RecentAnswer {
    uint32_t key = 0;
    uint8_t answer = 0;  // 0 none, 1 yes, 2 no
  };

  const ChrelTagEntry* Entry(uint32_t signature) const;
  // Any of 'A2B0' .. 'A2B2', 'B2A0' .. 'B2A2'.
  bool HasLutTags() const;
  void ComputeTypeAndCRC(const ChrelTagEntry& entry);
  uint16_t BlackPoint(BlackPointMemo& memo, bool source, int32_t intent,
                      uint32_t engine, uint32_t matcher);

  ChrelProfileHeader fHeader;
  uint8_t fRawHeader[kChrelHeaderBytes] = {};
  uint32_t fChannelCount = 0;
  uint32_t fTagCount = 0;
  ChrelTagEntry* fTags = nullptr;
  uint32_t fContentCRC = 0;
  uint8_t fSubtractive = 0;
  uint8_t fInvertedGray = 0;
  uint32_t fInvertedGrayEngine = 0;
  uint32_t fInvertedGrayMatcher = 0;
  BlackPointMemo fSourceBlack;
  BlackPointMemo fDestinationBlack;
  RecentAnswer fRecent[3];
  uint8_t fFacts[kChrelProfileFactCount] = {};
  uint8_t fHeaderID[16] = {};
  uint8_t fComputedID[16] = {};
  ChrelAnalysisCache fAnalysisCache;
};

// A locked byte range of a profile for a scope.
class ChrelProfileRange {
 public:
  ChrelProfileRange(ChrelProfile& profile, uint32_t offset, uint32_t length)
      : fProfile(profile),
        fOffset(offset),
        fLength(length),
        fData(profile.LockData(offset, length)) {}
  ~ChrelProfileRange() { fProfile.UnlockData(fOffset, fLength, fData); }
  ChrelProfileRange(const ChrelProfileRange&) = delete;
  ChrelProfileRange& operator=(const ChrelProfileRange&) = delete;

  const uint8_t* Data() const { return fData; }

 private:
  ChrelProfile& fProfile;
  uint32_t fOffset;
  uint32_t fLength;
  const uint8_t* fData;
};

// A big-endian stream over one tag; 'bPro' for a read past its end.
class ChrelProfileTagStream : public ChrelStream {
 public:
  ChrelProfileTagStream(ChrelProfile& profile, uint32_t offset,
                        uint32_t length);
  // Over the tag of that signature (an absent one is empty).
  ChrelProfileTagStream(ChrelProfile& profile, uint32_t signature);
  void Read(uint32_t count, void* destination) override;
  uint32_t Length() const { return fLength; }

 private:
  ChrelProfile& fProfile;
  uint32_t fOffset;
  uint32_t fLength;
};

// A sequential reader over a whole profile.
class ChrelProfileStream {
 public:
  explicit ChrelProfileStream(ChrelProfile& profile) : fProfile(profile) {}
  void Read(uint32_t count, void* buffer) {
    fProfile.ReadData(fPosition, count, buffer);
    fPosition += count;
  }
  uint32_t Position() const { return fPosition; }

 private:
  ChrelProfile& fProfile;
  uint32_t fPosition = 0;
};

// Stamps the MD5 profile identifier on profile bytes in memory.
inline void ChrelStoreProfileID(uint8_t* bytes, uint32_t size) {
  ChrelSetProfileID(bytes, size);
}

// Channels of an ICC colour space; 0 for a space without a count.
[[nodiscard]] uint32_t ChrelSpaceChannels(uint32_t space);

}  // namespace chrel
