// The device's share sheet: hands a text and a link to the services the player chooses. On the
// desktop it is an in-game panel that copies both to the clipboard. One door, Get(), with
// Install() for tests and ports, like the other native services.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/component.hpp"
#include "engine/math.hpp"
#include "engine/object.hpp"

namespace platform {

// What to share.
struct ShareRequest {
  std::string text;           // message body (may hold line breaks)
  std::string link;           // address shared with it; may be empty
  engine::Vec2 anchor{0, 0};  // screen pixel the popover points at (tablets); the desktop ignores it
};

class ShareSheet {
 public:
  static constexpr int kClosed = 0;  // closed without sharing: the only named result
  static constexpr int kShared = 1;  // shared (on the desktop: copied to the clipboard)

  // Receives the result, on the main thread, once the sheet is gone.
  using Completion = std::function<void(int result)>;

  virtual ~ShareSheet() = default;

  static ShareSheet& Get();  // the process's share sheet; the in-game panel on first use
  static void Install(std::unique_ptr<ShareSheet> sheet);

  // Shows the sheet; exactly one result is reported per call (a call while one is open closes
  // the open one with kClosed first).
  virtual void Share(const ShareRequest& request, Completion done) = 0;
};

// The root of the desktop share panel.
class SharePanel final : public engine::Component {
 public:
  ShareRequest request;

  void Copy();   // copies text and link to the clipboard and reports kShared
  void Close();  // reports kClosed

 private:
  friend class InGameShareSheet;
  void Finish(int result);
  ShareSheet::Completion done_;
  bool answered_ = false;
};

class InGameShareSheet final : public ShareSheet {
 public:
  static constexpr int kSortOrder = 5900;  // above the screens and ads, below the alerts

  void Share(const ShareRequest& request, Completion done) override;

  SharePanel* openPanel() const { return panel_.get(); }  // the open panel, or nullptr

  // What Copy() put on the clipboard: the text, a line break and the link (the text alone when
  // there is no link). Kept here too, so a run without a video subsystem still has it.
  static const std::string& clipboard();
  // Where that text is kept: a slot of the process's services (engine/service_slots.hpp).
  struct CopiedText {
    std::string text;
  };
  // The clipboard form of a request.
  static std::string ClipboardText(const ShareRequest& request);

 private:
  friend class SharePanel;
  static void SetClipboard(const std::string& text);
  engine::Ref<SharePanel> panel_;
};

}  // namespace platform
