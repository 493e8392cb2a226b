// The authored monetization content: the consent dialogue and the house-ad views in both
// orientations, the analytics SDK's settings object, and the factory the game manager uses to
// create the mediation facade.
// Call RegisterMonetizationContent() once before the first frame.
#pragma once

namespace engine {
class SceneObject;
}

namespace game {

// Registers everything below and installs GameManager::CreatePallora / PalloraExists.
// Registering again replaces it (safe for tests that build several runtimes).
void RegisterMonetizationContent();

// Registers the two consent dialogue templates (landscape and portrait).
void RegisterConsentTemplates();
// Registers the ten house-ad view templates (five forms, portrait and landscape).
void RegisterHouseAdTemplates();
// Registers the analytics SDK's settings object template.
void RegisterAnalyticsSettingsTemplate();

// The consent dialogue under parent: a modal canvas, built inactive, whose root carries the
// ConsentDialogue controller with every control bound.
engine::SceneObject* BuildConsentDialogue(engine::SceneObject* parent, bool portrait);

// Canvas order of the consent dialogue: above every screen, below the fader.
inline constexpr int kConsentSortOrder = 900;

}  // namespace game
