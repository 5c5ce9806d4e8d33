/*
 * Fills the editor window with the current recipe and carries the user's changes back into it.
 * FinishCreate looks up the layout's panes by identifier and keeps the pointers; other methods
 * test them, since a window can exist without its layout. The Update methods copy from the recipe
 * to the controls, while DoValue takes control messages and sorts them by kind into changes of the
 * recipe. The selected row of the edit list ties the sliders, slice pane and recipe together
 * through UpdateFromSelectedEdit. List and popup positions start at 1, recipe indexes at 0, so
 * conversions by one run through the code.
 */
#include "source/app/RecipeEditorWindow.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "dng/color/dng_camera_profile.h"
#include "ormund/controls/numbers/CEditNumber.h"
#include "ormund/controls/sliders/CEditSlider.h"
#include "ormund/core/CAlertHost.h"
#include "ormund/drawing/images/CIcon.h"
#include "ormund/panes/cells/CListBox.h"
#include "ormund/panes/native/CEditString.h"
#include "ormund/panes/native/CRadioPopup.h"
#include "ormund/panes/native/CSystemButton.h"
#include "ormund/panes/tabs/CTabbedFrame.h"
#include "ormund/panes/tabs/CTabbedPane.h"
#include "ormund/panes/text/CStaticText.h"
#include "ormund/pixmaps/kernels/PlaneKernels.h"
#include "ormund/windows/builders/CViewBuilderBase.h"
#include "ormund/windows/identifiers/FrameworkIDs.h"
#include "ormund/windows/mdi/CMDIPane.h"
#include "ormund/windows/messages/CMessage.h"
#include "ormund/windows/messages/ValueChange.h"
#include "source/app/PApplication.h"
#include "source/app/TWAlerts.h"
#include "source/app/TWColorListBox.h"
#include "source/app/TWCommands.h"
#include "source/app/TWCurvePane.h"
#include "source/app/TWIlluminants.h"
#include "source/app/TWSlicePane.h"
#include "source/tw_assert.h"
#include "source/tw_recipe.h"
#include "source/tw_utils.h"

