/*
 * Turns nested structured output into a single digest. Each structure, item and value feeds its
 * tag byte first, then its name and content where it has them, into one shared MD5 stream. End
 * tags are fed when the returned holders are destroyed, so the order of calls and the lifetimes of
 * the holders are part of the result. Changing a tag or the order of writes changes the
 * fingerprints.
 */
#include "fk/settings/fk_fingerprint_structured_writer.h"

#include <cstring>

#include "dng/base/dng_string.h"
#include "dng/io/dng_parse_utils.h"

namespace {

// Writes its end tag when the level closes.
class fk_fingerprint_structured_pop : public fk_structured_pop {
 public:
  // Keeps a reference to the writer's stream, so a holder must be destroyed before the writer.
  fk_fingerprint_structured_pop(dng_stream& stream, uint8_t endTag)
      : fStream(stream), fEndTag(endTag) {}
  ~fk_fingerprint_structured_pop() override { fStream.WriteU8(fEndTag); }

 private:
  dng_stream& fStream;
  uint8_t fEndTag;
};

}  // namespace

fk_fingerprint_structured_writer::fk_fingerprint_structured_writer(
    const char* first, const char* second) {
  PutText(first);
  PutText(second);
}

// A null text feeds nothing, just as an empty one does.
void fk_fingerprint_structured_writer::PutText(const char* text) {
  if (text) fStream.WriteBytes(text, uint32_t(std::strlen(text)));
}

fk_structured_pop_holder fk_fingerprint_structured_writer::BeginStruct(
    const char* name) {
  fStream.WriteU8(kTagBeginStruct);
  PutText(name);
  return std::make_unique<fk_fingerprint_structured_pop>(fStream,
                                                         kTagEndStruct);
}

// The index is not hashed; an item's place counts through the order of calls. An array "a" with
// one empty item feeds 3, 'a', 1, 2, 4, since items close with the structure's end tag.
fk_structured_pop_holder fk_fingerprint_structured_writer::BeginArrayItem(
    int32_t) {
  fStream.WriteU8(kTagBeginArrayItem);
  return std::make_unique<fk_fingerprint_structured_pop>(fStream,
                                                         kTagEndStruct);
}

fk_structured_pop_holder fk_fingerprint_structured_writer::BeginArray(
    const char* name) {
  fStream.WriteU8(kTagBeginArray);
  PutText(name);
  return std::make_unique<fk_fingerprint_structured_pop>(fStream, kTagEndArray);
}

// Goes through SetText, so the same name and text give the same bytes by either method.
void fk_fingerprint_structured_writer::SetString(const char* name,
                                                 const dng_utf8_string& value) {
  SetText(name, value.Text());
}

void fk_fingerprint_structured_writer::SetText(const char* name,
                                               const char* text) {
  fStream.WriteU8(kTagString);
  PutText(name);
  PutText(text);
}

// The unordered flag only adds a byte. Items are hashed in list order even then, so a reordered
// list can give another digest.
void fk_fingerprint_structured_writer::SetStringList(
    const char* name, const dng_utf8_string_list& list, bool unordered) {
  fStream.WriteU8(kTagStringList);
  PutText(name);
  fStream.WriteU8(unordered ? 1 : 0);
  fStream.WriteU32(list.Count());
  for (uint32_t i = 0; i < list.Count(); ++i) PutText(list[i].Text());
}

void fk_fingerprint_structured_writer::SetReal(const char* name, double value) {
  fStream.WriteU8(kTagReal);
  PutText(name);
  fStream.WriteReal64(value);
}

void fk_fingerprint_structured_writer::SetBoolean(const char* name,
                                                  bool value) {
  fStream.WriteU8(kTagBoolean);
  PutText(name);
  fStream.WriteU8(value ? 1 : 0);
}

// The length goes in ahead of the item's raw bytes and marks where they end.
void fk_fingerprint_structured_writer::AppendKeptItem(
    const fk_structured_item& item) {
  fStream.WriteU8(kTagKeptItem);
  const std::string& bytes = item.Bytes();
  fStream.WriteU32(uint32_t(bytes.size()));
  fStream.WriteBytes(bytes.data(), uint32_t(bytes.size()));
}

// Close all holders first, or their end tags are not yet in the digest.
dng_md5_fingerprint fk_fingerprint_structured_writer::Finish() {
  return fStream.Result();
}
