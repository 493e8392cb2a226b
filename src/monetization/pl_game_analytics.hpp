// Analytics of the mediation library: turns scene, level and house-ad happenings into events of
// the analytics SDK and mirrors each one in the monetization log. The facade attaches it to its
// own object when mediation starts and forwards every such happening to it.
#pragma once

#include <cstdint>
#include <string>

#include "core/enums.hpp"
#include "engine/component.hpp"
#include "engine/object.hpp"
#include "engine/resources.hpp"

namespace engine {
class SceneObject;
}

namespace VelmarInteractive::Quorrel {

// Start-up of an analytics back end.
class IAnalyticsBase {
 public:
  virtual ~IAnalyticsBase() = default;
  virtual void InitializeAnalytics() = 0;
};

// Scenes that were opened.
class ISceneEvents {
 public:
  virtual ~ISceneEvents() = default;
  virtual void SceneLoadEvent(const std::string& LevelName) = 0;
  virtual void SceneLoadEvent(const std::string& LevelName, int32_t LevelIndex) = 0;
};

// Levels started, won and failed; the level number arrives as decimal text.
class ILevelEvents {
 public:
  virtual ~ILevelEvents() = default;
  virtual void LevelStartEvent(const std::string& LevelIndex) = 0;
  virtual void LevelWinEvent(const std::string& LevelIndex) = 0;
  virtual void LevelFailedEvent(const std::string& LevelIndex) = 0;
};

// House ads displayed and clicked.
class ICrossPromoEvents {
 public:
  virtual ~ICrossPromoEvents() = default;
  virtual void CrossPromoAdDisplayed(VelmarInteractive::Shared::AdTypes adType, const std::string& ApplicationName) = 0;
  virtual void CrossPromoAdClicked(VelmarInteractive::Shared::AdTypes adType, const std::string& ApplicationName) = 0;
};

}  // namespace VelmarInteractive::Quorrel

class PL_GameAnalytics : public engine::Component,
                         public VelmarInteractive::Quorrel::IAnalyticsBase,
                         public VelmarInteractive::Quorrel::ISceneEvents,
                         public VelmarInteractive::Quorrel::ILevelEvents,
                         public VelmarInteractive::Quorrel::ICrossPromoEvents {
 public:
  // The template of the analytics SDK's settings object, kept once loaded; nullptr before.
  const engine::Template* GAPrefab = nullptr;

  // Logs "Setting up GameAnalytics !", creates the settings object under this object (once:
  // a second call reuses it) and starts the SDK with it. Without the template the SDK starts
  // with its default settings and an engine warning names the missing template.
  void InitializeAnalytics() override;

  // Each sends one analytics event, then writes one monetization log line.
  void SceneLoadEvent(const std::string& LevelName) override;                     // progression Start
  void SceneLoadEvent(const std::string& LevelName, int32_t LevelIndex) override;  // Start, two names
  void LevelStartEvent(const std::string& LevelIndex) override;                    // progression Start
  void LevelWinEvent(const std::string& LevelIndex) override;                      // progression Complete
  void LevelFailedEvent(const std::string& LevelIndex) override;                   // progression Fail
  // Design events "VelmarAds:Displayed:<platform>:<ad type>:<name>" and "VelmarAds:Clicked:...".
  void CrossPromoAdDisplayed(VelmarInteractive::Shared::AdTypes adType, const std::string& ApplicationName) override;
  void CrossPromoAdClicked(VelmarInteractive::Shared::AdTypes adType, const std::string& ApplicationName) override;

 private:
  engine::Ref<engine::SceneObject> settingsObject_;
};
