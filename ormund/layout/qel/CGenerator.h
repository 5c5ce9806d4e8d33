// The receiver of a layout text's view nodes: told when a node begins (its
// header has just been parsed) and, after layout, when it is to be made. It
// owns the pool that holds the names and strings of every node scope.
#pragma once

#include <memory>
#include <vector>

#include "ormund/layout/qel/CQelStringPool.h"

namespace Ormund {

class CExpressionScope;
class CView;

class CGenerator {
 public:
  CGenerator() = default;
  virtual ~CGenerator();
  CGenerator(const CGenerator&) = delete;
  CGenerator& operator=(const CGenerator&) = delete;

  virtual void BeginView(const char* className, CExpressionScope* attributeScope,
                         CExpressionScope* nodeScope) = 0;
  // The made view or window, or none.
  virtual CView* EndView(const char* className, CExpressionScope* nodeScope, CView* parentView) = 0;

  CQelStringPool& GetPool() { return fPool; }
  // Keeps a child block's scope until the generator goes: the nodes inside
  // the block see its variables without copies of their own.
  void KeepScope(std::unique_ptr<CExpressionScope> scope);
  // False when the generator only measures: then no node but the top one
  // is handed over to be made.
  virtual bool MakesViews() const { return true; }

 private:
  CQelStringPool fPool{CQelStringPool::kLargeBlockSize};
  std::vector<std::unique_ptr<CExpressionScope>> fKeptScopes;
};

}  // namespace Ormund
