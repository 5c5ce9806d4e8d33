/*
 * Appends each headless call's name to one list in call order, so that callers can count them
 * afterwards; re-rendering also has the recipe rebuild its maps.
 */
#include "source/tw_recipe_host.h"

#include <algorithm>

#include "source/tw_recipe.h"

namespace Project {

RecipeHost::~RecipeHost() = default;

void HeadlessRecipeHost::RerenderAllImages(Recipe& recipe, bool redraw) {
  (void)redraw;  // nothing to draw
  fCalls.push_back("RerenderAllImages");
  recipe.RebuildHueSatMaps();
}

void HeadlessRecipeHost::UpdateFromRecipe() {
  fCalls.push_back("UpdateFromRecipe");
}

void HeadlessRecipeHost::UpdateTitle() { fCalls.push_back("UpdateTitle"); }

void HeadlessRecipeHost::UpdateOptions() { fCalls.push_back("UpdateOptions"); }

void HeadlessRecipeHost::RebuildBaseProfileMenu() {
  fCalls.push_back("RebuildBaseProfileMenu");
}

// Counts exact matches of the whole name, so a misspelt name gives 0.
int32_t HeadlessRecipeHost::CountOf(const std::string& call) const {
  return int32_t(std::count(fCalls.begin(), fCalls.end(), call));
}

}  // namespace Project
