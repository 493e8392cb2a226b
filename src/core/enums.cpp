// Names of the shared enumerations: one table per enumeration, in value order.
#include "core/enums.hpp"

#include <array>
#include <utility>

namespace {

// Turns enumeration values into text and text back into values through one constant table per
// enumeration. The macro expands to a NameOf and a TryParse overload that hand the same table to
// the NameIn and ParseIn scans, so the two directions cannot disagree on a spelling. A new
// enumerator needs a row and a larger count here; without them it has no name and its text is not
// recognised.
template <typename E, size_t N>
using Table = std::array<std::pair<E, const char*>, N>;

// Compares stored values instead of indexing with v, so a value without a row yields "" and the
// numbering need not start at 0. The result points to a string literal, so callers never free it.
template <typename E, size_t N>
const char* NameIn(const Table<E, N>& table, E v) {
  for (const auto& [value, name] : table)
    if (value == v) return name;
  return "";
}

// Writes out only on a match, so the caller's earlier value survives a failure. The whole text
// must match, case included: "Portrait" gives 1, "portrait" returns false.
template <typename E, size_t N>
bool ParseIn(const Table<E, N>& table, std::string_view text, E& out) {
  for (const auto& [value, name] : table) {
    if (text == name) {
      out = value;
      return true;
    }
  }
  return false;
}

}  // namespace

// Expand it in the enumeration's own namespace, so that the functions define the header's
// declarations and unqualified calls find them through the argument's type.
#define PASSCHAIN_ENUM_FUNCS(E, TABLE)                                                    \
  const char* NameOf(E v) { return NameIn(TABLE, v); }                                  \
  bool TryParse(std::string_view text, E& out) { return ParseIn(TABLE, text, out); }

namespace VelmarInteractive::Shared {
namespace {
using O = Orientation;
// The count must equal the number of rows. Too many rows do not compile; too few leave trailing
// pairs with a null name, which ParseIn would then compare with the text.
constexpr Table<O, 2> kOrientation{{{O::Landscape, "Landscape"}, {O::Portrait, "Portrait"}}};
using B = Brands;
// The endpoints loader matches these names with the PrivacyPolicy keys and uses the value as an
// index into an array of four, so a fifth brand needs that array enlarged too.
constexpr Table<B, 4> kBrands{{{B::Vorlane, "Vorlane"}, {B::Quillby, "Quillby"}, {B::Hestrom, "Hestrom"},
                               {B::Dunmere, "Dunmere"}}};
using P = Platforms;
constexpr Table<P, 4> kPlatforms{{{P::Google, "Google"}, {P::Apple, "Apple"}, {P::Amazon, "Amazon"}, {P::UDP, "UDP"}}};
using C = ProjectCategory;
constexpr Table<C, 17> kCategory{{{C::Action, "Action"}, {C::Adventure, "Adventure"}, {C::Arcade, "Arcade"},
                                  {C::Board, "Board"}, {C::Card, "Card"}, {C::Casino, "Casino"},
                                  {C::Casual, "Casual"}, {C::Education, "Education"}, {C::Music, "Music"},
                                  {C::Puzzle, "Puzzle"}, {C::Racing, "Racing"}, {C::RolePlaying, "RolePlaying"},
                                  {C::Simulation, "Simulation"}, {C::Sports, "Sports"}, {C::Strategy, "Strategy"},
                                  {C::Trivia, "Trivia"}, {C::Word, "Word"}}};
using PT = PlacementTypes;
constexpr Table<PT, 3> kPlacementTypes{{{PT::Network, "Network"}, {PT::CrossPromo, "CrossPromo"}, {PT::Both, "Both"}}};
using PN = PlacementNames;
constexpr Table<PN, 7> kPlacementNames{{{PN::MainMenu, "MainMenu"}, {PN::LevelSelection, "LevelSelection"},
                                        {PN::PlayerSelection, "PlayerSelection"}, {PN::LoadingScreen, "LoadingScreen"},
                                        {PN::PauseScreen, "PauseScreen"}, {PN::LevelComplete, "LevelComplete"},
                                        {PN::LevelFailed, "LevelFailed"}}};
using A = AdTypes;
// The rows start at value 1, so a zero-initialised AdTypes matches none of them and NameOf answers
// "".
constexpr Table<A, 6> kAdTypes{{{A::ICON, "ICON"}, {A::INTERSTITIAL, "INTERSTITIAL"}, {A::NATIVE, "NATIVE"},
                                {A::VIDEO, "VIDEO"}, {A::BANNER, "BANNER"}, {A::REWARDED, "REWARDED"}}};
}  // namespace

PASSCHAIN_ENUM_FUNCS(Orientation, kOrientation)
PASSCHAIN_ENUM_FUNCS(Brands, kBrands)
PASSCHAIN_ENUM_FUNCS(Platforms, kPlatforms)
PASSCHAIN_ENUM_FUNCS(ProjectCategory, kCategory)
PASSCHAIN_ENUM_FUNCS(PlacementTypes, kPlacementTypes)
PASSCHAIN_ENUM_FUNCS(PlacementNames, kPlacementNames)
PASSCHAIN_ENUM_FUNCS(AdTypes, kAdTypes)

}  // namespace VelmarInteractive::Shared

