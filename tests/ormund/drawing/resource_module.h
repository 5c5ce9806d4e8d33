// Puts a resource module in place for one test and the previous one back
// after it.
#pragma once

#include "ormund/core/CResourceFile.h"

namespace twtest {

class ScopedResourceModule {
 public:
  explicit ScopedResourceModule(Ormund::ResourceModuleHandle module)
      : old_(Ormund::ResourceModule()) {
    Ormund::SetResourceModule(module);
  }
  ~ScopedResourceModule() { Ormund::SetResourceModule(old_); }
  ScopedResourceModule(const ScopedResourceModule&) = delete;
  ScopedResourceModule& operator=(const ScopedResourceModule&) = delete;

 private:
  Ormund::ResourceModuleHandle old_;
};

}  // namespace twtest
