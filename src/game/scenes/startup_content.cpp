/*
 * Hands over functions rather than built objects, so registering creates no scene here; each
 * builder makes its objects when it is called.
 */
#include "game/scenes/startup_content.hpp"

#include "core/enums.hpp"
#include "core/game_manager.hpp"
#include "engine/scene_loader.hpp"
#include "game/screens/monetization_content.hpp"
#include "engine/scene_object.hpp"
#include "screens/fade_system.hpp"

namespace game {

void RegisterStartupContent() {
  using VelmarInteractive::Tessary::Scenes;
  RegisterFaderTemplates();
  RegisterMonetizationContent();  // consent dialogue, analytics settings, the facade factory
  engine::SceneLoader::Register(NameOf(Scenes::SplashScreen), BuildSplashScene);
  engine::SceneLoader::Register(NameOf(Scenes::GamePlay), BuildGamePlayScene);
  engine::SceneLoader::Register(NameOf(Scenes::LoadingScreen), BuildLoadingScene);
  // Captures nothing, so it stays valid after this function returns; each call creates another
  // FadeSystem object.
  GameManager::CreateFadeSystem = [] { engine::SceneObject::Create("FadeSystem")->AddComponent<FadeSystem>(); };
}

}  // namespace game
