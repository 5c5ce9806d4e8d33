/*
 * Both queries empty their output, then ask the installed table, whose address is loaded once per
 * call so that a swap midway cannot mix two tables; with no table or a null member they return
 * false.
 */
#include "platform/colormatchers.h"

#include <atomic>

namespace platform {

namespace {

std::atomic<const ColorMatcherHost*> gInstalledMatchers{nullptr};

}  // namespace

bool ReadColorMatcherValues(std::vector<ColorMatcherValue>& values) {
  values.clear();
  const ColorMatcherHost* host = gInstalledMatchers.load();
  return host && host->readValues && host->readValues(values);
}

bool DescribeColorMatcher(const std::string& library, std::string& text) {
  text.clear();
  const ColorMatcherHost* host = gInstalledMatchers.load();
  return host && host->describe && host->describe(library, text);
}

void SetColorMatcherHostForTesting(const ColorMatcherHost* host) { gInstalledMatchers.store(host); }

}  // namespace platform
