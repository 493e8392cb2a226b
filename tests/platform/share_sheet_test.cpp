// The desktop share sheet: Copy puts the text and link on the clipboard and reports shared,
// Close and the backdrop report the closed result, each sheet reports exactly once, and a new
// sheet closes one still open.
#include <gtest/gtest.h>

#include <vector>

#include "engine/runtime.hpp"
#include "engine/scene_object.hpp"
#include "engine/ui.hpp"
#include "platform/share_sheet.hpp"
#include "service_slots.hpp"

namespace {

// Opens the in-game share sheet, ends it by button click, direct copy or a second request, and
// checks the reported results and the clipboard text. Result callbacks append to vectors, so a
// repeated report shows up as an extra element. The sheet is declared after the runtime and is
// therefore destroyed before it.
class ShareSheetTest : public ::testing::Test {
 protected:
  void TearDown() override { ResetServices<platform::ShareSheet, platform::InGameShareSheet::CopiedText>(); }
  // Searches the open panel's children by object name and gives nullptr when none matches; a panel
  // must be open, since openPanel() is dereferenced unchecked.
  engine::Button* Button(const char* name) {
    for (auto* b : sheet.openPanel()->gameObject().GetComponentsInChildren<engine::Button>())
      if (b->gameObject().name() == name) return b;
    return nullptr;
  }
  engine::Runtime rt;
  platform::InGameShareSheet sheet;
  std::vector<int> results;
  platform::ShareRequest request{"Pass Chain - Google Store \nCome play", "https://play.example.com/app", {10, 20}};
};

TEST_F(ShareSheetTest, EachWayOfEndingReportsItsResultOnce) {
  struct Case {
    const char* button;
    int result;
    bool copies;
  };
  for (const Case& c : std::vector<Case>{{"CopyButton", platform::ShareSheet::kShared, true},
                                         {"CloseButton", platform::ShareSheet::kClosed, false},
                                         {"Backdrop", platform::ShareSheet::kClosed, false}}) {
    SCOPED_TRACE(c.button);
    // Clears the text copied by the first row; the later rows expect an empty clipboard.
    ResetServices<platform::ShareSheet, platform::InGameShareSheet::CopiedText>();
    results.clear();
    sheet.Share(request, [this](int r) { results.push_back(r); });
    ASSERT_NE(sheet.openPanel(), nullptr);
    engine::Button* b = Button(c.button);
    ASSERT_NE(b, nullptr);
    b->Click();
    // The second click comes before any frame step and must not add another result.
    b->Click();
    EXPECT_EQ(results, std::vector<int>{c.result});
    EXPECT_EQ(platform::InGameShareSheet::clipboard(),
              c.copies ? "Pass Chain - Google Store \nCome play\nhttps://play.example.com/app" : "");
    rt.Step(1.0 / 60);
    EXPECT_EQ(sheet.openPanel(), nullptr);
  }
}

TEST_F(ShareSheetTest, ANewSheetClosesTheOpenOne) {
  std::vector<int> first, second;
  sheet.Share(request, [&](int r) { first.push_back(r); });
  sheet.Share({"only text", "", {}}, [&](int r) { second.push_back(r); });
  // The first sheet reports closed during the second Share call, with no frame step between.
  EXPECT_EQ(first, std::vector<int>{platform::ShareSheet::kClosed});
  sheet.openPanel()->Copy();
  EXPECT_EQ(second, std::vector<int>{platform::ShareSheet::kShared});
  // With an empty link the text is copied alone, without the line break that otherwise precedes
  // the link.
  EXPECT_EQ(platform::InGameShareSheet::clipboard(), "only text");
}

}  // namespace
