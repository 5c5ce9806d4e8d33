/*
 * Converts between an IPTC-IIM block and the fields of dng_iptc. A block is a run of datasets,
 * each made of a marker byte, a record number, a dataset number, a 16-bit big-endian count and the
 * value. Parse walks them through ParseBlock, which routes texts to ParseString and handles
 * urgency, date and time itself. Spool writes the fields back through SpoolString, with a length
 * limit for each text. Both directions use one character set for the texts; UTF-8 is announced by
 * a record 1 dataset that has to precede them. A UTF-8 declaration seen while reading is
 * remembered in fForceUTF8 and makes Spool write UTF-8 as well.
 */
#include "dng/metadata/dng_iptc.h"

#include <cstdio>
#include <cstring>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_memory.h"
#include "dng/io/dng_memory_stream.h"
#include "dng/io/dng_stream.h"

namespace {

constexpr uint8_t kTagMarker = 0x1C;
constexpr uint8_t kUTF8Declaration[3] = {0x1B, 0x25, 0x47};  // ESC % G

// Record 2 datasets.
enum : uint8_t {
  // ParseBlock and Spool share these numbers, so a new text field needs an entry here, a case in
  // the switch and a SpoolString call.
  kRecordVersion = 0,
  kObjectName = 5,
  kUrgency = 10,
  kCategory = 15,
  kSupplementalCategories = 20,
  kKeywords = 25,
  kSpecialInstructions = 40,
  kDateCreated = 55,
  kTimeCreated = 60,
  kByLine = 80,
  kByLineTitle = 85,
  kCity = 90,
  kSubLocation = 92,
  kProvinceState = 95,
  kCountryCode = 100,
  kCountryName = 101,
  kOriginalTransmissionReference = 103,
  kHeadline = 105,
  kCredit = 110,
  kSource = 115,
  kCopyrightNotice = 116,
  kCaptionAbstract = 120,
  kWriterEditor = 122
};

// Record 1 dataset.
constexpr uint8_t kCodedCharacterSet = 90;

// An empty list passes, as it has nothing to convert.
bool IsListSystemEncodable(const dng_utf8_string_list& list) {
  for (uint32_t i = 0; i < list.Count(); ++i) {
    if (!list[i].IsSystemEncodable()) return false;
  }
  return true;
}

}  // namespace

dng_iptc::~dng_iptc() = default;

bool dng_iptc::IsEmpty() const {
  // A text field missing from this list would let a record that holds only that field count as
  // empty. fForceUTF8 is left out because it describes the encoding, not the content.
  const dng_utf8_string* const texts[] = {&fTitle,
                                          &fCategory,
                                          &fInstructions,
                                          &fAuthor,
                                          &fAuthorsPosition,
                                          &fCity,
                                          &fState,
                                          &fCountry,
                                          &fCountryCode,
                                          &fLocation,
                                          &fTransmissionReference,
                                          &fHeadline,
                                          &fCredit,
                                          &fSource,
                                          &fCopyrightNotice,
                                          &fDescription,
                                          &fDescriptionWriter};
  for (const dng_utf8_string* s : texts) {
    if (s->NotEmpty()) return false;
  }
  return fSupplementalCategories.Count() == 0 && fKeywords.Count() == 0 &&
         fUrgency < 0 && fDateTimeCreated.NotValid();
}

bool dng_iptc::IsSafeForSystemEncoding() const {
  // Must name the same texts as IsEmpty. One left out here could be written in the system encoding
  // although it has characters that encoding lacks. Urgency and date are written as plain digits
  // and signs and need no check.
  const dng_utf8_string* const texts[] = {&fTitle,
                                          &fCategory,
                                          &fInstructions,
                                          &fAuthor,
                                          &fAuthorsPosition,
                                          &fCity,
                                          &fState,
                                          &fCountry,
                                          &fCountryCode,
                                          &fLocation,
                                          &fTransmissionReference,
                                          &fHeadline,
                                          &fCredit,
                                          &fSource,
                                          &fCopyrightNotice,
                                          &fDescription,
                                          &fDescriptionWriter};
  for (const dng_utf8_string* s : texts) {
    if (!s->IsSystemEncodable()) return false;
  }
  return IsListSystemEncodable(fSupplementalCategories) &&
         IsListSystemEncodable(fKeywords);
}

