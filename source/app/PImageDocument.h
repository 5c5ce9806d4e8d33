// The document of one opened DNG image: the raw engine's negative and its
// settings (the recipe-facing record it is built on), the camera profiles
// the image embeds, the current white balance, the four chart corners and
// the image window that shows it. Opening reads and checks the file, offers
// its profiles to the recipe, builds the window and fits the image in it.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "dng/color/dng_camera_color.h"
#include "dng/color/dng_matrix.h"
#include "ormund/core/CGeometry.h"
#include "ormund/core/CString.h"
#include "ormund/windows/documents/CDocument.h"
#include "source/tw_image_document.h"
#include "source/tw_recipe.h"

class fk_negative;

namespace Project {

class PImageWindow;

class PImageDocument : public Ormund::CDocument, public ImageDocumentRecord {
 public:
  PImageDocument(const Ormund::CString& title, const Ormund::CString& filePath);
  ~PImageDocument() override;

  // Opening: throws on a file that cannot be shown; the document is then
  // closed again and holds no window.
  void OnOpen() override;
  Ormund::CWindow* GetWindow() override;
  PImageWindow* GetImageWindow() const { return fWindow; }

  // The negative as the raw engine made it; null before opening.
  fk_negative* Negative() const;
  const Ormund::CString& GetTitle() const { return fTitle; }
  const Ormund::CString& GetFilePath() const { return fFilePath; }

  // White balance.
  [[nodiscard]] bool IsWhiteBalanceAsShot() const;
  void ResetWhiteBalance(bool redraw);
  void SetNeutral(const dng_vector& neutral);
  void ApplyNeutral();
  const dng_chroma_xy& WhiteXY() const { return fWhiteXY; }
  const dng_vector& AsShotNeutral() const { return fAsShotNeutral; }
  const dng_vector& CameraNeutral() const { return fCameraNeutral; }

  // The embedded profiles, offered to the recipe; the default one is the
  // settings' profile, else the negative's default.
  void BuildProfileList();
  void ClearProfileList();
  const std::vector<std::unique_ptr<BaseProfileEntry>>& ProfileList() const {
    return fProfileList;
  }
  const BaseProfileEntry* DefaultBaseProfile() const { return fDefaultProfile; }
  dng_profile_name_digest& SamplerProfile() { return samplerReference; }

  // "<title> - White Balance: <temperature>/<tint>" on the window.
  void UpdateTitle();
  // The window title UpdateTitle sets.
  [[nodiscard]] Ormund::CString WindowTitle() const;

  // Chart corners in level-0 pixels of the stored image, x the vertical
  // and y the horizontal position: 0 marks the top-left patch, 1 the
  // bottom-left, 2 the bottom-right and 3 the top-right one.
  [[nodiscard]] Ormund::CRealPoint GetChartCorner(int index) const;
  void SetChartCorner(int index, const Ormund::CRealPoint& point);

  // The settings' colour record; null when none can be made.
  [[nodiscard]] std::unique_ptr<dng_color_spec> MakeSettingsColorSpec() const;

  static Ormund::CObjID DocumentID();

 private:
  void PlaceChartCorners();

  Ormund::CString fTitle;
  Ormund::CString fFilePath;
  dng_chroma_xy fWhiteXY;
  dng_vector fAsShotNeutral;
  dng_vector fCameraNeutral;
  std::vector<std::unique_ptr<BaseProfileEntry>> fProfileList;
  BaseProfileEntry* fDefaultProfile = nullptr;
  std::array<Ormund::CRealPoint, 4> fChartCorners{};
  PImageWindow* fWindow = nullptr;
};

}  // namespace Project
