// Campaign fetch, creative cache and the rotation and display of house ads.
#include "crosspromo/velmar_ads.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <limits>
#include <map>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "core/endpoints.hpp"
#include "core/shared_utils.hpp"
#include "crosspromo/creative_cache.hpp"
#include "crosspromo/velmar_ads_views.hpp"
#include "engine/app.hpp"
#include "engine/file_util.hpp"
#include "engine/random.hpp"
#include "engine/resources.hpp"
#include "engine/runtime.hpp"
#include "engine/scene_object.hpp"
#include "engine/texture.hpp"
#include "engine/video_player.hpp"
#include "engine/web_request.hpp"
#include "sync/json_helper.hpp"

using VelmarInteractive::Shared::AdTypes;
using VelmarInteractive::Shared::Orientation;
using VelmarInteractive::Shared::SharedUtils;

namespace {

// Creative kinds as the server numbers them in AdType. MissingKinds, SourceKind and EntryAt
// compare against these values, so they must stay equal to what the server sends.
constexpr int32_t kIcon = 1;
constexpr int32_t kInterstitialPicture = 2;
constexpr int32_t kVideo = 4;

// Reads a member that must be a whole number in the int32_t range, and throws otherwise. A missing
// member throws from at(), and 1.0 is refused because the library stores it as a float.
int32_t Int32Member(const nlohmann::json& j, const char* member) {
  const nlohmann::json& v = j.at(member);
  if (!v.is_number_integer())
    throw nlohmann::json::type_error::create(302, std::string(member) + " is not an integer", &v);
  // The library keeps signed and unsigned integers apart, so each is compared in its own type.
  // Read as int64_t, 18446744073709551615 would turn into -1 and pass; as uint64_t it is above
  // 2147483647 and is refused, as is 3000000000.
  const bool inRange = v.is_number_unsigned() ? v.get<uint64_t>() <= uint64_t(std::numeric_limits<int32_t>::max())
                                              : v.get<int64_t>() >= std::numeric_limits<int32_t>::min() &&
                                                    v.get<int64_t>() <= std::numeric_limits<int32_t>::max();
  if (!inRange) throw nlohmann::json::type_error::create(302, std::string(member) + " is not a 32-bit integer", &v);
  return v.get<int32_t>();
}

// The kind of creative a form rotates over, or 0 for a form without a rotation.
int32_t SourceKind(AdTypes form) {
  switch (form) {
    // Banners rotate over the icon entries and native ads over the interstitial pictures, so
    // EntryAt must be asked for the source kind and not for the form.
    case AdTypes::ICON:
    case AdTypes::BANNER: return kIcon;
    case AdTypes::INTERSTITIAL:
    case AdTypes::NATIVE: return kInterstitialPicture;
    case AdTypes::VIDEO: return kVideo;
    default: return 0;
  }
}

std::string Decimal(int32_t v) { return std::to_string(v); }

// Replaces every occurrence in place. The search goes on behind the inserted text, so a
// replacement that contains from is not replaced again. from must not be empty: an empty text is
// found at every position and the loop would not end.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// The warning of a project that lacks an icon or an interstitial, or nothing when it has both.
std::optional<std::string> MissingKinds(int32_t project, const std::vector<CrossPromoURL>& list) {
  // Only icons and interstitial pictures count; a video helps neither flag. A project with no
  // entry in the list at all lacks both and gets a warning too.
  bool icon = false, interstitial = false;
  for (const CrossPromoURL& c : list) {
    if (c.Project != project) continue;
    icon = icon || c.AdType == kIcon;
    interstitial = interstitial || c.AdType == kInterstitialPicture;
    if (icon && interstitial) return std::nullopt;
  }
  return std::string(icon ? "" : "Icon Ad") + (interstitial ? "" : "Interstitial Ad") + " Hasn't Been Synced";
}

// A decimal 32-bit integer with nothing around it but an optional sign.
std::optional<int32_t> FolderNumber(const std::string& name) {
  // Eleven characters is the length of "-2147483648", the longest plain int32_t. The limit also
  // keeps std::stoll from throwing on overflow: "99999999999" still fits a long long and is then
  // refused by the range test.
  if (name.empty() || name.size() > 11) return std::nullopt;
  const size_t digits = (name[0] == '-' || name[0] == '+') ? 1 : 0;
  // A lone sign has no digits; std::stoll would throw on it.
  if (digits == name.size()) return std::nullopt;
  for (size_t i = digits; i < name.size(); ++i)
    if (name[i] < '0' || name[i] > '9') return std::nullopt;
  // Leading zeros and a plus sign are accepted, so "007" and "+7" both give 7.
  const long long v = std::stoll(name);
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return std::nullopt;
  return int32_t(v);
}

// One campaign request, with a small reply cap. reply is set to the reply's text unless the
// request failed (logged as an error) or the server answered with an error word (silent).
engine::Routine AskServer(const char* path, engine::WebRequest::Form form, std::optional<std::string>& reply) {
  // path and reply belong to the caller and are used after the request has been waited for, so
  // both must outlive this routine. The callers in this file await it with reply in their own
  // frame.
  auto request = engine::WebRequest::Post(Endpoints::Get().StudioServer + path, std::move(form));
  // Starts from the general settings and changes only the reply cap, for this one request. The
  // limits have to be set before Send.
  engine::WebRequestSettings s = engine::WebRequest::settings();
  s.maxReplyBytes = VelmarAds::limits.maxReplyBytes;
  request->SetLimits(s);
  co_await request->Send();
  if (request->isNetworkError() || request->isHttpError()) {
    SharedUtils::ShowError_PL(request->error());
    co_return;
  }
  if (SharedUtils::HasError_PL(request->text())) co_return;
  reply = request->text();
}

// Counts a fetch step for as long as its routine lives, however it ends.
class StepAlive {
 public:
  // Declared as the first local of a fetch routine, it counts from the routine's first statement
  // until its frame is gone, which covers each co_return. The counter is held by reference and
  // must outlive the routine.
  explicit StepAlive(int& count) : count_(count) { ++count_; }
  ~StepAlive() { --count_; }
  // A copy would lower the count a second time for a single raise.
  StepAlive(const StepAlive&) = delete;
  StepAlive& operator=(const StepAlive&) = delete;

