// The five house-ad views that the cross-promotion system creates from its templates: icon,
// banner, interstitial, native ad and video. Each fills the controls its template bound, reports
// the display to analytics once per fill, and opens the promoted game's store address (http or
// https only) when its install button is pressed, reporting the click. The interstitial can be
// closed only after 3 s of scaled game time; the video view plays the cached file and asks for
// the next video whenever a clip has played to its end.
#pragma once

#include <memory>
#include <string>

#include "core/enums.hpp"
#include "engine/component.hpp"
#include "engine/object.hpp"

namespace engine {
class Button;
class Image;
class RawImage;
class Text;
class Texture;
class UIRect;
class VideoPlayer;
}  // namespace engine

// Controls of an icon template.
struct IconData {
  engine::Ref<engine::Text> Name;
  engine::Ref<engine::RawImage> Icon;
  engine::Ref<engine::Button> DownloadBtn;
};

// Controls of an interstitial template; the banner and native templates use the same bundle and
// leave the members they do not need empty.
struct InterstitialData {
  engine::Ref<engine::Text> Name;
  engine::Ref<engine::Text> PromoText;
  engine::Ref<engine::RawImage> Icon;
  engine::Ref<engine::RawImage> AdBG;
  engine::Ref<engine::RawImage> AdImage;
  engine::Ref<engine::Button> CloseBtn;
  engine::Ref<engine::Image> CloseFill;  // shows the close wait as a fill from 0 to 1
  engine::Ref<engine::Button> DownloadBtn;
};

class VelmarAdsIcon : public engine::Component {
 public:
  IconData Components;
  std::string appURL;   // store address of the promoted game
  std::string appName;  // its display name, also the name in the analytics reports

  void CreateAd(std::shared_ptr<engine::Texture> adIcon, const std::string& name, const std::string& url);
  void OpenURL();  // opens appURL and reports one click; the view stays

 private:
  bool bound_ = false;
};

class VelmarAdsBanner : public engine::Component {
 public:
  InterstitialData Components;
  std::string appURL;
  std::string appName;

  void CreateAd(std::shared_ptr<engine::Texture> adIcon, const std::string& name, const std::string& promo,
                const std::string& url);
  void CloseInterstitial();  // destroys the whole view; for a close control of the template
  void OpenURL();

 private:
  bool bound_ = false;
};

class VelmarAdsInterstitial : public engine::Component {
 public:
  static constexpr float kCloseWaitSeconds = 3;  // scaled game time before the close button works

  InterstitialData Components;
  float Timer = 0;  // seconds of scaled game time since the fill, held at kCloseWaitSeconds
  std::string appURL;
  std::string appName;

  void CreateAd(std::shared_ptr<engine::Texture> adImage, std::shared_ptr<engine::Texture> adIcon,
                const std::string& name, const std::string& promo, const std::string& url);
  void CloseInterstitial();  // destroys the whole view
  void OpenURL();
  void Update() override;    // advances the close wait

 private:
  bool bound_ = false;
  bool closeBound_ = false;
};

class VelmarAdsNative : public engine::Component {
 public:
  InterstitialData Components;
  engine::Ref<engine::UIRect> NativeObject;  // the part that a positioned show moves
  std::string appURL;
  std::string appName;

  void CreateAd(std::shared_ptr<engine::Texture> adImage, std::shared_ptr<engine::Texture> adIcon,
                const std::string& name, const std::string& promo, const std::string& url);
  void BuildAd(std::shared_ptr<engine::Texture> adImage, std::shared_ptr<engine::Texture> adIcon,
               const std::string& name, const std::string& promo, const std::string& url);
  // BuildAd, then NativeObject at world position (PosX, PosY, 0) with no rotation. UI world
  // positions are screen pixels.
  void CreateAdWithPosition(float PosX, float PosY, std::shared_ptr<engine::Texture> adImage,
                            std::shared_ptr<engine::Texture> adIcon, const std::string& name, const std::string& promo,
                            const std::string& url);
  void OpenURL();

 private:
  bool bound_ = false;
};

class VelmarAdsVideo : public engine::Component {
 public:
  engine::Ref<engine::Text> AppName;
  engine::Ref<engine::VideoPlayer> player;  // taken from the view's own object when it is created
  std::string appURL;
  std::string appName;
  engine::Ref<engine::UIRect> VideoObject;  // the part that a positioned show moves

  void Awake() override;
  // While the view is live, the end of a clip asks the cross-promotion system for the next video.
  void OnEnable() override;
  void OnDisable() override;

  void CreateAd(const std::string& videoUrl, const std::string& name, const std::string& appurl);
  // Plays videoUrl (a local file path) and shows name; the first button on or below the view's
  // object opens appURL, bound once however often the view is filled.
  void BuildAd(const std::string& videoUrl, const std::string& name, const std::string& appurl);
  void CreateAdWithPosition(float PosX, float PosY, const std::string& videoUrl, const std::string& name,
                            const std::string& appurl);
  void OpenURL();

 private:
  void ClipEnded(engine::VideoPlayer& vPlayer);
  bool bound_ = false;
};
