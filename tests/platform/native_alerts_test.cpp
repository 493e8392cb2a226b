// In-game alert dialogs: the completion gets the pressed button's text, once, and the panel is
// modal while it is up.
#include <gtest/gtest.h>

#include "engine/runtime.hpp"
#include "engine/scene_object.hpp"
#include "engine/ui.hpp"
#include "engine/ui_builder.hpp"
#include "platform/in_game_alerts.hpp"

namespace {

// Opens alerts and answers them as a player would, through the button with a given text or by
// index on the panel. openPanels lists the alerts still waiting for an answer, oldest first, and
// the completion runs within the press, before any frame is stepped. The last test leaves its
// alerts unanswered and looks only at how they are layered over the game.
class NativeAlertsTest : public ::testing::Test {
 protected:
  engine::Runtime rt;
  platform::InGameAlerts alerts;
};

TEST_F(NativeAlertsTest, TheCompletionReceivesThePressedButtonsText) {
  const std::vector<std::string> labels = {"Later", "Rate now", "Never"};
  for (size_t pressed = 0; pressed < labels.size(); ++pressed) {
    SCOPED_TRACE(labels[pressed]);
    std::vector<std::string> answers;
    alerts.ShowAlert("Enjoying the game?", "Tell us what you think.", labels,
                     [&](const std::string& text) { answers.push_back(text); });
    auto panels = alerts.openPanels();
    ASSERT_EQ(panels.size(), 1u);
    platform::AlertPanel* panel = panels.back();
    ASSERT_EQ(panel->buttons.size(), labels.size());
    panel->ButtonWithText(labels[pressed])->Click();
    // The remainder picks another button each time: 0 leads to 1, and 2 wraps to 0. A second press
    // that got through would add a different text to the answers. No frame has run since the
    // click, so the panel can still be used.
    panel->Press((pressed + 1) % labels.size());  // a second press is ignored
    EXPECT_EQ(answers, std::vector<std::string>{labels[pressed]});
    rt.Step(1.0 / 60);
    EXPECT_TRUE(alerts.openPanels().empty()) << "the panel closes";
  }
}

TEST_F(NativeAlertsTest, OneButtonAndNoButtonForms) {
  std::string answer;
  alerts.ShowAlert("Saved", "Your progress is safe.", "OK", [&](const std::string& t) { answer = t; });
  alerts.openPanels().back()->Press(0);
  EXPECT_EQ(answer, "OK");

  answer.clear();
  // The vector is spelled out to choose the form that takes a list. An empty list still yields a
  // panel with an "OK" button, as an alert without buttons could not be dismissed.
  alerts.ShowAlert("Notice", "No buttons were given.", std::vector<std::string>{},
                   [&](const std::string& t) { answer = t; });
  // One panel, not two: the alert answered above no longer counts as open, though no frame has run
  // since.
  ASSERT_EQ(alerts.openPanels().size(), 1u);
  alerts.openPanels().back()->ButtonWithText("OK")->Click();
  EXPECT_EQ(answer, "OK");
}

TEST_F(NativeAlertsTest, ThePanelBlocksThePointerAndStacksOnTop) {
  // A button of the game right in the middle of the screen.
  engine::Canvas* game = engine::ui::MakeCanvas("Game", engine::Canvas::kPortraitReference, 0);
  engine::Button* under = engine::ui::MakeButton(&game->gameObject(), "Play", "Play", engine::ui::Place::Fill());
  alerts.ShowAlert("First", "", "OK", nullptr);
  alerts.ShowAlert("Second", "", "OK", nullptr);
  // No frame is stepped in this test, so the layout is run by hand before positions are read.
  rt.ui().Layout();
  const auto panels = alerts.openPanels();
  ASSERT_EQ(panels.size(), 2u);
  // The sort order decides who gets the pointer: the game's canvas has 0, the first alert more
  // than 1000, and the second more than the first.
  EXPECT_GT(panels[1]->GetComponent<engine::Canvas>()->sortOrder, panels[0]->GetComponent<engine::Canvas>()->sortOrder);
  EXPECT_GT(panels[0]->GetComponent<engine::Canvas>()->sortOrder, 1000);
  // Null and not some other control: the backdrop takes the hit but is not selectable itself.
  EXPECT_EQ(rt.ui().SelectableAt({3, 3}), nullptr) << "the backdrop covers the game's button";
  EXPECT_NE(rt.ui().SelectableAt({3, 3}), under);
  // The topmost control under the second alert's button is that button.
  const auto corners = panels[1]->buttons[0]->GetComponent<engine::UIRect>()->screenRect();
  EXPECT_EQ(rt.ui().SelectableAt(corners.center()), panels[1]->buttons[0].get());
}

}  // namespace
