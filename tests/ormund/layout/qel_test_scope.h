// A scope that runs statements with both syntax flags set, as layout texts
// are parsed (the evaluation entry points clear the logic flag).
#pragma once

#include <memory>
#include <stdexcept>

#include "ormund/layout/qel/CExpressionScope.h"

namespace Ormund {

class LayoutStatementScope : public CExpressionScope {
 public:
  explicit LayoutStatementScope(CExpressionScope* parent = nullptr,
                                CClientFunctions* host = nullptr,
                                CParseListener* listener = nullptr)
      : CExpressionScope(parent, host, nullptr, listener) {}

  // Throws the syntax error when text is left over.
  void Run(const char* text) {
    const char* p = text;
    (void)ParseStatementList(p);
    SkipWhite(p);
    if (*p) throw std::logic_error(kQelSyntaxError);
  }
};

}  // namespace Ormund
