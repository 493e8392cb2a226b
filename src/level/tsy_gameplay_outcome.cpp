// The end of a level: win and loss, their delayed dialogues, rewards, outcome ads, the review
// prompt and the revive offer. Only the first outcome of a level counts.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "core/game_manager.hpp"
#include "core/save_system.hpp"
#include "core/shared_utils.hpp"
#include "core/tsy_settings.hpp"
#include "engine/log.hpp"
#include "level/tsy_gameplay.hpp"
#include "engine/time.hpp"
#include "monetization/ad_placement_policy.hpp"
#include "monetization/pallora.hpp"
#include "platform/review_prompt.hpp"

using VelmarInteractive::Shared::SharedUtils;
using VelmarInteractive::Tessary::RewardMultipliers;

namespace {

void SetActive(const engine::Ref<engine::SceneObject>& obj, bool on) {
  if (obj) obj->SetActive(on);
}

// Saved coins are outside data: sums saturate instead of overflowing.
int32_t SaturatingInt(int64_t v) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// The current save record, loading the file first if no one has yet.
SaveData& Progress() {
  if (!SaveData::Instance) GameManager::Instance().InitializeGame();
  return *SaveData::Instance;
}

}  // namespace

bool TSY_GamePlay::FallsOnInterval(int32_t c, int32_t N) {
  if (N == 0) return c == 0;
  if (N == -1) return true;  // also keeps INT32_MIN % -1 from being computed
  return c % N == 0;
}

void TSY_GamePlay::RequestReview() {
  platform::ReviewPrompt::Get().RequestReview(TSYSettings::GetRateUsURL().value_or(""));
}

void TSY_GamePlay::GameWin() {
  if (GameEnded) return;
  GameEnded = true;

  if (EnableSublevelSystem) {
    const int32_t n = currentSublevel + 1;
    if (n > TotalSubLevels) {
      // A save left at the last sub-level (the scene was left before that win's dialogue). The
      // level is complete: this win finishes it, so the player gets the dialogue and moves on.
      engine::Log::Warning("TSY_GamePlay: sub-level " + std::to_string(currentSublevel) + " of " +
                           std::to_string(TotalSubLevels) + " was already reached; completing the level");
      currentSublevel = TotalSubLevels;
    } else {
      currentSublevel = n;
      Progress().SubLevel = n;
      UpdateSubLevelUI();
    }
  }

  GameManager& gm = GameManager::Instance();
  if (FallsOnInterval(gm.PlayCount, RateCounter)) RequestReview();
  gm.PlayCount += 1;
  AdsManager::LevelCompletedEvent(currentLevel);
  OverrideRewardsValue(LevelCoins);
  SetActive(RewardPanel, true);
  StartRoutine(GameWinRoutine());
}

void TSY_GamePlay::GameLoose() {
  if (GameEnded) return;
  GameEnded = true;

  StartRoutine(GameLooseRoutine());
  // A level is revived once at most: the second loss goes on without the offer.
  if (EnableReviveSystem && !reviveUsed && AdsManager::IsRewardVideoAvailable()) {
    if (ReviveButton) ReviveButton->gameObject().SetActive(true);
    reviveRoutine_ = StartRoutine(ReviveCounter());
  } else if (ReviveButton) {
    ReviveButton->gameObject().SetActive(false);
  }

  GameManager& gm = GameManager::Instance();
  if (FallsOnInterval(gm.PlayCount, RateCounter)) RequestReview();
  gm.PlayCount += 1;
  OverrideRewardsValue(LevelCoins);
  SetActive(RewardPanel, true);
  AdsManager::LevelFailedEvent(currentLevel);
}

bool TSY_GamePlay::IsSublevelCompleted() {
  if (currentSublevel != TotalSubLevels) return true;
  Progress().SubLevel = 0;
  return false;
}

engine::Routine TSY_GamePlay::GameWinRoutine() {
  co_await engine::WaitSeconds(GameWinDelay);
  SetActive(GameWinDialogue, true);
  if (IsSublevelCompleted()) {
    SetActive(SubLevelWinTitleObject, true);
  } else {
    Progress().Level = SaturatingInt(int64_t{Progress().Level} + 1);
    SetActive(GameWinTitleObject, true);
  }
  if (EnableRewardSystem) CalculateRewards(true);
  TSY_SaveSystem::SaveProgress();
  if (FallsOnInterval(currentWinCounter, LevelWinCounter)) {
    if (levelWinPlacement)
      AdsManager::ShowAds(*levelWinPlacement);
    else
      SharedUtils::ShowWarning_TSY("Placement not defined for LevelComplete in TSYSettings !");
  }
  currentWinCounter += 1;
}

