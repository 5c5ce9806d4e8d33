// The framework's generator: for each view node of a layout text it gathers
// the node's variables into the node scope, reads the layout attributes into
// the build context's layout record, lets the context and the node's builder
// begin or make the node, and writes the record back into the node scope so
// that the layout solver sees the builder's adjustments (a pane class's
// default size reaches the solver this way).
#pragma once

#include "ormund/layout/qel/CGenerator.h"

namespace Ormund {

class CExpressionScope;
class CQelBuildContext;
class CView;

class CQelGenerator : public CGenerator {
 public:
  CQelGenerator(CQelBuildContext& context, bool measureOnly);

  void BeginView(const char* className, CExpressionScope* attributeScope,
                 CExpressionScope* nodeScope) override;
  CView* EndView(const char* className, CExpressionScope* nodeScope, CView* parentView) override;

  // Set by the build once the top scope is made; bounds variable inheritance.
  void SetTopScope(CExpressionScope* scope) { fTopScope = scope; }
  CExpressionScope* GetTopScope() const { return fTopScope; }
  // Where the context's typed queries read while a node begins or ends.
  CExpressionScope* GetAttributeSource() const { return fAttributeSource; }
  void SetAttributeSource(CExpressionScope* scope) { fAttributeSource = scope; }
  // The node scope of the node that is beginning, else none.
  CExpressionScope* GetNodeScope() const { return fNodeScope; }
  bool IsMeasureOnly() const { return fMeasureOnly; }
  bool MakesViews() const override { return !fMeasureOnly; }

  // Reads the record from the attribute source's chain (after a reset).
  void ReadLayoutAttributes();
  // Writes the record's given values into the node scope.
  void ExportLayoutValues();
  // The variables of the attribute scope's chain below the top scope, inner
  // definitions winning: the enclosing blocks' are shared with the node
  // scope as they are now, the attribute scope's own copied.
  static void CopyInheritedVariables(CExpressionScope* attributes, CExpressionScope* node,
                                     CExpressionScope* top);
  // Integers and strings; a variable holding both (a four-character code)
  // is left out.
  static void CopyScopeVariables(const CExpressionScope& from, CExpressionScope& to);

 private:
  CQelBuildContext& fContext;
  CExpressionScope* fTopScope = nullptr;
  CExpressionScope* fAttributeSource = nullptr;
  CExpressionScope* fNodeScope = nullptr;
  bool fMeasureOnly;
  bool fSizeStored = false;
};

}  // namespace Ormund
