// The balance report's processes: the report itself, which starts and collects one game process
// per layout, and the play inside such a process.
#include "game/bot/balance_run.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

#include "core/game_manager.hpp"
#include "core/save_system.hpp"
#include "engine/app.hpp"
#include "engine/component.hpp"
#include "engine/file_util.hpp"
#include "engine/json_parse.hpp"
#include "engine/log.hpp"
#include "engine/random.hpp"
#include "engine/scene_object.hpp"
#include "engine/time.hpp"
#include "football/coins.hpp"
#include "football/player_controller.hpp"
#include "football/scene_lookup.hpp"
#include "game/bot/autoplay.hpp"
#include "game/app/game_app.hpp"
#include "game/screens/gameplay_overlay.hpp"
#include "game/level/level_builder.hpp"
#include "level/tsy_gameplay.hpp"

extern char** environ;

namespace fs = std::filesystem;

namespace game {
namespace {

// ---- seeds ----

uint64_t SplitMix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

uint64_t TextHash(const std::string& text) {
  uint64_t h = 0xCBF29CE484222325ull;  // FNV-1a
  for (const char c : text) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
  return h;
}

}  // namespace

uint64_t AttemptSeed(uint64_t seed, const std::string& file, int32_t attempt) {
  return SplitMix(SplitMix(seed) ^ SplitMix(TextHash(file)) ^ SplitMix(uint64_t(uint32_t(attempt)) + 0x5851F42Dull));
}

// ---- the play of one layout, inside its game process ----

namespace {

// Drives the bot through the attempts, every player profile in turn (all the attempts of one,
// then of the next): before each one it sets the bot's profile, pins the level controller
// to the layout and puts the save back to a player who has just reached that layout, with no
// coins; after each one it reads the outcome, its cause, the passes, the coins and the time.
// Attempt k of every profile starts from the same seed, so the profiles differ by their skill
// rather than by their luck.
class BalancePlay final : public engine::Component {
 public:
  static inline engine::Ref<BalancePlay> Instance;

  std::string file;  // the layout, as the level index names it
  int32_t attempts = 1;  // per profile
  uint64_t seed = 1;
  std::array<LayoutFigures, kPlayerProfiles.size()> figures;
  engine::Ref<AutoplayBot> bot;
  bool printed = false;

  void Awake() override {
    for (LayoutFigures& f : figures) f.file = file;
  }

  // The attempts made so far, of every profile.
  int32_t made() const {
    int32_t n = 0;
    for (const LayoutFigures& f : figures) n += f.attempts;
    return n;
  }
  // The profile whose attempts are being made: the default one first (so that its figures are
  // those of a report that plays it alone), then the others, least skilled first.
  size_t profile() const {
    const size_t turn = std::min(size_t(made() / std::max(1, attempts)), figures.size() - 1);
    return turn == 0 ? kDefaultProfile : turn <= kDefaultProfile ? turn - 1 : turn;
  }

  void Start() override {
    GameManager::Instance().OnStartCounterCompleted += engine::Bind(this, &BalancePlay::CountdownEnded);
  }

  void OnDestroy() override {
    GameManager::Instance().OnStartCounterCompleted -= engine::Bind(this, &BalancePlay::CountdownEnded);
  }

  void Update() override {
    if (printed) return;
    const double now = engine::Time::unscaledTime();
    const TSY_GamePlay* gp = GameManager::Instance().GC.get();
    // The level is set up once the controller is live with a new, unended level.
    if (phase_ == Phase::SettingUp && gp && gp->isLive() && !gp->GameEnded) {
      phase_ = Phase::Playing;
      playAt_ = now;
    }
    if (phase_ == Phase::Playing && gp && gp->GameEnded && !endAt_) endAt_ = now;
    if (!bot) {
      Fail("the bot has gone");
    } else if (bot->done()) {
      if (bot->stalled()) Fail("the bot stalled");
      Print();
    }
  }