namespace Project {

using Ormund::CNumber;
using Ormund::CObjID;
using Ormund::CString;

namespace {

// The static texts' right alignment.
constexpr int32_t kAlignRight = 3;

// The view identifiers the window looks up, interned at start-up.
struct EditorIDs {
  CObjID frame{"Project/Window/MDIFrame"};
  CObjID client{"Project/MDIFrame/MDIPane"};
  CObjID tabFrame{"Project/LooksPanel/Switch/Pane"};
  CObjID colorTablesTab{"Project/LooksPanel/Case/ColorTables"};
  CObjID toneCurveTab{"Project/LooksPanel/Case/ToneCurve"};
  CObjID colorMatricesTab{"Project/LooksPanel/ColorMatrices"};
  CObjID optionsTab{"Project/LooksPanel/Case/Options"};
  CObjID chartTab{"Project/LooksPanel/Chart"};
  CObjID baseProfile{"Project/LooksPanel/BaseProfile"};
  CObjID editSet{"Project/LooksPanel/EditSet"};
  CObjID baseToneCurve{"Project/ToneCurvePanel/BaseToneCurve"};
  CObjID curveSetting{"Project/LooksPanel/CurveSetting"};
  CObjID embedPolicy{"Project/LooksPanel/EmbedPolicy"};
  CObjID chartTable{"Project/LooksPanel/AutoProfileTable"};
  CObjID slicePane{"Project/LooksPanel/HSSlicePane"};
  CObjID feather{"Project/LooksPanel/Sliders/Feather"};
  CObjID hue{"Project/LooksPanel/Sliders/Hue"};
  CObjID saturation{"Project/LooksPanel/Sliders/Saturation"};
  CObjID lightness{"Project/LooksPanel/Sliders/Lightness"};
  CObjID help{"Project/LooksPanel/InfoHelp"};
  // The order is fixed by ShowColorInfo: entry i shows sample[i + 2], and the first three are the
  // channels the HSV texts are worked out from.
  CObjID info[6] = {
      {"Project/LooksPanel/InfoValueR"},  {"Project/LooksPanel/InfoValueG"},
      {"Project/LooksPanel/InfoValueB"},  {"Project/LooksPanel/InfoValueL"},
      {"Project/LooksPanel/InfoValueAA"}, {"Project/LooksPanel/InfoValueBB"}};
  // Filled in this order with the hue, saturation and value that RGB255ToHSV returns.
  CObjID hsl[3] = {{"Project/LooksPanel/InfoValueHue"},
                   {"Project/LooksPanel/InfoValueSat"},
                   {"Project/LooksPanel/InfoValueLit"}};
  CObjID editList{"Project/LooksPanel/Lists/EditList"};
  CObjID curvePane{"Project/LooksPanel/CurvePane"};
  CObjID curveInput{"Project/LooksPanel/CurveInputText"};
  CObjID curveOutput{"Project/LooksPanel/CurveOutputText"};
  CObjID showBaseCurve{"Project/ToneCurvePanel/ShowBaseToneCurve"};
  CObjID profileName{"Project/LooksPanel/InternalName"};
  CObjID copyright{"Project/LooksPanel/Copyright"};
  CObjID createTable{"Project/LooksPanel/Button/AutoCreateColorAdjustments"};
  // An entry's place is the tuner index passed to the recipe's GetMatrixTuner and SetMatrixTuner,
  // so reordering the list would write values to the wrong tuner. The first six alternate hue and
  // saturation, which the fill set-up in FinishCreate relies on.
  std::array<CObjID, RecipeEditorWindow::kTunerCount> tuners{
      CObjID("Project/LooksPanel/RedHue1"),
      CObjID("Project/LooksPanel/RedSat1"),
      CObjID("Project/LooksPanel/GreenHue1"),
      CObjID("Project/LooksPanel/GreenSat1"),
      CObjID("Project/LooksPanel/BlueHue1"),
      CObjID("Project/LooksPanel/BlueSat1"),
      CObjID("Project/LooksPanel/CalibrateTemp1"),
      CObjID("Project/LooksPanel/CalibrateTint1")};
};

// Built on the first call and kept until the program ends, so references into it, such as the one
// TunerIDs returns, stay valid.
const EditorIDs& IDs() {
  static const EditorIDs ids;
  return ids;
}

// Interned with the application's other identifiers.
[[maybe_unused]] const EditorIDs& gInterned = IDs();

// The hues the primaries' tuner fills are drawn around; their addresses
// are the fills' data and never change.
const double kPrimaryHues[3] = {0.0, 120.0, 240.0};

// Made during static initialisation; EditorWindowBuilder hands out a reference to this one object.
RecipeEditorWindowBuilder gEditorBuilder;

CString Decimal(int32_t value) {
  return CString::FromUTF8(std::to_string(value));
}

// Changes that commit a value; the text fields also commit when editing
// ends.
bool IsCommitted(uint32_t code) {
  return code == Ormund::kValueDone || code == Ormund::kValueStepped ||
         code == Ormund::kValueTyped;
}
bool IsTextCommit(uint32_t code) {
  return IsCommitted(code) || code == Ormund::kValueEditEnded;
}

// The embed policy popup lists the policies in order from its first item.
uint32_t EmbedPolicyItem(int64_t policy) {
  // Policies count from 0 and popup items from 1: policy 0 is item 1, policy 3 is item 4. The
  // texts appended in FinishCreate must keep that order.
  return static_cast<uint32_t>(policy + 1);
}
// The inverse of EmbedPolicyItem: item 4 gives policy 3.
int32_t EmbedPolicyOfItem(uint32_t item) {
  return static_cast<int32_t>(item) - 1;
}

// Slider values can be negative, so they are not rounded with FillRound, whose add and truncate
// would turn -1.6 into -1.
int32_t RoundEditor(double v) { return CNumber(v).RoundToInt(); }

// round(v) as the fills use it: add 0.5 and truncate.
int32_t FillRound(double v) { return static_cast<int32_t>(v + 0.5); }

// Scales 360 degrees to 256 steps; the mask wraps a full turn back to red. 120 degrees gives 85,
// 240 gives 171, and 360 gives 256, which becomes 0.
uint8_t HueByte(double degrees) {
  return static_cast<uint8_t>(FillRound(degrees * 256.0 / 360.0) & 0xFF);
}

void FillFromHSV(uint8_t hue, uint8_t saturation, uint8_t value, uint8_t* red,
                 uint8_t* green, uint8_t* blue) {
  // The kernel converts in place: the three parameters go in as hue, saturation and value and come
  // out as red, green and blue.
  Ormund::kernels::HsvToRgb8(&hue, &saturation, &value);
  *red = hue;
  *green = saturation;
  *blue = value;
}

}  // namespace

// ---- Labels and fills ----

CString IlluminantLabel1() {
  // Illuminant 0 goes with item 1 of the color table popup, illuminant 1 with item 2.
  return CString::FromUTF8(std::to_string(GetColorTemperature(0)) + " K");
}

CString IlluminantLabel2() {
  return CString::FromUTF8(std::to_string(GetColorTemperature(1)) + " K");
}

void HueSpanFill(double x, uint8_t* red, uint8_t* green, uint8_t* blue,
                 Ormund::CNelvoSlider*, void* context) {
  const double a = *static_cast<const double*>(context);
  double start, end, f;
  if (x <= 0.5) {
    start = a - 40;
    end = a;
    // Each half of the slider is stretched to its own 0 to 1 for the blend below.
    f = 2 * x;
  } else {
    start = a;
    end = a + 40;
    f = 2 * (x - 0.5);
  }
  auto bring = [](double& h) {
    if (h < 0)
      h += 360;
    else if (h > 360)
      h -= 360;
  };
  bring(start);
  bring(end);
  // Keeps the blend on the short way round through red. For hue 0 the lower half runs from 320 to
  // 0; raising the end to 360 gives 320 to 360 instead of a sweep back through green. HueByte
  // wraps the result.
  if (start > end) end += 360;
  FillFromHSV(HueByte(start * (1 - f) + f * end), 255, 255, red, green, blue);
}

void SaturationFill(double x, uint8_t* red, uint8_t* green, uint8_t* blue,
                    Ormund::CNelvoSlider*, void* context) {
  const double a = *static_cast<const double*>(context);
  // The value climbs along with the saturation, from a mid grey (saturation 0, value 128) at the
  // left to the full color (255, 255) at the right.
  FillFromHSV(HueByte(a), static_cast<uint8_t>(FillRound(x * 255)),
              static_cast<uint8_t>(FillRound(x * 127 + 128)), red, green, blue);
}

void LightnessFill(double x, uint8_t* red, uint8_t* green, uint8_t* blue,
                   Ormund::CNelvoSlider*, void* context) {
  const double a = *static_cast<const double*>(context);
  uint8_t saturation, value;
  // The lower half goes from black to the pure color by raising the value; the upper half goes on
  // to white by lowering the saturation. At x = 0.75 the saturation is 128 and the value 255.
  if (x <= 0.5) {
    saturation = 255;
    value = static_cast<uint8_t>(FillRound(x * 255 * 2));
  } else {
    saturation = static_cast<uint8_t>(FillRound((1 - x) * 255 * 2));
    value = 255;
  }
  FillFromHSV(HueByte(a), saturation, value, red, green, blue);
}

// ---- Construction ----

RecipeEditorWindow::RecipeEditorWindow(Ormund::CExecutable* owner)
    : CMDIFrame(owner, kFeatures,
                Ormund::CWindowState(0, Ormund::CPoint(-100, -100),
                                     Ormund::CPoint(-50, -33)),
                IDs().frame, false, IDs().client) {
  // Both constructors load the icons, because AfterRealize dereferences them without a test.
  LoadIcons();
}

RecipeEditorWindow::RecipeEditorWindow(Ormund::CExecutable* parent,
                                       const Ormund::CQelBuildContext& context)
    : CMDIFrame(parent, context) {
  LoadIcons();
}

RecipeEditorWindow::~RecipeEditorWindow() {
  // The native window goes before the icons it shows.
  try {
    Dispose();
  } catch (...) {
    // A destructor must not throw; the window is gone either way.
  }
  // Released only after Dispose, since the native window was given references to these icons and
  // not ownership.
  fLargeIcon.reset();
  fSmallIcon.reset();
  if (PApplication* app = PApplication::Current()) app->EditorWindowGone(this);
}

const std::array<CObjID, RecipeEditorWindow::kTunerCount>&
RecipeEditorWindow::TunerIDs() {
  return IDs().tuners;
}

void RecipeEditorWindow::LoadIcons() {
  fSmallIcon = std::make_unique<Ormund::CIcon>(kIconResource, 16, 16);
  fLargeIcon = std::make_unique<Ormund::CIcon>(kIconResource, 32, 32);
}

void RecipeEditorWindow::AfterRealize() {
  // The base class goes first; the icons, the title and the fallback client below are all set on
  // the realised window.
  CMDIFrame::AfterRealize();
  SetSmallIcon(*fSmallIcon);
  SetLargeIcon(*fLargeIcon);
  // The views may be finished before the native window exists, and a
  // title is only kept by a native window.
  UpdateTitle();
  // Without its layout the window still needs the client the image
  // windows open in: it fills the window. A layout being built realises
  // the window before it adds its own client.
  if (IsCreated() && !GetMDIPane())
    new Ormund::CMDIPane(this, GetBounds(), Ormund::kView_Bullseye,
                         Ormund::kBind_Sizeable, IDs().client);
}

// Runs once the layout's views exist. It finds and sets up the controls with neutral values first
// and copies the recipe into them at the end, because the Update methods work through the pointers
// stored here.
void RecipeEditorWindow::FinishCreate() {
  const EditorIDs& id = IDs();
  CMDIFrame::FinishCreate();
  // A window opened without its layout has no editor to fill.
  if (!FindSubViewByID(id.tabFrame, true)) {
    // The pane pointers are left unset on this path, which is why the Update methods and queries
    // test them.
    UpdateTitle();
    return;
  }

  fTabFrame = FindPane<Ormund::CTabbedFrame>(this, id.tabFrame, true);

  fBaseProfilePopup = FindPane<Ormund::CRadioPopup>(this, id.baseProfile, true);
  TW_ASSERT(fBaseProfilePopup, "Invalid base profile popup menu");

  fColorTablePopup = FindPane<Ormund::CRadioPopup>(this, id.editSet, true);
  if (fColorTablePopup) {
    // Placeholder texts: UpdateIlluminantLabels replaces them with the actual temperatures when a
    // recipe is shown.
    fColorTablePopup->AppendItemWithData(CString("2850 K"), 0, true, false,
                                         false);
    fColorTablePopup->AppendItemWithData(CString("6500 K"), 0, true, false,
                                         false);
    // Item 2 is illuminant 1, the same answer GetEditedIlluminant gives when there is no popup.
    fColorTablePopup->SetSelection(2, false);
  }

  fSlicePane = FindPane<TWSlicePane>(this, id.slicePane, true);
  fEditList = FindPane<TWColorListBox>(this, id.editList, true);

  struct SliderSlot {
    // A reference to the member pointer, so that the loop below stores each found slider in the
    // window itself.
    Ormund::CEditSlider*& slider;
    const CObjID& id;
    const char* missing;
  };
  const SliderSlot sliders[] = {
      {fSaturationSlider, id.saturation, "Invalid saturation edit slider"},
      {fHueSlider, id.hue, "Invalid hue edit slider"},
      {fFeatherSlider, id.feather, "Invalid feather edit slider"},
      {fLightnessSlider, id.lightness, "Invalid lightness edit slider"},
  };
  for (const SliderSlot& s : sliders) {
    s.slider = FindPane<Ormund::CEditSlider>(this, s.id, true);
    TW_ASSERT(s.slider, s.missing);
    s.slider->SetDefaultValue(CNumber(0));
  }
  // They stay disabled until UpdateFromSelectedEdit finds a selected edit to work on.
  for (const SliderSlot& s : sliders) s.slider->Disable();
  // The feather slider is hidden but still required: it is filled, enabled and reset together with
  // the other three.
  fFeatherSlider->Hide();
  ResetColorSliders();

  fHelpText = FindPane<Ormund::CStaticText>(this, id.help, true);
  for (size_t i = 0; i < fInfoTexts.size(); ++i)
    fInfoTexts[i] = FindPane<Ormund::CStaticText>(this, id.info[i], true);
  for (size_t i = 0; i < fHSLTexts.size(); ++i)
    fHSLTexts[i] = FindPane<Ormund::CStaticText>(this, id.hsl[i], true);

  fCurvePane = FindPane<TWCurvePane>(this, id.curvePane, true);
  if (fCurvePane) {
    fCurvePane->SetNumberFields(
        FindPane<Ormund::CEditNumber>(this, id.curveInput, true),
        FindPane<Ormund::CEditNumber>(this, id.curveOutput, true));
    if (Recipe* recipe = CurrentRecipe())
      fCurvePane->ApplyCurve(recipe->ToneCurve(), nullptr, kCurveChangeNone,
                             false, true);
  }

  fShowBaseCurveBox =
      FindPane<Ormund::CCheckButton>(this, id.showBaseCurve, true);
  TW_ASSERT(fShowBaseCurveBox, "invalid show base tone curve checkbox");

  fBaseToneCurvePopup =
      FindPane<Ormund::CRadioPopup>(this, id.baseToneCurve, true);
  TW_ASSERT(fBaseToneCurvePopup, "invalid base tone curve popup menu");
  // Item n stands for the recipe's base tone curve n - 1; UpdateAllControls and DoValue convert
  // with that offset, so the order of the texts matters.
  for (const char* text : {"Base Profile", "Fennick Default", "Linear"})
    fBaseToneCurvePopup->AppendTextItem(CString(text), false, false);
  fBaseToneCurvePopup->SetSelection(1, false);

  fCurveSettingPopup =
      FindPane<Ormund::CRadioPopup>(this, id.curveSetting, true);
  if (fCurveSettingPopup) {
    // DoCurveSetting and UpdateCurveSetting refer to these by number: 1 is the linear curve, 2 the
    // custom one.
    for (const char* text : {"No Adjustment", "Custom"})
      fCurveSettingPopup->AppendTextItem(CString(text), false, false);
    fCurveSettingPopup->SetSelection(1, false);
  }

  // What choosing "Custom" shows until DoCurveSetting has saved a curve of the user's.
  fCustomCurve = Recipe::LinearToneCurve();

  for (int32_t i = 0; i < kTunerCount; ++i) {
    fTunerSliders[i] = FindPane<Ormund::CEditSlider>(this, id.tuners[i], true);
    // A named string, so that the text behind c_str() is still alive when the assertion uses it.
    const std::string missing =
        id.tuners[i].GetName().ToStdString() + " invalid";
    TW_ASSERT(fTunerSliders[i], missing.c_str());
    fTunerSliders[i]->SetDefaultValue(CNumber(0));
  }
  for (int32_t p = 0; p < 3; ++p) {
    // The fill interface takes a plain void pointer; the fill functions read it back as const
    // double, so the constant is never written.
    void* hue = const_cast<double*>(&kPrimaryHues[p]);
    // Tuner 2p is a primary's hue and 2p + 1 its saturation: for p = 1 these are tuners 2 and 3,
    // drawn around 120 degrees.
    SetSliderCustomFill(fTunerSliders[2 * p], &HueSpanFill, hue);
    SetSliderCustomFill(fTunerSliders[2 * p + 1], &SaturationFill, hue);
  }

  fProfileNameField = FindPane<Ormund::CEditString>(this, id.profileName, true);
  TW_ASSERT(fProfileNameField, "Internal Name edit field not found");
  fCopyrightField = FindPane<Ormund::CEditString>(this, id.copyright, true);
  TW_ASSERT(fCopyrightField, "bad copyright");

  fEmbedPolicyPopup = FindPane<Ormund::CRadioPopup>(this, id.embedPolicy, true);
  if (fEmbedPolicyPopup) {
    // In the policies' order, so that an item is its policy's.
    for (const char* text :
         {"Allow Copying", "Embed If Used", "Never Embed", "No Restrictions"})
      fEmbedPolicyPopup->AppendTextItem(CString(text), false, false);
    // A starting choice only; UpdateOptions puts the recipe's own policy here.
    fEmbedPolicyPopup->SetSelection(
        EmbedPolicyItem(dng_camera_profile::kEmbedPolicyNoRestrictions), false);
  }

  fChartTablePopup = FindPane<Ormund::CRadioPopup>(this, id.chartTable, true);
  TW_ASSERT(fChartTablePopup, "missing popup menu");
  // GetChartTableChoice returns the item number less one: 0 for both tables, 1 for the first only,
  // 2 for the second only.
  for (const char* text : {"Both color tables", "2850 K only", "6500 K only"})
    fChartTablePopup->AppendTextItem(CString(text), false, false);
  fChartTablePopup->SetSelection(1, false);

  fCreateTableButton =
      FindPane<Ormund::CPushButton>(this, id.createTable, true);
  TW_ASSERT(fCreateTableButton, "invalid auto profile button");
  // UpdateAllControls enables the button once the application has image documents.
  fCreateTableButton->Disable();

  // The icons go to the native window once it exists (AfterRealize).

  ClearColorInfo();
  UpdateTip();
  UpdateTitle();
  // Does nothing useful to the list itself but puts sliders and slice pane in a defined state;
  // UpdateAllControls calls it again after it has filled the list.
  UpdateFromSelectedEdit();
  UpdateAllControls();
  // Not part of UpdateAllControls, so the profile popup needs its own call here.
  RebuildBaseProfileMenu();

  if (fTabFrame) fTabFrame->SelectCase(id.colorTablesTab);
}

// ---- Showing the recipe ----

void RecipeEditorWindow::UpdateAllControls() {
  Recipe* recipe = CurrentRecipe();
  // The base profile popup doubles as the sign that FinishCreate has set up a layout.
  if (!recipe || !fBaseProfilePopup) return;
  // The rows must exist before one is selected, and selecting also loads the sliders and the slice
  // pane.
  RebuildEditList();
  SelectFirstColorEdit();
  UpdateTunerSliders();
  UpdateOptions();
  UpdateIlluminantLabels();
  if (fCurvePane) {
    fCurvePane->ApplyCurve(recipe->ToneCurve(), nullptr, kCurveChangeNone,
                           false, true);
    fCurvePane->Enable();
    fCurvePane->Activate();
  }
  if (fBaseToneCurvePopup)
    fBaseToneCurvePopup->SetSelection(
        static_cast<uint32_t>(recipe->GetBaseToneCurve() + 1), false);
  PApplication* app = PApplication::Current();
  const bool images = app && app->HasImageDocuments();
  // The casts give both pointers one type, which the braced list needs. Both controls concern
  // making tables from a chart and are of use only with an image open.
  for (Ormund::CView* view : {static_cast<Ormund::CView*>(fCreateTableButton),
                              static_cast<Ormund::CView*>(fChartTablePopup)}) {
    if (!view) continue;
    if (images)
      view->Enable();
    else
      view->Disable();
  }
}

// Hue 120 and saturation 85 give a tab, then " 120  85". RebuildEditList and
// AddColorEditFromSample share it so that rows look alike however they were added.
CString RecipeEditorWindow::EditRowText(int32_t hue, int32_t saturation) {
  return CString::FromUTF8("\t " + std::to_string(hue) + "  " +
                           std::to_string(saturation));
}

void RecipeEditorWindow::RebuildEditList() {
  Recipe* recipe = CurrentRecipe();
  if (!fEditList || !recipe) return;
  // Emptied first, so that a repeated call does not double the rows. Row position p is read
  // elsewhere as edit p - 1.
  fEditList->RemoveAllItems(true, false);
  const int32_t count = recipe->ColorEditCount();
  for (int32_t i = 0; i < count; ++i) {
    const ColorEdit* edit = recipe->ColorEditAt(i);
    if (!edit) continue;
    fEditList->AppendRow(EditRowText(edit->SrcHue, edit->SrcSat));
  }
}

void RecipeEditorWindow::SelectFirstColorEdit() {
  if (fEditList) {
    fEditList->SelectPosition(1, false);
    // An empty list has no cell 0 to scroll to.
    if (fEditList->GetItemCountInList() > 0) fEditList->ScrollToCell(0, true);
  }
  UpdateFromSelectedEdit();
}

// Brings everything that depends on the selected edit in line with the list: slider values, their
// enabled state and fills, the slice pane and the recipe's own selection. Call it after each
// change of the list's selection, as the methods here do.
void RecipeEditorWindow::UpdateFromSelectedEdit() {
  Recipe* recipe = CurrentRecipe();
  if (!recipe || !fHueSlider) return;
  // Without a list the position is 0, which is treated as nothing selected.
  const int32_t position = fEditList ? fEditList->GetSelectedPosition() : 0;
  Ormund::CListBoxItem* item =
      position > 0 ? fEditList->GetItem(position) : nullptr;
  if (!item) {
    // With no edit selected the sliders go back to 0 and are disabled, so they cannot write to an
    // edit.
    ResetColorSliders();
    if (fSlicePane) fSlicePane->ClearEdit();
    for (Ormund::CEditSlider* slider :
         {fSaturationSlider, fHueSlider, fLightnessSlider, fFeatherSlider})
      slider->Disable();
  } else if (const ColorEdit* edit = recipe->ColorEditAt(position - 1)) {
    // Makes DoValue swallow value messages that arrive while the sliders are being set. Otherwise
    // loading an edit could pass for a user's change, write back to the recipe and mark it
    // modified.
    fUpdatingControls = true;
    // Must come before LoadSelectedEdit, and before the user moves a slider: DoSliderValue writes
    // to whichever edit the recipe has selected.
    recipe->SelectColorEdit(position - 1);
    fHueSlider->SetValue(CNumber(edit->HueAdjust));
    fSaturationSlider->SetValue(CNumber(edit->SatAdjust));
    fLightnessSlider->SetValue(CNumber(edit->ValAdjust));
    fFeatherSlider->SetValue(CNumber(edit->FeatherAdjust));
    if (fSlicePane) fSlicePane->LoadSelectedEdit();
    for (Ormund::CEditSlider* slider :
         {fSaturationSlider, fHueSlider, fLightnessSlider, fFeatherSlider})
      slider->SetViewEnabled(edit->Enabled != 0);
    UpdateSliderFills(edit->SrcHue, edit->SrcSat);
    fUpdatingControls = false;
  }
  PApplication* app = PApplication::Current();
  // The image windows need this only while they show the affected colors, which depend on the edit
  // selected here.
  if (app && app->ShowsAffectedColors()) app->UpdateImageWindows();
}

// Sets the range together with the value, so each color slider runs from -30 to 30 around 0.
void RecipeEditorWindow::ResetColorSliders() {
  for (Ormund::CEditSlider* slider :
       {fHueSlider, fSaturationSlider, fLightnessSlider, fFeatherSlider})
    if (slider) slider->SetValueAndRange(CNumber(0), CNumber(-30), CNumber(30));
}

void RecipeEditorWindow::SetSliderCustomFill(
    Ormund::CEditSlider* slider, Ormund::CSliderFillFunction function,
    void* data) {
  if (!slider) return;
  slider->SetFill(
      Ormund::kSliderFill_Custom, Ormund::CColor::ConstructFromRGB(0, 0, 0),
      Ormund::CColor::ConstructFromRGB(255, 255, 255), function, data, false);
}

// The saturation is accepted but not used; the fills depend on the hue alone.
void RecipeEditorWindow::UpdateSliderFills(double hue, double) {
  // Kept in a member because the sliders are given its address: a local variable would be gone by
  // the time a fill is drawn.
  fFillHue = hue;
  const std::pair<Ormund::CEditSlider*, Ormund::CSliderFillFunction> fills[] = {
      {fHueSlider, &HueSpanFill},
      {fSaturationSlider, &SaturationFill},
      {fLightnessSlider, &LightnessFill}};
  for (const auto& [slider, function] : fills) {
    if (!slider) continue;
    slider->ClearFill(false);
    SetSliderCustomFill(slider, function, &fFillHue);
  }
  // Redrawn in a second pass, after all the fills have been replaced. The feather slider has no
  // color fill and is not in the list.
  for (const auto& [slider, function] : fills)
    if (slider) slider->InvalidateFill(true);
}

void RecipeEditorWindow::UpdateTunerSliders() {
  Recipe* recipe = CurrentRecipe();
  if (!recipe) return;
  for (int32_t i = 0; i < kTunerCount; ++i)
    if (fTunerSliders[i])
      fTunerSliders[i]->SetValue(CNumber(recipe->GetMatrixTuner(i)));
}

void RecipeEditorWindow::UpdateOptions() {
  Recipe* recipe = CurrentRecipe();
  if (!recipe || !fEmbedPolicyPopup) return;
  fEmbedPolicyPopup->SetSelection(EmbedPolicyItem(recipe->GetEmbedPolicy()),
                                  true);
  if (fCopyrightField)
    fCopyrightField->SetText(CStringFromText(recipe->GetCopyright()), false);
  if (fProfileNameField)
    fProfileNameField->SetText(CStringFromText(recipe->GetInternalName()),
                               false);
  using profile = dng_camera_profile;
  // Everything is enabled first, because an earlier base profile may have left items disabled. A
  // recipe without a base profile stops after this with all policies open.
  for (uint32_t policy = profile::kEmbedPolicyAllowCopying;
       policy <= profile::kEmbedPolicyNoRestrictions; ++policy)
    fEmbedPolicyPopup->SetItemEnabled(EmbedPolicyItem(policy), true, false);
  if (!recipe->HasBaseProfile()) return;
  // The policies looser than the base profile's.
  std::vector<uint32_t> disabled;
  // For a base profile of "Embed If Used", items 4 and 1 are disabled and only "Embed If Used" and
  // "Never Embed" remain. An unknown policy leaves every item enabled.
  switch (recipe->BaseProfile()->profile.EmbedPolicy()) {
    case profile::kEmbedPolicyAllowCopying:
      disabled = {profile::kEmbedPolicyNoRestrictions};
      break;
    case profile::kEmbedPolicyEmbedIfUsed:
      disabled = {profile::kEmbedPolicyNoRestrictions,
                  profile::kEmbedPolicyAllowCopying};
      break;
    case profile::kEmbedPolicyEmbedNever:
      disabled = {profile::kEmbedPolicyNoRestrictions,
                  profile::kEmbedPolicyAllowCopying,
                  profile::kEmbedPolicyEmbedIfUsed};
      break;
    case profile::kEmbedPolicyNoRestrictions:
      break;
    default:
      TW_ASSERT(false, "bad embed policy");
      return;
  }
  for (uint32_t policy : disabled)
    fEmbedPolicyPopup->SetItemEnabled(EmbedPolicyItem(policy), false, false);
}

void RecipeEditorWindow::UpdateIlluminantLabels() {
  const CString l1 = IlluminantLabel1();
  const CString l2 = IlluminantLabel2();
  if (fColorTablePopup) {
    // Only the texts change; the item numbers, and so the user's selection, keep their meaning.
    fColorTablePopup->SetItemText(1, l1, false);
    fColorTablePopup->SetItemText(2, l2, false);
  }
  if (fChartTablePopup) {
    // A copy, because Append changes the string it is called on.
    CString only1 = l1;
    only1.Append(CString(" only"));
    CString only2 = l2;
    only2.Append(CString(" only"));
    fChartTablePopup->SetItemText(2, only1, false);
    fChartTablePopup->SetItemText(3, only2, false);
  }
}

void RecipeEditorWindow::UpdateTip() {
  if (!fHelpText) return;
  PApplication* app = PApplication::Current();
  if (app && app->HasImageDocuments())
    fHelpText->SetText(CString(" "), false);
  else
    fHelpText->SetText(
        CString("Tip: Start by opening a DNG image from the File menu."), true);
}

CString RecipeEditorWindow::TitleFor(const CString& recipeName, bool modified,
                                     bool untitled) {
  CString title = recipeName;
  // One star covers both cases: a recipe "Portrait" that is modified, untitled or both gives
  // "Portrait* - Tintwell".
  if (modified || untitled) title.Append(CString("*"));
  title.Append(CString(" - Tintwell"));
  return title;
}

void RecipeEditorWindow::UpdateTitle() {
  const Recipe* recipe = CurrentRecipe();
  if (!recipe) return;
  SetTitle(
      TitleFor(recipe->Name(), recipe->IsModified(), recipe->IsUntitled()));
}

// Shows a color sample in the info texts and passes it to the slice and curve panes. Texts are
// rewritten only where a number differs from the one shown, so repeated calls with the same color
// cost little.
void RecipeEditorWindow::ShowColorInfo(const ColorSample& sample) {
  // Lets the next ClearColorInfo do its work again.
  fColorInfoCleared = false;
  bool colorChanged = false;
  for (size_t i = 0; i < fShownColor.size(); ++i) {
    const int32_t value = sample[i + 2];
    // After ClearColorInfo the stored entries are empty, which equals no number, so the first
    // sample afterwards rewrites each text.
    if (value == fShownColor[i]) continue;
    fShownColor[i] = value;
    if (Ormund::CStaticText* text = fInfoTexts[i]) {
      text->SetAlignX(kAlignRight, false);
      text->SetText(Decimal(value), false);
    }
    // Only the first three values feed the HSV texts and the slice marker; a change in the other
    // three leaves those alone.
    if (i < 3) colorChanged = true;
  }
  if (colorChanged) {
    int32_t hue = 0, saturation = 0, value = 0;
    RGB255ToHSV(sample[2], sample[3], sample[4], hue, saturation, value);
    const int32_t hsl[3] = {hue, saturation, value};
    for (size_t i = 0; i < fHSLTexts.size(); ++i)
      if (fHSLTexts[i]) fHSLTexts[i]->SetText(Decimal(hsl[i]), false);
    if (fSlicePane) fSlicePane->SetSampleMarker(hue, saturation);
  }
  // Passed on at every call, even when no text changed.
  if (fCurvePane) fCurvePane->SetHoverLevel(sample[2], sample[3], sample[4]);
}

void RecipeEditorWindow::ClearColorInfo() {
  // Repeated calls return at once, so the texts are not set to dashes again and again.
  if (fColorInfoCleared) return;
  fColorInfoCleared = true;
  const CString none("---");
  for (Ormund::CStaticText* text : fHSLTexts)
    if (text) text->SetText(none, false);
  for (Ormund::CStaticText* text : fInfoTexts)
    if (text) text->SetText(none, false);
  // -1 stands for no color in both panes.
  if (fCurvePane) fCurvePane->SetHoverLevel(-1, -1, -1);
  if (fSlicePane) fSlicePane->SetSampleMarker(-1, -1);
  // Forgets the shown numbers; otherwise a return to the same color would look unchanged and leave
  // the dashes standing.
  fShownColor.fill(std::nullopt);
}

// ---- Queries ----

int32_t RecipeEditorWindow::GetEditedIlluminant() const {
  // Without its layout the window edits what a new window edits.
  if (!fColorTablePopup) return 1;
  // Items 1 and 2 are illuminants 0 and 1; any other selection is reported and treated as 0.
  const uint32_t item = fColorTablePopup->GetSelection();
  if (item == 1) return 0;
  if (item == 2) return 1;
  TW_ASSERT(false, "Bad illuminant selection");
  return 0;
}

bool RecipeEditorWindow::IsToneCurveTabShown() const {
  const Ormund::CTabbedPane* tab =
      fTabFrame ? fTabFrame->CurrentTabPane() : nullptr;
  return tab && tab->GetID() == IDs().toneCurveTab;
}

bool RecipeEditorWindow::IsChartTabShown() const {
  const Ormund::CTabbedPane* tab =
      fTabFrame ? fTabFrame->CurrentTabPane() : nullptr;
  return tab && tab->GetID() == IDs().chartTab;
}

bool RecipeEditorWindow::IsShowBaseToneCurveOn() const {
  return fShowBaseCurveBox &&
         fShowBaseCurveBox->GetValue() == Ormund::EButtonValue::kOn;
}

int32_t RecipeEditorWindow::GetChartTableChoice() const {
  if (!TW_ASSERT(fChartTablePopup, "bad popup menu")) return 0;
  const uint32_t position = fChartTablePopup->GetSelection();
  // TW_ASSERT yields the tested condition, so a bad selection is reported and then falls back to
  // 0, the choice for both tables.
  if (!TW_ASSERT(position >= 1 && position <= 3, "bad position")) return 0;
  return static_cast<int32_t>(position) - 1;
}

// ---- Changes on behalf of others ----

void RecipeEditorWindow::RebuildBaseProfileMenu() {
  TW_ASSERT(fBaseProfilePopup, "Invalid base profile menu");
  Recipe* recipe = CurrentRecipe();
  if (!recipe) return;
  Ormund::CRadioPopup& popup = *fBaseProfilePopup;
  popup.RemoveAllItems(false, false);
  // Without a base profile the menu holds just "None" and the item that asks for a file.
  if (!recipe->HasBaseProfile()) {
    popup.AppendTextItem(CString("None"), false, false);
    popup.AppendSeparator(false, false);
    popup.AppendTextItem(CString("Choose external profile..."), false, false);
    // The item was just appended, so the count is its number. DoValue compares the selection with
    // it, so it has to be taken again at each rebuild.
    fChooseExternalItem = popup.CountItems();
    popup.SetSelection(1, false);
    return;
  }
  std::vector<const BaseProfileEntry*> sorted;
  for (const auto& entry : recipe->BaseProfiles())
    sorted.push_back(entry.get());
  // Brings the entries of one model together for the separators below; the stable sort keeps the
  // recipe's order within a model.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const BaseProfileEntry* a, const BaseProfileEntry* b) {
                     return a->modelName < b->modelName;
                   });
  const BaseProfileEntry* base = recipe->BaseProfile();
  TW_ASSERT(base, "Invalid selected base profile");
  const BaseProfileEntry* match = nullptr;
  for (const BaseProfileEntry* entry : sorted) {
    // Compared by model and fingerprint rather than by address, so a base profile held as a
    // separate object still finds its equal in the list.
    if (entry->modelName == base->modelName &&
        entry->profile.GetFingerprint() == base->profile.GetFingerprint()) {
      match = entry;
      break;
    }
  }
  auto data = [](const BaseProfileEntry* entry) {
    // The item carries the entry's address as a number, and DoValue turns it back into a pointer.
    // The popup does not own the entry, so the menu must be rebuilt before the recipe's entries go
    // away.
    return reinterpret_cast<uintptr_t>(entry);
  };
  // A base profile that is not in the list gets the first item, which is why selecting item 1
  // below picks it.
  if (!match)
    popup.AppendItemWithData(CString::FromUTF8(base->displayName), data(base),
                             true, false, false);
  std::string previous;
  for (const BaseProfileEntry* entry : sorted) {
    // A line between models, but none at the very top. Models A, A, B give A, A, line, B; an
    // unlisted base profile is set apart in the same way.
    if (popup.CountItems() > 0 && entry->modelName != previous)
      popup.AppendSeparator(false, false);
    previous = entry->modelName;
    popup.AppendItemWithData(CString::FromUTF8(entry->displayName), data(entry),
                             true, false, false);
  }
  popup.AppendSeparator(false, false);
  popup.AppendTextItem(CString("Choose external profile..."), false, false);
  fChooseExternalItem = popup.CountItems();
  if (!match) {
    popup.SetSelection(1, false);
    return;
  }
  // Separators and sorting make the number hard to work out in advance, so the item is found by
  // the address it carries.
  for (uint32_t number = 1; number <= popup.CountItems(); ++number) {
    Ormund::CRadioPopupItem* item = popup.ItemByNumber(number);
    if (!TW_ASSERT(item, "Invalid radio popup item")) return;
    if (item->GetData() == data(match)) {
      popup.SetSelection(number, false);
      return;
    }
  }
  TW_ASSERT(false, "Could not select appropriate radio popup menu item");
}

