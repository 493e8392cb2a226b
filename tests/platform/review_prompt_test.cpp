// The desktop review prompt: Rate opens the store page through the app's URL opener, Not Now
// opens nothing, and a request while a prompt is up is dropped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app.hpp"
#include "engine/runtime.hpp"
#include "engine/scene_object.hpp"
#include "engine/ui.hpp"
#include "platform/review_prompt.hpp"

namespace {

// Answers the in-game review prompt as a player would and records the addresses it tries to open.
// The recording opener captures this fixture, so TearDown removes it before `opened` is destroyed.
// A click opens the page at once, while the panel is checked to be gone after the next frame step.
class ReviewPromptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::App::SetUrlOpener([this](const std::string& url) { opened.push_back(url); });
  }
  void TearDown() override { engine::App::SetUrlOpener(nullptr); }
  // Needs an open panel, since openPanel() is dereferenced unchecked. Gives null when no button
  // has that name.
  engine::Button* Button(const char* name) {
    for (auto* b : prompt.openPanel()->gameObject().GetComponentsInChildren<engine::Button>())
      if (b->gameObject().name() == name) return b;
    return nullptr;
  }
  engine::Runtime rt;
  platform::InGameReviewPrompt prompt;
  std::vector<std::string> opened;
};

TEST_F(ReviewPromptTest, RateOpensTheStorePageAndNotNowDoesNot) {
  const std::string page = "https://play.example.com/store/apps/details?id=com.velmarinteractive.passchain";
  prompt.RequestReview(page);
  ASSERT_NE(prompt.openPanel(), nullptr);
  Button("NotNowButton")->Click();
  rt.Step(1.0 / 60);
  EXPECT_EQ(prompt.openPanel(), nullptr);
  EXPECT_TRUE(opened.empty());

  prompt.RequestReview(page);
  // Looked up once and kept, because Button() needs an open panel and the first click already ends
  // this one. The second click must not open the page again.
  engine::Button* rate = Button("RateButton");
  rate->Click();
  rate->Click();
  rt.Step(1.0 / 60);
  EXPECT_EQ(opened, std::vector<std::string>{page});
  EXPECT_EQ(prompt.openPanel(), nullptr);
}

TEST_F(ReviewPromptTest, ARequestWhileOneIsUpIsDropped) {
  prompt.RequestReview("https://a.example.com/");
  platform::ReviewPanel* first = prompt.openPanel();
  prompt.RequestReview("https://b.example.com/");
  EXPECT_EQ(prompt.openPanel(), first);
  // A dropped request is counted too, so this number tells how often the game asked and not how
  // many prompts were shown.
  EXPECT_EQ(prompt.requests(), 2);
  prompt.openPanel()->Rate();
  // The second request leaves no trace in the open panel: Rate still opens the first address.
  EXPECT_EQ(opened, std::vector<std::string>{"https://a.example.com/"});
}

}  // namespace
