// How the settings model reads and writes its values without knowing the
// record format: flat typed values by name (fk_params_reader/_writer) and
// nested structures and arrays of structures (fk_structured_reader/
// _writer). Opening a structured level hands out an fk_structured_pop;
// deleting it closes the level. Levels nest strictly.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class dng_md5_fingerprint;
class dng_utf8_string;
class dng_utf8_string_list;
class fk_local_correction_list;
class fk_redeye_info;
class fk_tone_curve;
class fk_retouch_info;

// Each getter answers true when the value was read and stored; on false
// the destination keeps its contents. Bad content is absence, never an
// exception.
class fk_params_reader {
 public:
  fk_params_reader() = default;
  virtual ~fk_params_reader() = default;
  fk_params_reader(const fk_params_reader&) = delete;
  fk_params_reader& operator=(const fk_params_reader&) = delete;

  virtual bool HasValue(const char* name) const = 0;
  virtual bool GetString(const char* name, dng_utf8_string& value) const = 0;
  // Appends the items.
  virtual bool GetStringList(const char* name,
                             dng_utf8_string_list& list) const = 0;
  virtual bool GetBoolean(const char* name, bool& value) const = 0;
  virtual bool GetInteger(const char* name, int32_t& value) const = 0;
  virtual bool GetReal(const char* name, double& value) const = 0;
  virtual bool GetFingerprint(const char* name,
                              dng_md5_fingerprint& value) const = 0;
  // Only a valid curve is read; it replaces the destination whole.
  virtual bool GetToneCurve(const char* name, fk_tone_curve& curve) const = 0;
  virtual bool GetRedEyeInfo(const char* name, fk_redeye_info& info) const = 0;
  // Texts that are not spots are skipped; the list is replaced even when
  // none is left.
  virtual bool GetRetouchInfo(const char* name,
                              fk_retouch_info& info) const = 0;
  // A correction whose content cannot be read is kept as the record holds
  // it (see fk_structured_item); other malformed content empties the list
  // and it is not read.
  virtual bool GetLocalCorrections(const char* name,
                                   fk_local_correction_list& list) const = 0;
};

class fk_params_writer {
 public:
  fk_params_writer() = default;
  virtual ~fk_params_writer() = default;
  fk_params_writer(const fk_params_writer&) = delete;
  fk_params_writer& operator=(const fk_params_writer&) = delete;

  // Absent is no error.
  virtual void Remove(const char* name) = 0;
  virtual void SetText(const char* name, const char* text) = 0;
  virtual void SetUnsigned(const char* name, uint32_t value) = 0;
  // With `plus`, values above 0 get a "+".
  virtual void SetInteger(const char* name, int32_t value, bool plus) = 0;
  // `decimals` places; `trim` drops trailing zeros and then a bare point.
  virtual void SetReal(const char* name, double value, uint32_t decimals,
                       bool trim, bool plus) = 0;
  virtual void SetBoolean(const char* name, bool value) = 0;
  virtual void SetString(const char* name, const dng_utf8_string& value) = 0;
  virtual void SetStringList(const char* name, const dng_utf8_string_list& list,
                             bool unordered) = 0;
  // The zero fingerprint removes the value.
  virtual void SetFingerprint(const char* name,
                              const dng_md5_fingerprint& value) = 0;
  // The curve's display name under `nameProperty` (through this writer),
  // then its points under `name`.
  virtual void SetToneCurve(const char* name, const fk_tone_curve& curve,
                            const char* nameProperty,
                            const dng_utf8_string& curveName) = 0;
  // An empty list leaves no value.
  virtual void SetRedEyeInfo(const char* name, const fk_redeye_info& info) = 0;
  virtual void SetRetouchInfo(const char* name,
                              const fk_retouch_info& info) = 0;
  // Replaces the value; an empty list leaves none.
  virtual void SetLocalCorrections(const char* name,
                                   const fk_local_correction_list& list) = 0;
};

// Closes a structured level when deleted.
class fk_structured_pop {
 public:
  fk_structured_pop() = default;
  virtual ~fk_structured_pop() = default;
  fk_structured_pop(const fk_structured_pop&) = delete;
  fk_structured_pop& operator=(const fk_structured_pop&) = delete;
};

using fk_structured_pop_holder = std::unique_ptr<fk_structured_pop>;

// A level a reader could not interpret, held in the record's own form so
// that a writer of that form puts it back unchanged: what this version
// cannot read is not lost on the next save.
class fk_structured_item {
 public:
  fk_structured_item() = default;
  virtual ~fk_structured_item() = default;
  fk_structured_item(const fk_structured_item&) = delete;
  fk_structured_item& operator=(const fk_structured_item&) = delete;

  // The item in its form's bytes; equal items have equal bytes.
  virtual const std::string& Bytes() const = 0;
};

using fk_structured_item_ref = std::shared_ptr<const fk_structured_item>;

class fk_structured_writer {
 public:
  fk_structured_writer() = default;
  virtual ~fk_structured_writer() = default;
  fk_structured_writer(const fk_structured_writer&) = delete;
  fk_structured_writer& operator=(const fk_structured_writer&) = delete;

  virtual fk_structured_pop_holder BeginStruct(const char* name) = 0;
  // Appends the next item of the array at the current level; callers pass
  // 1 for the first and count up.
  virtual fk_structured_pop_holder BeginArrayItem(int32_t index) = 0;
  virtual fk_structured_pop_holder BeginArray(const char* name) = 0;
  virtual void SetString(const char* name, const dng_utf8_string& value) = 0;
  virtual void SetStringList(const char* name, const dng_utf8_string_list& list,
                             bool unordered) = 0;
  virtual void SetText(const char* name, const char* text) = 0;
  virtual void SetReal(const char* name, double value) = 0;
  virtual void SetBoolean(const char* name, bool value) = 0;
  // Appends a kept item as the next item of the array at the current level.
  virtual void AppendKeptItem(const fk_structured_item& item) = 0;
};

class fk_structured_reader {
 public:
  fk_structured_reader() = default;
  virtual ~fk_structured_reader() = default;
  fk_structured_reader(const fk_structured_reader&) = delete;
  fk_structured_reader& operator=(const fk_structured_reader&) = delete;

  virtual bool GetString(const char* name, dng_utf8_string& value) = 0;
  virtual bool GetStringList(const char* name, dng_utf8_string_list& list) = 0;
  virtual bool GetReal(const char* name, double& value) = 0;
  virtual bool GetBoolean(const char* name, bool& value) = 0;
  // Open a level into `holder` (closing what it held); true even when
  // nothing is there.
  virtual bool OpenArray(const char* name,
                         fk_structured_pop_holder& holder) = 0;
  virtual bool OpenStruct(const char* name,
                          fk_structured_pop_holder& holder) = 0;
  // Items of the array at the current level; 0 on any failure.
  virtual int32_t CountItems() = 0;
  // Item `index`, from 1.
  virtual bool OpenArrayItem(int32_t index,
                             fk_structured_pop_holder& holder) = 0;
  // The current level as the record holds it; null when this form cannot
  // keep it.
  virtual fk_structured_item_ref KeepLevel() { return nullptr; }
};
