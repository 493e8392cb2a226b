// The pass chain: the team-mates in passing order, the aim marker the joystick slides, the
// kick with its speed tiers and effects, and what happens when a flight ends (the next pass,
// or the win). One per level scene.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/audio.hpp"
#include "engine/component.hpp"
#include "engine/material.hpp"
#include "engine/object.hpp"
#include "engine/physics.hpp"
#include "engine/ui.hpp"

namespace engine {
class SceneObject;
}

class BallRotater;

class PlayerController : public engine::Component {
 public:
  // Entry 0 holds the ball at the start; the ball arriving at the last entry wins. Entries named
  // "Goal" keep their own look when skins are applied.
  std::vector<engine::Ref<engine::SceneObject>> players;
  engine::Ref<engine::SceneObject> AimObj;  // the aim marker; its world x follows the joystick
  float multipler = 1;                      // joystick axis / multipler = the aim marker's world x
  engine::Ref<engine::SceneObject> line;    // the aim line; its line renderer shows while aiming
  engine::Ref<engine::SceneObject> StartPoint, EndPoint, MidPoint;  // the flight's control points
  engine::Ref<BallRotater> rotater;         // the ball's spin
  engine::Ref<engine::PhysicsBody> ballRig;  // the ball's body (it also carries the flight, trail, ...)
  std::vector<engine::Ref<engine::SceneObject>> particales;  // win celebration, switched on at the win
  engine::Ref<engine::SoundSource> kickSource;  // unassigned: the source on "KickSound"
  engine::Ref<engine::SoundSource> Win;         // unassigned: the source on "WinSound"
  engine::Ref<engine::SceneObject> FireParticles;  // the ball's fire, from the fourth kick
  engine::Ref<engine::Text> levelNumber;         // unassigned: the text on "LevelNoText"
  engine::Ref<engine::Slider> Slider;            // kicks made; unassigned: the slider on "Slider"
  bool isGameOver = false;       // set by the ball's lose path; stops the chain from advancing
  bool isControlsActive = true;  // gates the aim update
  int32_t currentPlayerIndex = 0;  // the team-mate who holds the ball
  int32_t turnCounter = 2;         // always currentPlayerIndex + 2
  engine::Ref<engine::SceneObject> JoyStick;  // unassigned: the object tagged "joyStick" (cached)
  engine::Material mat;            // the skin every team-mate wears
  int32_t kickCounter = 0;         // kicks made in this level

  // The kick: haptic tap, slow motion for the last pass from saved level 3 on, kick sound,
  // the kicker's "Shot" animation, one more kick counted.
  void Kick();
  // End of a flight: the win if the ball reached the last entry, else the next pass is set up.
  void swtichToNextPlayer();
  void EnableAim();   // shows the aim line and picks the speed tier for this kick
  void DisableAim();  // hides the aim line and the joystick
  void ActiveControls();    // shows the joystick
  void DeActiveControls();  // hides the joystick
  // Binds the progress slider (maximum: chain length − 1) and shows the saved level + 1.
  void FindSlider();
  // Dresses every team-mate but "Goal" entries in the selected skin.
  void SetSkins();

  // Enable steps: sound look-ups, aim line hidden, FindSlider 0.1 s later, SetSkins.
  void OnEnable() override;
  // Aiming, every physics step.
  void FixedUpdate() override;

 private:
  void GameWonSteps();
  engine::SceneObject* Joystick();
  bool warnedSkin_ = false;
  bool warnedMultiplier_ = false;
  bool warnedHud_ = false;
};
