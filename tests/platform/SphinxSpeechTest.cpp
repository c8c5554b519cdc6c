#include <gtest/gtest.h>

// Filled in with the backend.
TEST(Placeholder, Builds) {}
