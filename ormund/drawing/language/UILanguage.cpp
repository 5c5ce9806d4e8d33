/*
 * Answers the interface language, font mode and font adjustment by asking the registered process
 * object anew on each call, with a fixed fallback when there is none. The default face and the
 * least size come from testing how the language text begins. Localisation keys can then replace
 * the face or size of a finished font.
 */
#include "ormund/drawing/language/UILanguage.h"

#include <algorithm>

#include "ormund/core/CFrameworkStatics.h"
#include "ormund/core/CNumberText.h"
#include "ormund/drawing/language/CUIProcessHost.h"

namespace Ormund {

namespace {

constexpr const char* kNoOverride = "<default>";

bool StartsWith(const CString& text, const char* prefix) {
  return text.StartsWithCString(prefix, false);
}

// The key resolved; false when it keeps its default, "no override".
bool ResolveOverride(const CString& key, CString& value) {
  // Localize works in place, so the key is copied first and stays as it was.
  value = key;
  value.Localize();
  return value.CompareCString(kNoOverride) != 0;
}

// "14" gives 14, while "-5" gives 1.
int32_t OverridingSize(const CString& text) { return std::max(ParseLong(text), int32_t(1)); }

}  // namespace

CString DefaultUILanguage() { return UILanguageCode(); }

CString CurrentUILanguage() {
  if (CUIProcessHost* host = GetUIProcessHost()) return host->GetUILanguage();
  return DefaultUILanguage();
}

CString DefaultUIFontFace() {
  return CString(StartsWith(CurrentUILanguage(), "zh_CN") ? "NSimSun-18030" : "Tahoma");
}

int32_t MinimumUIFontSize(int32_t size) {
  const CString language = CurrentUILanguage();
  // Size 9 becomes 11 under "ja_JP" and 12 under "ko_KR"; size 14 stays 14 under both.
  if (StartsWith(language, "ja")) return std::max(size, int32_t(11));
  if (StartsWith(language, "zh") || StartsWith(language, "ko")) return std::max(size, int32_t(12));
  return size;
}

int32_t CurrentUIFontMode() {
  CUIProcessHost* host = GetUIProcessHost();
  return host ? host->GetUIFontMode() : 0;
}

void AdjustUIFontForRole(int32_t role, CFontSpec& font) {
  if (CUIProcessHost* host = GetUIProcessHost()) host->AdjustUIFont(role, font);
}

CFontSpec ApplyFontOverrides(const CString& nameKey, const CString& sizeKey, uint32_t style,
                             const CFontSpec& baseFont) {
  CString face;
  CString size;
  const bool faceOverridden = ResolveOverride(nameKey, face);
  const bool sizeOverridden = ResolveOverride(sizeKey, size);
  if (faceOverridden) {
    const int32_t points = sizeOverridden ? OverridingSize(size) : baseFont.GetSize();
    // Nothing but the size can carry over from the base font here; its style gives way to the
    // argument.
    return CFontSpec(face, points, style, 0);
  }
  if (sizeOverridden) {
    // The copy keeps the base font's own style; the style argument plays no part on this path.
    CFontSpec resized(baseFont);
    resized.SetSize(OverridingSize(size));
    return resized;
  }
  return baseFont;
}

}  // namespace Ormund