// Expects the stream at the count, not at the value, and reads both.
void dng_iptc::ParseString(dng_stream& stream, dng_utf8_string& s,
                           CharSet charSet) {
  const uint32_t count = stream.ReadU16();
  // The extra byte holds the terminator, which the assign calls need because they get no length. A
  // count of 65535 asks for 65536 bytes, so the sum cannot overflow.
  dng_owned_buffer buffer(count + 1);
  char* text = buffer.Buffer_char();
  stream.ReadBytes(text, count);
  text[count] = 0;

  if (charSet == CharSet::kUTF8)
    s.AssignRepairedUtf8(text);
  else
    s.AssignAsciiOrSystem(text);

  // Line breaks are normalized before control bytes are removed, since a carriage return is itself
  // a control byte and could be lost instead of converted.
  s.NormalizeLineBreaks('\n');
  s.RemoveControlBytes();
  s.StripTrailingSpaces();
}

void dng_iptc::Parse(const void* blockData, uint32_t blockSize,
                     uint64_t offsetInFile) {
  dng_stream stream(blockData, blockSize, offsetInFile);
  // The counts are big-endian whatever the byte order of the file that holds the block.
  stream.SetBigEndian();
  try {
    ParseBlock(stream, blockSize);
  } catch (const dng_exception& e) {
    // The block is optional metadata: a truncated dataset ends the scan.
    if (IsAbortOrMemoryError(e.ErrorCode())) throw;
  }
}

// Traced on the bytes 1C 02 05 00 03 41 42 43: marker, record 2, dataset 5 and count 3 put the
// next position at 8, and "ABC" becomes fTitle. As 8 + 5 is not below the size of 8, the loop
// ends.
void dng_iptc::ParseBlock(dng_stream& stream, uint32_t blockSize) {
  CharSet charSet = CharSet::kSystem;

  uint64_t position = 0;
  // Asks for the five header bytes and at least one more. Positions are 64-bit, so adding to them
  // cannot wrap.
  while (position + 5 < blockSize) {
    stream.SeekForReading(position);
    if (stream.ReadU8() != kTagMarker) break;

    const uint32_t record = stream.ReadU8();
    const uint32_t dataset = stream.ReadU8();
    const uint64_t countPosition = stream.Position();
    const uint32_t count = stream.ReadU16();
    // The next position is fixed before the value is looked at, so a case may read all, part or
    // none of its value without upsetting the scan. A header at 10 with count 5 has its value at
    // 15 to 19 and the next header at 20.
    position = stream.Position() + count;

    if (record == 1) {
      // The declaration affects only the texts that follow it. Any other declaration is ignored,
      // and nothing switches back to the system set later.
      if (dataset == kCodedCharacterSet && count == 3) {
        uint8_t declaration[3];
        stream.ReadBytes(declaration, 3);
        if (std::memcmp(declaration, kUTF8Declaration, 3) == 0) {
          charSet = CharSet::kUTF8;
          fForceUTF8 = true;
        }
      }
      continue;
    }
    if (record != 2) continue;

    // Back to the count, because ParseString and the cases below read it again for themselves.
    stream.SeekForReading(countPosition);

    // Stays null for datasets that are unknown or dealt with inside the switch, which is how the
    // call after the switch knows whether a text is due.
    dng_utf8_string* text = nullptr;
    switch (dataset) {
      case kObjectName:
        text = &fTitle;
        break;
      case kCategory:
        text = &fCategory;
        break;
      case kSpecialInstructions:
        text = &fInstructions;
        break;
      case kByLine:
        text = &fAuthor;
        break;
      case kByLineTitle:
        text = &fAuthorsPosition;
        break;
      case kCity:
        text = &fCity;
        break;
      case kSubLocation:
        text = &fLocation;
        break;
      case kProvinceState:
        text = &fState;
        break;
      case kCountryCode:
        text = &fCountryCode;
        break;
      case kCountryName:
        text = &fCountry;
        break;
      case kOriginalTransmissionReference:
        text = &fTransmissionReference;
        break;
      case kHeadline:
        text = &fHeadline;
        break;
      case kCredit:
        text = &fCredit;
        break;
      case kSource:
        text = &fSource;
        break;
      case kCopyrightNotice:
        text = &fCopyrightNotice;
        break;
      case kCaptionAbstract:
        text = &fDescription;
        break;
      case kWriterEditor:
        text = &fDescriptionWriter;
        break;

      case kSupplementalCategories:
      // These datasets repeat, one for each item, so values are appended instead of replacing the
      // field. An item that is empty after cleaning is dropped.
      case kKeywords: {
        dng_utf8_string item;
        ParseString(stream, item, charSet);
        if (item.NotEmpty()) {
          (dataset == kKeywords ? fKeywords : fSupplementalCategories)
              .Append(item);
        }
        break;
      }

      case kUrgency:
        // The value must be exactly one digit. Any other length or character leaves fUrgency as it
        // was.
        if (stream.ReadU16() == 1) {
          const char c = char(stream.ReadU8());
          if (c >= '0' && c <= '9') fUrgency = c - '0';
        }
        break;

      case kDateCreated:
        // Only the full eight-character form is decoded, such as 20240131; the length test also
        // keeps the read within the buffer, whose ninth byte is the terminator.
        if (stream.ReadU16() == 8) {
          char date[9];
          stream.ReadBytes(date, 8);
          date[8] = 0;
          fDateTimeCreated.DecodeIPTCDate(date);
        }
        break;

      case kTimeCreated:
        // Eleven characters are a time with its zone, such as 143000+0200. Date and time arrive in
        // separate datasets and are both decoded into fDateTimeCreated.
        if (stream.ReadU16() == 11) {
          char time[12];
          stream.ReadBytes(time, 11);
          time[11] = 0;
          fDateTimeCreated.DecodeIPTCTime(time);
        }
        break;

      default:
        break;
    }

    if (text) ParseString(stream, *text, charSet);
  }
}

