// The store's review prompt: asks the player to rate the game. On the desktop it is an in-game
// prompt whose Rate button opens the store page. One door, Get(), with Install() for tests and
// ports, like the other native services.
#pragma once

#include <memory>
#include <string>

#include "engine/component.hpp"
#include "engine/object.hpp"

namespace platform {

class ReviewPrompt {
 public:
  virtual ~ReviewPrompt() = default;

  static ReviewPrompt& Get();  // the process's prompt; the in-game one on first use
  static void Install(std::unique_ptr<ReviewPrompt> prompt);

  // Asks for the prompt now. storePage is where rating happens (device prompts rate in place and
  // ignore it). Like the stores' own prompts this may show nothing: a request while a prompt is
  // open is dropped.
  virtual void RequestReview(const std::string& storePage) = 0;
};

// The root of the desktop review prompt.
class ReviewPanel final : public engine::Component {
 public:
  std::string storePage;

  void Rate();    // closes the prompt and opens storePage through engine::App::OpenURL
  void NotNow();  // closes the prompt
};

class InGameReviewPrompt final : public ReviewPrompt {
 public:
  static constexpr int kSortOrder = 5900;  // above the screens and ads, below the alerts

  void RequestReview(const std::string& storePage) override;

  ReviewPanel* openPanel() const { return panel_.get(); }  // the open prompt, or nullptr
  int requests() const { return requests_; }               // requests received, shown or not

 private:
  engine::Ref<ReviewPanel> panel_;
  int requests_ = 0;
};

}  // namespace platform