namespace VelmarInteractive::Tessary {
namespace {
using S = Scenes;
constexpr Table<S, 5> kScenes{{{S::SplashScreen, "SplashScreen"}, {S::MainMenu, "MainMenu"},
                               {S::LoadingScreen, "LoadingScreen"}, {S::PlayerSelection, "PlayerSelection"},
                               {S::GamePlay, "GamePlay"}}};
using G = GameMode;
constexpr Table<G, 2> kGameMode{{{G::LevelMode, "LevelMode"}, {G::SurvivalMode, "SurvivalMode"}}};
using ST = SoundType;
// Some names recur in other enumerations with other values: "LevelComplete" is 3 here and 5 in
// PlacementNames. The type of TryParse's out argument picks the table.
constexpr Table<ST, 8> kSoundType{{{ST::GameSplash, "GameSplash"}, {ST::MenusMusic, "MenusMusic"},
                                   {ST::GamePlayMusic, "GamePlayMusic"}, {ST::LevelComplete, "LevelComplete"},
                                   {ST::LevelFailed, "LevelFailed"}, {ST::ButtonPressed, "ButtonPressed"},
                                   {ST::CountDown, "CountDown"}, {ST::VirtualItemPurchased, "VirtualItemPurchased"}}};
using I = ItemPurchaseTypes;
constexpr Table<I, 3> kPurchase{{{I::None, "None"}, {I::LevelBased, "LevelBased"}, {I::VirtualItem, "VirtualItem"}}};
using CT = CurrencyTypes;
constexpr Table<CT, 2> kCurrency{{{CT::Coins, "Coins"}, {CT::Other, "Other"}}};
using R = RewardMultipliers;
constexpr Table<R, 2> kMultipliers{{{R::Level, "Level"}, {R::Score, "Score"}}};
using CA = CampaignType;
constexpr Table<CA, 4> kCampaign{{{CA::LocalCampaign, "LocalCampaign"}, {CA::BrandCampaign, "BrandCampaign"},
                                  {CA::CategoryCampaign, "CategoryCampaign"},
                                  {CA::UniversalCampaign, "UniversalCampaign"}}};
}  // namespace

PASSCHAIN_ENUM_FUNCS(Scenes, kScenes)
PASSCHAIN_ENUM_FUNCS(GameMode, kGameMode)
PASSCHAIN_ENUM_FUNCS(SoundType, kSoundType)
PASSCHAIN_ENUM_FUNCS(ItemPurchaseTypes, kPurchase)
PASSCHAIN_ENUM_FUNCS(CurrencyTypes, kCurrency)
PASSCHAIN_ENUM_FUNCS(RewardMultipliers, kMultipliers)
PASSCHAIN_ENUM_FUNCS(CampaignType, kCampaign)

}  // namespace VelmarInteractive::Tessary
