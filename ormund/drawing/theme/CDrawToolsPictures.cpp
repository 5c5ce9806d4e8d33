// The skin-picture factories of the theme service: each loads its picture
// or picture set from the program's resources by file-like name.
#include "ormund/drawing/theme/CDrawTools.h"

#include "ormund/drawing/visual/SystemVersion.h"

namespace Ormund {

// Every row has its place in the cells.
#define TW_COUNT(Name) +1
static_assert(0 TW_THEME_PICTURES(TW_COUNT) == kThemePictureCount);
static_assert(0 TW_THEME_PICTURE_SETS(TW_COUNT, TW_COUNT) == kThemePictureSetCount);
#undef TW_COUNT

#define TW_THEME_PICTURE_FACTORY(Name) \
  CPicture* CDrawTools::Make##Name##Picture() { return new CPicture(#Name ".png"); }
#define TW_THEME_SET_FACTORY(Name) \
  CPictureSet* CDrawTools::Make##Name##Pictures() { return new CPictureSet(#Name ".png"); }
#define TW_THEME_CHOSEN(Name)
TW_THEME_PICTURES(TW_THEME_PICTURE_FACTORY)
TW_THEME_PICTURE_SETS(TW_THEME_SET_FACTORY, TW_THEME_CHOSEN)
#undef TW_THEME_PICTURE_FACTORY
#undef TW_THEME_SET_FACTORY
#undef TW_THEME_CHOSEN

CPictureSet* CDrawTools::MakeChosenPictures(bool first, const char* firstName,
                                            const char* secondName) {
  if (first) return new CPictureSet(firstName);
  // No second name: a set of six empty pictures.
  return secondName ? new CPictureSet(secondName) : new CPictureSet();
}

// The themed chevrons follow the visual styles as they are when first asked for.
CPictureSet* CDrawTools::MakeDiscloseChevronDownPictures() {
  return MakeChosenPictures(IsVisualStyleActive(), "DiscloseChevronXPDown.png",
                            "DiscloseChevronDown.png");
}
CPictureSet* CDrawTools::MakeDiscloseChevronUpPictures() {
  return MakeChosenPictures(IsVisualStyleActive(), "DiscloseChevronXPUp.png",
                            "DiscloseChevronUp.png");
}
CPictureSet* CDrawTools::MakeDiscloseRightPictures() {
  return MakeChosenPictures(UsesXVariantSkin(), "DiscloseRightX.png", "DiscloseRight.png");
}
CPictureSet* CDrawTools::MakeDiscloseDownPictures() {
  return MakeChosenPictures(UsesXVariantSkin(), "DiscloseDownX.png", "DiscloseDown.png");
}
CPictureSet* CDrawTools::MakePopoutRightAquaPictures() {
  return MakeChosenPictures(UsesXVariantSkin(), "PopoutRightAqua.png", nullptr);
}
CPictureSet* CDrawTools::MakePopoutRightGraphitePictures() {
  return MakeChosenPictures(UsesXVariantSkin(), "PopoutRightGraphite.png", nullptr);
}

}  // namespace Ormund
