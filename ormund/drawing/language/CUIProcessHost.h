// What the interface fonts ask of the process object: its font mode, a
// hook that may adjust each theme font as it is made, and the interface
// language. The process object registers itself for its lifetime; with none
// registered the answers are mode 0, no adjustment and the default
// language.
#pragma once

#include <cstdint>

#include "ormund/core/CString.h"

namespace Ormund {

class CFontSpec;

class CUIProcessHost {
 public:
  virtual ~CUIProcessHost();
  // 1: interface fonts from the locale's face; 0: from the system's default
  // interface font.
  virtual int32_t GetUIFontMode() = 0;
  // May change the just-made font of a role in place.
  virtual void AdjustUIFont(int32_t role, CFontSpec& font) = 0;
  // A locale text such as "en_US" or "zh_CN".
  virtual CString GetUILanguage() = 0;
};

// Null: no process object.
void SetUIProcessHost(CUIProcessHost* host);
CUIProcessHost* GetUIProcessHost();

}  // namespace Ormund
