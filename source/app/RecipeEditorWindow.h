// The recipe editor window: the program's main window, an MDI frame whose
// client holds the image windows and whose layout binds the editor's tabs
// to its top-right corner. It is the editor's controller: it keeps
// pointers to its controls, fills them from the application's recipe, and
// turns every change the user makes in them into a change of the recipe,
// a refresh of the image windows and a retitled window. Other parts of the
// program ask it to show the recipe again (all controls, the base profile
// menu, the selected edit, the title, the tip, a sampled colour) and ask
// it which illuminant is being edited.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "fk/settings/fk_tone_curve.h"
#include "ormund/core/CGeometry.h"
#include "ormund/core/CObjID.h"
#include "ormund/windows/controls/CNelvoSlider.h"
#include "ormund/windows/mdi/CMDIFrame.h"
#include "ormund/windows/views/CView.h"
#include "ormund/windows/window/CWindowBuilder.h"
#include "source/tw_recipe.h"

namespace Ormund {
class CCheckButton;
class CEditSlider;
class CEditString;
class CIcon;
class CPushButton;
class CRadioPopup;
class CStaticText;
class CTabbedFrame;
class CValueMessage;
}  // namespace Ormund

namespace Project {

class TWColorListBox;
class TWCurvePane;
class TWSlicePane;

// The sub-view with the identifier as a T, or null when there is none or
// it is of another class.
template <typename T>
[[nodiscard]] T* FindPane(Ormund::CView* view, Ormund::CObjID id, bool deep) {
  return view ? dynamic_cast<T*>(view->FindSubViewByID(id, deep)) : nullptr;
}

// The labels of the base profile's calibration illuminants ("2850 K" and
// "6500 K" without a base profile or a known temperature).
[[nodiscard]] Ormund::CString IlluminantLabel1();
[[nodiscard]] Ormund::CString IlluminantLabel2();

// Custom slider fills around the hue (degrees) that `context` points to:
// the hue 40 degrees either side, the saturation of the hue, and its
// lightness from black through the full colour to white.
void HueSpanFill(double x, uint8_t* red, uint8_t* green, uint8_t* blue,
                 Ormund::CNelvoSlider* slider, void* context);
void SaturationFill(double x, uint8_t* red, uint8_t* green, uint8_t* blue,
                    Ormund::CNelvoSlider* slider, void* context);
void LightnessFill(double x, uint8_t* red, uint8_t* green, uint8_t* blue,
                   Ormund::CNelvoSlider* slider, void* context);

// A colour sampled from an image: two values not used here, then red,
// green and blue (0..255), then L, a and b.
using ColorSample = std::array<int32_t, 8>;

class RecipeEditorWindow : public Ormund::CMDIFrame {
 public:
  // The program's window: placed at 50 % across and 33 % down the screen,
  // filling it, hidden until shown.
  static constexpr uint32_t kFeatures = 0x4E7;
  static constexpr uint32_t kIconResource = 16200;
  static constexpr int32_t kTunerCount = Recipe::kTunerCount;

  explicit RecipeEditorWindow(Ormund::CExecutable* owner);
  // From a layout build.
  RecipeEditorWindow(Ormund::CExecutable* parent,
                     const Ormund::CQelBuildContext& context);
  ~RecipeEditorWindow() override;

  // Finds the controls, fills the popups and shows the recipe.
  void FinishCreate() override;
  Ormund::CPoint GetMinimumSize() const override { return fMinimumSize; }
  virtual void SetMinimumSize(const Ormund::CPoint& size) {
    fMinimumSize = size;
  }
  void AfterRealize() override;

  // ---- The controls' messages, commands, keys and menus ----
  bool DoValue(Ormund::CValueMessage* message) override;
  bool DoCommand(Ormund::CCommandMessage* message) override;
  bool DoKey(Ormund::CKeyboardMessage* message) override;
  bool DoMenu(Ormund::CMenuMessage* message) override;

  // ---- Showing the recipe ----
  void UpdateAllControls();
  void RebuildEditList();
  void SelectFirstColorEdit();
  void UpdateFromSelectedEdit();
  void ResetColorSliders();
  // The hue, saturation and lightness fills around the hue.
  void UpdateSliderFills(double hue, double saturation);
  void UpdateTunerSliders();
  void UpdateOptions();
  void UpdateIlluminantLabels();
  // The tip shows while no image is open.
  void UpdateTip();
  // The recipe's name, "*" while modified or untitled, " - Tintwell".
  void UpdateTitle();
  // Writes only the values that changed since the last sample.
  void ShowColorInfo(const ColorSample& sample);
  void ClearColorInfo();

  // ---- Queries ----
  // The illuminant being edited: 0 or 1. A new window edits the second.
  [[nodiscard]] int32_t GetEditedIlluminant() const;
  [[nodiscard]] bool IsToneCurveTabShown() const;
  [[nodiscard]] bool IsChartTabShown() const;
  [[nodiscard]] bool IsShowBaseToneCurveOn() const;
  // 0 both tables, 1 the first illuminant's only, 2 the second's.
  [[nodiscard]] int32_t GetChartTableChoice() const;