// Makes a control point from a color picked in an image, or selects the one already close to it.
// Refusals beep and leave the recipe as it was.
void RecipeEditorWindow::AddColorEditFromSample(const ColorSample& sample) {
  Recipe* recipe = CurrentRecipe();
  if (!recipe) return;
  if (!recipe->CanAddColorEdit()) {
    const std::string message =
        "Sorry, the maximum number of color control points is " +
        std::to_string(Recipe::MaxColorEdits()) + ".";
    Ormund::WarningBeep();
    ShowErrorAlert(CString::FromUTF8(message));
    return;
  }
  int32_t hue = 0, saturation = 0, value = 0;
  RGB255ToHSV(sample[2], sample[3], sample[4], hue, saturation, value);
  // Saturation 4 or value 2 is refused; saturation 5 with value 3 is accepted.
  if (saturation < 5 || value < 3) {
    // Greys and near-blacks make no control point.
    Ormund::WarningBeep();
    return;
  }
  // Returns -1 when no existing point is near, given a limit of 5. Otherwise the found point is
  // selected, which avoids two points on almost the same color; the recipe is not marked modified.
  const int32_t k = recipe->FindColorEditNear(hue, saturation, 5);
  if (k != -1) {
    if (fEditList) {
      fEditList->SelectPosition(k + 1, false);
      fEditList->ScrollToCell(k, true);
    }
    UpdateFromSelectedEdit();
    BringToFront();
    Select();
    return;
  }
  if (fSlicePane) fSlicePane->ShowNewEdit(hue, saturation);
  if (fTabFrame) fTabFrame->SelectCase(IDs().colorTablesTab);
  // The recipe gets the edit before the list gets its row, because UpdateFromSelectedEdit looks up
  // the new row's edit in the recipe.
  recipe->AddColorEdit(hue, saturation, 0, 0, 0, true);
  if (fEditList) {
    fEditList->AppendRow(EditRowText(hue, saturation));
    const int32_t last = fEditList->GetItemCountInList();
    fEditList->SelectPosition(last, false);
    UpdateFromSelectedEdit();
    fEditList->ScrollToCell(last - 1, true);
  } else {
    UpdateFromSelectedEdit();
  }
  if (PApplication* app = PApplication::Current())
    app->RefreshImageWindows(true);
  recipe->SetModified(true, true);
}

