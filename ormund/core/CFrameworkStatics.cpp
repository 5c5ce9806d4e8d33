#include "ormund/core/CFrameworkStatics.h"

#include <cstdlib>

#include "ormund/core/CLanguageTable.h"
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

}  // namespace

CObjID& LastClickButton() { return gLastClickButton; }

CCriticalSection& DrawingLock() { return gDrawingLock; }

CString ComputeUILanguageCode() {
  CString code("$$$/Ormund/Language=<default>");
  code.Localize();
  // A translated key decides, even when it translates to nothing.
  if (code.CompareCString("<default>") != 0) return code.IsNotEmpty() ? code : CString("en_US");
  const char* locale = InterfaceLocaleForLanguage(platform::UserUILanguageID());
  return CString(locale && *locale ? locale : "en_US");
}

CString UILanguageCode() {
  // Made empty on the first call, which registers its release for exit.
  static CString cached;
  if (cached.IsEmpty()) cached = ComputeUILanguageCode();
  return cached;
}

}  // namespace Ormund
