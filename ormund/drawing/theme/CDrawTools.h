// The theme service: the one place the framework's drawing code takes the
// resources that follow the system's appearance from: colours (most read
// from the system's colour settings), pattern bitmaps, inks, pens, the
// interface fonts by role and the skin pictures. Each resource is made by
// its virtual factory the first time its getter is asked and kept until the
// instance goes (at shut-down, or replaced by Reload after a change of the
// visual theme): system colours are read only when a resource is made, and
// pointers from the getters are not valid across a reload. A derived theme
// replaces one resource by overriding its factory. The service also lends
// four scratch images for drawing that passes through an off-screen image.
// UI thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "ormund/core/CGeometry.h"
#include "ormund/core/CService.h"
#include "ormund/drawing/images/CBitmap.h"
#include "ormund/drawing/text/CFont.h"
#include "ormund/drawing/theme/ThemePictures.h"
#include "ormund/drawing/tools/CColor.h"
#include "ormund/drawing/tools/CInk.h"
#include "ormund/drawing/tools/CPen.h"
#include "ormund/pixmaps/pictures/CPicture.h"
#include "ormund/pixmaps/pictures/CPictureSet.h"

// Resources 1 to 100 in resource order: type and name. The order is the
// order of the factories (after the destructor) and of the cells, which go
// newest first.
#define TW_THEME_RESOURCES(X)          \
  X(CColor, FaceColor)                 \
  X(CColor, WindowColor)               \
  X(CColor, WorkspaceColor)            \
  X(CColor, BlackColor)                \
  X(CColor, DarkShadowColor)           \
  X(CColor, ShadowColor)               \
  X(CColor, LightColor)                \
  X(CColor, BevelHighlightColor)       \
  X(CColor, TextColor)                 \
  X(CColor, SelectedTextColor)         \
  X(CColor, GrayTextColor)             \
  X(CColor, SelectionColor)            \
  X(CColor, RoleBlackColor)            \
  X(CColor, ItemShadowColor)           \
  X(CColor, RoleTextColor)             \
  X(CColor, RoleTextColor2)            \
  X(CColor, RoleSelectedTextColor)     \
  X(CColor, RoleSelectedTextColor2)    \
  X(CBitmap, PatternBitmap)            \
  X(CBitmap, PatternBitmap2)           \
  X(CInk, BlackInk)                    \
  X(CInk, WhiteInk)                    \
  X(CInk, InvertInk)                   \
  X(CInk, GrayInvertInk)               \
  X(CInk, FaceInk)                     \
  X(CInk, WindowInk)                   \
  X(CInk, WorkspaceInk)                \
  X(CInk, BlackColorInk)               \
  X(CInk, DarkShadowInk)               \
  X(CInk, ShadowInk)                   \
  X(CInk, LightInk)                    \
  X(CInk, BevelHighlightInk)           \
  X(CInk, TextInk)                     \
  X(CInk, SelectedTextInk)             \
  X(CInk, GrayTextInk)                 \
  X(CInk, SelectionInk)                \
  X(CInk, PatternInk)                  \
  X(CInk, PatternInk2)                 \
  X(CInk, BackgroundInk)               \
  X(CInk, WindowBackgroundInk)         \
  X(CInk, WorkspaceBackgroundInk)      \
  X(CInk, RoleBlackInk)                \
  X(CInk, ItemShadowInk)               \
  X(CInk, TabBackgroundInk)            \
  X(CInk, TabBackgroundInk2)           \
  X(CInk, SelectionInk2)               \
  X(CInk, SelectionInk3)               \
  X(CInk, BlackColorInk2)              \
  X(CInk, LightGrayInk)                \
  X(CPen, BlackPen)                    \
  X(CPen, WhitePen)                    \
  X(CPen, InvertPen)                   \
  X(CPen, GrayInvertPen)               \
  X(CPen, FacePen)                     \
  X(CPen, WindowPen)                   \
  X(CPen, WorkspacePen)                \
  X(CPen, BlackColorPen)               \
  X(CPen, DarkShadowPen)               \
  X(CPen, ShadowPen)                   \
  X(CPen, LightPen)                    \
  X(CPen, BevelHighlightPen)           \
  X(CPen, TextPen)                     \
  X(CPen, SelectedTextPen)             \
  X(CPen, GrayTextPen)                 \
  X(CPen, SelectionPen)                \
  X(CPen, PatternPen)                  \
  X(CPen, PatternPen2)                 \
  X(CPen, BackgroundPen)               \
  X(CPen, WindowBackgroundPen)         \
  X(CPen, WorkspaceBackgroundPen)      \
  X(CPen, RoleBlackPen)                \
  X(CPen, ItemShadowPen)               \
  X(CPen, TabFramePen)                 \
  X(CPen, TabFramePen2)                \
  X(CPen, HighlightEdgePen)            \
  X(CPen, ShadowEdgePen)               \
  X(CPen, HighlightEdgePen2)           \
  X(CPen, ShadowEdgePen2)              \
  X(CFontSpec, SystemFont)             \
  X(CFontSpec, ApplicationFont)        \
  X(CFontSpec, UIFont)                 \
  X(CFontSpec, UIBoldFont)             \
  X(CFontSpec, UIItalicFont)           \
  X(CFontSpec, UIBoldItalicFont)       \
  X(CFontSpec, UILargeFont)            \
  X(CFontSpec, UILargeBoldFont)        \
  X(CFontSpec, UILargeItalicFont)      \
  X(CFontSpec, UILargeBoldItalicFont)  \
  X(CFontSpec, UIMediumFont)           \
  X(CFontSpec, UIMediumBoldFont)       \
  X(CFontSpec, UIMediumItalicFont)     \
  X(CFontSpec, UIMediumBoldItalicFont) \
  X(CFontSpec, UISmallFont)            \
  X(CFontSpec, UISmallBoldFont)        \
  X(CFontSpec, UISmallItalicFont)      \
  X(CFontSpec, UISmallBoldItalicFont)  \
  X(CFontSpec, UIMicroFont)            \
  X(CFontSpec, UIMicroBoldFont)        \
  X(CFontSpec, UIMicroItalicFont)      \
  X(CFontSpec, UIMicroBoldItalicFont)

