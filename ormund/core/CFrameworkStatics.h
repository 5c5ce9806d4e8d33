// Process-wide statics that the window, view and drawing layers share.
#pragma once

#include "ormund/core/CCriticalSection.h"
#include "ormund/core/CObjID.h"
#include "ormund/core/CString.h"

namespace Ormund {

// The button of the click that started the current click count; none (0)
// until the first click. A click continues the count only with this button.
CObjID& LastClickButton();

// Held for the whole time a region of a context is drawn at once.
// Initialised before the program runs and deleted at exit.
CCriticalSection& DrawingLock();

// The interface language code ("en_US", "de_DE", ...): the localised text
// of "$$$/Ormund/Language=<default>" unless that is "<default>", else the
// interface locale the language table gives for the user's language
// identifier (French in Canada gets "fr_FR"), else "en_US". Computed on the
// first call and kept.
CString UILanguageCode();
// The same, computed afresh.
CString ComputeUILanguageCode();

}  // namespace Ormund
