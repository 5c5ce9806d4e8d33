#include "source/app/TWFileNames.h"

namespace Project {

void EnsureRecipeExtension(Ormund::CString& name) {
  if (!name.EndsWithCString(".dcpr", false))
    name.Append(Ormund::CString(".dcpr"));
}

void MakeSafeFileName(Ormund::CString& name) {
  static const struct {
    const char* from;
    const char* to;
  } kReplacements[] = {{"/", "_"}, {"\\", "_"}, {":", "-"},
                       {"*", "-"}, {"?", "-"},  {"\"", "'"},
                       {"<", "("}, {">", ")"},  {"|", "_"}};
  for (const auto& r : kReplacements)
    (void)name.ReplaceAll(Ormund::CString(r.from), Ormund::CString(r.to));
}

}  // namespace Project