  // ---- Changes on behalf of others ----
  void RebuildBaseProfileMenu();
  // A new colour edit at the sampled colour, or the one already near it.
  void AddColorEditFromSample(const ColorSample& sample);
  void SelectColorEdit(uint32_t index);
  void DeleteColorEdit(uint32_t index);
  void RedrawEditList();
  void SetEditedIlluminant(uint32_t index);
  void UpdateCurveSetting();
  void CurveChangedFromImage();
  // The tab a Go To command names.
  void GoToTab(Ormund::CCommandID command);

  // The title UpdateTitle makes of the recipe's state.
  static Ormund::CString TitleFor(const Ormund::CString& recipeName,
                                  bool modified, bool untitled);

  // The eight tuners' identifiers, in tuner order.
  static const std::array<Ormund::CObjID, kTunerCount>& TunerIDs();

  // The controls, for the application and tests; null until built.
  Ormund::CTabbedFrame* TabFrame() const { return fTabFrame; }
  Ormund::CRadioPopup* BaseProfilePopup() const { return fBaseProfilePopup; }
  TWColorListBox* EditList() const { return fEditList; }
  TWSlicePane* SlicePane() const { return fSlicePane; }
  Ormund::CEditSlider* HueSlider() const { return fHueSlider; }
  const fk_tone_curve& CustomCurve() const { return fCustomCurve; }
  TWCurvePane* CurvePane() const { return fCurvePane; }

 private:
  void LoadIcons();
  void SetSliderCustomFill(Ormund::CEditSlider* slider,
                           Ormund::CSliderFillFunction function, void* data);
  bool DoSliderValue(Ormund::CValueMessage* message, ColorEdit::Field field);
  bool DoTunerValue(Ormund::CValueMessage* message);
  void DoCurveSetting(Ormund::CValueMessage* message);
  // The text of a list row for a colour edit's source.
  static Ormund::CString EditRowText(int32_t hue, int32_t saturation);

  Ormund::CPoint fMinimumSize;
  // Empty where the field shows "---": every value (a and b of -1 too) is
  // written after a clear.
  std::array<std::optional<int32_t>, 6> fShownColor{};
  // The loop hovers again on every step: clearing twice must not redraw.
  bool fColorInfoCleared = false;
  Ormund::CStaticText* fHelpText = nullptr;
  // Red, green, blue, L, a, b.
  std::array<Ormund::CStaticText*, 6> fInfoTexts{};
  // Hue, saturation, lightness.
  std::array<Ormund::CStaticText*, 3> fHSLTexts{};
  Ormund::CEditSlider* fSaturationSlider = nullptr;
  Ormund::CEditSlider* fHueSlider = nullptr;
  Ormund::CEditSlider* fFeatherSlider = nullptr;
  Ormund::CEditSlider* fLightnessSlider = nullptr;
  std::array<Ormund::CEditSlider*, kTunerCount> fTunerSliders{};
  TWColorListBox* fEditList = nullptr;
  TWSlicePane* fSlicePane = nullptr;
  Ormund::CEditString* fProfileNameField = nullptr;
  Ormund::CEditString* fCopyrightField = nullptr;
  Ormund::CRadioPopup* fEmbedPolicyPopup = nullptr;
  Ormund::CRadioPopup* fColorTablePopup = nullptr;
  Ormund::CRadioPopup* fChartTablePopup = nullptr;
  Ormund::CPushButton* fCreateTableButton = nullptr;
  Ormund::CTabbedFrame* fTabFrame = nullptr;
  fk_tone_curve fCustomCurve;
  TWCurvePane* fCurvePane = nullptr;
  Ormund::CCheckButton* fShowBaseCurveBox = nullptr;
  Ormund::CRadioPopup* fBaseToneCurvePopup = nullptr;
  Ormund::CRadioPopup* fCurveSettingPopup = nullptr;
  double fFillHue = 0.0;
  Ormund::CRadioPopup* fBaseProfilePopup = nullptr;
  // The base profile popup's "Choose external profile..." item (0 before
  // the popup is filled).
  uint32_t fChooseExternalItem = 0;
  bool fUpdatingControls = false;
  std::unique_ptr<Ormund::CIcon> fSmallIcon;
  std::unique_ptr<Ormund::CIcon> fLargeIcon;
};

// Registered as "RecipeEditorWindow", the layout's root class.
class RecipeEditorWindowBuilder
    : public Ormund::CWindowKindBuilder<RecipeEditorWindow> {
 public:
  RecipeEditorWindowBuilder();
  // The MDI frame's properties, then the layout's width and height as the
  // window's minimum size.
  void ApplyWindowProperties(Ormund::CWindow& window,
                             const Ormund::CQelBuildContext& context) override;
};

RecipeEditorWindowBuilder& EditorWindowBuilder();

}  // namespace Project
