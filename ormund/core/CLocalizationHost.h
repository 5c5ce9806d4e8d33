// The process object's side of localisation, apart from the string table
// (CStringTable.h) so that the process class can implement it without the
// table's code.
#pragma once

namespace Ormund {

class CString;

// What localisation asks of the process object: a switch to use default
// texts only (the host keeps its first answer for the run) and a hook that
// may supply a text for a key string in place.
class CLocalizationHost {
 public:
  virtual ~CLocalizationHost();
  virtual bool UseDefaultTexts() = 0;
  virtual bool TranslateText(CString& keyString) = 0;
};
// The process object registers itself for its lifetime; null: no process.
void SetLocalizationHost(CLocalizationHost* host);
CLocalizationHost* GetLocalizationHost();

}  // namespace Ormund
