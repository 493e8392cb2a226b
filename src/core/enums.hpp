// The enumerations shared by the kit, the mediation library and the cross-promotion system.
// Every one is a 32-bit signed enumeration with fixed values; where an enumerator is sent to a
// server, shown or used as a scene name, its text is NameOf(value), spelled exactly as declared.
// TryParse matches that text exactly (case-sensitive) and leaves the output alone on failure.
// A value outside the declared range (a server may send one; some fields store it unchecked)
// has no name: NameOf answers "" for it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace VelmarInteractive::Shared {

enum class Orientation : int32_t { Landscape = 0, Portrait = 1 };  // screen orientation of the game

enum class Brands : int32_t { Vorlane = 0, Quillby = 1, Hestrom = 2, Dunmere = 3 };  // studio brand

enum class Platforms : int32_t { Google = 0, Apple = 1, Amazon = 2, UDP = 3 };  // store channel

// Store category of the game.
enum class ProjectCategory : int32_t {
  Action = 0, Adventure = 1, Arcade = 2, Board = 3, Card = 4, Casino = 5, Casual = 6,
  Education = 7, Music = 8, Puzzle = 9, Racing = 10, RolePlaying = 11, Simulation = 12,
  Sports = 13, Strategy = 14, Trivia = 15, Word = 16
};

// What a placement shows: a network ad, a house ad, or both alternating.
enum class PlacementTypes : int32_t { Network = 0, CrossPromo = 1, Both = 2 };

// The screens at which an ad may be shown.
enum class PlacementNames : int32_t {
  MainMenu = 0, LevelSelection = 1, PlayerSelection = 2, LoadingScreen = 3, PauseScreen = 4,
  LevelComplete = 5, LevelFailed = 6
};

// Kinds of ad; there is deliberately no enumerator 0.
enum class AdTypes : int32_t { ICON = 1, INTERSTITIAL = 2, NATIVE = 3, VIDEO = 4, BANNER = 5, REWARDED = 6 };

const char* NameOf(Orientation v);
const char* NameOf(Brands v);
const char* NameOf(Platforms v);
const char* NameOf(ProjectCategory v);
const char* NameOf(PlacementTypes v);
const char* NameOf(PlacementNames v);
const char* NameOf(AdTypes v);
bool TryParse(std::string_view text, Orientation& out);
bool TryParse(std::string_view text, Brands& out);
bool TryParse(std::string_view text, Platforms& out);
bool TryParse(std::string_view text, ProjectCategory& out);
bool TryParse(std::string_view text, PlacementTypes& out);
bool TryParse(std::string_view text, PlacementNames& out);
bool TryParse(std::string_view text, AdTypes& out);

}  // namespace VelmarInteractive::Shared

namespace VelmarInteractive::Tessary {

// The game's scenes; the name of GamePlay is the gameplay scene's name.
enum class Scenes : int32_t { SplashScreen = 0, MainMenu = 1, LoadingScreen = 2, PlayerSelection = 3, GamePlay = 4 };

enum class GameMode : int32_t { LevelMode = 0, SurvivalMode = 1 };  // declared for the kit; unused here

// Music and sound-effect kinds.
enum class SoundType : int32_t {
  GameSplash = 0, MenusMusic = 1, GamePlayMusic = 2, LevelComplete = 3, LevelFailed = 4,
  ButtonPressed = 5, CountDown = 6, VirtualItemPurchased = 7
};

// How a player skin is unlocked: free, by reaching a level, or with coins.
enum class ItemPurchaseTypes : int32_t { None = 0, LevelBased = 1, VirtualItem = 2 };

enum class CurrencyTypes : int32_t { Coins = 0, Other = 1 };  // in-game currencies

enum class RewardMultipliers : int32_t { Level = 0, Score = 1 };  // what a level reward is multiplied by

// Scope of the project's house-ad campaign.
enum class CampaignType : int32_t { LocalCampaign = 0, BrandCampaign = 1, CategoryCampaign = 2, UniversalCampaign = 3 };

const char* NameOf(Scenes v);
const char* NameOf(GameMode v);
const char* NameOf(SoundType v);
const char* NameOf(ItemPurchaseTypes v);
const char* NameOf(CurrencyTypes v);
const char* NameOf(RewardMultipliers v);
const char* NameOf(CampaignType v);
bool TryParse(std::string_view text, Scenes& out);
bool TryParse(std::string_view text, GameMode& out);
bool TryParse(std::string_view text, SoundType& out);
bool TryParse(std::string_view text, ItemPurchaseTypes& out);
bool TryParse(std::string_view text, CurrencyTypes& out);
bool TryParse(std::string_view text, RewardMultipliers& out);
bool TryParse(std::string_view text, CampaignType& out);

}  // namespace VelmarInteractive::Tessary