// maxChars limits the encoded bytes, not the characters, in both character sets. The calls here
// pass at most 2000, so the count fits its 16 bits.
void dng_iptc::SpoolString(dng_stream& stream, const dng_utf8_string& s,
                           uint8_t dataset, uint32_t maxChars,
                           CharSet charSet) {
  if (s.IsEmpty()) return;

  stream.WriteU8(kTagMarker);
  stream.WriteU8(2);
  stream.WriteU8(dataset);

  dng_utf8_string text = s;
  // Text is stored in the block with carriage returns; ParseString turns them back into line
  // feeds.
  text.NormalizeLineBreaks('\r');

  if (charSet == CharSet::kUTF8) {
    if (text.ByteLength() > maxChars) text.TruncateToBytes(maxChars);
    // Measured after the cut, so that the count matches the bytes really written.
    const uint32_t length = text.ByteLength();
    stream.WriteU16(uint16_t(length));
    stream.WriteBytes(text.Text(), length);
    return;
  }

  dng_owned_buffer buffer;
  uint32_t length = text.ToSystemEncoding(buffer);

  if (length > maxChars) {
    // The longest UTF-8 prefix whose converted form still fits.
    uint32_t lower = 0;
    // The whole text is already known to be too long, so the search starts one byte below it. For
    // ten ASCII bytes and a limit of 3 it tries 5, 2, 3 and 4 and settles on 3.
    uint32_t upper = text.ByteLength() - 1;
    while (lower < upper) {
      // Rounding up is what ends the loop: with lower 3 and upper 4, rounding down would try 3
      // again and again.
      const uint32_t middle = (lower + upper + 1) / 2;
      dng_utf8_string trial = text;
      trial.TruncateToBytes(middle);
      dng_owned_buffer trialBuffer;
      if (trial.ToSystemEncoding(trialBuffer) > maxChars)
        upper = middle - 1;
      else
        lower = middle;
    }
    text.TruncateToBytes(lower);
    // The buffer still holds the conversion of the uncut text and must be made anew.
    length = text.ToSystemEncoding(buffer);
  }

  stream.WriteU16(uint16_t(length));
  if (length) stream.WriteBytes(buffer.Buffer(), length);
}