void RecipeEditorWindow::SelectColorEdit(uint32_t index) {
  Recipe* recipe = CurrentRecipe();
  if (!recipe) return;
  // Also stops an index that was negative before its conversion, since it arrives as a very large
  // number.
  if (!TW_ASSERT(index < static_cast<uint32_t>(recipe->ColorEditCount()),
                 "bad index"))
    return;
  if (fEditList) {
    fEditList->SelectPosition(static_cast<int32_t>(index) + 1, false);
    fEditList->ScrollToCell(static_cast<int32_t>(index), true);
  }
  UpdateFromSelectedEdit();
  if (PApplication* app = PApplication::Current())
    app->RefreshImageWindows(true);
}

void RecipeEditorWindow::DeleteColorEdit(uint32_t index) {
  Recipe* recipe = CurrentRecipe();
  if (!recipe) return;
  if (!TW_ASSERT(index < static_cast<uint32_t>(recipe->ColorEditCount()),
                 "bad index"))
    return;
  if (fEditList) fEditList->DeleteColorEdit(static_cast<int32_t>(index));
}

void RecipeEditorWindow::RedrawEditList() {
  if (fEditList) fEditList->RedrawAll(true);
}

// Takes 0 or 1 and selects item 1 or 2, the reverse of GetEditedIlluminant. The list is then
// rebuilt here just as DoValue does it after the user's own choice.
void RecipeEditorWindow::SetEditedIlluminant(uint32_t index) {
  if (!TW_ASSERT(index <= 1, "bad index")) return;
  if (fColorTablePopup) fColorTablePopup->SetSelection(index + 1, false);
  RebuildEditList();
  SelectFirstColorEdit();
}