 private:
  int& count_;
};

bool IsPicture(int32_t adType) { return adType == kIcon || adType == kInterstitialPicture; }

// A picture decoded on a worker thread: the texture, or why not. unusable: the bytes were read
// and are not a usable picture (as opposed to a file that could not be read at all).
struct PictureCheck {
  std::shared_ptr<engine::Texture> texture;
  std::string why;
  // Decides what DownloadAds does with a cached file that gave no texture: true deletes it so that
  // it is fetched again, false only warns and leaves it in place.
  bool unusable = false;
};

// The bytes are already in memory here, so a failure to decode can only be blamed on them and
// marks them unusable.
PictureCheck CheckBytes(const std::string& bytes, const std::string& name) {
  PictureCheck c;
  c.texture = creative_cache::DecodePicture(bytes, name, &c.why);
  c.unusable = !c.texture;
  return c;
}

// The cached picture root/link read and decoded; runs on a worker thread, so it logs nothing.
PictureCheck CheckCached(const std::string& root, const std::string& link, size_t maxBytes) {
  PictureCheck c;
  struct stat st {};
  // ReadEntry answers "nothing" both for a file that is too large and for one it cannot read.
  // Measuring first tells them apart: too large is unusable and may be deleted, unreadable is not.
  // lstat does not follow a link at the end of the path, and links among the folders are caught
  // when Discard inspects the path again.
  if (::lstat((root + "/" + link).c_str(), &st) == 0 && S_ISREG(st.st_mode) && size_t(st.st_size) > maxBytes) {
    c.why = link + " is larger than " + std::to_string(maxBytes) + " bytes";
    c.unusable = true;
    return c;
  }
  auto bytes = creative_cache::ReadEntry(root, link, maxBytes, &c.why);
  // unusable stays false here, since nothing was learned about the content.
  if (!bytes) return c;
  return CheckBytes(*bytes, link);
}

// work() run on a worker thread; the future holds its answer.
template <typename F>
std::future<PictureCheck> OffMainThread(F work) {
  // The task shares ownership of the promise, so it can still deliver its answer after this
  // function has returned. A future taken from a promise does not block when it is destroyed, so a
  // routine that ends early does not wait for the worker.
  auto promise = std::make_shared<std::promise<PictureCheck>>();
  std::future<PictureCheck> answer = promise->get_future();
  engine::Texture::DecodeOnWorker([promise, work = std::move(work)]() mutable { promise->set_value(work()); });
  return answer;
}

// Waits in a routine, frame by frame, for work running on another thread.
template <typename T>
engine::WaitUntil Ready(const std::future<T>& f) {
  // On the game clock the answer is taken on the frame that first asks, so runs repeat.
  const bool onGameClock = engine::Runtime::HasCurrent() && engine::Runtime::Current().ioOnGameClock();
  // The condition refers to f itself, so the future must stay alive and in place until the wait is
  // over. It only polls; the caller takes the answer with get() afterwards.
  return engine::WaitUntil([&f, onGameClock] {
    if (onGameClock) f.wait();
    return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  });
}

// The first bytes of a cached file (enough to tell its kind).
std::string Head(const std::string& path) {
  // A shorter file gives only the bytes it has, 10 bytes for a 10-byte file, and a file that
  // cannot be opened gives an empty string, because gcount is then 0.
  std::ifstream in(path, std::ios::binary);
  std::string head(64, '\0');
  in.read(head.data(), std::streamsize(head.size()));
  head.resize(size_t(std::max<std::streamsize>(0, in.gcount())));
  return head;
}

// Destroys the whole scene object that holds each view, not just the component, and covers all
// views of the type that are found, however they were shown.
template <typename View>
void DestroyViews() {
  for (View* view : engine::SceneObject::FindComponents<View>()) engine::Destroy(&view->gameObject());
}

// A new view from tmpl at the top of the current scene, with its component.
template <typename View>
View* NewView(const engine::Template* tmpl, const char* form) {
  // Returns null when there is no template, or when the new object lacks the component. Callers
  // must test the result before they fill the view.
  if (!tmpl) {
    SharedUtils::ShowWarning_PL(std::string("No ") + form + " template is loaded; the house ad is not shown");
    return nullptr;
  }
  engine::SceneObject* root = engine::Instantiate(*tmpl);
  View* view = root ? root->GetComponent<View>() : nullptr;
  // An object without the expected component could not be filled, so it is removed at once and no
  // blank ad stays in the scene.
  if (!view && root) engine::DestroyImmediate(root);
  return view;
}

}  // namespace