  // Puts the save and the level controller in the attempt's fresh state.
  void BeforeLevel() {
    if (printed) return;
    TSY_GamePlay* gp = football::FindGamePlay();
    if (!gp) return Fail("the game has no level controller");
    std::optional<int32_t> position;
    for (size_t i = 0; i < gp->levels.size() && !position; ++i)
      if (const auto& level = gp->levels[i])
        if (const auto* root = level->GetComponent<LevelLayoutRoot>(); root && root->layout.file == "levels/" + file)
          position = int32_t(i);
    if (!position) return Fail("the game could not load the layout");
    position_ = *position;
    layout_ = gp->levels[size_t(position_)]->GetComponent<LevelLayoutRoot>();
    gp->PinnedLayout = position_;
    Freshen();
    bot->options.profile = kPlayerProfiles[profile()];
    engine::Random::Seed(AttemptSeed(seed, file, figures[profile()].attempts));
    phase_ = Phase::SettingUp;
    startAt_.reset();
    endAt_.reset();
  }

  void AfterLevel(bool won) {
    if (printed) return;
    const double now = engine::Time::unscaledTime();
    BalanceAttempt a;
    a.won = won;
    const PlayerController* chain = layout_ ? layout_->chain() : nullptr;
    if (!won) a.cause = LossCauseOf(chain);
    if (chain) {
      a.passes = won ? int32_t(chain->players.size()) - 1 : chain->currentPlayerIndex;
      if (const engine::SceneObject* content = chain->gameObject().parent())
        for (const Coins* coin : content->GetComponentsInChildren<Coins>(true)) a.coins += coin->enter ? 1 : 0;
    }
    // Play starts when the count-down ends (a level lost before then took no time of play).
    const double end = endAt_.value_or(now);
    const TSY_GamePlay* gp = GameManager::Instance().GC.get();
    const double from = startAt_ ? *startAt_ : gp && gp->EnableStartCounter ? end : playAt_;
    a.seconds = std::max(0.0, end - from);
    figures[profile()].Add(a);
    phase_ = Phase::Done;
    // The outcome's reward must not buy the bot a skin on its way to the next attempt.
    Freshen();
  }

  // Every profile's figures fail with the reason: a layout has figures for all of them or none.
  void Fail(const std::string& why) {
    if (printed) return;
    const std::string line = why + " (after " + std::to_string(made()) + " attempts, " +
                             kPlayerProfiles[profile()].name + " playing)";
    for (LayoutFigures& f : figures)
      if (!f.failed) f.failed = line;
    Print();
  }

  // The figures as one JSON line: {"file": ..., "personas": [every profile's figures]}.
  std::string Line() {
    nlohmann::ordered_json out;
    out["file"] = file;
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (LayoutFigures& f : figures) {
      if (f.name.empty() && layout_) f.name = layout_->layout.name;
      list.push_back(f.ToPlayJson());
    }
    out["personas"] = std::move(list);
    return out.dump();
  }

  void Print() {
    if (printed) return;
    printed = true;
    std::printf("%s\n", Line().c_str());
    std::fflush(stdout);
    engine::App::Quit();
  }

 private:
  enum class Phase { Waiting, SettingUp, Playing, Done };

  void CountdownEnded() {
    if ((phase_ == Phase::SettingUp || phase_ == Phase::Playing) && !endAt_) startAt_ = engine::Time::unscaledTime();
  }

  // A player who has just reached this layout: the saved level that plays it, no coins.
  void Freshen() {
    SaveData& save = football::Progress();
    save.Level = position_;
    save.SubLevel = 0;
    save.Coins = 0;
  }