void RecipeEditorWindow::UpdateCurveSetting() {
  // Without the pane the recipe's curve stands for the pane's.
  Recipe* recipe = CurrentRecipe();
  if (!recipe || !fCurveSettingPopup) return;
  fk_tone_curve curve = recipe->ToneCurve();
  // The pane's curve replaces the recipe's copy when there is a pane, so the popup follows what is
  // on screen.
  if (fCurvePane) fCurvePane->CopyCurve(curve, nullptr);
  // A curve equal to the linear one counts as no adjustment, even if the user arrived at it by
  // hand.
  const bool identity = curve == Recipe::LinearToneCurve();
  fCurveSettingPopup->SetSelection(identity ? 1 : 2, true);
}

// Adds a point at the level last given to SetHoverLevel, so ShowColorInfo has to have run for the
// color in question.
void RecipeEditorWindow::CurveChangedFromImage() {
  if (fCurvePane) fCurvePane->AddPointAtHoverLevel();
  if (PApplication* app = PApplication::Current())
    app->RefreshImageWindows(true);
  if (Recipe* recipe = CurrentRecipe()) recipe->SetModified(true, true);
}

void RecipeEditorWindow::GoToTab(Ormund::CCommandID command) {
  if (!fTabFrame) return;
  const AppCommands& c = Commands();
  const EditorIDs& id = IDs();
  const std::pair<Ormund::CCommandID, CObjID> tabs[] = {
      {c.goToColorTable, id.colorTablesTab},
      {c.goToToneCurve, id.toneCurveTab},
      {c.goToOptions, id.optionsTab},
      {c.goToColorMatrices, id.colorMatricesTab},
      {c.goToChart, id.chartTab}};
  // A command that is not in the table leaves the current tab as it is.
  for (const auto& [goTo, tab] : tabs) {
    if (command == goTo) {
      fTabFrame->SelectCase(tab);
      return;
    }
  }
}