// ---- records ----

void from_json(const nlohmann::json& j, CrossPromoId& v) { v.Project = Int32Member(j, "Project"); }

void from_json(const nlohmann::json& j, PromoText& v) {
  v.Project = Int32Member(j, "Project");
  v.PromoMessage = j.at("PromoMessage").get<std::string>();
}

// All five members are required: a missing one or one of the wrong type throws, and there are no
// defaults. FileLink is taken as sent; AcceptedCreatives decides later whether it may be used as a
// path.
void from_json(const nlohmann::json& j, CrossPromoURL& v) {
  v.Name = j.at("Name").get<std::string>();
  v.Project = Int32Member(j, "Project");
  v.AdType = Int32Member(j, "AdType");
  v.FileLink = j.at("FileLink").get<std::string>();
  v.DownloadLink = j.at("DownloadLink").get<std::string>();
}

// ---- campaign fetch ----

VelmarAds::VelmarAds() : AdDownloadBaseLink(Endpoints::Get().StudioServer + kAdsPath) {}

void VelmarAds::VelmarAdsInit() {
  // A repeated start of the facade must not fetch into the same cache twice.
  if (started_) return;
  // Set before the routine starts and not cleared when it ends early, so calling this again after
  // a failed fetch does nothing.
  started_ = true;
  StartRoutine(InitializeVelmarAds());
}

// First step of the fetch: asks which projects are promoted and with what texts, fills
// crossPromoData and then starts ConfigureBaseAds. Each failure ends the chain here, so the later
// steps do not run and the cache on disk is left as it is.
engine::Routine VelmarAds::InitializeVelmarAds() {
  const StepAlive alive(running_);
  // Done before the first possible exit, so the templates are looked up even when the fetch stops
  // right away.
  CacheAdPrefabs();
  if (SharedUtils::ProjectID == -1) {
    SharedUtils::ShowError_PL("Project Id Not Created. Sync Project First");
    co_return;
  }
  engine::WebRequest::Form form;
  form.emplace_back("ProjectId", Decimal(SharedUtils::ProjectID));
  form.emplace_back("Signature", SharedUtils::Signature);
  form.emplace_back("Platform", NameOf(SharedUtils::Platform));
  form.emplace_back("Brand", NameOf(SharedUtils::Brand));
  form.emplace_back("Category", NameOf(SharedUtils::Category));
  std::optional<std::string> answer;
  co_await AskServer(kProjectPath, std::move(form), answer);
  if (!answer) co_return;
  const std::string& reply = *answer;
  // The lines are views into answer, which lives in this routine's frame until it ends. SplitAt
  // gives at least one part, so lines[0] exists even for an empty reply.
  const std::vector<std::string_view> lines = creative_cache::SplitAt(reply, '\n');
  std::string promoted(lines[0]);
  ReplaceAll(promoted, "Id", "Project");
  // Must come before the line count is checked: this answer is a normal "nothing to promote" and
  // ends the fetch silently, even when it is a single line.
  if (reply.find("No Promo Message Synced") != std::string::npos) co_return;
  if (lines.size() < 2) {
    SharedUtils::ShowError_PL("Crosspromo: the project reply has one line; it needs the promoted projects and "
                              "their promotional texts on two lines");
    co_return;
  }
  const auto ids = JsonHelper::FromJson<CrossPromoId>(promoted);
  if (!ids) {
    SharedUtils::ShowError_PL("Crosspromo: line 1 of the project reply is not a Data list of promoted projects");
    co_return;
  }
  const auto texts = JsonHelper::FromJson<PromoText>(lines[1]);
  if (!texts) {
    SharedUtils::ShowError_PL("Crosspromo: line 2 of the project reply is not a Data list of promotional texts");
    co_return;
  }
  size_t count = ids->size();
  if (count > limits.maxPromotedProjects) {
    SharedUtils::ShowWarning_PL("Crosspromo: the server promotes " + std::to_string(count) +
                                " projects; only the first " + std::to_string(limits.maxPromotedProjects) +
                                " are used");
    count = limits.maxPromotedProjects;
  }
  // Joins the two lists by project number. With projects 7 and 9 and the texts (7, "A"), (9, "B"),
  // (7, "C"), project 7 gets "A" and "C" and project 9 gets "B". Texts of projects that are not
  // used are dropped.
  for (size_t i = 0; i < count; ++i) {
    // The reference is good only for this pass, since the next emplace_back may move the elements.
    CrossPromoData& data = crossPromoData.emplace_back((*ids)[i].Project);
    for (const PromoText& text : *texts)
      if (text.Project == data.Project) data.PromoMessage.push_back(text.PromoMessage);
  }
  StartRoutine(ConfigureBaseAds());
}

