#include "ormund/core/CException.h"

namespace Ormund {

CException::~CException() = default;

CString CException::GetTaskText() const {
  CString text;
  GetTaskText(text);
  return text;
}

void CException::GetTaskText(CString& text) const {
  text = "$$$/Ormund/Exception/Task=The operation could not be completed.";
}

CString CException::GetMessageText() const {
  CString text;
  GetMessageText(text);
  return text;
}

void CException::GetMessageText(CString& text) const { text.Clear(); }

}  // namespace Ormund
