/*
 * Checks that a default runtime runs for a second and counts frames.
 */
#include <gtest/gtest.h>
#include "engine/runtime.hpp"
TEST(Smoke, Runs) { engine::Runtime rt; rt.Run(1); EXPECT_GT(rt.frame(), 0u); }
