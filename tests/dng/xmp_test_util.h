// Helpers shared by the tests of the DNG layer's XMP classes.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_memory.h"
#include "dng_test_util.h"

namespace xmptest {

using twtest::ErrorOf;

inline std::string BlockText(const std::unique_ptr<dng_memory_block>& block) {
  if (!block) return std::string();
  return std::string(static_cast<const char*>(block->Data()),
                     block->ByteCount());
}

// A minimal packet around `body`, which holds rdf:Description attributes
// and children.
inline std::string Packet(const std::string& attributes,
                          const std::string& children = "") {
  return "<x:xmpmeta xmlns:x=\"nelvo:ns:meta/\">"
         "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
         "<rdf:Description rdf:about=\"\" " +
         attributes + ">" + children +
         "</rdf:Description></rdf:RDF></x:xmpmeta>";
}

}  // namespace xmptest
