// What the profile recipe asks of the application: the edit-both option,
// the editor's illuminant selection, the preview options, re-rendering the
// open images and refreshing the recipe editor. The application installs
// its own host; the headless host serves tools and tests: it answers from
// settable options and records every call.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Project {

class Recipe;

class RecipeHost {
 public:
  virtual ~RecipeHost();

  // The option "Edit Both Color Tables Simultaneously".
  virtual bool EditBothIlluminants() = 0;
  // The editor's illuminant control: 1 or 2.
  virtual int32_t IlluminantSelection() = 0;
  // "Preview Color Table Adjustments" and "Preview Tone Curve Adjustments".
  virtual bool PreviewColorTableAdjustments() = 0;
  virtual bool PreviewToneCurveAdjustments() = 0;

  // Has the recipe rebuild its tables and maps, then renews and (with
  // `redraw`) redraws every open image.
  virtual void RerenderAllImages(Recipe& recipe, bool redraw) = 0;

  // The recipe editor: every pane, the title, the option fields, the
  // base-profile menu.
  virtual void UpdateFromRecipe() = 0;
  virtual void UpdateTitle() = 0;
  virtual void UpdateOptions() = 0;
  virtual void RebuildBaseProfileMenu() = 0;
};

// No windows and no open images. Re-rendering still rebuilds the recipe's
// maps, as the application does before it renews the images' profiles.
class HeadlessRecipeHost : public RecipeHost {
 public:
  bool EditBothIlluminants() override { return fEditBoth; }
  int32_t IlluminantSelection() override { return fIlluminant; }
  bool PreviewColorTableAdjustments() override { return fPreviewColorTables; }
  bool PreviewToneCurveAdjustments() override { return fPreviewToneCurve; }

  void RerenderAllImages(Recipe& recipe, bool redraw) override;
  void UpdateFromRecipe() override;
  void UpdateTitle() override;
  void UpdateOptions() override;
  void RebuildBaseProfileMenu() override;

  // The calls so far, by name ("RerenderAllImages", "UpdateTitle", ...).
  const std::vector<std::string>& Calls() const { return fCalls; }
  int32_t CountOf(const std::string& call) const;
  void ClearCalls() { fCalls.clear(); }

  // The application's initial option values.
  bool fEditBoth = true;
  int32_t fIlluminant = 1;
  bool fPreviewColorTables = true;
  bool fPreviewToneCurve = true;

 private:
  std::vector<std::string> fCalls;
};

}  // namespace Project