// ---- Messages ----

bool RecipeEditorWindow::DoValue(Ormund::CValueMessage* message) {
  // Not handled here while the window is hidden, inactive or disabled.
  if (!message || !IsShown() || !IsActive() || !IsViewEnabled()) return false;
  // The window is setting its own sliders (UpdateFromSelectedEdit). The message counts as handled,
  // so it goes no further.
  if (fUpdatingControls) return true;
  Recipe* recipe = CurrentRecipe();
  PApplication* app = PApplication::Current();
  // Past this point the recipe and application exist; DoSliderValue, DoTunerValue and
  // DoCurveSetting rely on that and do not test the recipe again.
  if (!recipe || !app) return CMDIFrame::DoValue(message);
  const EditorIDs& id = IDs();
  const CObjID kind = message->GetKind();
  const uint32_t code = message->GetValue();
  auto popupValue = [message](uint32_t& value) {
    // The new value is only in the typed message; for a message of another type the lambda returns
    // false and the caller changes nothing.
    auto* typed = dynamic_cast<Ormund::CValMsg<uint32_t>*>(message);
    if (typed) value = typed->GetNewValue();
    return typed != nullptr;
  };

  if (kind == id.copyright) {
    if (IsTextCommit(code))
      if (auto* field = FindPane<Ormund::CEditString>(this, id.copyright, true))
        recipe->SetCopyright(field->GetText().ToStdString().c_str());
    return true;
  }
  if (kind == id.profileName) {
    if (IsTextCommit(code) && fProfileNameField) {
      recipe->SetInternalName(
          fProfileNameField->GetText().ToStdString().c_str(), false);
      recipe->SetModified(true, true);
    }
    return true;
  }
  if (kind == id.showBaseCurve) {
    if (fCurvePane) fCurvePane->Redraw(true);
    return true;
  }
  if (kind == id.baseToneCurve) {
    uint32_t value = 0;
    if (IsCommitted(code) && popupValue(value)) {
      // Item 1 is base tone curve 0, the reverse of the offset in UpdateAllControls.
      recipe->SetBaseToneCurve(static_cast<int32_t>(value) - 1);
      app->RefreshImageWindows(true);
      recipe->SetModified(true, true);
      if (fCurvePane) fCurvePane->Redraw(true);
    }
    return true;
  }
  if (kind == id.editSet) {
    uint32_t value = 0;
    // The popup has already changed, so GetEditedIlluminant gives the new table; what remains is
    // to show its edits.
    if (IsCommitted(code) && popupValue(value) && (value == 1 || value == 2)) {
      RebuildEditList();
      SelectFirstColorEdit();
    }
    return true;
  }
  if (kind == id.baseProfile) {
    if (IsCommitted(code) && fBaseProfilePopup) {
      const uint32_t number = fBaseProfilePopup->GetSelection();
      // The last item asks for a file through a command; the others carry the address of their
      // entry, stored by RebuildBaseProfileMenu.
      if (number == fChooseExternalItem)
        app->ChooseBaseProfile(Commands().chooseExternalProfile, nullptr);
      else if (Ormund::CRadioPopupItem* item =
                   fBaseProfilePopup->ItemByNumber(number))
        app->ChooseBaseProfile(
            Ormund::CCommandID(),
            reinterpret_cast<const BaseProfileEntry*>(item->GetData()));
    }
    return true;
  }
  if (kind == id.embedPolicy) {
    uint32_t value = 0;
    if (IsCommitted(code) && popupValue(value))
      recipe->SetEmbedPolicy(EmbedPolicyOfItem(value));
    return true;
  }
  if (kind == id.curveSetting) {
    if (IsCommitted(code)) DoCurveSetting(message);
    return true;
  }
  if (kind == id.editList) {
    // The list has changed its selection itself; the sliders and the recipe's selection have to
    // follow.
    UpdateFromSelectedEdit();
    return true;
  }
  const std::pair<CObjID, ColorEdit::Field> colorSliders[] = {
      {id.hue, ColorEdit::kHueAdjust},
      {id.saturation, ColorEdit::kSatAdjust},
      {id.lightness, ColorEdit::kValAdjust},
      {id.feather, ColorEdit::kFeatherAdjust}};
  for (const auto& [slider, field] : colorSliders)
    if (kind == slider) return DoSliderValue(message, field);
  for (const CObjID& tuner : id.tuners)
    if (kind == tuner) return DoTunerValue(message);
  if (kind == id.curveInput || kind == id.curveOutput) {
    if (fCurvePane) fCurvePane->NumberFieldChanged(message);
    return true;
  }
  return CMDIFrame::DoValue(message);
}

