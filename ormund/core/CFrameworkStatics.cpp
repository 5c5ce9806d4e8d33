#include "ormund/core/CFrameworkStatics.h"

#include <cstdlib>
#include <string>

#include "platform/numformat.h"

namespace Ormund {

namespace {

CObjID gLastClickButton;

CCriticalSection gDrawingLock;

// Initialises the drawing lock before the program runs; the lock's own
// destructor is trivial, so deletion is registered separately.
struct DrawingLockSetUp {
  DrawingLockSetUp() {
    gDrawingLock.Initialize();
    std::atexit([] { gDrawingLock.Delete(); });
  }
};
const DrawingLockSetUp gDrawingLockSetUp;

bool IsLetters(const std::string& s, size_t from, size_t to, bool upper) {
  for (size_t i = from; i < to; ++i) {
    const char c = s[i];
    if (upper ? (c < 'A' || c > 'Z') : (c < 'a' || c > 'z')) return false;
  }
  return true;
}

// A language and a region ("de_DE", "ast_ES"), or empty.
CString LanguageCodeOf(const std::string& name) {
  const size_t bar = name.find('_');
  if (bar != 2 && bar != 3) return CString();
  if (name.size() != bar + 3) return CString();
  if (!IsLetters(name, 0, bar, false) || !IsLetters(name, bar + 1, name.size(), true))
    return CString();
  return CString(name.c_str());
}

}  // namespace

CObjID& LastClickButton() { return gLastClickButton; }

CCriticalSection& DrawingLock() { return gDrawingLock; }

CString ComputeUILanguageCode() {
  CString code("$$$/Ormund/Language=<default>");
  code.Localize();
  if (code.IsNotEmpty() && code.CompareCString("<default>") != 0) return code;
  code = LanguageCodeOf(platform::UserUILanguage());
  if (code.IsNotEmpty()) return code;
  return CString("en_US");
}

CString UILanguageCode() {
  // Made empty on the first call, which registers its release for exit.
  static CString cached;
  if (cached.IsEmpty()) cached = ComputeUILanguageCode();
  return cached;
}

}  // namespace Ormund
