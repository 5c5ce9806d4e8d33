// The theme service's fonts by role: a base font from the locale's face or
// from a stock font, then the size class's two localisation keys, then the
// process object's hook.
#include "ormund/drawing/theme/CDrawTools.h"

#include <string>

#include "ormund/drawing/language/UILanguage.h"

namespace Ormund {

namespace {

// Where a size class starts from. kByFontMode is not a font itself: BaseFontOf turns it into the
// locale's face when CurrentUIFontMode() is 1 and otherwise into the stock GUI font, which ignores
// the class's size.
enum class BaseFont { kStockSystem, kStockGui, kByFontMode, kLocaleFace };

// A size class: its base font, its size and the name its two override
// keys carry; its four styles share them.
struct SizeClass {
  BaseFont base;
  int32_t size;
  const char* name;
};

// ClassOfRole finds rows by position: rows 0 and 1 are roles 0 and 1, and each later row serves
// the next four roles of FontRole, so the two orders must change together.
constexpr SizeClass kSizeClasses[] = {
    {BaseFont::kStockSystem, 0, "System"},   {BaseFont::kStockGui, 0, "Application"},
    {BaseFont::kByFontMode, 11, "UI"},       {BaseFont::kByFontMode, 12, "UILarge"},
    {BaseFont::kByFontMode, 11, "UIMedium"}, {BaseFont::kByFontMode, 10, "UISmall"},
    {BaseFont::kLocaleFace, 9, "UIMicro"},
};

// "$$$/private/Ormund/Font/Win/UI/Size=<default>" and the like.
CString OverrideKey(const SizeClass& sizeClass, const char* what) {
  const std::string key =
      std::string("$$$/private/Ormund/Font/Win/") + sizeClass.name + "/" + what + "=<default>";
  return CString(key.c_str());
}

// Roles 0 and 1 are classes of their own; the five UI classes have four
// styles each: plain, bold, italic, bold italic.
const SizeClass& ClassOfRole(int32_t role) {
  // role must be 0 to 21, as nothing here checks it: 22 would already give row 2 + 20 / 4 = 7,
  // past the seven rows.
  if (role < kFont_UI) return kSizeClasses[role];
  // Role 12, the medium italic, gives 2 + 10 / 4 = 4 in whole numbers, the UIMedium row.
  return kSizeClasses[2 + (role - kFont_UI) / 4];
}

// The order of the four styles doubles as a bit pattern, 1 for bold and 2 for italic: role 13
// gives 11 % 4 = 3, bold italic. Roles 0 and 1 are answered first because their negative remainder
// would turn into a huge unsigned value.
uint32_t StyleOfRole(int32_t role) {
  return role < kFont_UI ? 0 : static_cast<uint32_t>((role - kFont_UI) % 4);
}

CFontSpec StockFont(platform::StockObject which) {
  return CFontSpec(
      platform::HandleCast<platform::HandleKind::kFont>(platform::GetStockObject(which)), 0);
}

CFontSpec LocaleFaceFont(const SizeClass& sizeClass, uint32_t style) {
  return CFontSpec(DefaultUIFontFace(), MinimumUIFontSize(sizeClass.size), style, 0);
}

CFontSpec BaseFontOf(const SizeClass& sizeClass, uint32_t style) {
  switch (sizeClass.base) {
    case BaseFont::kStockSystem:
      return StockFont(platform::StockObject::kSystemFont);
    case BaseFont::kStockGui:
      return StockFont(platform::StockObject::kDefaultGuiFont);
    case BaseFont::kLocaleFace:
      return LocaleFaceFont(sizeClass, style);
    case BaseFont::kByFontMode:
      break;
  }
  // The mode is asked each time a font is made, but the getters keep the result, so a later change
  // of mode reaches only fonts not yet made until the service is reloaded.
  if (CurrentUIFontMode() == 1) return LocaleFaceFont(sizeClass, style);
  // The system's interface font at its own size, in the role's style.
  CFontSpec font = StockFont(platform::StockObject::kDefaultGuiFont);
  // A plain role leaves the stock font as the system supplies it instead of forcing style 0 on it.
  if (style != 0) font.SetStyle(style);
  return font;
}

}  // namespace

// Each call gives a new font that the caller owns; keeping it is left to the getters.
CFontSpec* CDrawTools::MakeRoleFont(int32_t role) {
  const SizeClass& sizeClass = ClassOfRole(role);
  const uint32_t style = StyleOfRole(role);
  const CString sizeKey = OverrideKey(sizeClass, "Size");
  const CString nameKey = OverrideKey(sizeClass, "Name");
  const CFontSpec base = BaseFontOf(sizeClass, style);
  CFontSpec font = ApplyFontOverrides(nameKey, sizeKey, style, base);
  // Runs after the overrides, so the hook works on the font they produced and has the last word on
  // it.
  AdjustUIFontForRole(role, font);
  return new CFontSpec(font);
}

// Goes through the getters rather than MakeRoleFont, so each font is made once and a derived
// theme's factory is honoured.
const CFontSpec* CDrawTools::GetRoleFont(int32_t role) {
  switch (role) {
    case kFont_Application:
      return GetApplicationFont();
    case kFont_UI:
      return GetUIFont();
    case kFont_UIBold:
      return GetUIBoldFont();
    case kFont_UIItalic:
      return GetUIItalicFont();
    case kFont_UIBoldItalic:
      return GetUIBoldItalicFont();
    case kFont_UILarge:
      return GetUILargeFont();
    case kFont_UILargeBold:
      return GetUILargeBoldFont();
    case kFont_UILargeItalic:
      return GetUILargeItalicFont();
    case kFont_UILargeBoldItalic:
      return GetUILargeBoldItalicFont();
    case kFont_UIMedium:
      return GetUIMediumFont();
    case kFont_UIMediumBold:
      return GetUIMediumBoldFont();
    case kFont_UIMediumItalic:
      return GetUIMediumItalicFont();
    case kFont_UIMediumBoldItalic:
      return GetUIMediumBoldItalicFont();
    case kFont_UISmall:
      return GetUISmallFont();
    case kFont_UISmallBold:
      return GetUISmallBoldFont();
    case kFont_UISmallItalic:
      return GetUISmallItalicFont();
    case kFont_UISmallBoldItalic:
      return GetUISmallBoldItalicFont();
    case kFont_UIMicro:
      return GetUIMicroFont();
    case kFont_UIMicroBold:
      return GetUIMicroBoldFont();
    case kFont_UIMicroItalic:
      return GetUIMicroItalicFont();
    case kFont_UIMicroBoldItalic:
      return GetUIMicroBoldItalicFont();
    // Role 0 and numbers outside the roles end here, so an unknown number never reaches the table
    // lookup in ClassOfRole.
    default:
      return GetSystemFont();
  }
}

// Makes the service on first use; the font stays the service's property.
const CFontSpec* FontForRole(int32_t index) {
  return CDrawTools::Instance(true)->GetRoleFont(index);
}

// One virtual factory per role lets a derived theme replace a single style while the others of its
// class are still built here.
CFontSpec* CDrawTools::MakeSystemFont() { return MakeRoleFont(kFont_System); }
CFontSpec* CDrawTools::MakeApplicationFont() { return MakeRoleFont(kFont_Application); }
CFontSpec* CDrawTools::MakeUIFont() { return MakeRoleFont(kFont_UI); }
CFontSpec* CDrawTools::MakeUIBoldFont() { return MakeRoleFont(kFont_UIBold); }
CFontSpec* CDrawTools::MakeUIItalicFont() { return MakeRoleFont(kFont_UIItalic); }
CFontSpec* CDrawTools::MakeUIBoldItalicFont() { return MakeRoleFont(kFont_UIBoldItalic); }
CFontSpec* CDrawTools::MakeUILargeFont() { return MakeRoleFont(kFont_UILarge); }
CFontSpec* CDrawTools::MakeUILargeBoldFont() { return MakeRoleFont(kFont_UILargeBold); }
CFontSpec* CDrawTools::MakeUILargeItalicFont() { return MakeRoleFont(kFont_UILargeItalic); }
CFontSpec* CDrawTools::MakeUILargeBoldItalicFont() { return MakeRoleFont(kFont_UILargeBoldItalic); }
CFontSpec* CDrawTools::MakeUIMediumFont() { return MakeRoleFont(kFont_UIMedium); }
CFontSpec* CDrawTools::MakeUIMediumBoldFont() { return MakeRoleFont(kFont_UIMediumBold); }
CFontSpec* CDrawTools::MakeUIMediumItalicFont() { return MakeRoleFont(kFont_UIMediumItalic); }
CFontSpec* CDrawTools::MakeUIMediumBoldItalicFont() {
  return MakeRoleFont(kFont_UIMediumBoldItalic);
}
CFontSpec* CDrawTools::MakeUISmallFont() { return MakeRoleFont(kFont_UISmall); }
CFontSpec* CDrawTools::MakeUISmallBoldFont() { return MakeRoleFont(kFont_UISmallBold); }
CFontSpec* CDrawTools::MakeUISmallItalicFont() { return MakeRoleFont(kFont_UISmallItalic); }
CFontSpec* CDrawTools::MakeUISmallBoldItalicFont() { return MakeRoleFont(kFont_UISmallBoldItalic); }
CFontSpec* CDrawTools::MakeUIMicroFont() { return MakeRoleFont(kFont_UIMicro); }
CFontSpec* CDrawTools::MakeUIMicroBoldFont() { return MakeRoleFont(kFont_UIMicroBold); }
CFontSpec* CDrawTools::MakeUIMicroItalicFont() { return MakeRoleFont(kFont_UIMicroItalic); }
CFontSpec* CDrawTools::MakeUIMicroBoldItalicFont() { return MakeRoleFont(kFont_UIMicroBoldItalic); }

}  // namespace Ormund
