/*
 * Checks the queries for registered colour matchers: this host has none, and an installed host's
 * two functions answer in its place until it is removed.
 */
#include "platform/colormatchers.h"

#include <gtest/gtest.h>

namespace colormatchers_test {

// One value is a string and the other is not, so the test can see `isString` carried through.
bool TwoValues(std::vector<platform::ColorMatcherValue>& values) {
  values = {{"ABCD", true, "a.dll"}, {"WXYZ", false, "b.dll"}};
  return true;
}

bool OnlyA(const std::string& library, std::string& text) {
  if (library != "a.dll") return false;
  text = "A matcher";
  return true;
}

TEST(ColorMatchers, ThisHostRegistersNone) {
  // Both outputs start filled to show that a failing query clears them.
  std::vector<platform::ColorMatcherValue> values{{"left", true, "over"}};
  EXPECT_FALSE(platform::ReadColorMatcherValues(values));
  EXPECT_TRUE(values.empty());
  std::string text = "left over";
  EXPECT_FALSE(platform::DescribeColorMatcher("a.dll", text));
  EXPECT_TRUE(text.empty());
}

TEST(ColorMatchers, AnInstalledHostAnswersUntilRemoved) {
  platform::ColorMatcherHost host;
  host.readValues = TwoValues;
  host.describe = OnlyA;
  platform::SetColorMatcherHostForTesting(&host);
  std::vector<platform::ColorMatcherValue> values;
  ASSERT_TRUE(platform::ReadColorMatcherValues(values));
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[0].name, "ABCD");
  EXPECT_FALSE(values[1].isString);
  std::string text;
  EXPECT_TRUE(platform::DescribeColorMatcher("a.dll", text));
  EXPECT_EQ(text, "A matcher");
  EXPECT_FALSE(platform::DescribeColorMatcher("b.dll", text));
  // A host without the description call describes nothing.
  host.describe = nullptr;
  // Clearing the member after installation takes effect, because the host is held by pointer;
  // `host` must therefore stay alive until it is removed.
  EXPECT_FALSE(platform::DescribeColorMatcher("a.dll", text));
  platform::SetColorMatcherHostForTesting(nullptr);
  EXPECT_FALSE(platform::ReadColorMatcherValues(values));
}

}  // namespace colormatchers_test
