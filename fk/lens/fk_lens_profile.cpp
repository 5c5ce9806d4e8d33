/*
 * Implements the parts, lens identification and records of a lens profile. A record gets its five
 * model parts from a factory and owns them, so copying a record means cloning each part. The
 * named-reals part keeps names and values as parallel arrays, with a flag that tells a set part
 * from an empty one.
 */
#include "fk/lens/fk_lens_profile.h"

#include "dng/base/dng_exceptions.h"
#include "dng/io/dng_parse_utils.h"
#include "fk/settings/fk_settings_io.h"

// The values are sized from the member fNames, since the parameter has been moved from by then;
// this needs fNames declared before fValues.
fk_lens_named_reals_part::fk_lens_named_reals_part(
    std::vector<std::string> names)
    : fNames(std::move(names)), fValues(fNames.size(), 0.0) {}

// All or nothing: values gather in a local, so with two names of which only the first reads, the
// old values and flag stay.
bool fk_lens_named_reals_part::Read(const fk_params_reader& reader) {
  // Without names the loop would succeed at once and mark the part as set.
  if (fNames.empty()) return false;
  std::vector<double> values(fNames.size(), 0.0);
  for (size_t i = 0; i < fNames.size(); ++i)
    if (!reader.GetReal(fNames[i].c_str(), values[i])) return false;
  fValues = values;
  fSet = true;
  return true;
}

void fk_lens_named_reals_part::Write(fk_params_writer& writer) const {
  for (size_t i = 0; i < fNames.size(); ++i)
    writer.SetReal(fNames[i].c_str(), fValues[i], 6, true, false);
}

void fk_lens_named_reals_part::SetDefault() {
  fValues.assign(fNames.size(), 0.0);
  fSet = false;
}

// Copies the flag directly, because SetValues would turn an unset part into a set one.
std::unique_ptr<fk_lens_model_part> fk_lens_named_reals_part::Clone() const {
  auto copy = std::make_unique<fk_lens_named_reals_part>(fNames);
  copy->fValues = fValues;
  copy->fSet = fSet;
  return copy;
}

// The size check keeps both arrays parallel; Write indexes them with the same i.
void fk_lens_named_reals_part::SetValues(const std::vector<double>& values) {
  if (values.size() != fNames.size())
    ThrowProgramError("Lens model value count");
  fValues = values;
  fSet = true;
}

std::unique_ptr<fk_lens_model_part> fk_lens_part_factory::MakeDistortion()
    const {
  return std::make_unique<fk_lens_named_reals_part>();
}

std::unique_ptr<fk_lens_model_part> fk_lens_part_factory::MakeChromatic(
    uint32_t) const {
  return std::make_unique<fk_lens_named_reals_part>();
}

std::unique_ptr<fk_lens_model_part> fk_lens_part_factory::MakeVignette() const {
  return std::make_unique<fk_lens_named_reals_part>();
}

// One shared instance, built on the first call; profiles keep its address, so it must outlive
// them.
const fk_lens_part_factory& DefaultLensPartFactory() {
  static const fk_lens_part_factory factory;
  return factory;
}

void fk_lens_identification::Read(const fk_params_reader& reader) {
  reader.GetString("LensID", fLensID);
  reader.GetString("Lens", fLens);
  reader.GetString("LensInfo", fLensInfo);
  dng_utf8_string_list ids;
  if (reader.GetStringList("AlternateLensIDs", ids)) {
    // Old IDs are dropped only once a new list has been read.
    fAlternateLensIDs.clear();
    for (uint32_t i = 0; i < ids.Count(); ++i)
      fAlternateLensIDs.push_back(ids[i]);
  }
}

void fk_lens_identification::Write(fk_params_writer& writer) const {
  if (fLensID.NotEmpty()) writer.SetString("LensID", fLensID);
  if (fLens.NotEmpty()) writer.SetString("Lens", fLens);
  if (fLensInfo.NotEmpty()) writer.SetString("LensInfo", fLensInfo);
  if (!fAlternateLensIDs.empty()) {
    dng_utf8_string_list ids;
    for (const dng_utf8_string& id : fAlternateLensIDs) ids.Append(id);
    writer.SetStringList("AlternateLensIDs", ids, true);
  }
}

const char* LensModelKindName(uint32_t kind) {
  switch (kind) {
    case 0:
      return "PerspectiveModel";
    case 1:
      return "FisheyeModel";
    default:
      ThrowProgramError("Bad lens model kind");
  }
}

// The factory must return non-null parts, as copying and HasChromatic dereference them unchecked.
fk_lens_profile_record::fk_lens_profile_record(
    const fk_lens_part_factory& factory)
    : fDistortion(factory.MakeDistortion()), fVignette(factory.MakeVignette()) {
  for (uint32_t c = 0; c < 3; ++c) fChromatic[c] = factory.MakeChromatic(c);
}

fk_lens_profile_record::fk_lens_profile_record(
    const fk_lens_profile_record& other)
    : fFocalLength(other.fFocalLength),
      fFocusDistance(other.fFocusDistance),
      fApertureValue(other.fApertureValue),
      fDistortion(other.fDistortion->Clone()),
      fVignette(other.fVignette->Clone()) {
  for (uint32_t c = 0; c < 3; ++c) fChromatic[c] = other.fChromatic[c]->Clone();
}

fk_lens_profile_record& fk_lens_profile_record::operator=(
    const fk_lens_profile_record& other) {
  // Cloning into a local first means a throwing Clone leaves this record as it was; the moves
  // afterwards only hand over pointers.
  if (this != &other) {
    fk_lens_profile_record copy(other);
    fFocalLength = copy.fFocalLength;
    fFocusDistance = copy.fFocusDistance;
    fApertureValue = copy.fApertureValue;
    fDistortion = std::move(copy.fDistortion);
    fVignette = std::move(copy.fVignette);
    for (uint32_t c = 0; c < 3; ++c)
      fChromatic[c] = std::move(copy.fChromatic[c]);
  }
  return *this;
}

// One non-empty channel out of three is enough.
bool fk_lens_profile_record::HasChromatic() const {
  for (const auto& c : fChromatic)
    if (!c->IsEmpty()) return true;
  return false;
}
