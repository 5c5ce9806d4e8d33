/*
 * Ties an expression scope to the generator that receives its view nodes. The constructor first
 * picks a string pool for the base class, then settles the generator, which a child scope may take
 * from its parent. CreateQelViewScope runs that constructor and then sets the syntax flags, with
 * the built-in constants as an option.
 */
#include "ormund/layout/qel/CExpressViewScope.h"

#include <stdexcept>
#include <utility>

#include "ormund/layout/qel/CGenerator.h"

namespace Ormund {

CGenerator::~CGenerator() = default;

void CGenerator::KeepScope(std::unique_ptr<CExpressionScope> scope) {
  fKeptScopes.push_back(std::move(scope));
}

namespace {
// A given generator wins over the parent's. A null parent fails the cast just as a plain
// expression scope does, so both end in the first throw.
CGenerator* GeneratorFor(CExpressionScope* parent, CGenerator* generator) {
  if (generator) return generator;
  auto* viewParentScope = dynamic_cast<CExpressViewScope*>(parent);
  if (!viewParentScope) throw std::logic_error("Warning! (viewParentScope)");
  if (!viewParentScope->GetGenerator()) throw std::logic_error("Warning! (fGenerator)");
  return viewParentScope->GetGenerator();
}
}  // namespace

namespace {
// Nested scopes write into their parent's pool (the parent outlives them;
// a pool block per attribute list or child block is costly), a top scope
// into its generator's, which outlives the scopes bound to it.
CQelStringPool* PoolFor(CExpressionScope* parent, CGenerator* generator) {
  // The parent's pool wins even when a generator is passed as well. One pool along the chain lets
  // DefineLike share stored names instead of copying them.
  if (parent) return &parent->GetPool();
  return generator ? &generator->GetPool() : nullptr;
}
}  // namespace

CExpressViewScope::CExpressViewScope(CExpressionScope* parent, CGenerator* generator,
                                     CClientFunctions* hostFunctions, CParseListener* listener)
    : CExpressionScope(parent, hostFunctions, PoolFor(parent, generator), listener),
      fGenerator(GeneratorFor(parent, generator)) {}

CExpressViewScope::~CExpressViewScope() = default;

// The flags are set whether or not constants are wanted. A child scope can leave the constants
// out, since look-ups reach its parent's.
void CExpressViewScope::DefineBuiltinConstants(bool define) {
  SetLogicFlag(true);
  SetFunctionsFlag(true);
  if (!define) return;
  static constexpr struct {
    const char* name;
    int32_t value;
  } kConstants[] = {
      {"true", 1},         {"false", 0},        {"align_fill", 1},         {"align_left", 4},
      {"align_right", 5},  {"align_center", 2}, {"align_proportional", 3}, {"align_top", 4},
      {"align_bottom", 5}, {"frame_none", 0},   {"frame_bevel", 1},        {"frame_rectangle", 2},
      {"place_column", 0}, {"place_row", 1},    {"place_offscreen", 2},
  };
  for (const auto& c : kConstants) DefineConstant(c.name, c.value);
}

std::unique_ptr<CExpressViewScope> CreateQelViewScope(CExpressionScope* parent,
                                                      CGenerator* generator,
                                                      CClientFunctions* hostFunctions,
                                                      CParseListener* listener,
                                                      bool defineBuiltins) {
  auto scope = std::make_unique<CExpressViewScope>(parent, generator, hostFunctions, listener);
  scope->DefineBuiltinConstants(defineBuiltins);
  return scope;
}

}  // namespace Ormund
