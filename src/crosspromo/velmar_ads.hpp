// The cross-promotion system: house ads for the studio's other games. At start it asks the
// studio server which projects this game promotes (with their promotional lines) and which
// creatives they have, keeps the projects that have both an icon and an interstitial, removes
// cached folders of projects no longer promoted, downloads the missing files one after another
// into the persistent data folder, and then sets FetchCompleted. From then on it shows icons,
// banners, interstitials, native ads and videos, each form rotating over its creatives.
//
// The mediation facade attaches it and is its only caller, except the video view, which asks
// for the next video at the end of each clip. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/enums.hpp"
#include "engine/component.hpp"
#include "engine/object.hpp"
#include "engine/routine.hpp"

namespace engine {
class Template;
class Texture;
class VideoPlayer;
}  // namespace engine

class VelmarAdsVideo;

// One promoted project of the project reply.
struct CrossPromoId {
  int32_t Project = 0;
};

// One promotional sentence of a project.
struct PromoText {
  int32_t Project = 0;
  std::string PromoMessage;
};

// One creative: the promoted game's name and project, the kind (AdTypes numbering: 1 icon
// picture, 2 interstitial picture, 4 video), the file's path below the download base and the
// cache folder, and the store address a click opens.
struct CrossPromoURL {
  std::string Name;
  int32_t Project = 0;
  int32_t AdType = 0;
  std::string FileLink;
  std::string DownloadLink;
};

// A promoted project with all its promotional sentences.
struct CrossPromoData {
  int32_t Project = 0;
  std::vector<std::string> PromoMessage;

  explicit CrossPromoData(int32_t project) : Project(project) {}
};

// Read by member name; they throw nlohmann::json::exception on a missing or mistyped member or
// an integer outside 32 bits.
void from_json(const nlohmann::json& j, CrossPromoId& v);
void from_json(const nlohmann::json& j, PromoText& v);
void from_json(const nlohmann::json& j, CrossPromoURL& v);

// What one run may take from the server. A campaign beyond the counts is cut with a warning.
struct CrossPromoLimits {
  size_t maxReplyBytes = 1024 * 1024;          // each of the two campaign replies
  size_t maxPromotedProjects = 100;
  size_t maxCreatives = 100;                   // accepted creatives
  size_t maxPictureBytes = 8u * 1024 * 1024;   // one icon or interstitial file
  size_t maxVideoBytes = 48u * 1024 * 1024;    // one video file
  size_t maxDownloadBytes = 256u * 1024 * 1024;  // everything one run downloads
  long stallBytesPerSecond = 512;              // a download slower than this ...
  long stallSeconds = 20;                      // ... for this long in a row fails
  long downloadTimeoutMs = 10 * 60 * 1000;     // and none takes longer than this
  size_t maxKeptPictureBytes = 192u * 1024 * 1024;  // decoded pictures kept for the shows
};

class VelmarAds : public engine::Component {
 public:
  using AdTypes = VelmarInteractive::Shared::AdTypes;

  static constexpr const char* kProjectPath = "/velmarads/scripts/fetchcpproject.php";
  static constexpr const char* kCreativesPath = "/velmarads/scripts/fetchcpadurl.php";
  static constexpr const char* kAdsPath = "/velmarads/ads/";
  static constexpr const char* kPrefabFolder = "VelmarInteractive/Pallora/VelmarAds/Prefabs/";

  using Limits = CrossPromoLimits;
  static inline Limits limits;  // tests tune it

  std::vector<CrossPromoData> crossPromoData;  // promoted projects in server order
  std::vector<CrossPromoURL> crossPromoURLs;   // accepted creatives in server order; the rotation indexes it
  int32_t currentIcon = -1;
  int32_t currentBanner = -1;
  int32_t currentInterstitial = -1;
  int32_t currentNative = -1;
  int32_t currentVideo = -1;
  int32_t currentBannerProject = -1;
  int32_t currentInterstitialProject = -1;
  int32_t currentNativeProject = -1;
  const engine::Template* IconPrefab = nullptr;
  const engine::Template* BannerPrefab = nullptr;
  const engine::Template* InterstitialPrefab = nullptr;
  const engine::Template* NativeAdPrefab = nullptr;
  const engine::Template* VideoAdPrefab = nullptr;
  const std::string AdDownloadBaseLink;  // the studio server's base address + "/velmarads/ads/"
  bool FetchCompleted = false;           // every accepted creative has been tried
  engine::Ref<VelmarAdsVideo> videoPrefab;  // the reused video view

