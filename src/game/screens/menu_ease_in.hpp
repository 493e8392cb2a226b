// The main menu's buttons come in with a short ease whenever the menu shows: they fade in one
// after another, quickly at first and settling gently. Only their opacity moves (never their
// place or size), so every button can be pressed all along, where it stands; with the "reduce
// motion" setting on they show at rest at once.
#pragma once

#include <vector>

#include "engine/component.hpp"
#include "engine/object.hpp"
#include "engine/scene_object.hpp"

namespace game {

class MenuEaseIn final : public engine::Component {
 public:
  static constexpr float kDuration = 0.28f;  // seconds of real time for one button
  static constexpr float kStagger = 0.03f;   // seconds between one button's start and the next's

  // Adds a button (or any UI object) to the ease, in the order they come in.
  void Add(engine::SceneObject* item);
  // Whether the ease has ended (every item at rest).
  bool done() const { return done_; }
  // Seconds of real time from the menu showing to the last item at rest.
  float length() const;

  void OnEnable() override;  // starts the ease (or puts everything at rest with reduced motion)
  void Update() override;

 private:
  void Apply(float elapsed);
  std::vector<engine::Ref<engine::SceneObject>> items_;
  float elapsed_ = 0;
  bool done_ = true;
};

}  // namespace game