  Phase phase_ = Phase::Waiting;
  int32_t position_ = 0;  // the layout's place among the layouts the game loaded
  engine::Ref<LevelLayoutRoot> layout_;
  double playAt_ = 0;
  std::optional<double> startAt_, endAt_;
};

}  // namespace

void StartBalancePlay(const GameOptions& options) {
  engine::SceneObject* o = engine::SceneObject::Create("BalancePlay");
  o->KeepAcrossScenes();
  o->SetActive(false);
  auto* play = o->AddComponent<BalancePlay>();
  play->file = options.balanceLayout;
  play->attempts = options.balance.value_or(1);
  play->seed = options.seed;
  BalancePlay::Instance = play;
  AutoplayOptions bot;
  bot.levels = play->attempts * int32_t(kPlayerProfiles.size());
  bot.profile = kPlayerProfiles[kDefaultProfile];
  bot.printSummary = false;
  bot.quitWhenDone = false;
  engine::Ref<BalancePlay> ref(play);
  bot.beforeLevel = [ref] {
    if (ref) ref->BeforeLevel();
  };
  bot.afterLevel = [ref](bool won) {
    if (ref) ref->AfterLevel(won);
  };
  play->bot = StartAutoplay(bot);
  o->SetActive(true);
}

void EndBalancePlay() {
  if (BalancePlay* play = BalancePlay::Instance.get(); play && !play->printed) {
    for (LayoutFigures& f : play->figures)
      if (!f.failed)
        f.failed = "the play took longer than " + std::to_string(int(kBalanceSecondsPerAttempt / kPlayerProfiles.size())) +
                   " s of game time an attempt";
    play->printed = true;
    std::printf("%s\n", play->Line().c_str());
    std::fflush(stdout);
  }
}

// ---- the report process ----

namespace {

// The cores this process may run on.
int32_t UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return int32_t(std::max(1u, std::thread::hardware_concurrency()));
}

// A loopback port that refuses every connection for as long as this object lives: bound, never
// listened on, so nothing else can take it. The layouts' games are pointed at it, so that they
// reach no studio server (a running one would make the play depend on its replies).
class ClosedPort {
 public:
  ClosedPort() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t size = sizeof a;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &size) != 0)
      return;
    port_ = ntohs(a.sin_port);
  }
  ~ClosedPort() {
    if (fd_ >= 0) close(fd_);
  }
  ClosedPort(const ClosedPort&) = delete;
  ClosedPort& operator=(const ClosedPort&) = delete;
  // "http://127.0.0.1:<port>", or nothing when no port could be had.
  std::optional<std::string> address() const {
    if (port_ == 0) return std::nullopt;
    return "http://127.0.0.1:" + std::to_string(port_);
  }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

// One layout's figures for every player profile, in kPlayerProfiles order.
using Profiles = std::array<LayoutFigures, kPlayerProfiles.size()>;

// One layout's game process.
struct Job {
  size_t row = 0;        // its row of the report
  std::string file;
  fs::path dataDir, outFile, logFile;
  pid_t pid = -1;
};

std::optional<pid_t> Spawn(const std::vector<std::string>& argv, const Job& job, std::string* why) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, job.outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, job.logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    *why = std::strerror(rc);
    return std::nullopt;
  }
  return pid;
}

// Every profile's figures that a finished layout process printed (its last line) for its
// `attempts`, or why there are none (then each profile's figures say so).
Profiles Collect(const Job& job, int status, int32_t attempts) {
  Profiles out;
  for (LayoutFigures& f : out) f.file = job.file;
  const auto failAll = [&](const std::string& why) {
    for (LayoutFigures& f : out) f.failed = why;
    return out;
  };
  std::string why;
  const std::optional<std::string> text = engine::ReadFile(job.outFile.string(), &why, size_t(1) << 20);
  std::string line;
  if (text) {
    size_t end = text->find_last_not_of("\n");
    if (end != std::string::npos) {
      const size_t begin = text->rfind('\n', end);
      line = text->substr(begin == std::string::npos ? 0 : begin + 1, end + 1 - (begin == std::string::npos ? 0 : begin + 1));
    }
  }
  const std::string exit = WIFEXITED(status)    ? "ended with status " + std::to_string(WEXITSTATUS(status))
                           : WIFSIGNALED(status) ? "was killed by signal " + std::to_string(WTERMSIG(status))
                                                 : "ended";
  if (line.empty()) return failAll("its game " + exit + " without figures (log: " + job.logFile.string() + ")");
  const nlohmann::json data = engine::ParseJsonOrDiscarded(line);
  const auto unreadable = [&](const std::string& reason) {
    return failAll("its game " + exit + " with figures that cannot be read (" + reason + "; log: " + job.logFile.string() + ")");
  };
  if (!data.is_object() || !data.contains("personas") || !data["personas"].is_array() ||
      data["personas"].size() != out.size())
    return unreadable("not one set of figures per player profile");
  if (!data.contains("file") || data["file"] != job.file) return unreadable("another layout");
  for (size_t k = 0; k < out.size(); ++k) {
    std::optional<LayoutFigures> read = LayoutFigures::FromPlayJson(data["personas"][k], &why);
    if (!read || read->file != job.file) return unreadable(read ? "another layout" : why);
    if (!read->failed && read->attempts != attempts)
      read->failed = "its game " + exit + " after " + std::to_string(read->attempts) + " of " + std::to_string(attempts) +
                     " attempts of " + kPlayerProfiles[k].name;
    if (read->failed) read->failed = *read->failed + " (log: " + job.logFile.string() + ")";
    out[k] = std::move(*read);
  }
  return out;
}

}  // namespace

