// The scope in which view definitions are parsed: an expression scope that
// also knows the generator receiving the view nodes. Child blocks' scopes
// take their parent's generator.
#pragma once

#include <memory>
#include <vector>

#include "ormund/layout/qel/CExpressionScope.h"

namespace Ormund {

class CGenerator;
class CView;
class CViewProxy;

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

  // Parses a whole layout text (exactly one top-level view definition),
  // lays the view tree out and creates it; the top node's view, or none.
  CView* BuildFromText(const char* text);

  // The view productions: a list never fails; the definitions append their
  // node under the parent node.
  using ProxyList = std::vector<std::unique_ptr<CViewProxy>>;
  void ParseViewList(const char*& p, ProxyList& list, CViewProxy* parent);
  bool ParseViewItem(const char*& p, ProxyList& list, CViewProxy* parent);
  bool ParseViewDefinition(const char*& p, ProxyList& list, CViewProxy* parent);
  bool ParseChildBlock(const char*& p, ProxyList& list, CViewProxy* parent);

 private:
  CGenerator* fGenerator;
};

[[nodiscard]] std::unique_ptr<CExpressViewScope> CreateQelViewScope(CExpressionScope* parent,
                                                                    CGenerator* generator,
                                                                    CClientFunctions* hostFunctions,
                                                                    CParseListener* listener,
                                                                    bool defineBuiltins);

}  // namespace Ormund
