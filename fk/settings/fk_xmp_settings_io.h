// The settings readers and writers over an XMP packet: every value is a
// property in one namespace, under an optional path prefix for records
// nested in arrays ("SavedSettings[1]/fkss:Parameters/fks:"). These fix how
// each value type is spelled in XMP.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dng/base/dng_string.h"
#include "fk/settings/fk_settings_io.h"

class dng_xmp;

class fk_xmp_params_reader : public fk_params_reader {
 public:
  // The packet, namespace and prefix must outlive the reader.
  fk_xmp_params_reader(const dng_xmp& xmp, const char* ns,
                       const char* prefix = nullptr)
      : fXMP(xmp), fNS(ns), fPrefix(prefix) {}

  bool HasValue(const char* name) const override;
  bool GetString(const char* name, dng_utf8_string& value) const override;
  bool GetStringList(const char* name,
                     dng_utf8_string_list& list) const override;
  bool GetBoolean(const char* name, bool& value) const override;
  bool GetInteger(const char* name, int32_t& value) const override;
  bool GetReal(const char* name, double& value) const override;
  bool GetFingerprint(const char* name,
                      dng_md5_fingerprint& value) const override;
  bool GetToneCurve(const char* name, fk_tone_curve& curve) const override;
  bool GetRedEyeInfo(const char* name, fk_redeye_info& info) const override;
  bool GetRetouchInfo(const char* name, fk_retouch_info& info) const override;
  bool GetLocalCorrections(const char* name,
                           fk_local_correction_list& list) const override;

 private:
  std::string PathOf(const char* name) const;

  const dng_xmp& fXMP;
  const char* fNS;
  const char* fPrefix;
};

class fk_xmp_params_writer : public fk_params_writer {
 public:
  fk_xmp_params_writer(dng_xmp& xmp, const char* ns,
                       const char* prefix = nullptr)
      : fXMP(xmp), fNS(ns), fPrefix(prefix) {}

  void Remove(const char* name) override;
  void SetText(const char* name, const char* text) override;
  void SetUnsigned(const char* name, uint32_t value) override;
  void SetInteger(const char* name, int32_t value, bool plus) override;
  void SetReal(const char* name, double value, uint32_t decimals, bool trim,
               bool plus) override;
  void SetBoolean(const char* name, bool value) override;
  void SetString(const char* name, const dng_utf8_string& value) override;
  void SetStringList(const char* name, const dng_utf8_string_list& list,
                     bool unordered) override;
  void SetFingerprint(const char* name,
                      const dng_md5_fingerprint& value) override;
  void SetToneCurve(const char* name, const fk_tone_curve& curve,
                    const char* nameProperty,
                    const dng_utf8_string& curveName) override;
  void SetRedEyeInfo(const char* name, const fk_redeye_info& info) override;
  void SetRetouchInfo(const char* name, const fk_retouch_info& info) override;
  void SetLocalCorrections(const char* name,
                           const fk_local_correction_list& list) override;

 private:
  std::string PathOf(const char* name) const;

  dng_xmp& fXMP;
  const char* fNS;
  const char* fPrefix;
};

// The path of the level being written or read is the top of a stack that
// starts with the root property.
class fk_xmp_path_stack {
 public:
  explicit fk_xmp_path_stack(const char* root);
  const dng_utf8_string& Top() const { return fPaths.back(); }
  void Push(const dng_utf8_string& path) { fPaths.push_back(path); }
  void Pop() {
    if (!fPaths.empty()) fPaths.pop_back();
  }
  size_t Depth() const { return fPaths.size(); }

 private:
  std::vector<dng_utf8_string> fPaths;
};

// A level kept as XMP: the property and everything below it, copied into a
// packet of its own.
class fk_xmp_structured_item : public fk_structured_item {
 public:
  fk_xmp_structured_item(const dng_xmp& source, const char* ns,
                         const char* path);
  ~fk_xmp_structured_item() override;

  const std::string& Bytes() const override { return fBytes; }
  // Appends a copy as the next item of the array at `arrayPath`.
  void AppendTo(dng_xmp& xmp, const char* ns, const char* arrayPath) const;

 private:
  std::unique_ptr<dng_xmp> fXMP;
  std::string fNS;  // of the copy's root
  std::string fBytes;
};

class fk_xmp_structured_writer : public fk_structured_writer {
 public:
  fk_xmp_structured_writer(dng_xmp& xmp, const char* ns, const char* root);

  fk_structured_pop_holder BeginStruct(const char* name) override;
  fk_structured_pop_holder BeginArrayItem(int32_t index) override;
  fk_structured_pop_holder BeginArray(const char* name) override;
  void SetString(const char* name, const dng_utf8_string& value) override;
  void SetStringList(const char* name, const dng_utf8_string_list& list,
                     bool unordered) override;
  void SetText(const char* name, const char* text) override;
  void SetReal(const char* name, double value) override;
  void SetBoolean(const char* name, bool value) override;
  // Only items kept as XMP can be written; others are a program error.
  void AppendKeptItem(const fk_structured_item& item) override;

  size_t Depth() const { return fStack.Depth(); }

 private:
  fk_structured_pop_holder PushField(const char* name);

  dng_xmp& fXMP;
  const char* fNS;
  fk_xmp_path_stack fStack;
};

class fk_xmp_structured_reader : public fk_structured_reader {
 public:
  fk_xmp_structured_reader(const dng_xmp& xmp, const char* ns,
                           const char* root);

  bool GetString(const char* name, dng_utf8_string& value) override;
  bool GetStringList(const char* name, dng_utf8_string_list& list) override;
  bool GetReal(const char* name, double& value) override;
  bool GetBoolean(const char* name, bool& value) override;
  bool OpenArray(const char* name, fk_structured_pop_holder& holder) override;
  bool OpenStruct(const char* name, fk_structured_pop_holder& holder) override;
  int32_t CountItems() override;
  bool OpenArrayItem(int32_t index, fk_structured_pop_holder& holder) override;
  // Null when nothing is there.
  fk_structured_item_ref KeepLevel() override;

  size_t Depth() const { return fStack.Depth(); }

 private:
  const dng_xmp& fXMP;
  const char* fNS;
  fk_xmp_path_stack fStack;
};