  VelmarAds();

  // Starts the campaign fetch; one fetch per component, later calls do nothing.
  void VelmarAdsInit();
  // A step of the fetch is running (false before the start, after the last download, and after
  // a stop for a failure).
  bool fetching() const { return running_ > 0; }
  engine::Routine InitializeVelmarAds();  // project request, then ConfigureBaseAds
  engine::Routine ConfigureBaseAds();     // creative request, filtering, clean-up, then DownloadAds
  // Whether the list holds an icon and an interstitial for project; if not, a warning names
  // what is missing.
  static bool IsAdEligible(int32_t project, const std::vector<CrossPromoURL>& crossPromoURLs);
  // Deletes the numeric folders of the persistent data folder whose project has no accepted
  // creative; nothing else there is touched.
  void CleanExtraAds();
  // Missing files one at a time, then FetchCompleted. Every cached or downloaded picture is
  // decoded once, off the main thread, and kept for the shows; a cached file that turns out
  // unusable is removed (the next start fetches it again), and a download that is not the
  // picture or video its creative names is not written.
  engine::Routine DownloadAds();

  // The five view templates for the game's orientation.
  void CacheAdPrefabs();
  // Moves the form's position to its next creative (wrapping), and the form's project with it.
  void SelectNextAd(AdTypes adType, int32_t currentIndex);

  // Each advances its rotation, then shows a view; the answer says whether one was shown (a
  // creative whose file is missing or unusable shows nothing).
  bool ShowIcon();
  bool ShowBanner();
  bool ShowInterstitial();
  bool ShowNativeAd();
  bool ShowNativeAdWithPosition(float PosX, float PosY);
  // The next video in the one kept video view (created when there is none). vPlayer is the
  // player whose clip ended, when called for that; it is not used.
  bool ShowVideo(engine::VideoPlayer* vPlayer = nullptr);
  bool ShowVideoWithPosition(float PosX, float PosY);  // always a new view, not kept

  std::shared_ptr<engine::Texture> GetIcon(int32_t projectID);  // the project's first icon picture
  // The picture of the current interstitial creative (the argument is not used).
  std::shared_ptr<engine::Texture> GetInterstitial(int32_t ProjectID);
  std::string GetPromoText(int32_t ProjectID);  // one of the project's sentences at random, or empty

  // Destroys every live view of the form.
  void DestroyAd(AdTypes adType);

  // The cache file of a creative: the persistent data folder joined with its FileLink.
  static std::string CachePath(const CrossPromoURL& creative);

 private:
  const CrossPromoURL* EntryAt(int32_t index, int32_t adType) const;
  std::shared_ptr<engine::Texture> Picture(const CrossPromoURL& creative);
  bool CachedVideo(const CrossPromoURL& creative) const;
  bool ShowNative(std::optional<std::pair<float, float>> position);
  std::vector<CrossPromoURL> AcceptedCreatives(std::vector<CrossPromoURL> list) const;
  // Removes the unusable cached file of a creative (and its kept picture), saying why.
  void Discard(const CrossPromoURL& creative, const std::string& why);
  // A video the view's player found unusable is removed; true when it was.
  bool DiscardUnplayable(const CrossPromoURL& creative, const VelmarAdsVideo* view);
  void Keep(const std::string& link, std::shared_ptr<engine::Texture> picture);
  std::map<std::string, std::shared_ptr<engine::Texture>> pictures_;  // decoded, by FileLink
  size_t keptBytes_ = 0;
  bool started_ = false;
  int running_ = 0;  // fetch steps alive
};