bool RecipeEditorWindow::DoSliderValue(Ormund::CValueMessage* message,
                                       ColorEdit::Field field) {
  // Unlike the popup branches, this one does not wait for a committed value: each typed message is
  // applied, so the images follow the slider.
  auto* typed = dynamic_cast<Ormund::CValMsg<CNumber>*>(message);
  if (!typed) return true;
  Recipe* recipe = CurrentRecipe();
  // The target is the edit that UpdateFromSelectedEdit last selected in the recipe.
  recipe->SetColorEditField(recipe->SelectedColorEditIndex(), field,
                            RoundEditor(typed->GetNewValue().fValue));
  if (PApplication* app = PApplication::Current())
    app->RefreshImageWindows(true);
  if (fEditList) fEditList->RedrawAll(false);
  // Reads the selected edit from the recipe, so it has to follow the write above.
  if (fSlicePane) fSlicePane->LoadSelectedEdit();
  recipe->SetModified(true, true);
  return true;
}

bool RecipeEditorWindow::DoTunerValue(Ormund::CValueMessage* message) {
  auto* typed = dynamic_cast<Ormund::CValMsg<CNumber>*>(message);
  if (!typed) return true;
  const auto& tuners = IDs().tuners;
  const auto found =
      std::find(tuners.begin(), tuners.end(), message->GetKind());
  if (!TW_ASSERT(found != tuners.end(), "invalid color matrix tuner index"))
    return true;
  // The position in the identifier list is the recipe's tuner index: the third entry, for
  // instance, is tuner 2.
  const int32_t index = static_cast<int32_t>(found - tuners.begin());
  Recipe* recipe = CurrentRecipe();
  recipe->SetMatrixTuner(index, RoundEditor(typed->GetNewValue().fValue));
  recipe->SetModified(true, true);
  PApplication* app = PApplication::Current();
  app->RefreshImageWindows(true);
  // The temperature and tint tuners move the front image's white balance.
  if (index == Recipe::kTemperatureTuner || index == Recipe::kTintTuner)
    app->ReapplyFrontWhiteBalance();
  return true;
}

