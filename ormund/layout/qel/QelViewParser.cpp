// The view productions of layout texts and the build driver: each view
// header becomes a node begun in the generator at once, before the parser
// knows what follows it; the whole text is then laid out and created.
#include <stdexcept>
#include <string>
#include <utility>

#include "ormund/layout/qel/CExpressViewScope.h"
#include "ormund/layout/qel/CGenerator.h"
#include "ormund/layout/view/CViewProxy.h"

namespace Ormund {

void CExpressViewScope::ParseViewList(const char*& p, ProxyList& list, CViewProxy* parent) {
  const char* q = p;
  while (ParseViewItem(q, list, parent)) {
  }
  Matched(kQelViewList, p, q);
  p = q;
}

bool CExpressViewScope::ParseViewItem(const char*& p, ProxyList& list, CViewProxy* parent) {
  const char* q = p;
  if (ParseCallStatement(q) || ParseAssignment(q)) {
    p = q;
    return true;
  }
  if (!ParseViewDefinition(q, list, parent)) return false;
  Matched(kQelViewItem, p, q);
  p = q;
  return true;
}

bool CExpressViewScope::ParseViewDefinition(const char*& p, ProxyList& list, CViewProxy* parent) {
  // The header: identifier ( attributes ), the attributes in a scope of
  // their own that lives only while the header is processed.
  const char* q = p;
  std::string_view name;
  if (!MatchIdentifier(q, name) || !MatchLiteral(q, "(")) return false;
  CExpressViewScope attributes(this, nullptr, GetHostFunctions(), GetListener());
  (void)attributes.ParseAttributeList(q);  // an empty list is fine
  if (!MatchLiteral(q, ")")) return false;
  Matched(kQelViewHeader, p, q);

  const int32_t defaultH = parent ? parent->childHorizontal : 0;
  const int32_t defaultV = parent ? parent->childVertical : 0;
  auto node =
      MakeViewProxy(*GetGenerator(), std::string(name), attributes, parent, defaultH, defaultV);
  if (!MatchLiteral(q, ";") && !ParseChildBlock(q, node->children, node.get())) return false;
  list.push_back(std::move(node));
  Matched(kQelViewDefinition, p, q);
  p = q;
  return true;
}

bool CExpressViewScope::ParseChildBlock(const char*& p, ProxyList& list, CViewProxy* parent) {
  NestingGuard guard(*this);
  if (!guard.Allowed()) return false;
  const char* q = p;
  if (!MatchLiteral(q, "{")) return false;
  auto block = CreateQelViewScope(this, nullptr, nullptr, GetListener(), false);
  CExpressViewScope& scope = *block;
  GetGenerator()->KeepScope(std::move(block));
  scope.ParseViewList(q, list, parent);
  if (!scope.MatchLiteral(q, "}")) return false;
  Matched(kQelChildBlock, p, q);
  p = q;
  return true;
}

CView* CExpressViewScope::BuildFromText(const char* text) {
  ProxyList list;
  const char* p = text;
  ParseViewList(p, list, nullptr);
  SkipWhite(p);
  Matched(kQelDefinition, text, p);
  if (*p) throw std::logic_error(kQelSyntaxError);
  if (list.size() != 1) throw std::logic_error("Warning! (viewProxyList->size() == 1)");
  return LayOutAndCreate(*GetGenerator(), *list.front());
}

}  // namespace Ormund
