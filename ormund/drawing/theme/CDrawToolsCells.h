// The cells behind the theme service's getters: one per cached resource,
// skin picture and scratch image. Only the service's own files include it.
#pragma once

#include <memory>

#include "ormund/drawing/theme/CDrawTools.h"

namespace Ormund {

struct CDrawTools::Cells {
  // Declared in resource order, so they are freed from the last down.
#define TW_THEME_CELL(Type, Name) std::unique_ptr<Type> f##Name;
  TW_THEME_RESOURCES(TW_THEME_CELL)
#undef TW_THEME_CELL
  std::unique_ptr<CPicture> fPictures[kThemePictureCount];
  std::unique_ptr<CPictureSet> fPictureSets[kThemePictureSetCount];
  // Cells 1-4 in getter order; freed first, 1 to 4, by the destructor.
  std::unique_ptr<CImage> fScratchImages[4];
};

}  // namespace Ormund