void RecipeEditorWindow::DoCurveSetting(Ormund::CValueMessage* message) {
  Recipe* recipe = CurrentRecipe();
  recipe->SetModified(true, true);
  auto* typed = dynamic_cast<Ormund::CValMsg<uint32_t>*>(message);
  if (!typed) return;
  // Without the pane the recipe's curve is the one shown.
  auto show = [&](const fk_tone_curve& curve) {
    if (fCurvePane)
      fCurvePane->ApplyCurve(curve, nullptr, kCurveChangeNone, false, true);
    recipe->SetToneCurve(curve);
  };
  if (typed->GetNewValue() == 1) {
    // Saves the user's curve only when leaving "Custom". Choosing "No Adjustment" twice would
    // otherwise overwrite the saved curve with the straight line, and "Custom" could not bring it
    // back.
    if (typed->GetPreviousValue() == 2) {
      fCustomCurve = recipe->ToneCurve();
      // With a pane, its curve replaces the one just taken from the recipe.
      if (fCurvePane) fCurvePane->CopyCurve(fCustomCurve, nullptr);
    }
    show(Recipe::LinearToneCurve());
  } else if (typed->GetNewValue() == 2) {
    show(fCustomCurve);
  }
}

bool RecipeEditorWindow::DoCommand(Ormund::CCommandMessage* message) {
  if (!message) return false;
  const CObjID kind = message->GetKind();
  if (kind == Ormund::FrameworkIDs().fCloseBox) {
    // The main window's close box means quit; the window stays.
    if (PApplication* app = PApplication::Current()) app->QuitRequested();
    return true;
  }
  // Commands from the edit list end here and reach neither the base class nor the application.
  if (kind == IDs().editList) return true;
  if (kind == IDs().createTable) {
    // The chart sampling of the front image window makes the tables.
    if (PApplication* app = PApplication::Current())
      app->CreateColorTablesFromChart();
    return true;
  }
  // The frame has the first chance; what it leaves goes to the application, whose answer is
  // returned.
  if (CMDIFrame::DoCommand(message)) return true;
  PApplication* app = PApplication::Current();
  return app && app->DoCommand(message);
}

bool RecipeEditorWindow::DoKey(Ormund::CKeyboardMessage* message) {
  // Keys and menu messages go straight to the application, without the base class; with no
  // application they count as not handled.
  PApplication* app = PApplication::Current();
  return app && app->DoKey(message);
}

bool RecipeEditorWindow::DoMenu(Ormund::CMenuMessage* message) {
  PApplication* app = PApplication::Current();
  return app && app->DoMenu(message);
}

// ---- The layout's builder ----

RecipeEditorWindowBuilder::RecipeEditorWindowBuilder()
    : CWindowKindBuilder<RecipeEditorWindow>("RecipeEditorWindow") {}

void RecipeEditorWindowBuilder::ApplyWindowProperties(
    Ormund::CWindow& window, const Ormund::CQelBuildContext& context) {
  // The frame's own properties are applied by its builder first; only the minimum size is added
  // here.
  Ormund::MDIFrameBuilder().ApplyWindowProperties(window, context);
  if (auto* editor = dynamic_cast<RecipeEditorWindow*>(&window))
    editor->SetMinimumSize(Ormund::CPoint(context.ReadInteger("width", 0),
                                          context.ReadInteger("height", 0)));
}

RecipeEditorWindowBuilder& EditorWindowBuilder() { return gEditorBuilder; }

}  // namespace Project
