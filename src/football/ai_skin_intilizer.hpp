// Dresses the defenders below this object in a random skin that differs from the player's.
#pragma once

#include <vector>

#include "engine/component.hpp"
#include "engine/material.hpp"
#include "engine/object.hpp"

namespace engine {
class SceneObject;
}

class TSY_GamePlay;

class AiSkinIntilizer : public engine::Component {
 public:
  // The renderable body of each defender: below every direct child of this object, the object
  // reached by child 0, then its child 1, then its child 0.
  std::vector<engine::Ref<engine::SceneObject>> AiBodies;
  engine::Material AiMat;                  // the skin chosen
  engine::Ref<TSY_GamePlay> tsy_GamePlay;  // unassigned: the scene's level controller
  bool isBodiesIntialize = false;          // AiBodies has been built

  // Chooses AiMat uniformly among the skins other than the player's whose kit every common
  // colour vision tells apart from the team's (football::KitsTellApart; skins without a kit
  // count as apart), else the other kit that stands out most. With no other skin the player's
  // own is used (and a warning says so); with no skins at all AiMat is left as it is.
  void GetRandomAiSkin();
  // Puts AiMat on the renderer of every body.
  void SetAiSkin();

  // Every time it is enabled: the bodies (first time only), a new skin, dressed.
  void OnEnable() override;

 private:
  bool haveSkin_ = false;
};
