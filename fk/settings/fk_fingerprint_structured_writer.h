// A structured writer that stores nothing: every structure, item and value
// is fed, as tagged bytes, into an MD5 digest. The settings fingerprint
// uses it for the parts of the settings that are structures.
#pragma once

#include "dng/io/dng_md5_stream.h"
#include "fk/settings/fk_settings_io.h"

class fk_fingerprint_structured_writer : public fk_structured_writer {
 public:
  // Tags that precede each kind of entry in the digest.
  enum : uint8_t {
    kTagBeginStruct = 0,
    kTagBeginArrayItem = 1,
    kTagEndStruct = 2,
    kTagBeginArray = 3,
    kTagEndArray = 4,
    kTagString = 5,
    kTagStringList = 6,
    kTagReal = 7,
    kTagBoolean = 8,
    kTagKeptItem = 9
  };

  // The bytes of the two texts, when given, come first.
  explicit fk_fingerprint_structured_writer(const char* first = nullptr,
                                            const char* second = nullptr);

  fk_structured_pop_holder BeginStruct(const char* name) override;
  fk_structured_pop_holder BeginArrayItem(int32_t index) override;
  fk_structured_pop_holder BeginArray(const char* name) override;
  void SetString(const char* name, const dng_utf8_string& value) override;
  void SetStringList(const char* name, const dng_utf8_string_list& list,
                     bool unordered) override;
  void SetText(const char* name, const char* text) override;
  void SetReal(const char* name, double value) override;
  void SetBoolean(const char* name, bool value) override;
  void AppendKeptItem(const fk_structured_item& item) override;

  // The digest of everything written so far.
  dng_md5_fingerprint Finish();

 private:
  // Texts go in without terminator, length or separator.
  void PutText(const char* text);

  dng_md5_printer_stream fStream;
};
