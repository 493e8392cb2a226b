// Filling, clicks, the interstitial's close wait and the video chain of the house-ad views.
#include "crosspromo/velmar_ads_views.hpp"

#include <algorithm>
#include <cctype>

#include "core/shared_utils.hpp"
#include "crosspromo/creative_cache.hpp"
#include "crosspromo/velmar_ads.hpp"
#include "engine/app.hpp"
#include "engine/scene_object.hpp"
#include "engine/texture.hpp"
#include "engine/time.hpp"
#include "engine/ui.hpp"
#include "engine/video_player.hpp"
#include "monetization/pallora.hpp"

using VelmarInteractive::Shared::AdTypes;
using VelmarInteractive::Shared::SharedUtils;

namespace {

bool IsWebAddress(const std::string& url) {
  auto startsWith = [&](std::string_view prefix) {
    if (url.size() < prefix.size()) return false;
    // The size check above keeps url[i] in range. The cast is needed because std::tolower is
    // undefined for negative values, which a plain char can hold for non-ASCII bytes.
    for (size_t i = 0; i < prefix.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return false;
    return true;
  };
  return startsWith("http://") || startsWith("https://");
}

// Opens the store address and reports the click; an address that is not a web page is refused.
void OpenStorePage(const std::string& url, AdTypes form, const std::string& name) {
  // The refusal returns before the report, so an address that was not opened is never counted as a
  // click.
  if (!IsWebAddress(url)) {
    SharedUtils::ShowWarning_PL("Crosspromo: the store address of " + creative_cache::Printable(name) +
                                " is not opened: only http and https addresses are");
    return;
  }
  engine::App::OpenURL(url);
  // Without a Pallora instance the page has still been opened; only the report is dropped.
  if (Pallora::Instance) Pallora::Instance->CrossPromoAdClicked(form, name);
}

void ReportDisplayed(AdTypes form, const std::string& name) {
  if (Pallora::Instance) Pallora::Instance->CrossPromoAdDisplayed(form, name);
}

// The view's button opens its store address; bound once for the view's life.
template <typename View>
void BindOpen(engine::Button* button, bool& bound, View* view) {
  // bound is the view's own flag. A missing button leaves it false, so a later fill tries again;
  // once it is set, a refill adds no second listener, which would open the store twice per press.
  if (!button || bound) return;
  bound = true;
  // The listener holds the view, not the address: OpenURL reads appURL at the press, so a refilled
  // view opens its new address. The Ref is tested at the press because the view may be gone by
  // then.
  engine::Ref<View> ref(view);
  button->onClick.AddListener([ref] {
    if (ref) ref->OpenURL();
  });
}

void SetPicture(const engine::Ref<engine::RawImage>& image, std::shared_ptr<engine::Texture> picture) {
  if (!image) return;
  // This test has to come before the move below, which leaves picture null. On a refill, a null
  // picture also replaces the texture of the previous ad.
  image->SetEnabled(picture != nullptr);  // a missing picture leaves its place empty
  image->texture = std::move(picture);
}

// Names and sentences come from the server: a label shows at most a few lines' worth, cut at a
// character boundary.
void SetText(const engine::Ref<engine::Text>& label, const std::string& text) {
  // Counted in bytes, not characters, so text outside ASCII is cut after fewer characters.
  constexpr size_t kMaxShownBytes = 240;
  if (!label) return;
  size_t end = std::min(text.size(), kMaxShownBytes);
  // text[end] is the first byte left out. While it is a UTF-8 continuation byte (10xxxxxx) the cut
  // would split a character, so end moves back to that character's lead byte. With a three-byte
  // character at bytes 239 to 241, end goes from 240 to 239 and the whole character is dropped.
  if (end < text.size())
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  label->text = text.substr(0, end);
}

// Fills the members of the bundle that the banner, interstitial and native views share.
void Fill(InterstitialData& c, std::shared_ptr<engine::Texture> adIcon, const std::string& name,
          const std::string& promo) {
  SetPicture(c.Icon, std::move(adIcon));
  SetText(c.Name, name);
  SetText(c.PromoText, promo);
}

void PlaceAt(const engine::Ref<engine::UIRect>& part, float x, float y) {
  // Without a part to move, the view stays where its template put it.
  if (!part) return;
  part->transform().SetPosition({x, y, 0});
  part->transform().SetRotation(engine::Euler(0, 0, 0));
}

}  // namespace

// ---- icon ----

void VelmarAdsIcon::CreateAd(std::shared_ptr<engine::Texture> adIcon, const std::string& name, const std::string& url) {
  appURL = url;
  appName = name;
  SetPicture(Components.Icon, std::move(adIcon));
  SetText(Components.Name, name);
  BindOpen(Components.DownloadBtn.get(), bound_, this);
  ReportDisplayed(AdTypes::ICON, appName);
}

void VelmarAdsIcon::OpenURL() { OpenStorePage(appURL, AdTypes::ICON, appName); }

// ---- banner ----

void VelmarAdsBanner::CreateAd(std::shared_ptr<engine::Texture> adIcon, const std::string& name,
                               const std::string& promo, const std::string& url) {
  // Both strings are stored before the button is bound and the display reported, since OpenURL and
  // the report read the members.
  appURL = url;
  appName = name;
  Fill(Components, std::move(adIcon), name, promo);
  BindOpen(Components.DownloadBtn.get(), bound_, this);
  ReportDisplayed(AdTypes::BANNER, appName);
}

void VelmarAdsBanner::CloseInterstitial() { engine::Destroy(&gameObject()); }

void VelmarAdsBanner::OpenURL() { OpenStorePage(appURL, AdTypes::BANNER, appName); }

// ---- interstitial ----

void VelmarAdsInterstitial::CreateAd(std::shared_ptr<engine::Texture> adImage, std::shared_ptr<engine::Texture> adIcon,
                                     const std::string& name, const std::string& promo, const std::string& url) {
  appURL = url;
  appName = name;
  // The same texture serves as background and main picture. The background takes a copy of the
  // pointer first; moving it here would leave AdImage null and so disabled.
  SetPicture(Components.AdBG, adImage);
  SetPicture(Components.AdImage, std::move(adImage));
  Fill(Components, std::move(adIcon), name, promo);
  // A refill starts the close wait again: the button is locked, and Update unlocks it only after
  // Timer has counted up from 0.
  if (Components.CloseBtn) Components.CloseBtn->interactable = false;
  Timer = 0;
  if (Components.CloseFill) Components.CloseFill->fillAmount = 0;
  BindOpen(Components.DownloadBtn.get(), bound_, this);
  // This has a flag separate from bound_ because a template may have one button without the other,
  // and each must be bound once on its own.
  if (Components.CloseBtn && !closeBound_) {
    closeBound_ = true;
    engine::Ref<VelmarAdsInterstitial> ref(this);
    Components.CloseBtn->onClick.AddListener([ref] {
      if (ref) ref->CloseInterstitial();
    });
  }
  ReportDisplayed(AdTypes::INTERSTITIAL, appName);
}

void VelmarAdsInterstitial::Update() {
  // The button unlocks one frame after the fill is complete. With Timer at 2.9 and a frame of 0.2
  // s, Timer becomes 3.1 and the fill is capped at 1; the next Update takes the else branch, sets
  // Timer back to 3 and enables the button. While scaled time stands still the delta is 0 and the
  // wait does not advance.
  if (Timer < kCloseWaitSeconds) {
    Timer += engine::Time::delta();
    if (Components.CloseFill) Components.CloseFill->fillAmount = std::min(1.0f, Timer / kCloseWaitSeconds);
  } else {
    Timer = kCloseWaitSeconds;
    if (Components.CloseFill) Components.CloseFill->fillAmount = 1;
    if (Components.CloseBtn) Components.CloseBtn->interactable = true;
  }
}

void VelmarAdsInterstitial::CloseInterstitial() { engine::Destroy(&gameObject()); }

void VelmarAdsInterstitial::OpenURL() { OpenStorePage(appURL, AdTypes::INTERSTITIAL, appName); }

// ---- native ----

void VelmarAdsNative::CreateAd(std::shared_ptr<engine::Texture> adImage, std::shared_ptr<engine::Texture> adIcon,
                               const std::string& name, const std::string& promo, const std::string& url) {
  // The plain and the positioned show both go through BuildAd, so each fills, binds and reports in
  // the same way.
  BuildAd(std::move(adImage), std::move(adIcon), name, promo, url);
}

void VelmarAdsNative::BuildAd(std::shared_ptr<engine::Texture> adImage, std::shared_ptr<engine::Texture> adIcon,
                              const std::string& name, const std::string& promo, const std::string& url) {
  appURL = url;
  appName = name;
  SetPicture(Components.AdImage, std::move(adImage));
  Fill(Components, std::move(adIcon), name, promo);
  BindOpen(Components.DownloadBtn.get(), bound_, this);
  ReportDisplayed(AdTypes::NATIVE, appName);
}

void VelmarAdsNative::CreateAdWithPosition(float PosX, float PosY, std::shared_ptr<engine::Texture> adImage,
                                           std::shared_ptr<engine::Texture> adIcon, const std::string& name,
                                           const std::string& promo, const std::string& url) {
  BuildAd(std::move(adImage), std::move(adIcon), name, promo, url);
  // Only NativeObject moves, after the view is filled and its display reported.
  PlaceAt(NativeObject, PosX, PosY);
}

void VelmarAdsNative::OpenURL() { OpenStorePage(appURL, AdTypes::NATIVE, appName); }

// ---- video ----

void VelmarAdsVideo::Awake() { player = gameObject().GetComponent<engine::VideoPlayer>(); }

void VelmarAdsVideo::OnEnable() {
  // OnDisable removes this same pairing of object and method. Without that, each time the view
  // went live again another handler would be added, and one clip end would ask for several videos.
  if (player) player->loopPointReached += engine::Bind(this, &VelmarAdsVideo::ClipEnded);
}

void VelmarAdsVideo::OnDisable() {
  if (player) player->loopPointReached -= engine::Bind(this, &VelmarAdsVideo::ClipEnded);
}

void VelmarAdsVideo::ClipEnded(engine::VideoPlayer& vPlayer) {
  // The player that finished is handed on with the request. If either object is missing, the
  // request is dropped and the chain stops here.
  if (Pallora::Instance && Pallora::Instance->_VelmarAds) Pallora::Instance->_VelmarAds->ShowVideo(&vPlayer);
}

void VelmarAdsVideo::CreateAd(const std::string& videoUrl, const std::string& name, const std::string& appurl) {
  BuildAd(videoUrl, name, appurl);
}

void VelmarAdsVideo::BuildAd(const std::string& videoUrl, const std::string& name, const std::string& appurl) {
  appURL = appurl;
  appName = name;
  // The address must be set before Play below, or the player would start with the previous clip's
  // address. Without a player the name, the button and the display report are still handled.
  if (player) player->url = videoUrl;
  SetText(AppName, appName);
  if (player) player->Play();
  // The view keeps no reference to its button, so each fill searches for it; after the first
  // successful binding, BindOpen ignores the result.
  BindOpen(gameObject().GetComponentInChildren<engine::Button>(true), bound_, this);
  ReportDisplayed(AdTypes::VIDEO, appName);
}

void VelmarAdsVideo::CreateAdWithPosition(float PosX, float PosY, const std::string& videoUrl, const std::string& name,
                                          const std::string& appurl) {
  // Playback has already been requested when the part is moved; the placement does not depend on
  // the player.
  BuildAd(videoUrl, name, appurl);
  PlaceAt(VideoObject, PosX, PosY);
}

void VelmarAdsVideo::OpenURL() { OpenStorePage(appURL, AdTypes::VIDEO, appName); }
