/*
 * Checks how dng_iptc reads and writes IPTC metadata blocks at the byte level. Input blocks are
 * put together by hand with Dataset() and passed to Parse(), while output is taken from Spool()
 * and picked apart by Find(), which doesn't depend on the parser under test. Round-trip cases feed
 * spooled bytes into a second, fresh dng_iptc, so state left in the first object can't hide a
 * loss. Expectations on accented letters depend on the system code page.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_memory.h"
#include "dng/metadata/dng_iptc.h"

namespace iptc_test {

// Appends a five-byte header, then the data. The size is stored high byte first in 16 bits, so
// data must stay below 65536 bytes. For example, 2:5 with "Title" starts 1C 02 05 00 05.
void Dataset(std::vector<uint8_t>& block, uint8_t record, uint8_t dataset,
             const std::string& data) {
  block.push_back(0x1C);
  block.push_back(record);
  block.push_back(dataset);
  block.push_back(uint8_t(data.size() >> 8));
  block.push_back(uint8_t(data.size()));
  block.insert(block.end(), data.begin(), data.end());
}

// ESC % G, the ISO 2022 escape that selects UTF-8, carried as the data of dataset 1:90.
const std::string kUTF8Declaration = "\x1B\x25\x47";

void Parse(dng_iptc& iptc, const std::vector<uint8_t>& block) {
  iptc.Parse(block.data(), uint32_t(block.size()), 0);
}

std::vector<uint8_t> Spool(const dng_iptc& iptc, bool pad = false) {
  std::unique_ptr<dng_memory_block> block =
      iptc.Spool(DefaultMemoryAllocator(), pad);
  const uint8_t* p = block->Buffer_uint8();
  // The bytes are copied out because the memory block is freed when this function returns.
  return std::vector<uint8_t>(p, p + block->ByteCount());
}

// The data of the first dataset 2:`dataset` in a written block, or "none".
std::string Find(const std::vector<uint8_t>& block, uint8_t record,
                 uint8_t dataset) {
  size_t i = 0;
  // The walk ends at the first byte that isn't a marker, so zero padding stops it. Counts are
  // trusted, so pass well-formed blocks.
  while (i + 5 <= block.size() && block[i] == 0x1C) {
    const size_t count = (size_t(block[i + 3]) << 8) | block[i + 4];
    if (block[i + 1] == record && block[i + 2] == dataset)
      return std::string(block.begin() + i + 5, block.begin() + i + 5 + count);
    i += 5 + count;
  }
  return "none";
}

TEST(DngIptc, EmptyAndMissingMarker) {
  dng_iptc iptc;
  EXPECT_TRUE(iptc.IsEmpty());
  // A wrong first byte makes the parser ignore the valid title behind it rather than search ahead
  // for a marker.
  std::vector<uint8_t> block = {0x1D};
  Dataset(block, 2, 5, "Title");
  Parse(iptc, block);
  EXPECT_TRUE(iptc.IsEmpty());
}

TEST(DngIptc, RepeatedDatasets) {
  std::vector<uint8_t> block;
  // The explicit length is needed because the data begins with a NUL, which would otherwise end
  // the string at once.
  Dataset(block, 2, 0, std::string("\x00\x02", 2));
  Dataset(block, 2, 5, "First");
  // For a single-value field the last dataset wins, whereas keywords accumulate and the empty one
  // below is dropped, leaving two.
  Dataset(block, 2, 5, "Second");
  Dataset(block, 2, 25, "red");
  Dataset(block, 2, 25, "");
  Dataset(block, 2, 25, "blue");
  Dataset(block, 2, 20, "sport");
  // Has the title's dataset number but another record, so it must not replace "Second". The
  // caption after the unknown dataset shows that parsing goes on past both.
  Dataset(block, 3, 5, "other record");
  Dataset(block, 2, 199, "unknown dataset");
  Dataset(block, 2, 120, "Caption");
  dng_iptc iptc;
  Parse(iptc, block);
  EXPECT_STREQ(iptc.fTitle.Text(), "Second");
  ASSERT_EQ(iptc.fKeywords.Count(), 2u);
  EXPECT_STREQ(iptc.fKeywords[0].Text(), "red");
  EXPECT_STREQ(iptc.fKeywords[1].Text(), "blue");
  ASSERT_EQ(iptc.fSupplementalCategories.Count(), 1u);
  EXPECT_STREQ(iptc.fDescription.Text(), "Caption");
  EXPECT_FALSE(iptc.fForceUTF8);
}

TEST(DngIptc, UrgencyDateAndTimeRules) {
  struct Case {
    uint8_t dataset;
    std::string data;
    bool taken;
  };
  // Urgency takes one digit and a date eight. The last time has the right length, 11 characters,
  // but is refused because it has no sign before the zone.
  const Case cases[] = {
      {10, "7", true},
      {10, "12", false},
      {10, "x", false},
      {55, "20200304", true},
      {55, "2020034", false},
      {60, "102030+0100", true},
      {60, "1020300100 ", false},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> block;
    // A time needs a date to attach to. With the date present, a refused time shows up as a value
    // that is still date only.
    if (c.dataset == 60) Dataset(block, 2, 55, "20200304");
    Dataset(block, 2, c.dataset, c.data);
    dng_iptc iptc;
    Parse(iptc, block);
    if (c.dataset == 10) {
      // An urgency that was never set is negative, so 0 or more means the data was accepted.
      EXPECT_EQ(iptc.fUrgency >= 0, c.taken) << c.data;
    } else if (c.dataset == 55) {
      EXPECT_EQ(iptc.fDateTimeCreated.IsValid(), c.taken) << c.data;
    } else {
      EXPECT_EQ(!iptc.fDateTimeCreated.IsDateOnly(), c.taken) << c.data;
    }
  }

  dng_iptc iptc;
  iptc.fUrgency = 7;
  EXPECT_EQ(Find(Spool(iptc), 2, 10), "7");
}

TEST(DngIptc, LineBreaksAndControlBytes) {
  std::vector<uint8_t> block;
  // The tab is dropped, CR LF becomes one newline and the trailing spaces go. Writing turns the
  // newline into a lone CR.
  Dataset(block, 2, 120, "one\ttwo\r\nthree  ");
  dng_iptc iptc;
  Parse(iptc, block);
  EXPECT_STREQ(iptc.fDescription.Text(), "onetwo\nthree");
  EXPECT_EQ(Find(Spool(iptc), 2, 120), "onetwo\rthree");
}

TEST(DngIptc, TextNotInTheCodePageMakesTheBlockUTF8) {
  dng_iptc iptc;
  iptc.fTitle.AssignText("\xE6\x97\xA5\xE6\x9C\xAC");  // two Japanese letters
  // This city would fit the code page by itself, but the title switches the encoding of the whole
  // block, so its u-umlaut takes two bytes as well.
  iptc.fCity.AssignText("Z\xC3\xBCrich");
  const std::vector<uint8_t> block = Spool(iptc);
  EXPECT_EQ(Find(block, 1, 90), kUTF8Declaration);
  EXPECT_EQ(Find(block, 2, 5), "\xE6\x97\xA5\xE6\x9C\xAC");
  EXPECT_EQ(Find(block, 2, 90), "Z\xC3\xBCrich");

  dng_iptc back;
  Parse(back, block);
  EXPECT_TRUE(back.fForceUTF8);
  EXPECT_EQ(back.fTitle, iptc.fTitle);

  // The same city alone fits the system code page: one byte per letter.
  dng_iptc latin;
  latin.fCity.AssignText("Z\xC3\xBCrich");
  const std::vector<uint8_t> plain = Spool(latin);
  EXPECT_EQ(Find(plain, 1, 90), "none");
  // Holds where the system code page puts u-umlaut at 0xFC, as Latin-1 does. Without a 1:90
  // declaration, Parse() decodes with that same code page.
  EXPECT_EQ(Find(plain, 2, 90), "Z\xFCrich");
  dng_iptc latinBack;
  Parse(latinBack, plain);
  EXPECT_EQ(latinBack.fCity, latin.fCity);
}

TEST(DngIptc, LengthLimits) {
  dng_iptc iptc;
  iptc.fDescription.AssignText(std::string(2500, 'a').c_str());
  iptc.fCountry.AssignText("Chi");
  // A two-letter country code is left out of the block, while the three-letter country name is
  // written.
  iptc.fCountryCode.AssignText("CH");
  std::vector<uint8_t> block = Spool(iptc);
  EXPECT_EQ(Find(block, 2, 120).size(), 2000u);
  EXPECT_EQ(Find(block, 2, 101), "Chi");
  EXPECT_EQ(Find(block, 2, 100), "none");

  // Cut by converted length in the system code page (two UTF-8 bytes, one
  // code-page byte per letter), and never inside a character in UTF-8.
  std::string accents;
  for (int i = 0; i < 100; ++i) accents += "\xC3\xA9";
  dng_iptc latin;
  latin.fAuthor.AssignText(accents.c_str());
  EXPECT_EQ(Find(Spool(latin), 2, 80), std::string(32, '\xE9'));
  // Forces UTF-8 although the text fits the code page. The 32-byte limit now holds 16 letters
  // instead of 32.
  latin.fForceUTF8 = true;
  EXPECT_EQ(Find(Spool(latin), 2, 80), accents.substr(0, 32));
  // The leading "x" makes the offsets odd: 1 + 30 = 31 bytes are kept, since a 32nd would split a
  // letter.
  latin.fAuthor.AssignText(("x" + accents).c_str());
  EXPECT_EQ(Find(Spool(latin), 2, 80), "x" + accents.substr(0, 30));
}

TEST(DngIptc, PaddingForTiff) {
  dng_iptc iptc;
  iptc.fTitle.AssignText(std::string(25, 't').c_str());
  // 7 bytes for the 2:0 dataset plus 5 + 25 for the title make 37. Padding adds zeros up to the
  // next multiple of four, 40.
  EXPECT_EQ(Spool(iptc, false).size(), 37u);
  const std::vector<uint8_t> padded = Spool(iptc, true);
  ASSERT_EQ(padded.size(), 40u);
  EXPECT_EQ(padded[37], 0);
  EXPECT_EQ(padded[39], 0);
}

TEST(DngIptc, EveryFieldRoundTrips) {
  dng_iptc iptc;
  dng_utf8_string s;
  auto set = [](dng_utf8_string& field, const char* text) {
    field.AssignText(text);
  };
  set(iptc.fTitle, "Title");
  iptc.fUrgency = 3;
  set(iptc.fCategory, "SPO");
  s.AssignText("sub");
  iptc.fSupplementalCategories.Append(s);
  // Reusing s must leave the category appended above unchanged, which the check for "sub" at the
  // end confirms.
  s.AssignText("key");
  iptc.fKeywords.Append(s);
  set(iptc.fInstructions, "Embargo");
  dng_calendar_time t;
  t.Set(2021, 12, 31, 23, 59, 58);
  iptc.fDateTimeCreated.SetDateTime(t);
  dng_time_zone zone;
  // -210 minutes is 3 hours 30 minutes behind UTC, written as "-0330".
  zone.SetOffsetMinutes(-210);
  iptc.fDateTimeCreated.SetZone(zone);
  set(iptc.fAuthor, "Author");
  set(iptc.fAuthorsPosition, "Staff");
  set(iptc.fCity, "City");
  set(iptc.fState, "State");
  set(iptc.fCountry, "Country");
  set(iptc.fCountryCode, "CTY");
  set(iptc.fLocation, "Location");
  set(iptc.fTransmissionReference, "Ref");
  set(iptc.fHeadline, "Headline");
  set(iptc.fCredit, "Credit");
  set(iptc.fSource, "Source");
  set(iptc.fCopyrightNotice, "Notice");
  set(iptc.fDescription, "Description");
  set(iptc.fDescriptionWriter, "Writer");

  const std::vector<uint8_t> block = Spool(iptc);
  EXPECT_EQ(Find(block, 2, 0), std::string("\x00\x02", 2));
  EXPECT_EQ(Find(block, 2, 55), "20211231");
  EXPECT_EQ(Find(block, 2, 60), "235958-0330");

  dng_iptc back;
  Parse(back, block);
  EXPECT_FALSE(back.IsEmpty());
  EXPECT_EQ(back.fUrgency, 3);
  EXPECT_EQ(back.fDateTimeCreated.DateTime(), t);
  EXPECT_EQ(back.fDateTimeCreated.Zone().OffsetMinutes(), -210);
  const dng_utf8_string* fields[][2] = {
      {&iptc.fTitle, &back.fTitle},
      {&iptc.fCategory, &back.fCategory},
      {&iptc.fInstructions, &back.fInstructions},
      {&iptc.fAuthor, &back.fAuthor},
      {&iptc.fAuthorsPosition, &back.fAuthorsPosition},
      {&iptc.fCity, &back.fCity},
      {&iptc.fState, &back.fState},
      {&iptc.fCountry, &back.fCountry},
      {&iptc.fCountryCode, &back.fCountryCode},
      {&iptc.fLocation, &back.fLocation},
      {&iptc.fTransmissionReference, &back.fTransmissionReference},
      {&iptc.fHeadline, &back.fHeadline},
      {&iptc.fCredit, &back.fCredit},
      {&iptc.fSource, &back.fSource},
      {&iptc.fCopyrightNotice, &back.fCopyrightNotice},
      {&iptc.fDescription, &back.fDescription},
      {&iptc.fDescriptionWriter, &back.fDescriptionWriter},
  };
  for (auto& f : fields) EXPECT_EQ(*f[0], *f[1]) << f[0]->Text();
  EXPECT_STREQ(back.fSupplementalCategories[0].Text(), "sub");
  EXPECT_STREQ(back.fKeywords[0].Text(), "key");
}

TEST(DngIptc, TruncatedBlockKeepsWhatCameBefore) {
  std::vector<uint8_t> block;
  Dataset(block, 2, 5, "Title");
  Dataset(block, 2, 120, "A caption that the block cuts short");
  // The caption's header still declares 35 bytes but 25 remain. The whole dataset is dropped, not
  // stored in part.
  block.erase(block.end() - 10, block.end());
  dng_iptc iptc;
  EXPECT_NO_THROW(Parse(iptc, block));
  EXPECT_STREQ(iptc.fTitle.Text(), "Title");
  EXPECT_TRUE(iptc.fDescription.IsEmpty());

  // Malformed UTF-8 after the declaration is repaired, not rejected.
  std::vector<uint8_t> utf8;
  Dataset(utf8, 1, 90, kUTF8Declaration);
  // 0xC3 opens a two-byte character that never finishes, so it is read as U+FFFD, the bytes EF BF
  // BD.
  Dataset(utf8, 2, 5, "ab\xC3");
  dng_iptc repaired;
  Parse(repaired, utf8);
  EXPECT_STREQ(repaired.fTitle.Text(), "ab\xEF\xBF\xBD");
}

}  // namespace iptc_test