std::unique_ptr<dng_memory_block> dng_iptc::Spool(
    dng_memory_allocator& allocator, bool padForTIFF) const {
  dng_memory_stream stream(allocator, nullptr, 2048);
  stream.SetBigEndian();

  // One choice covers the whole block: a single text the system encoding cannot hold moves every
  // text to UTF-8.
  const CharSet charSet = fForceUTF8 || !IsSafeForSystemEncoding()
                              ? CharSet::kUTF8
                              : CharSet::kSystem;

  // Must stay ahead of the record 2 datasets, because ParseBlock applies the declaration only to
  // what comes after it.
  if (charSet == CharSet::kUTF8) {
    stream.WriteU8(kTagMarker);
    stream.WriteU8(1);
    stream.WriteU8(kCodedCharacterSet);
    stream.WriteU16(3);
    stream.WriteBytes(kUTF8Declaration, 3);
  }

  stream.WriteU8(kTagMarker);
  stream.WriteU8(2);
  stream.WriteU8(kRecordVersion);
  // The first 2 is the byte count, the second the version value itself.
  stream.WriteU16(2);
  stream.WriteU16(2);

  SpoolString(stream, fTitle, kObjectName, 64, charSet);

  // Zero is a real urgency; only negative values mean none. An urgency of 5 is written as the
  // character '5', the form ParseBlock accepts.
  if (fUrgency >= 0) {
    char digit[16];
    std::snprintf(digit, sizeof(digit), "%1u", unsigned(fUrgency));
    stream.WriteU8(kTagMarker);
    stream.WriteU8(2);
    stream.WriteU8(kUrgency);
    stream.WriteU16(1);
    stream.WriteU8(uint8_t(digit[0]));
  }

  SpoolString(stream, fCategory, kCategory, 3, charSet);

  for (uint32_t i = 0; i < fSupplementalCategories.Count(); ++i) {
    SpoolString(stream, fSupplementalCategories[i], kSupplementalCategories, 32,
                charSet);
  }
  for (uint32_t i = 0; i < fKeywords.Count(); ++i)
    SpoolString(stream, fKeywords[i], kKeywords, 64, charSet);

  SpoolString(stream, fInstructions, kSpecialInstructions, 255, charSet);

  if (fDateTimeCreated.IsValid()) {
    // The count is fixed at 8, so a non-empty encoded date must supply that many bytes; the time
    // below must supply 11 in the same way. Each is tested by itself, so one can be written
    // without the other.
    const dng_utf8_string date = fDateTimeCreated.EncodeIPTCDate();
    if (date.NotEmpty()) {
      stream.WriteU8(kTagMarker);
      stream.WriteU8(2);
      stream.WriteU8(kDateCreated);
      stream.WriteU16(8);
      stream.WriteBytes(date.Text(), 8);
    }
    const dng_utf8_string time = fDateTimeCreated.EncodeIPTCTime();
    if (time.NotEmpty()) {
      stream.WriteU8(kTagMarker);
      stream.WriteU8(2);
      stream.WriteU8(kTimeCreated);
      stream.WriteU16(11);
      stream.WriteBytes(time.Text(), 11);
    }
  }

  SpoolString(stream, fAuthor, kByLine, 32, charSet);
  SpoolString(stream, fAuthorsPosition, kByLineTitle, 32, charSet);
  SpoolString(stream, fCity, kCity, 32, charSet);
  SpoolString(stream, fLocation, kSubLocation, 32, charSet);
  SpoolString(stream, fState, kProvinceState, 32, charSet);
  // Only codes of exactly three bytes are written. Others are left out, not shortened, since a cut
  // code could name something else.
  if (fCountryCode.ByteLength() == 3)
    SpoolString(stream, fCountryCode, kCountryCode, 3, charSet);
  SpoolString(stream, fCountry, kCountryName, 64, charSet);
  SpoolString(stream, fTransmissionReference, kOriginalTransmissionReference,
              32, charSet);
  SpoolString(stream, fHeadline, kHeadline, 255, charSet);
  SpoolString(stream, fCredit, kCredit, 32, charSet);
  SpoolString(stream, fSource, kSource, 32, charSet);
  SpoolString(stream, fCopyrightNotice, kCopyrightNotice, 128, charSet);
  SpoolString(stream, fDescription, kCaptionAbstract, 2000, charSet);
  SpoolString(stream, fDescriptionWriter, kWriterEditor, 32, charSet);

  // A block of 30 bytes gets two zeros and becomes 32. At most three are added, too few for
  // ParseBlock to take them for another dataset.
  if (padForTIFF) {
    while (stream.Position() & 3) stream.WriteU8(0);
  }

  stream.FlushWriteBuffer();

  // The position equals the length only while the stream still stands at its end, so it has to be
  // taken before the seek back to the start.
  const uint64_t length = stream.Position();
  std::unique_ptr<dng_memory_block> block =
      allocator.NewBlock(uint32_t(length));
  stream.SeekForReading(0);
  stream.ReadBytes(block->Data(), uint32_t(length));
  return block;
}