int RunBalance(const BalanceRun& run, BalanceReport* out) {
  BalanceReport report;
  report.seed = run.seed;
  report.attempts = run.attempts;
  std::optional<EarlierReport> earlier;
  if (!run.compareWith.empty()) {
    std::string why;
    earlier = LoadEarlierReport(run.compareWith, &why);
    if (!earlier) {
      std::fprintf(stderr, "passchain: --compare: %s\n", why.c_str());
      return 2;
    }
  }

  const fs::path levels = fs::path(run.assetsDir) / "levels";
  const LevelCatalog catalog = LoadLevelCatalog(levels.string());
  if (catalog.listed.empty()) {
    std::fprintf(stderr, "passchain: the level index lists no layout to play%s%s\n", catalog.errors.empty() ? "" : ": ",
                 catalog.errors.empty() ? "" : catalog.errors.front().ToString().c_str());
    return 1;
  }
  std::error_code ec;
  fs::create_directories(run.reportDir, ec);
  if (!fs::is_directory(run.reportDir, ec)) {
    std::fprintf(stderr, "passchain: the report folder %s cannot be made\n", run.reportDir.c_str());
    return 1;
  }
  std::string scratchTemplate = (fs::temp_directory_path(ec) / "passchain-balance-XXXXXX").string();
  if (!mkdtemp(scratchTemplate.data())) {
    std::fprintf(stderr, "passchain: no scratch folder for the layouts' saves can be made in %s: %s\n",
                 fs::temp_directory_path(ec).c_str(), std::strerror(errno));
    return 1;
  }
  const fs::path scratch = scratchTemplate;
  const ClosedPort port;
  const std::string server = port.address().value_or("http://127.0.0.1:9");
  std::string executable = run.executable;
  if (executable.empty()) executable = fs::read_symlink("/proc/self/exe", ec).string();

  std::vector<Job> queue;
  for (const PlayerProfile& profile : kPlayerProfiles) report.personas.push_back({profile, {}});
  for (const LevelCatalog::Listing& listing : catalog.listed) {
    LayoutFigures& f = report.layouts.emplace_back();
    f.file = listing.file;
    if (listing.error) f.refused = catalog.errors[*listing.error].ToString();
    else f.name = catalog.layouts[*listing.layout].name;
    for (PersonaFigures& p : report.personas) p.layouts.push_back(f);
    if (listing.error) continue;
    Job job;
    job.row = report.layouts.size() - 1;
    job.file = listing.file;
    const std::string stem = (job.row < 9 ? "0" : "") + std::to_string(job.row + 1);
    job.dataDir = scratch / (stem + "-data");
    job.outFile = scratch / (stem + "-figures.json");
    job.logFile = scratch / (stem + "-log.txt");
    queue.push_back(std::move(job));
  }

  const size_t workers = size_t(std::max(1, run.workers > 0 ? run.workers : UsableCores()));
  std::fprintf(stderr, "balance: %zu layouts, %d attempts each for each of %zu player types, %zu at a time\n",
               queue.size(), run.attempts, kPlayerProfiles.size(), std::min(workers, std::max<size_t>(queue.size(), 1)));
  char dt[32];
  std::snprintf(dt, sizeof dt, "%.17g", run.fixedDt);
  std::vector<Job> running;
  size_t next = 0, finished = 0;
  bool keepScratch = false;
  while (next < queue.size() || !running.empty()) {
    while (next < queue.size() && running.size() < workers) {
      Job job = queue[next++];
      std::string why;
      const std::vector<std::string> argv = {executable, "--headless", "--balance", std::to_string(run.attempts),
                                             "--balance-layout", job.file, "--seed", std::to_string(run.seed),
                                             "--assets", run.assetsDir, "--data-dir", job.dataDir.string(),
                                             "--studio-server", server, "--region-server", server, "--fixed-dt", dt};
      if (const std::optional<pid_t> pid = Spawn(argv, job, &why)) {
        job.pid = *pid;
        running.push_back(std::move(job));
      } else {
        for (PersonaFigures& p : report.personas)
          p.layouts[job.row].failed = "its game could not be started: " + executable + ": " + why;
        report.layouts[job.row] = report.personas[kDefaultProfile].layouts[job.row];
        keepScratch = true;
        ++finished;
      }
    }
    bool reaped = false;
    for (auto it = running.begin(); it != running.end();) {
      int status = 0;
      const pid_t r = waitpid(it->pid, &status, WNOHANG);
      if (r == 0) {
        ++it;
        continue;
      }
      Profiles figures = Collect(*it, r == it->pid ? status : 0, run.attempts);
      ++finished;
      std::string line;
      for (size_t k = 0; k < figures.size(); ++k) {
        LayoutFigures& f = figures[k];
        f.name = report.layouts[it->row].name;
        if (f.failed) keepScratch = true;
        if (f.failed && line.find(*f.failed) == std::string::npos) line += (line.empty() ? "" : "; ") + *f.failed;
        else if (!f.failed)
          line += (line.empty() ? "" : ", ") + std::string(kPlayerProfiles[k].name) + " " + std::to_string(f.wins) + " wins";
        report.personas[k].layouts[it->row] = std::move(f);
      }
      report.layouts[it->row] = report.personas[kDefaultProfile].layouts[it->row];
      std::fprintf(stderr, "balance: %s: %s in %d attempts each (%zu of %zu done)\n", it->file.c_str(), line.c_str(),
                   run.attempts, finished, queue.size());
      it = running.erase(it);
      reaped = true;
    }
    if (!reaped && !running.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (keepScratch) std::fprintf(stderr, "balance: the layouts' saves and logs are kept in %s\n", scratch.c_str());
  else fs::remove_all(scratch, ec);

  if (earlier) report.CompareWith(*earlier);
  std::fputs(report.Table().c_str(), stdout);
  const fs::path json = fs::path(run.reportDir) / "balance.json", svg = fs::path(run.reportDir) / "balance.svg";
  std::string why;
  if (!engine::WriteFileAtomic(json.string(), report.Json().dump(2) + "\n", &why) ||
      !engine::WriteFileAtomic(svg.string(), report.Svg(), &why)) {
    std::fprintf(stderr, "passchain: %s\n", why.c_str());
    return 1;
  }
  std::printf("Figures: %s\nPicture: %s\n", json.c_str(), svg.c_str());
  std::fflush(stdout);
  const bool complete = report.Complete();
  if (out) *out = std::move(report);
  return complete ? 0 : 1;
}

int RunBalanceReport(const GameOptions& options) {
  BalanceRun run;
  run.attempts = options.balance.value_or(1);
  run.seed = options.seed;
  run.assetsDir = options.assetsDir.empty() ? FindAssetsDir() : options.assetsDir;
  run.reportDir = options.reportDir;
  run.fixedDt = options.fixedDt;
  run.compareWith = options.compareWith;
  return RunBalance(run);
}

}  // namespace game
