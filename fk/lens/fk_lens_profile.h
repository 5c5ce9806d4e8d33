// A lens profile as its XMP records need it: the common header (camera,
// lens, author, image size, the geometric model's kind and version) and
// one record per measured setting (focal length, focus distance, aperture)
// with its distortion, lateral chromatic aberration (three channels) and
// vignetting models. The models read and write their own fields through
// params readers and writers; the lens-correction code supplies them
// through a part factory. Until it does, the default parts hold named
// reals.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dng/base/dng_string.h"

class fk_params_reader;
class fk_params_writer;

// One model of a record. Read answers whether the model's fields read.
class fk_lens_model_part {
 public:
  fk_lens_model_part() = default;
  virtual ~fk_lens_model_part() = default;
  fk_lens_model_part(const fk_lens_model_part&) = delete;
  fk_lens_model_part& operator=(const fk_lens_model_part&) = delete;

  virtual bool Read(const fk_params_reader& reader) = 0;
  virtual void Write(fk_params_writer& writer) const = 0;
  virtual void SetDefault() = 0;
  virtual bool IsEmpty() const = 0;
  virtual std::unique_ptr<fk_lens_model_part> Clone() const = 0;
};

// A model of fixed real fields, read only when every one of them reads;
// empty until set or read.
class fk_lens_named_reals_part : public fk_lens_model_part {
 public:
  explicit fk_lens_named_reals_part(std::vector<std::string> names = {});

  bool Read(const fk_params_reader& reader) override;
  void Write(fk_params_writer& writer) const override;
  void SetDefault() override;
  bool IsEmpty() const override { return !fSet; }
  std::unique_ptr<fk_lens_model_part> Clone() const override;

  const std::vector<std::string>& Names() const { return fNames; }
  double Value(size_t i) const { return fValues.at(i); }
  void SetValues(const std::vector<double>& values);

 private:
  std::vector<std::string> fNames;
  std::vector<double> fValues;
  bool fSet = false;
};

// Makes a record's model parts.
class fk_lens_part_factory {
 public:
  virtual ~fk_lens_part_factory() = default;
  virtual std::unique_ptr<fk_lens_model_part> MakeDistortion() const;
  virtual std::unique_ptr<fk_lens_model_part> MakeChromatic(
      uint32_t channel) const;
  virtual std::unique_ptr<fk_lens_model_part> MakeVignette() const;
};

// Parts without fields: never read, always empty.
const fk_lens_part_factory& DefaultLensPartFactory();

// The lens identification of the header.
struct fk_lens_identification {
  dng_utf8_string fLensID;
  dng_utf8_string fLens;
  dng_utf8_string fLensInfo;
  std::vector<dng_utf8_string> fAlternateLensIDs;

  void Read(const fk_params_reader& reader);
  void Write(fk_params_writer& writer) const;
};

// Geometric model kinds: 0 "PerspectiveModel", 1 "FisheyeModel".
inline constexpr uint32_t kLensModelKindCount = 2;
// A program error for any other kind.
const char* LensModelKindName(uint32_t kind);

struct fk_lens_profile_header {
  dng_utf8_string fAuthor;
  dng_utf8_string fMake;
  dng_utf8_string fModel;
  dng_utf8_string fUniqueCameraModel;
  bool fRawProfile = false;  // measured on raw data
  fk_lens_identification fLensID;
  dng_utf8_string fCameraPrettyName;
  dng_utf8_string fLensPrettyName;
  dng_utf8_string fProfileName;
  double fSensorFormatFactor = 0;
  uint32_t fImageWidth = 0;
  uint32_t fImageLength = 0;
  uint32_t fModelKind = 0;
  int32_t fModelVersion = 0;
};

class fk_lens_profile_record {
 public:
  explicit fk_lens_profile_record(
      const fk_lens_part_factory& factory = DefaultLensPartFactory());
  fk_lens_profile_record(const fk_lens_profile_record& other);
  fk_lens_profile_record& operator=(const fk_lens_profile_record& other);

  bool HasChromatic() const;
  bool HasVignette() const { return !fVignette->IsEmpty(); }

  double fFocalLength = 0;
  double fFocusDistance = 10000;
  double fApertureValue = 0;
  std::unique_ptr<fk_lens_model_part> fDistortion;
  std::unique_ptr<fk_lens_model_part> fChromatic[3];
  std::unique_ptr<fk_lens_model_part> fVignette;
};

class fk_lens_profile {
 public:
  explicit fk_lens_profile(
      const fk_lens_part_factory& factory = DefaultLensPartFactory())
      : fFactory(&factory) {}

  const fk_lens_part_factory& Factory() const { return *fFactory; }

  fk_lens_profile_header fHeader;
  uint32_t fSource = 0;
  std::vector<fk_lens_profile_record> fRecords;

 private:
  const fk_lens_part_factory* fFactory;
};
