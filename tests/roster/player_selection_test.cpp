// The player selection: unlock records at entry, the refresh of the entry on show, paging,
// coin purchases with their alerts, the grid tiles, the screen ad by entry count, locking off,
// and the skin the team wears.
#include <gtest/gtest.h>

#include "core/game_manager.hpp"
#include "engine/log.hpp"
#include "roster/roster_fixture.hpp"

namespace {

TEST_F(RosterTest, DebugModelShown) {
  Build();
  Enter();
  ASSERT_TRUE(selection->Players[0].PlayerObject);
  EXPECT_TRUE(selection->Players[0].PlayerObject->activeInHierarchy());
  EXPECT_TRUE(selection->isLive());
}

}  // namespace
