// The scope in which view definitions are parsed: an expression scope that
// also knows the generator receiving the view nodes. Child blocks' scopes
// take their parent's generator.
#pragma once

#include <memory>

#include "ormund/layout/qel/CExpressionScope.h"

namespace Ormund {

class CGenerator;

class CExpressViewScope : public CExpressionScope {
 public:
  // Without a generator the parent must be a view scope, whose generator is
  // taken; otherwise this throws.
  CExpressViewScope(CExpressionScope* parent, CGenerator* generator,
                    CClientFunctions* hostFunctions, CParseListener* listener);
  ~CExpressViewScope() override;

  CGenerator* GetGenerator() const { return fGenerator; }

  // Sets both syntax flags, and defines the 15 built-in constants when asked.
  void DefineBuiltinConstants(bool define);

 private:
  CGenerator* fGenerator;
};

[[nodiscard]] std::unique_ptr<CExpressViewScope> CreateQelViewScope(CExpressionScope* parent,
                                                                    CGenerator* generator,
                                                                    CClientFunctions* hostFunctions,
                                                                    CParseListener* listener,
                                                                    bool defineBuiltins);

}  // namespace Ormund
