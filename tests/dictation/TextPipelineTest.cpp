#include <gtest/gtest.h>

// Filled in with the unit.
TEST(Placeholder, Builds) {}
