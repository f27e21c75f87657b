// The user's thousands separator comes from the environment's LC_NUMERIC,
// whatever the process's own numeric locale is.
#include <gtest/gtest.h>

#include <clocale>

#include "desktop/user_number_format.h"
#include "desktop/user_time_format.h"
#include "support/environment.h"

namespace vask {
namespace {

TEST(GroupThousands, GroupsOfThreeFromTheRight) {
    EXPECT_EQ(group_thousands(0, ","), "0");
    EXPECT_EQ(group_thousands(999, ","), "999");
    EXPECT_EQ(group_thousands(1000, ","), "1,000");
    EXPECT_EQ(group_thousands(123456, ","), "123,456");
    EXPECT_EQ(group_thousands(1234567, "."), "1.234.567");
    EXPECT_EQ(group_thousands(1234567, ""), "1234567");
    EXPECT_EQ(group_thousands(UINT64_MAX, ","), "18,446,744,073,709,551,615");
}

TEST(UserThousandsSeparator, ComesFromLcAllThenLcNumericThenLangNotFromTheProcessLocale) {
    if (!locale_installed("en_US.UTF-8") || !locale_installed("de_DE.UTF-8"))
        GTEST_SKIP() << "en_US.UTF-8 and de_DE.UTF-8 are needed (scripts/install-test-tools)";
    // The desktop program keeps its own numbers in the C locale.
    std::setlocale(LC_NUMERIC, "C");
    test::ScopedEnvironment env{{"LC_ALL", nullptr}, {"LC_NUMERIC", nullptr}, {"LANG", "de_DE.UTF-8"}};
    EXPECT_EQ(user_thousands_separator(), ".");
    env.set("LC_NUMERIC", "en_US.UTF-8");
    EXPECT_EQ(user_thousands_separator(), ",");
    env.set("LC_ALL", "de_DE.UTF-8");
    EXPECT_EQ(user_thousands_separator(), ".");
    env.set("LC_ALL", "");  // empty counts as unset
    EXPECT_EQ(user_thousands_separator(), ",");
    env.set("LC_NUMERIC", "C");
    EXPECT_EQ(user_thousands_separator(), "");
    env.set("LC_NUMERIC", "xx_NOWHERE.UTF-8");  // not installed: the C locale's
    EXPECT_EQ(user_thousands_separator(), "");
}

}  // namespace
}  // namespace vask
