// The error reporter: shows an exception's texts in an error box, or only
// beeps, or does nothing for a silent one. The framework's boundaries (window
// procedures, the event loop, the application's run) hand it every exception
// that reaches them and carry on.
#pragma once

#include <exception>

#include "ormund/core/CException.h"
#include "ormund/core/CService.h"

namespace Ormund {

class CReporter {
 public:
  CReporter() = default;
  virtual ~CReporter();

  // The reporter service's one reporter; made on the first call with create
  // set, null before that otherwise.
  static CReporter* Instance(bool create);

  virtual void Report(const CException& exception);
  // Reports a default CException.
  virtual void ReportUnknown();
};

// Runs `call` as a boundary does: a CException passes as it is, a standard
// exception becomes an empty CError and anything else a default CException;
// the result goes to the reporter and nothing is rethrown.
template <class F>
void RunReportingExceptions(F&& call) {
  try {
    try {
      call();
    } catch (const CException&) {
      throw;
    } catch (const std::exception& e) {
      throw CError(e);
    } catch (...) {
      throw CException();
    }
  } catch (const CException& e) {
    CReporter::Instance(true)->Report(e);
  } catch (...) {
    CReporter::Instance(true)->ReportUnknown();
  }
}

}  // namespace Ormund
