/*
 * Builds the menu bar by construction alone: the bar's constructor makes the menus, and each
 * menu's constructor fills itself through Item and Separator. An item pairs a text with a command
 * ID, taken from Commands() or, for Exit and About, from FrameworkIDs(), plus an optional
 * shortcut. Nothing here handles a choice. No two items share the same key and modifiers, a rule
 * that a new shortcut has to keep.
 */
#include "source/app/PMenus.h"

#include "ormund/windows/identifiers/FrameworkIDs.h"
#include "ormund/windows/menus/CTextItem.h"
#include "source/app/TWCommands.h"

namespace Project {

using Ormund::CCommandID;
using Ormund::CKeyCommand;
using Ormund::CModifierKeys;

namespace {

// Framework key numbers of the keys the menus use.
enum Key : uint32_t {
  // Letters are numbered in alphabetical order, so B is 11, C is 12 and E is 14, with 13 left for
  // D. The digits run from 1 at 40 to 0 at 49, which puts 0 last.
  kKeyB = 11,
  kKeyC = 12,
  kKeyE = 14,
  kKeyF = 15,
  kKeyO = 24,
  kKeyP = 25,
  kKeyQ = 26,
  kKeyR = 27,
  kKeyS = 28,
  kKeyT = 29,
  kKeyV = 31,
  kKeyW = 32,
  kKey1 = 40,
  kKey0 = 49,
  kKeyMinus = 61,
  kKeyPlus = 82,
};

constexpr uint32_t kCtrl = Ormund::kModControl;
constexpr uint32_t kAlt = Ormund::kModOption;
constexpr uint32_t kShift = Ormund::kModShift;

// Items start disabled and unchecked; the menu status decides the rest.
void Item(Ormund::CMenu* menu, const char* text, CCommandID command,
          uint32_t key = 0, uint32_t modifiers = 0) {
  // A key of 0 means no shortcut, and the modifiers are then ignored, so 0 cannot stand for a real
  // key here.
  const CKeyCommand keys =
      key ? CKeyCommand(key, CModifierKeys(modifiers)) : CKeyCommand();
  // The pointer is not kept: the item is handed its menu in the constructor, as the menus are
  // handed their bar.
  new Ormund::CCommandItem(menu, Ormund::CString(text), keys, command, 0);
}

void Separator(Ormund::CMenu* menu) { new Ormund::CSeparatorItem(menu); }

}  // namespace

PMenuBar::PMenuBar() {
  // Each menu joins the bar as it is made; a failure leaves the bar's own
  // destructor to delete the menus made so far.
  new PFileMenu(this);
  new PEditMenu(this);
  new PViewMenu(this);
  new POptionsMenu(this);
  new PHelpMenu(this);
}

// Each text holds a path-like key, then '=' and the English wording. An & marks the letter after
// it as the access key, so E&xit answers to x.
PFileMenu::PFileMenu(Ormund::CMenuBar* bar)
    : CMenu(bar, Ormund::CString("$$$/Project/FileMenu/Title=&File"),
            Ormund::FrameworkIDs().fMenuFile, 0) {
  const AppCommands& c = Commands();
  Item(this, "$$$/Project/FileMenu/OpenDNGImage=Open DNG Image...",
       c.openDNGImage, kKeyO, kCtrl);
  Item(this, "$$$/Project/FileMenu/CloseImage=Close DNG Image", c.closeImage,
       kKeyW, kCtrl);
  Item(this, "$$$/Project/FileMenu/CloseAllImages=Close All DNG Images",
       c.closeAllImages, kKeyW, kCtrl | kShift);
  Separator(this);
  // The key reads NewProfile, but the command passed is openRecipe; the key does not decide what
  // the item does.
  Item(this, "$$$/Project/FileMenu/NewProfile=Open Recipe...", c.openRecipe,
       kKeyO, kCtrl | kShift);
  Item(this, "$$$/Project/FileMenu/SaveProfileWorksheet=Save Recipe",
       c.saveRecipe, kKeyS, kCtrl);
  Item(this, "$$$/Project/FileMenu/SaveProfileWorksheetAs=Save Recipe As...",
       c.saveRecipeAs, kKeyS, kCtrl | kShift);
  Item(this, "$$$/Project/FileMenu/RevertProfileWorksheet=Revert Recipe",
       c.revertRecipe);
  Separator(this);
  Item(this, "$$$/Project/FileMenu/ExportProfile=Export Profile...",
       c.exportProfile, kKeyE, kCtrl);
  Separator(this);
  Item(this, "$$$/Project/FileMenu/Exit=E&xit", Ormund::FrameworkIDs().fQuit,
       kKeyQ, kCtrl);
}

PEditMenu::PEditMenu(Ormund::CMenuBar* bar)
    : CMenu(bar, Ormund::CString("$$$/Project/EditMenu/Title=&Edit"),
            Ormund::FrameworkIDs().fMenuEdit, 0) {
  const AppCommands& c = Commands();
  Item(this, "$$$/Project/Command/CopyToOtherIlluminant=Copy Color Adjustments",
       c.copyToOtherIlluminant, kKeyC, kCtrl | kShift);
  Separator(this);
  Item(this,
       "$$$/Project/Command/ResetWhiteBalance=Reset White Balance For Current "
       "Image",
       c.resetWhiteBalance);
  Separator(this);
  Item(this, "$$$/Project/Command/ClearColorEdits=Clear Color Adjustments",
       c.clearColorEdits);
  Item(this, "$$$/Project/Command/ClearAllEdits=Clear All Adjustments",
       c.clearAllEdits);
}

PViewMenu::PViewMenu(Ormund::CMenuBar* bar)
    : CMenu(bar, Ormund::CString("$$$/Project/ViewMenu/Title=&View"),
            Ormund::FrameworkIDs().fMenuView, 0) {
  const AppCommands& c = Commands();
  Item(this, "$$$/Project/ViewMenu/ZoomIn=Zoom In", c.zoomIn, kKeyPlus, kCtrl);
  Item(this, "$$$/Project/ViewMenu/ZoomOut=Zoom Out", c.zoomOut, kKeyMinus,
       kCtrl);
  Separator(this);
  // This item and the next two share the 0 key and differ only in modifiers: Ctrl, Ctrl+Shift and
  // Ctrl+Alt.
  Item(this, "$$$/Project/ViewMenu/FitOnScreen=Fit on Screen", c.fitOnScreen,
       kKey0, kCtrl);
  Item(this, "$$$/Project/ViewMenu/FitInView=Fit in View", c.fitInView, kKey0,
       kCtrl | kShift);
  Item(this, "$$$/Project/ViewMenu/ActualPixels=Actual Pixels", c.actualPixels,
       kKey0, kCtrl | kAlt);
  Separator(this);
  Item(this, "$$$/Project/Command/GoToColorTablePane=Edit Color Tables",
       c.goToColorTable, kKey1, kCtrl);
  // kKey1 + 1 is 41, the key after 1, and the items below go on to kKey1 + 4, which is 44. This
  // holds only while the digit keys are numbered consecutively.
  Item(this, "$$$/Project/Command/GoToToneCurvePane=Edit Tone Curve",
       c.goToToneCurve, kKey1 + 1, kCtrl);
  Item(this, "$$$/Project/Command/GoToColorMatricesPane=Edit Color Matrices",
       c.goToColorMatrices, kKey1 + 2, kCtrl);
  Item(this, "$$$/Project/Command/GoToOptionsPane=Edit Options", c.goToOptions,
       kKey1 + 3, kCtrl);
  Item(this, "$$$/Project/Command/GoToChartPane=Edit Chart", c.goToChart,
       kKey1 + 4, kCtrl);
}

// This menu's own ID comes from Commands(), while the other four menus take theirs from the
// framework. The shortcuts here use Alt alone, so letters that the File menu uses with Ctrl, such
// as O and W, can serve again.
POptionsMenu::POptionsMenu(Ormund::CMenuBar* bar)
    : CMenu(bar, Ormund::CString("$$$/Project/OptionsMenu/Title=&Options"),
            Commands().optionsMenu, 0) {
  const AppCommands& c = Commands();
  Item(this,
       "$$$/Project/Command/EditBoth=Edit Both Color Tables Simultaneously",
       c.editBoth, kKeyB, kAlt);
  Item(this, "$$$/Project/Command/PreviewColor=Preview Color Table Adjustments",
       c.previewColor, kKeyP, kAlt);
  Item(this,
       "$$$/Project/Command/PreviewToneCurve=Preview Tone Curve Adjustments",
       c.previewToneCurve, kKeyT, kAlt);
  Item(this,
       "$$$/Project/Command/ShowAllColorEditsOnWheel=Show All Adjustments On "
       "Color Wheel",
       c.showAllColorEditsOnWheel, kKeyW, kAlt);
  Item(this, "$$$/Project/Command/ShowClipping=Show Clipping", c.showClipping,
       kKeyO, kAlt);
  Item(this, "$$$/Project/Command/ShowAffectedColors=Show Affected Colors",
       c.showAffectedColors, kKeyV, kAlt);
  Item(this,
       "$$$/Project/Command/ApplyFennickAdjustments=Apply Fennick Adjustments",
       c.applyFennickAdjustments, kKeyR, kAlt);
  Item(this, "$$$/Project/Command/ToggleFastRedraw=Fast Redraw",
       c.toggleFastRedraw, kKeyF, kAlt);
}

PHelpMenu::PHelpMenu(Ormund::CMenuBar* bar)
    : CMenu(bar, Ormund::CString("$$$/Project/HelpMenu/Title=&Help"),
            Ormund::FrameworkIDs().fMenuHelp, 0) {
  // No key is passed, so Item gives this entry an empty shortcut.
  Item(this, "$$$/Project/HelpMenu/About=&About Tintwell...",
       Ormund::FrameworkIDs().fAbout);
}

}  // namespace Project
