// The layout language's statement list and evaluators over a text. The
// first byte picks the entry (bits 0-2: the statement list as layout
// texts are parsed, with both syntax flags set, or one of the five
// evaluation entry points), whether the scope lies inside an outer scope
// of constants (bit 3) and whether the program's functions can be called
// (bit 4). Only the language's own error may come out.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "fuzz/fuzz_check.h"
#include "ormund/layout/qel/CExpressionScope.h"
#include "ormund/layout/qel/QelProperties.h"

namespace {

using namespace Ormund;

// Runs statements as a layout text is parsed.
class LayoutScope : public CExpressionScope {
 public:
  LayoutScope(CExpressionScope* parent, CClientFunctions* host)
      : CExpressionScope(parent, host, nullptr, nullptr) {
    SetLogicFlag(true);
    SetFunctionsFlag(true);
  }
  void Run(const char* text) {
    const char* p = text;
    (void)ParseStatementList(p);
  }
};

// A function of the program: the sum of its arguments' integers.
class Functions : public CClientFunctions {
 public:
  int32_t Call(const char* name, CExpressionScope& arguments) override {
    int32_t sum = int32_t(std::strlen(name));
    arguments.ForEachVariable([&](const QelVariable& v) {
      sum = int32_t(uint32_t(sum) + uint32_t(v.integer));
    });
    return sum;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 16)) return 0;
  const uint8_t control = data[0];
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);

  Functions functions;
  CClientFunctions* host = (control & 16) ? &functions : nullptr;
  std::unique_ptr<CExpressionScope> outer;
  if (control & 8) {
    outer = NewExpressionScope(nullptr);
    outer->DefineConstant("zero", 0);
    outer->DefineConstant("one", 1);
    outer->DefineConstant("width", 640);
    outer->DefineString("title", "Tintwell");
  }
  LayoutScope scope(outer.get(), host);
  try {
    switch ((control & 7) % 6) {
      case 0:
        scope.Run(text.c_str());
        break;
      case 1:
        scope.EvaluateStatements(text.c_str());
        break;
      case 2:
        (void)scope.EvaluateInteger(text.c_str());
        break;
      case 3:
        (void)scope.EvaluateBoolean(text.c_str());
        break;
      case 4:
        (void)scope.EvaluateString(text.c_str());
        break;
      default:
        (void)scope.CheckBoolean(text.c_str());
        break;
    }
  } catch (const std::logic_error&) {
    // The language's error for a text it cannot take.
  }
  (void)scope.ListVariables();
  return 0;
}
