/*
 * Opens one DNG image, keeps its settings and white balance, and hands its embedded profiles to
 * the recipe. Opening runs in a fixed order: negative, settings, profile list, window, as-shot
 * neutral, and last the current neutral and chart corners, since each step reads what the ones
 * before it left. White balance changes go through one path: a camera neutral is kept, turned into
 * a chromaticity with the settings' profile, written to the settings and shown in the title. A
 * count of living documents decides when the render blocks shared by the image panes are released.
 */
#include "source/app/PImageDocument.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "dng/color/dng_temperature.h"
#include "dng/io/dng_file_stream.h"
#include "fk/host/fk_host.h"
#include "fk/host/fk_negative.h"
#include "fk/host/fk_read_negative.h"
#include "fk/runtime/fk_file_system.h"
#include "fk/settings/fk_engine_color.h"
#include "fk/settings/fk_xmp.h"
#include "ormund/core/CException.h"
#include "ormund/windows/cursors/CCursor.h"
#include "source/app/PApplication.h"
#include "source/app/PImageWindow.h"
#include "source/app/RenderBlockPool.h"
#include "source/tw_assert.h"

namespace Project {

namespace {

// The file's full path, through the engine's file system when there is
// one; the host learns the file's folder and name (for its sidecar).
std::unique_ptr<fk_file> FileForPath(const std::string& path, fk_host& host) {
  // A null result is no failure: OnOpen then reads the same path through a plain file stream.
  fk_file_system* files = fk_file_system::Get();
  if (!files) return nullptr;
  std::unique_ptr<fk_file> file = files->FileAt(path.c_str(), false);
  if (!file) return nullptr;
  host.SetSourceName(file->Name().Text());
  std::unique_ptr<fk_directory> folder = file->Parent();
  host.AdoptSourceFolder(folder);
  return file;
}

// Gives a at f = 0 and b at f = 1; from 100 to 1100, f = 0.15 gives 250.
float LerpPixel(float a, float b, float f) { return (b - a) * f + a; }

// Open image documents; the image panes' kept render memory goes back to
// the system when the last one closes.
int32_t gOpenDocuments = 0;

}  // namespace

Ormund::CObjID PImageDocument::DocumentID() {
  static const Ormund::CObjID id("Project/Document/Image");
  return id;
}

PImageDocument::PImageDocument(const Ormund::CString& title,
                               const Ormund::CString& filePath)
    : CDocument(DocumentID(), false), fTitle(title), fFilePath(filePath) {
  ++gOpenDocuments;
}

PImageDocument::~PImageDocument() {
  // Closed while this document's hooks are still there.
  Close();
  ClearProfileList();
  // The member is null before the window is deleted, so a title update or GetWindow call made
  // during its destruction finds no window.
  PImageWindow* window = std::exchange(fWindow, nullptr);
  negative.reset();
  delete window;
  if (--gOpenDocuments == 0) ImagePaneBlocks().Release();
}

fk_negative* PImageDocument::Negative() const {
  // Only the engine reader fills the negative.
  return static_cast<fk_negative*>(negative.get());
}

Ormund::CWindow* PImageDocument::GetWindow() { return fWindow; }

void PImageDocument::OnOpen() {
  CDocument::OnOpen();
  try {
    fk_host host;
    {
      Ormund::CWaitCursor busy;
      busy.Set();
      const std::string path = fFilePath.ToStdString();
      std::unique_ptr<fk_file> file = FileForPath(path, host);
      host.SetForPreview(true);
      host.SetNeedsMeta(true);
      std::unique_ptr<dng_stream> stream =
          file ? file->OpenStream(0, 65536)
               : std::make_unique<dng_file_stream>(path.c_str());
      negative = ReadNegative(host, *stream);
      fk_negative& image = *Negative();

      // Both checks throw before a window exists; OpenImageFile turns the exception into its
      // alert. The second also keeps BuildProfileList from meeting its assertion on an empty list.
      if (image.ColorChannels() < 3)
        throw std::runtime_error("too few color channels");
      if (image.ProfileCount() == 0)
        throw std::runtime_error("must have at least 1 embedded profile");

      fTitle.Append(Ormund::CString("  - "));
      fTitle.Append(Ormund::CString(image.ModelName().Text()));

      params = fk_params(kAdjustDefaultsStandard);
      const bool applied = image.FkXMP().GetAlreadyApplied(
          image.ParseState() == 0 || image.ParseState() == 1);
      // Adjustments that the metadata marks as applied are in the pixels already. Reading them
      // here would apply them twice, so the standard defaults stay.
      if (!applied && image.FkXMP().HasAdjustSet()) {
        fk_params stored(kAdjustDefaultsStandard);
        image.FkXMP().GetAdjustSet(stored.fAdjust, nullptr, true);
        params = stored;
      }

      // Needs the final settings, because the default profile is looked up by the digest they
      // hold. A recipe that already has a base profile keeps it.
      BuildProfileList();
      Recipe& recipe = *CurrentRecipe();
      if (!recipe.HasBaseProfile()) {
        TW_ASSERT(fDefaultProfile != nullptr, "Invalid default base profile");
        recipe.SetBaseProfile(*fDefaultProfile, true);
      }
      busy.Reset();
    }

    fWindow = new PImageWindow(this);
    fWindow->OpenFromLayoutResourceName(Ormund::CString("tw_image_window.qel"));

    fk_negative& image = *Negative();
    const dng_rect_int32 level1 = image.LevelBounds(1);
    int32_t width = level1.W();
    int32_t height = level1.H();
    // The window wants the size as shown: a stored 3000 x 2000 level with swapped axes is passed
    // on as 2000 x 3000.
    if (image.Orientation().SwapsAxes()) std::swap(width, height);
    fWindow->SetImageSize(width, height);

    UpdateTitle();
    // Must be read before SetNeutral writes a custom white balance into the settings this record
    // is made from. Without a record, equal channels stand in as the neutral.
    if (std::unique_ptr<dng_color_spec> spec = MakeSettingsColorSpec())
      fAsShotNeutral = spec->CameraWhiteVector();
    else {
      fAsShotNeutral = dng_vector(image.ColorChannels());
      for (uint32_t i = 0; i < fAsShotNeutral.Count(); ++i)
        fAsShotNeutral[i] = 1.0;
    }

    CurrentRecipe()->UpdatePreviewProfiles(*this);
    SetNeutral(fAsShotNeutral);
    PlaceChartCorners();

    fWindow->Show();
    fWindow->FitOnScreen(false);
  } catch (...) {
    // Undoes the base class's opening, then lets the exception go on to the caller.
    CDocument::OnClose();
    throw;
  }
}

// Puts the corners at 15% and 85% of the crop, then renumbers them so that 0 is the top-left one
// as shown. For a crop of 2000 rows and 3000 columns from the origin, corner 0 starts at (300,
// 450) and corner 2 at (1700, 2550). The flips come before the axis swap, the same order
// NegativeToView uses.
void PImageDocument::PlaceChartCorners() {
  const fk_negative& image = *Negative();
  const dng_rect_int32 crop = image.LevelCropArea(1.0, 1.0, 0);
  const float t = float(crop.t), l = float(crop.l);
  const float b = float(crop.b), r = float(crop.r);
  const float near = 0.15f, far = 0.85f;
  auto corner = [&](float fv, float fh) {
    return Ormund::CRealPoint(LerpPixel(t, b, fv), LerpPixel(l, r, fh));
  };
  auto& c = fChartCorners;
  c[0] = corner(near, near);
  c[1] = corner(far, near);
  c[2] = corner(far, far);
  c[3] = corner(near, far);
  const dng_image_orientation orientation = image.Orientation();
  if (orientation.FlipsVertically()) {
    std::swap(c[0], c[1]);
    std::swap(c[3], c[2]);
  }
  if (orientation.FlipsHorizontally()) {
    std::swap(c[0], c[3]);
    std::swap(c[2], c[1]);
  }
  if (orientation.SwapsAxes()) std::swap(c[3], c[1]);
}

// An index outside 0 to 3 throws std::out_of_range; a negative one becomes a huge size_t and
// throws too.
Ormund::CRealPoint PImageDocument::GetChartCorner(int index) const {
  return fChartCorners.at(size_t(index));
}

void PImageDocument::SetChartCorner(int index, const Ormund::CRealPoint& p) {
  fChartCorners.at(size_t(index)) = p;
}

std::unique_ptr<dng_color_spec> PImageDocument::MakeSettingsColorSpec() const {
  const fk_negative* image = Negative();
  if (!image) return nullptr;
  fk_host host;
  return image->MakeColorSpec(host, params.fAdjust);
}

bool PImageDocument::IsWhiteBalanceAsShot() const {
  std::unique_ptr<dng_color_spec> spec = MakeSettingsColorSpec();
  if (!spec) return false;
  const dng_vector& white = spec->CameraWhiteVector();
  // Checked before the loop, which indexes both vectors. The values are then compared exactly, so
  // the smallest difference counts as a changed white balance.
  if (white.Count() != fAsShotNeutral.Count()) return false;
  for (uint32_t i = 0; i < white.Count(); ++i)
    if (white[i] != fAsShotNeutral[i]) return false;
  return true;
}

void PImageDocument::ResetWhiteBalance(bool redraw) {
  fCameraNeutral = fAsShotNeutral;
  ApplyNeutral();
  if (redraw && fWindow) fWindow->RedrawImage(false);
}

void PImageDocument::SetNeutral(const dng_vector& neutral) {
  fCameraNeutral = neutral;
  ApplyNeutral();
}

// The neutral is the kept value and the chromaticity is derived from it through the settings'
// camera profile. After a change of profile this has to run again, as the same neutral can then
// mean another white. The negative must be loaded.
void PImageDocument::ApplyNeutral() {
  const fk_negative& image = *Negative();
  const fk_color_spec spec(
      image, image.ProfileByNameDigest(params.fAdjust.fCameraProfile, true));
  const dng_chroma_xy white = spec.WhiteBalanceFromNeutral(fCameraNeutral);
  // An equal white point leaves settings and title as they are.
  if (white.x == fWhiteXY.x && white.y == fWhiteXY.y) return;
  params.fAdjust.SetCustomWhiteBalance(white);
  fWhiteXY = white;
  UpdateTitle();
}

void PImageDocument::BuildProfileList() {
  const fk_negative* image = Negative();
  TW_ASSERT(image != nullptr, "Invalid negative");
  TW_ASSERT(image->ProfileCount() > 0, "Must have at least 1 profile");
  ClearProfileList();
  const std::string model = image->ModelName().Text();
  Recipe& recipe = *CurrentRecipe();
  for (uint32_t i = 0; i < image->ProfileCount(); ++i) {
    auto entry = std::make_unique<BaseProfileEntry>();
    entry->profile = image->ProfileByIndex(i);
    entry->profile.SetUniqueCameraModelRestriction(model.c_str());
    entry->modelName = model;
    entry->displayName =
        std::string(entry->profile.ProfileName().Text()) + " (" + model + ")";
    (void)recipe.AddBaseProfileToList(*entry);
    fProfileList.push_back(std::move(entry));
  }

  auto find = [this](const dng_profile_name_digest& reference) {
    for (const auto& entry : fProfileList)
      if (entry->profile.NameDigest() == reference) return entry.get();
    return static_cast<BaseProfileEntry*>(nullptr);
  };
  // The profile named in the settings wins; the negative's own default is tried when the list does
  // not hold that one.
  BaseProfileEntry* chosen = find(params.fAdjust.fCameraProfile);
  if (!chosen) {
    if (const dng_camera_profile* fallback = image->PickDefaultProfile())
      chosen = find(fallback->NameDigest());
  }
  TW_ASSERT(chosen != nullptr, "could not determine default profile");
  fDefaultProfile = chosen;
  defaultBaseProfile = &chosen->profile;
}

// Both default pointers refer into the list's entries, so they are cleared together with it.
void PImageDocument::ClearProfileList() {
  fProfileList.clear();
  fDefaultProfile = nullptr;
  defaultBaseProfile = nullptr;
}

Ormund::CString PImageDocument::WindowTitle() const {
  Ormund::CString title = fTitle;
  std::unique_ptr<dng_color_spec> spec = MakeSettingsColorSpec();
  if (!spec) return title;
  const dng_temperature_tint tt(spec->WhiteChromaticity());
  // Two longs of up to 20 characters and the fixed text make at most 59 characters, which fits. A
  // temperature of 5502.6 and a tint of 11.7 show as 5503/12.
  char text[64];
  std::snprintf(text, sizeof text, " - White Balance: %ld/%ld",
                std::lround(tt.Temperature()), std::lround(tt.Tint()));
  title.Append(Ormund::CString(text));
  return title;
}

void PImageDocument::UpdateTitle() {
  if (fWindow) fWindow->SetTitle(WindowTitle());
}

}  // namespace Project
