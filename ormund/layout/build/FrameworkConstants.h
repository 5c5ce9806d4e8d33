// The framework's named layout constants (kView_, kBind_, kWin_, kFrame,
// kAlign_ and the other families): defined in every build's top scope
// before the builders' own and before the text is evaluated, so that texts
// write option words, kinds and styles by name.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Ormund {

class CQelBuildContext;

struct CQelNamedConstant {
  const char* name;
  int32_t value;
};

// The table in definition order.
[[nodiscard]] const CQelNamedConstant* FrameworkLayoutConstants(size_t& count);

// Defines every constant of the table through the context.
void DefineFrameworkLayoutConstants(const CQelBuildContext& context);

}  // namespace Ormund