engine::Routine TSY_GamePlay::GameLooseRoutine() {
  co_await engine::WaitSeconds(GameLooseDelay);
  SetActive(GameLooseDialogue, true);
  if (EnableRewardSystem) CalculateRewards(false);
  if (FallsOnInterval(currentLooseCounter, LevelLooseCounter)) {
    if (levelFailedPlacement)
      AdsManager::ShowAds(*levelFailedPlacement);
    else
      SharedUtils::ShowWarning_TSY("Placement not defined for LevelFailed in TSYSettings !");
  }
  currentLooseCounter += 1;
}

void TSY_GamePlay::CalculateRewards(bool win) {
  if (win) {
    if (GameReward.MultiplierCondition == RewardMultipliers::Level)
      rewardAmount = SaturatingInt(int64_t{currentLevel} * GameReward.BaseAmount);
    else if (GameReward.MultiplierCondition == RewardMultipliers::Score)
      rewardAmount = SaturatingInt(int64_t{GameManager::Instance().Score} * GameReward.BaseAmount);
  } else {
    rewardAmount = GameReward.BaseAmount;
  }
  Progress().Coins = SaturatingInt(int64_t{Progress().Coins} + rewardAmount);
  TSY_SaveSystem::SaveProgress();
  OverrideRewardsValue(rewardAmount);
  SetActive(RewardPanel, true);
}

void TSY_GamePlay::OverrideRewardsValue(int32_t rewardVal) {
  if (RewardText) RewardText->text = std::to_string(rewardVal);
}

void TSY_GamePlay::ReviveGame() {
  if (!GameEnded || reviveUsed || reviveAsked_ || !ReviveButton || !ReviveButton->gameObject().activeInHierarchy()) return;
  ButtonPressedSFX();
  if (!AdsManager::IsRewardVideoAvailable()) {
    engine::Log::Warning("TSY_GamePlay: the revive's rewarded video is no longer available");
    return;
  }
  reviveAsked_ = true;
  // The offer waits for the video: its count-down stops and its button goes.
  StopRoutine(reviveRoutine_);
  ReviveButton->gameObject().SetActive(false);
  Pallora::OnRewardedVideoCompleted += engine::Bind(this, &TSY_GamePlay::ReviveRewarded);
  AdsManager::ShowRewardedVideo();
}

void TSY_GamePlay::ReviveRewarded() {
  Pallora::OnRewardedVideoCompleted -= engine::Bind(this, &TSY_GamePlay::ReviveRewarded);
  const bool waiting = reviveAsked_;
  reviveAsked_ = false;
  // A reward for a level that has moved on (the player left or retried meanwhile) revives nothing.
  if (waiting && GameEnded && !reviveUsed) Revive();
}

void TSY_GamePlay::Revive() {
  reviveUsed = true;
  StopRoutine(reviveRoutine_);
  if (ReviveButton) ReviveButton->gameObject().SetActive(false);
  SetActive(GameLooseDialogue, false);
  SetActive(RewardPanel, false);
  engine::Time::SetScale(TSYSettings::GetDefaultTimeScale());
  GameEnded = false;
  OnRevived.Invoke();
}

engine::Routine TSY_GamePlay::ReviveCounter() {
  // A count-down of 0 (or less) has nothing to drain: the ring shows empty and the offer ends
  // after one second, instead of writing 0 / 0 into the fill.
  const bool timed = ReviveCountdown > 0;
  if (ReviveCountdown < 0)
    engine::Log::Warning("TSY_GamePlay: ReviveCountdown is " + std::to_string(ReviveCountdown) +
                         "; the revive offer lasts one second");
  reviveCounter = timed ? ReviveCountdown : 0;
  auto fill = [this, timed] {
    if (!ReviveFill) return;
    const float f = timed ? static_cast<float>(reviveCounter) / static_cast<float>(ReviveCountdown) : 0.0f;
    ReviveFill->fillAmount = std::clamp(f, 0.0f, 1.0f);
  };
  fill();
  do {
    co_await engine::WaitSeconds(1.0);
    reviveCounter -= 1;
    fill();
  } while (reviveCounter != -1);
  if (ReviveButton) ReviveButton->gameObject().SetActive(false);
}
