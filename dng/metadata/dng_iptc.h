// The editorial fields of an IPTC-IIM block (record 2), as read from or
// written to tag 33723 of TIFF and DNG files. Used only as a temporary
// between the block and XMP.
#pragma once

#include <cstdint>
#include <memory>

#include "dng/base/dng_date_time.h"
#include "dng/base/dng_string.h"
#include "dng/io/dng_parse_utils.h"

class dng_memory_allocator;
class dng_memory_block;
class dng_stream;

class dng_iptc {
 public:
  // Set when the block declared UTF-8 text; a block written from this
  // record is then UTF-8 too.
  bool fForceUTF8 = false;

  dng_utf8_string fTitle;
  int32_t fUrgency = -1;  // 0..9, negative when none
  dng_utf8_string fCategory;
  dng_utf8_string_list fSupplementalCategories;
  dng_utf8_string_list fKeywords;
  dng_utf8_string fInstructions;
  dng_calendar_time_info fDateTimeCreated;
  dng_utf8_string fAuthor;
  dng_utf8_string fAuthorsPosition;
  dng_utf8_string fCity;
  dng_utf8_string fState;
  dng_utf8_string fCountry;
  dng_utf8_string fCountryCode;
  dng_utf8_string fLocation;
  dng_utf8_string fTransmissionReference;
  dng_utf8_string fHeadline;
  dng_utf8_string fCredit;
  dng_utf8_string fSource;
  dng_utf8_string fCopyrightNotice;
  dng_utf8_string fDescription;
  dng_utf8_string fDescriptionWriter;

  dng_iptc() = default;
  virtual ~dng_iptc();
  dng_iptc(const dng_iptc&) = delete;
  dng_iptc& operator=(const dng_iptc&) = delete;

  bool IsEmpty() const;
  bool NotEmpty() const { return !IsEmpty(); }

  // Fills the fields from a block; unknown records and datasets are
  // skipped. A dataset that runs past the end stops the scan and keeps what
  // was read before it; only cancelled and memory-full pass.
  void Parse(const void* blockData, uint32_t blockSize, uint64_t offsetInFile);

  // A new block owned by the caller; with `padForTIFF` its length is a
  // multiple of 4.
  std::unique_ptr<dng_memory_block> Spool(dng_memory_allocator& allocator,
                                          bool padForTIFF) const;

  // Every text survives the system code page.
  bool IsSafeForSystemEncoding() const;

 private:
  enum class CharSet { kSystem, kUTF8 };

  void ParseBlock(dng_stream& stream, uint32_t blockSize);

  static void ParseString(dng_stream& stream, dng_utf8_string& s,
                          CharSet charSet);
  static void SpoolString(dng_stream& stream, const dng_utf8_string& s,
                          uint8_t dataset, uint32_t maxChars, CharSet charSet);
};