// Second step: asks for the creatives of the projects in crossPromoData, filters them into
// crossPromoURLs, clears old folders and starts DownloadAds. crossPromoData must be complete
// before this runs.
engine::Routine VelmarAds::ConfigureBaseAds() {
  const StepAlive alive(running_);
  engine::WebRequest::Form form;
  // The fields are numbered from 1: projects 7 and 9 are sent as ProjectId1=7 and ProjectId2=9,
  // with Count=2.
  for (size_t n = 0; n < crossPromoData.size(); ++n)
    form.emplace_back("ProjectId" + std::to_string(n + 1), Decimal(crossPromoData[n].Project));
  form.emplace_back("Signature", SharedUtils::Signature);
  form.emplace_back("Platform", NameOf(SharedUtils::Platform));
  form.emplace_back("Count", std::to_string(crossPromoData.size()));
  std::optional<std::string> reply;
  co_await AskServer(kCreativesPath, std::move(form), reply);
  if (!reply) co_return;
  auto list = JsonHelper::FromJson<CrossPromoURL>(*reply);
  if (!list) {
    SharedUtils::ShowError_PL("Crosspromo: the creative reply is not a Data list of creatives");
    co_return;
  }
  crossPromoURLs = AcceptedCreatives(std::move(*list));
  // Needs the new crossPromoURLs, as it keeps only the folders of projects found there. It is
  // reached only after a reply that could be read, so a failed request deletes nothing. It runs
  // before the test for an empty list, so a campaign without accepted creatives clears the cached
  // projects.
  CleanExtraAds();
  if (crossPromoURLs.empty()) {
    SharedUtils::ShowWarning_PL("No Id Fetch. Check the server");
    co_return;
  }
  StartRoutine(DownloadAds());
}

// Filters in three passes whose order matters: bad file links go first, then projects lacking an
// icon or an interstitial, then whatever exceeds maxCreatives. The order of the server's list is
// kept, and the rotation follows it.
std::vector<CrossPromoURL> VelmarAds::AcceptedCreatives(std::vector<CrossPromoURL> list) const {
  // The file link is a path the server chooses: only a plain path inside the project's own
  // folder may reach the disk.
  std::vector<CrossPromoURL> safe;
  for (CrossPromoURL& c : list) {
    if (creative_cache::IsSafeFileLink(c.FileLink, c.Project)) {
      safe.push_back(std::move(c));
    } else {
      SharedUtils::ShowWarning_PL("Crosspromo: a creative of project " + Decimal(c.Project) +
                                  " is dropped: its FileLink \"" + creative_cache::Printable(c.FileLink) +
                                  "\" is not a plain path inside the folder " + Decimal(c.Project));
    }
  }
  // Eligibility is asked once per creative, as the warnings are; the walk is made once per project.
  std::map<int32_t, std::optional<std::string>> missing;
  std::vector<CrossPromoURL> accepted;
  for (const CrossPromoURL& c : safe) {
    auto found = missing.find(c.Project);
    if (found == missing.end()) {
      // Looks at safe and not at the server's full list, so a creative dropped for its link does
      // not count. If project 7 has a good interstitial but its only icon has a bad link, all of
      // its creatives are refused, videos included.
      found = missing.emplace(c.Project, MissingKinds(c.Project, safe)).first;
    }
    if (found->second) {
      SharedUtils::ShowWarning_PL(*found->second);
    } else {
      accepted.push_back(c);
    }
  }
  // Cut last, so refused creatives do not use up places.
  if (accepted.size() > limits.maxCreatives) {
    SharedUtils::ShowWarning_PL("Crosspromo: the campaign has " + std::to_string(accepted.size()) +
                                " creatives; only the first " + std::to_string(limits.maxCreatives) + " are used");
    accepted.resize(limits.maxCreatives);
  }
  return accepted;
}

// Applies the same rule as AcceptedCreatives to a single project, but walks the list and may warn
// on every call. It reads the list passed in, which hides the member of the same name.
bool VelmarAds::IsAdEligible(int32_t project, const std::vector<CrossPromoURL>& crossPromoURLs) {
  const auto missing = MissingKinds(project, crossPromoURLs);
  if (missing) SharedUtils::ShowWarning_PL(*missing);
  return !missing;
}

// Deletes a folder only when it passes four tests: it is a real folder, its name is a 32-bit
// number, it holds the cache's marker, and no accepted creative belongs to that project.
void VelmarAds::CleanExtraAds() {
  namespace fs = std::filesystem;
  const std::string root = engine::App::persistentDataPath();
  std::error_code ec;
  // Folders are gathered first and deleted after the walk, because deleting entries while a
  // directory_iterator runs leaves open what it will still report.
  std::vector<fs::path> stale;
  for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    // A link is not a project folder, whatever it points at.
    std::error_code typeError;
    // symlink_status describes the link itself. When the type cannot be read, the result is not a
    // directory either and the entry is skipped.
    if (!fs::is_directory(it->symlink_status(typeError))) continue;
    const auto id = FolderNumber(it->path().filename().string());
    // A numeric folder the cache did not make (a user's "2023") is never touched.
    if (!id || !creative_cache::MadeByCache(it->path().string())) continue;
    bool promoted = false;
    for (const CrossPromoURL& c : crossPromoURLs) promoted = promoted || c.Project == *id;
    if (!promoted) stale.push_back(it->path());
  }
  if (ec) SharedUtils::ShowWarning_PL("Crosspromo: cannot list the cache folder " + root + ": " + ec.message());
  for (const fs::path& folder : stale) {
    std::error_code removeError;
    fs::remove_all(folder, removeError);  // links inside are removed, never followed
    // One folder that cannot be deleted is reported and the others are still tried.
    if (removeError)
      SharedUtils::ShowWarning_PL("Crosspromo: cannot delete the cache folder " + folder.string() + ": " +
                                  removeError.message());
  }
}

