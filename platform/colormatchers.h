// The colour matchers registered with the system colour engine: values of
// one registry key, each naming a matcher by up to four characters and
// giving the path of its library, whose description text the library
// reports. This host registers none; tests install a table of their own.
#pragma once

#include <string>
#include <vector>

namespace platform {

struct ColorMatcherValue {
  std::string name;      // the value's name: the matcher's code
  bool isString = true;  // a string value (others are not matchers)
  std::string data;      // the library's path
};

struct ColorMatcherHost {
  // False when the matchers' key cannot be opened.
  bool (*readValues)(std::vector<ColorMatcherValue>& values) = nullptr;
  // The matcher library's description text, single-byte Windows text;
  // false when the library cannot be loaded.
  bool (*describe)(const std::string& library, std::string& text) = nullptr;
};

[[nodiscard]] bool ReadColorMatcherValues(std::vector<ColorMatcherValue>& values);
[[nodiscard]] bool DescribeColorMatcher(const std::string& library, std::string& text);

// Null: back to the host's answers.
void SetColorMatcherHostForTesting(const ColorMatcherHost* host);

}  // namespace platform
