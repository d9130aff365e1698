#include <gtest/gtest.h>

#include <cstdlib>

// The display suite needs an X server; the test command provides a private Xvfb when none is set.
TEST(DisplayEnvironment, DisplayIsSet) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr);
}