// Last step: goes through the creatives one at a time, checking those already on disk and fetching
// the rest. A problem with one creative is logged and skips only that one.
engine::Routine VelmarAds::DownloadAds() {
  const StepAlive alive(running_);
  const std::string root = engine::App::persistentDataPath();
  // Bytes this run may still download, shared by all creatives; files already in the cache cost
  // nothing.
  size_t budget = limits.maxDownloadBytes;
  for (size_t i = 0; i < crossPromoURLs.size(); ++i) {
    // Copied because the routine is suspended several times below; a reference into crossPromoURLs
    // would dangle if the list changed in the meantime. The loop goes by index and asks for the
    // size anew for the same reason.
    const CrossPromoURL creative = crossPromoURLs[i];
    const std::string target = CachePath(creative);
    std::string why;
    const auto state = creative_cache::Inspect(root, creative.FileLink, &why);
    if (state == creative_cache::EntryState::File) {
      // Cached files are not fetched again, but one that is not a usable creative (cut short,
      // not a picture, a picture that would take seconds to unpack) is removed for the next start.
      if (IsPicture(creative.AdType)) {
        // Everything the worker needs is captured by value, so it touches neither this object nor
        // the routine's frame.
        auto check = OffMainThread([root, link = creative.FileLink, max = limits.maxPictureBytes] {
          return CheckCached(root, link, max);
        });
        // Waiting here first means the get() below finds the answer ready and does not hold up the
        // frame.
        co_await Ready(check);
        PictureCheck result = check.get();
        if (result.texture)
          Keep(creative.FileLink, std::move(result.texture));
        else if (result.unusable)
          Discard(creative, result.why);
        else
          SharedUtils::ShowWarning_PL("Crosspromo: the cached house ad " + creative.FileLink + " cannot be read: " +
                                      result.why);
      } else if (!creative_cache::LooksLikeCreative(creative.AdType, Head(target), &why)) {
        // A video is judged by its first bytes only and is not decoded, so a file cut short
        // further on passes here; ShowVideo discards it if the player reports it as unplayable.
        Discard(creative, creative.FileLink + ": " + why);
      }
      continue;
    }
    if (state == creative_cache::EntryState::Unsafe) {
      SharedUtils::ShowWarning_PL("Crosspromo: a creative of project " + Decimal(creative.Project) +
                                  " is not downloaded: " + why);
      continue;
    }
    if (!creative_cache::MakeFolders(root, creative.FileLink, &why)) {
      SharedUtils::ShowWarning_PL("Ads download Failed." + why);
      continue;
    }
    const size_t cap = creative.AdType == kVideo ? limits.maxVideoBytes : limits.maxPictureBytes;
    // Skips instead of ending the loop, because later creatives may already be cached and still
    // need their check and their place in pictures_.
    if (budget == 0) {
      SharedUtils::ShowWarning_PL("Ads download Failed.this run has downloaded " +
                                  std::to_string(limits.maxDownloadBytes) + " bytes already");
      continue;
    }
    engine::WebRequestSettings s = engine::WebRequest::settings();
    // The smaller limit wins: with a cap of 100 bytes and 30 left in the budget, the reply may
    // have 30.
    s.maxReplyBytes = std::min(cap, budget);
    s.lowSpeedBytesPerSecond = limits.stallBytesPerSecond;
    s.lowSpeedSeconds = limits.stallSeconds;
    s.totalTimeoutMs = limits.downloadTimeoutMs;
    auto request = engine::WebRequest::Get(AdDownloadBaseLink + creative_cache::EncodePath(creative.FileLink));
    request->SetLimits(s);
    co_await request->Send();
    if (request->isNetworkError() || request->isHttpError()) {
      SharedUtils::ShowWarning_PL("Ads download Failed." + request->error());
      continue;
    }
    // bytes and the body view made from it point into the request, which therefore has to live
    // until the file has been written.
    const std::vector<uint8_t>& bytes = request->bytes();
    if (bytes.empty()) {
      SharedUtils::ShowWarning_PL("Ads download Failed.the server sent an empty file for " + creative.FileLink);
      continue;
    }
    // Charged before the content is judged, so a refused reply uses up budget too. The min keeps
    // the unsigned budget from wrapping below zero.
    budget -= std::min(budget, bytes.size());
    const std::string_view body(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // A reply that is not the creative (an error page sent as a success) is not cached.
    if (!creative_cache::LooksLikeCreative(creative.AdType, body, &why)) {
      SharedUtils::ShowWarning_PL("Ads download Failed." + creative.FileLink + " is not cached: " + why);
      continue;
    }
    std::shared_ptr<engine::Texture> picture;
    if (IsPicture(creative.AdType)) {
      // The worker gets its own copy of the bytes, so it does not depend on the request staying
      // alive.
      auto check = OffMainThread([bytes = std::string(body), link = creative.FileLink] { return CheckBytes(bytes, link); });
      co_await Ready(check);
      PictureCheck result = check.get();
      // Pictures are decoded before they are written, so one that cannot be shown does not reach
      // the cache.
      if (!result.texture) {
        SharedUtils::ShowWarning_PL("Ads download Failed." + creative.FileLink + " is not cached: " + result.why);
        continue;
      }
      picture = std::move(result.texture);
    }
    // The folders may have changed while the file was on its way.
    if (creative_cache::Inspect(root, creative.FileLink, &why) == creative_cache::EntryState::Unsafe) {
      SharedUtils::ShowWarning_PL("Crosspromo: a creative of project " + Decimal(creative.Project) +
                                  " is not written: " + why);
      continue;
    }
    // Written whole or not at all: an interrupted download never becomes a cached file.
    std::string error;
    if (!engine::WriteFileAtomic(target, body, &error))
      SharedUtils::ShowWarning_PL("Ads download Failed." + error);
    else if (picture)
      Keep(creative.FileLink, std::move(picture));
  }
  // Means that the loop has gone through the list, not that every creative is on disk. The early
  // exits of the earlier steps do not set it.
  FetchCompleted = true;
}

void VelmarAds::Keep(const std::string& link, std::shared_ptr<engine::Texture> picture) {
  // The size of the decoded pixels is what counts, not the file's. Discard subtracts the same
  // measure, so pixels must not change size while the picture is kept or keptBytes_ would drift.
  const size_t size = picture->pixels.size();
  // The test for a known link keeps two creatives with the same FileLink from being counted twice.
  if (pictures_.count(link) || keptBytes_ + size > limits.maxKeptPictureBytes) return;  // decoded at its show
  keptBytes_ += size;
  pictures_.emplace(link, std::move(picture));
}

// Forgets a creative that proved unusable, first in memory and then on disk. Its entry stays in
// crossPromoURLs, so the rotation can still reach it, and the show then fails because the file is
// missing.
void VelmarAds::Discard(const CrossPromoURL& creative, const std::string& why) {
  if (auto kept = pictures_.find(creative.FileLink); kept != pictures_.end()) {
    keptBytes_ -= kept->second->pixels.size();
    pictures_.erase(kept);
  }
  // Only a regular file reached through real folders is removed, never a link's target.
  std::string unsafe;
  const std::string path = CachePath(creative);
  // The order of the two tests matters: unlink is tried only once Inspect has found a regular
  // file.
  if (creative_cache::Inspect(engine::App::persistentDataPath(), creative.FileLink, &unsafe) !=
          creative_cache::EntryState::File ||
      ::unlink(path.c_str()) != 0) {
    SharedUtils::ShowWarning_PL("Crosspromo: the cached house ad " + path + " is unusable (" + why +
                                ") and cannot be removed");
    return;
  }
  SharedUtils::ShowWarning_PL("Crosspromo: the cached house ad " + path + " is unusable and is removed; the next "
                              "start fetches it again: " + why);
}

// Joins the path without any check, so FileLink must already have passed IsSafeFileLink, as the
// entries kept by AcceptedCreatives have.
std::string VelmarAds::CachePath(const CrossPromoURL& creative) {
  return engine::App::persistentDataPath() + "/" + creative.FileLink;
}

// ---- rotation and display ----

void VelmarAds::CacheAdPrefabs() {
  // The orientation is read once, here, and picks the whole set: in portrait the icon template is
  // "IconAd (Portrait)". A later turn of the screen does not change the templates.
  const std::string suffix = SharedUtils::GameOrientation() == Orientation::Portrait ? " (Portrait)" : " (Landscape)";
  auto load = [&](const char* name) { return engine::Resources::LoadTemplate(kPrefabFolder + (name + suffix)); };
  // A template whose root is not the expected view counts as not loaded, so the show warns in
  // NewView and does not build the wrong object.
  auto of = [](const engine::Template* t, bool isView) { return t && isView ? t : nullptr; };
  const engine::Template* t = load("IconAd");
  IconPrefab = of(t, t && t->RootIs<VelmarAdsIcon>());
  t = load("BannerAd");
  BannerPrefab = of(t, t && t->RootIs<VelmarAdsBanner>());
  t = load("InterstitialAd");
  InterstitialPrefab = of(t, t && t->RootIs<VelmarAdsInterstitial>());
  t = load("NativeAd");
  NativeAdPrefab = of(t, t && t->RootIs<VelmarAdsNative>());
  t = load("VideoAd");
  VideoAdPrefab = of(t, t && t->RootIs<VelmarAdsVideo>());
}

// Moves one form's rotation to the next entry of its source kind after currentIndex, wrapping to
// the first. With the kinds 1, 2, 1, 4 and the icon at 0, the next icon is 2 and the one after
// that is 0 again. A sole entry is chosen every time.
void VelmarAds::SelectNextAd(AdTypes adType, int32_t currentIndex) {
  const int32_t kind = SourceKind(adType);
  if (kind == 0) return;
  int32_t first = -1, next = -1;
  for (size_t i = 0; i < crossPromoURLs.size(); ++i) {
    if (crossPromoURLs[i].AdType != kind) continue;
    // Remembered on the way so that wrapping around needs no second walk.
    if (first < 0) first = int32_t(i);
    if (int32_t(i) > currentIndex) {
      next = int32_t(i);
      break;
    }
  }
  if (next < 0) next = first;  // wrap around
  if (next < 0) return;        // no creative of this kind at all
  const int32_t project = crossPromoURLs[size_t(next)].Project;
  // Banner, interstitial and native also store the project, because their shows look up the icon
  // and the promo text by it. The index and the project have to change together.
  switch (adType) {
    case AdTypes::ICON: currentIcon = next; break;
    case AdTypes::BANNER:
      currentBanner = next;
      currentBannerProject = project;
      break;
    case AdTypes::INTERSTITIAL:
      currentInterstitial = next;
      currentInterstitialProject = project;
      break;
    case AdTypes::NATIVE:
      currentNative = next;
      currentNativeProject = project;
      break;
    case AdTypes::VIDEO: currentVideo = next; break;
    default: break;
  }
}

// Covers an index that was never set, one past the end, and one whose entry is now of another
// kind. The pointer leads into crossPromoURLs and is good only until that list changes.
const CrossPromoURL* VelmarAds::EntryAt(int32_t index, int32_t adType) const {
  if (index < 0 || size_t(index) >= crossPromoURLs.size()) return nullptr;
  const CrossPromoURL& c = crossPromoURLs[size_t(index)];
  return c.AdType == adType ? &c : nullptr;
}

// Looks in memory first, then reads and decodes the file on the calling thread. This is the path
// for pictures that did not fit under maxKeptPictureBytes or were not kept during the fetch.
std::shared_ptr<engine::Texture> VelmarAds::Picture(const CrossPromoURL& creative) {
  if (auto kept = pictures_.find(creative.FileLink); kept != pictures_.end()) return kept->second;
  std::string why;
  auto bytes = creative_cache::ReadEntry(engine::App::persistentDataPath(), creative.FileLink, limits.maxPictureBytes,
                                         &why);
  std::shared_ptr<engine::Texture> picture;
  if (bytes) picture = creative_cache::DecodePicture(*bytes, creative.FileLink, &why);
  if (!picture)
    SharedUtils::ShowWarning_PL("Crosspromo: the house ad of " + creative_cache::Printable(creative.Name) +
                                " is not shown: " + why);
  // Only bytes that were read and did not decode condemn the file; when reading itself failed, the
  // file is left alone.
  if (bytes && !picture) Discard(creative, why);
  else if (picture) Keep(creative.FileLink, picture);
  return picture;
}

bool VelmarAds::CachedVideo(const CrossPromoURL& creative) const {
  std::string why;
  const auto state = creative_cache::Inspect(engine::App::persistentDataPath(), creative.FileLink, &why);
  if (state == creative_cache::EntryState::File) return true;
  // Inspect explains only the Unsafe state, so the text for a missing file is made here.
  if (state == creative_cache::EntryState::Missing) why = CachePath(creative) + " is missing";
  SharedUtils::ShowWarning_PL("Crosspromo: the house video of " + creative_cache::Printable(creative.Name) +
                              " is not shown: " + why);
  return false;
}

// The first icon listed for the project decides: if its picture fails, no other icon is tried.
std::shared_ptr<engine::Texture> VelmarAds::GetIcon(int32_t projectID) {
  for (const CrossPromoURL& c : crossPromoURLs)
    if (c.Project == projectID && c.AdType == kIcon) return Picture(c);
  return nullptr;
}

std::shared_ptr<engine::Texture> VelmarAds::GetInterstitial(int32_t ProjectID) {
  (void)ProjectID;
  // Uses the rotation's current entry without moving it, so SelectNextAd must have run first, as
  // it does in ShowInterstitial. Before that there may be no entry and the answer is null.
  const CrossPromoURL* entry = EntryAt(currentInterstitial, kInterstitialPicture);
  return entry ? Picture(*entry) : nullptr;
}

// Picks one of the project's texts at random on each call, and gives an empty string for an
// unknown project or one without texts. The empty test comes first because there would be nothing
// to draw from.
std::string VelmarAds::GetPromoText(int32_t ProjectID) {
  for (const CrossPromoData& data : crossPromoData) {
    if (data.Project != ProjectID) continue;
    if (data.PromoMessage.empty()) return {};
    return data.PromoMessage[size_t(engine::Random::Range(0, int(data.PromoMessage.size())))];
  }
  return {};
}

bool VelmarAds::ShowIcon() {
  // The rotation moves before anything can fail, so after a failed show the next call goes on to
  // the following creative instead of trying the same one again.
  SelectNextAd(AdTypes::ICON, currentIcon);
  const CrossPromoURL* entry = EntryAt(currentIcon, kIcon);
  if (!entry) return false;
  // The picture is fetched before the view is made, so a failure leaves no empty ad in the scene.
  auto picture = Picture(*entry);
  if (!picture) return false;
  auto* view = NewView<VelmarAdsIcon>(IconPrefab, "icon");
  if (!view) return false;
  view->CreateAd(std::move(picture), entry->Name, entry->DownloadLink);
  return true;
}

bool VelmarAds::ShowBanner() {
  SelectNextAd(AdTypes::BANNER, currentBanner);
  const CrossPromoURL* entry = EntryAt(currentBanner, kIcon);
  if (!entry) return false;
  auto icon = GetIcon(currentBannerProject);
  // The icon is the banner's only picture, so there is no show without it, unlike the interstitial
  // and native forms, which accept a missing icon.
  if (!icon) return false;
  const std::string promo = GetPromoText(currentBannerProject);
  auto* view = NewView<VelmarAdsBanner>(BannerPrefab, "banner");
  if (!view) return false;
  view->CreateAd(std::move(icon), entry->Name, promo, entry->DownloadLink);
  return true;
}

bool VelmarAds::ShowInterstitial() {
  SelectNextAd(AdTypes::INTERSTITIAL, currentInterstitial);
  const CrossPromoURL* entry = EntryAt(currentInterstitial, kInterstitialPicture);
  if (!entry) return false;
  auto image = GetInterstitial(currentInterstitialProject);
  if (!image) return false;
  auto icon = GetIcon(currentInterstitialProject);  // without it the view hides its icon
  const std::string promo = GetPromoText(currentInterstitialProject);
  auto* view = NewView<VelmarAdsInterstitial>(InterstitialPrefab, "interstitial");
  if (!view) return false;
  view->CreateAd(std::move(image), std::move(icon), entry->Name, promo, entry->DownloadLink);
  return true;
}

bool VelmarAds::ShowNativeAd() { return ShowNative(std::nullopt); }

bool VelmarAds::ShowNativeAdWithPosition(float PosX, float PosY) { return ShowNative(std::pair{PosX, PosY}); }

// Shared by both public native shows; without a position the view is filled by BuildAd and keeps
// the placement that gives it.
bool VelmarAds::ShowNative(std::optional<std::pair<float, float>> position) {
  SelectNextAd(AdTypes::NATIVE, currentNative);
  const CrossPromoURL* entry = EntryAt(currentNative, kInterstitialPicture);
  if (!entry) return false;
  auto image = Picture(*entry);
  if (!image) return false;
  auto* view = NewView<VelmarAdsNative>(NativeAdPrefab, "native");
  if (!view) return false;
  auto icon = GetIcon(currentNativeProject);
  const std::string promo = GetPromoText(currentNativeProject);
  if (position)
    view->CreateAdWithPosition(position->first, position->second, std::move(image), std::move(icon), entry->Name,
                               promo, entry->DownloadLink);
  else
    view->BuildAd(std::move(image), std::move(icon), entry->Name, promo, entry->DownloadLink);
  return true;
}

bool VelmarAds::ShowVideo(engine::VideoPlayer* vPlayer) {
  (void)vPlayer;
  SelectNextAd(AdTypes::VIDEO, currentVideo);
  const CrossPromoURL* entry = EntryAt(currentVideo, kVideo);
  if (!entry || !CachedVideo(*entry)) return false;
  // The plain video show reuses its view from call to call and makes a new one only when there is
  // none or the old one is being destroyed.
  if (!videoPrefab || videoPrefab->destroying()) {
    videoPrefab = NewView<VelmarAdsVideo>(VideoAdPrefab, "video");
    if (!videoPrefab) return false;
  }
  videoPrefab->BuildAd(CachePath(*entry), entry->Name, entry->DownloadLink);
  // Whether the file can be played is known only after the view has been given it, so this test
  // has to follow BuildAd.
  return !DiscardUnplayable(*entry, videoPrefab.get());
}

// True means that the file was found unplayable and handed to Discard. Without a view or a player
// there is no verdict, and the file is kept.
bool VelmarAds::DiscardUnplayable(const CrossPromoURL& creative, const VelmarAdsVideo* view) {
  if (!view || !view->player || !view->player->unplayable()) return false;
  Discard(creative, "the video player cannot play it");
  return true;
}

bool VelmarAds::ShowVideoWithPosition(float PosX, float PosY) {
  SelectNextAd(AdTypes::VIDEO, currentVideo);
  const CrossPromoURL* entry = EntryAt(currentVideo, kVideo);
  if (!entry || !CachedVideo(*entry)) return false;
  // Makes a new view on every call and does not store it in videoPrefab, so a later plain show
  // will not reuse it. DestroyAd still finds it, since it searches by type.
  auto* view = NewView<VelmarAdsVideo>(VideoAdPrefab, "video");
  if (!view) return false;
  view->CreateAdWithPosition(PosX, PosY, CachePath(*entry), entry->Name, entry->DownloadLink);
  return !DiscardUnplayable(*entry, view);
}

void VelmarAds::DestroyAd(AdTypes adType) {
  switch (adType) {
    case AdTypes::ICON: DestroyViews<VelmarAdsIcon>(); break;
    case AdTypes::BANNER: DestroyViews<VelmarAdsBanner>(); break;
    case AdTypes::INTERSTITIAL: DestroyViews<VelmarAdsInterstitial>(); break;
    case AdTypes::NATIVE: DestroyViews<VelmarAdsNative>(); break;
    case AdTypes::VIDEO:
      DestroyViews<VelmarAdsVideo>();
      videoPrefab.Reset();  // the next plain video show makes a new view
      break;
    default: break;
  }
}