namespace Ormund {

// The layout language's font roles.
enum FontRole : int32_t {
  kFont_System = 0,
  kFont_Application,
  kFont_UI,
  kFont_UIBold,
  kFont_UIItalic,
  kFont_UIBoldItalic,
  kFont_UILarge,
  kFont_UILargeBold,
  kFont_UILargeItalic,
  kFont_UILargeBoldItalic,
  kFont_UIMedium,
  kFont_UIMediumBold,
  kFont_UIMediumItalic,
  kFont_UIMediumBoldItalic,
  kFont_UISmall,
  kFont_UISmallBold,
  kFont_UISmallItalic,
  kFont_UISmallBoldItalic,
  kFont_UIMicro,
  kFont_UIMicroBold,
  kFont_UIMicroItalic,
  kFont_UIMicroBoldItalic,
};
inline constexpr int32_t kFontRoleCount = 22;

// The number of single skin pictures and of skin picture sets the service
// keeps after the fonts.
inline constexpr int32_t kThemePictureCount = 21;
inline constexpr int32_t kThemePictureSetCount = 92;

class CImage;

class CDrawTools {
 public:
  CDrawTools();
  CDrawTools(const CDrawTools&) = delete;
  CDrawTools& operator=(const CDrawTools&) = delete;
  virtual ~CDrawTools();

#define TW_THEME_FACTORY(Type, Name) virtual Type* Make##Name();
  TW_THEME_RESOURCES(TW_THEME_FACTORY)
#undef TW_THEME_FACTORY

  // The cached resource, made first when needed; owned by the service.
#define TW_THEME_GETTER(Type, Name) const Type* Get##Name();
  TW_THEME_RESOURCES(TW_THEME_GETTER)
#undef TW_THEME_GETTER

  // Skin pictures (resources 101-213): a missing resource gives empty
  // pictures; a resource that does not decode raises the decoder's error
  // and leaves the cell empty for the next call to try again.
#define TW_THEME_PICTURE_FACTORY(Name) virtual CPicture* Make##Name##Picture();
#define TW_THEME_SET_FACTORY(Name) virtual CPictureSet* Make##Name##Pictures();
  TW_THEME_PICTURES(TW_THEME_PICTURE_FACTORY)
  TW_THEME_PICTURE_SETS(TW_THEME_SET_FACTORY, TW_THEME_SET_FACTORY)
#undef TW_THEME_PICTURE_FACTORY
#undef TW_THEME_SET_FACTORY

#define TW_THEME_PICTURE_GETTER(Name) const CPicture* Get##Name##Picture();
#define TW_THEME_SET_GETTER(Name) const CPictureSet* Get##Name##Pictures();
  TW_THEME_PICTURES(TW_THEME_PICTURE_GETTER)
  TW_THEME_PICTURE_SETS(TW_THEME_SET_GETTER, TW_THEME_SET_GETTER)
#undef TW_THEME_PICTURE_GETTER
#undef TW_THEME_SET_GETTER

  // The font of a role 0-21.
  const CFontSpec* GetRoleFont(int32_t role);

  // Scratch images, owned by the service and valid until the next call of
  // the same getter: the image is at least (width + 4) x (height + 4) and
  // 128 x 128, only ever grows, has rect's top-left corner on its first
  // pixel and clips drawing to rect. Its contents are not kept.
  // 32-bit direct colour: pixmap drawing.
  CImage* GetScratchImage(const CRect& rect);
  // 8-bit grey: drawing one-plane pixmaps.
  CImage* GetGrayScratchImage(const CRect& rect);
  // 32-bit: view trees drawn off screen.
  CImage* GetViewScratchImage(const CRect& rect);
  // 32-bit: copies between ports through a buffer.
  CImage* GetCopyScratchImage(const CRect& rect);

  // The service's instance; with create set the first call makes it and
  // links the service into the list of live services.
  static CDrawTools* Instance(bool create);
  static CServiceT<CDrawTools>& GetService();
  // Replaces an existing instance with a new, empty one.
  static void Reload();

 private:
  CFontSpec* MakeRoleFont(int32_t role);
  // The set of the first name when first is set, else of the second (no
  // second name: six empty pictures).
  CPictureSet* MakeChosenPictures(bool first, const char* firstName, const char* secondName);

  enum PictureIndex : int32_t {
#define TW_THEME_INDEX(Name) kPicture_##Name,
    TW_THEME_PICTURES(TW_THEME_INDEX)
#undef TW_THEME_INDEX
  };
  enum PictureSetIndex : int32_t {
#define TW_THEME_INDEX(Name) kPictureSet_##Name,
    TW_THEME_PICTURE_SETS(TW_THEME_INDEX, TW_THEME_INDEX)
#undef TW_THEME_INDEX
  };

  // The resource cells and scratch images (CDrawToolsCells.h), behind one
  // pointer so that the header's many includers do not instantiate a
  // unique_ptr per resource type.
  struct Cells;
  std::unique_ptr<Cells> fCells;
};

// The theme service's font for a layout font constant: 1-21 the roles of
// those numbers, anything else the System font (role 0).
const CFontSpec* FontForRole(int32_t index);

}  // namespace Ormund
