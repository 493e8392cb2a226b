// The save file: its layout and digest, tamper detection, unreadable files and crash safety.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <limits>
#include <vector>

#include <nlohmann/json.hpp>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include "core/save_system.hpp"
#include "core_fixture.hpp"
#include "engine/file_util.hpp"
#include "engine/log.hpp"
#include "param_names.hpp"

using VelmarInteractive::Shared::SharedUtils;
namespace fs = std::filesystem;

namespace {

constexpr const char* kResetWarning = "Save file modification detected, Resetting your progress !";

// Both the level and the whole text must match, so an info line with the same words, or a warning
// with a prefix in front, does not count.
bool HasWarning(const engine::LogCapture& log, const std::string& text) {
  for (const auto& l : log.lines())
    if (l.level == engine::LogLevel::Warning && l.text == text) return true;
  return false;
}

// While it lives, writes past `bytes` fail as on a full disk (root ignores file permissions,
// so a read-only folder would not do).
class FileSizeLimit {
 public:
  // The signal is ignored before the limit drops, because SIGXFSZ ends the process by default;
  // once ignored, the write just fails with an error. Only the soft limit is lowered, so an
  // ordinary user can raise it again. Both settings hold for the whole process, so keep the
  // object's scope short.
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  // Undone in the opposite order: the limit goes up first, so no write can meet the low limit with
  // the signal's old action back in force.
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }
  // A copy would restore the limit and the signal action a second time, perhaps in the middle of
  // another object's life.
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*previous_)(int) = nullptr;
};

// Searching backwards from position 0 can match only at the start of the name, so this is a prefix
// test. Directory order is unspecified, so callers look at the count, or at the one element when
// there is exactly one.
std::vector<std::string> CorruptCopies(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().rfind("SavedGame.json.corrupt-", 0) == 0) out.push_back(e.path().string());
  return out;
}

class SaveSystemTest : public CoreTest {
 protected:
  // The base set-up comes first because the save path lies in the data folder of the fixture's
  // runtime. Logging is switched on since most tests here read the kit's messages.
  void SetUp() override {
    CoreTest::SetUp();
    SharedUtils::EnableLogs = true;
    path = TSY_SaveSystem::GetSavePath();
  }

  // A saved game with some progress in it.
  void SaveSomeProgress() {
    SaveData::Instance = std::make_unique<SaveData>();
    SaveData& s = *SaveData::Instance;
    s.Level = 3;
    s.SubLevel = 1;
    s.Coins = 55;
    s.LastSelectedSkin = 2;
    s.PlayersData = {{true}, {false}, {true}};
    s.VelmarAdsCounter = 6;
    s.VelmarAdsConditionalCounter = 4;
    s.MusicVolume = 0.7f;
    TSY_SaveSystem::SaveProgress();
  }
  // What a fresh start of the game does with the file on disk.
  void Restart() {
    SaveData::Instance = std::make_unique<SaveData>();
    TSY_SaveSystem::LoadProgress();
  }

  std::string path;
};

TEST_F(SaveSystemTest, FirstStartCreatesTheFileWithTenMembersInOrderAndAValidDigest) {
  engine::LogCapture log;
  GameManager::Instance().InitializeGame();

  ASSERT_TRUE(fs::exists(path));
  EXPECT_EQ(path, (fs::path(rt.dataDir()) / "SavedGame.json").string());
  EXPECT_TRUE(log.Contains("Tessary: Game save file successfully created at: " + path));

  // The ordered variant keeps the members as they stand in the file; plain nlohmann::json would
  // sort them by name and hide a change of order.
  const auto file = nlohmann::ordered_json::parse(Slurp(path));
  std::vector<std::string> keys;
  for (const auto& [k, v] : file.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"MusicVolume", "SFXVolume", "Level", "SubLevel", "Coins",
                                            "LastSelectedSkin", "PlayersData", "VelmarAdsCounter",
                                            "VelmarAdsConditionalCounter", "hashOfSaveData"}));
  EXPECT_EQ(file["MusicVolume"], 1.0);
  EXPECT_EQ(file["SFXVolume"], 1.0);
  EXPECT_TRUE(file["PlayersData"].is_array() && file["PlayersData"].empty());
  const std::string digest = file["hashOfSaveData"];
  // SHA-256 gives 32 bytes, written as 64 hexadecimal digits. The next check admits lower case
  // only, and the DigestUpperCase edit shows that case matters when loading.
  EXPECT_EQ(digest.size(), 64u);
  EXPECT_EQ(digest.find_first_not_of("0123456789abcdef"), std::string::npos) << digest;
  // The digest is that of the indented digest copy, which is also how the file is laid out.
  EXPECT_EQ(digest, TSY_SaveSystem::HashGenerator(TSY_SaveSystem::SaveObjectJSON()));
  EXPECT_EQ(Slurp(path), TSY_SaveSystem::Serialize(*SaveData::Instance));

  log.Clear();
  Restart();
  EXPECT_FALSE(HasWarning(log, kResetWarning));
  EXPECT_TRUE(log.Contains("Tessary: Game save file successfully loaded from: " + path));
}

TEST_F(SaveSystemTest, DigestIsSha256OfTheDigestCopyWhichIgnoresVolumes) {
  // The published SHA-256 test value for "abc" ties the function to the standard algorithm, not
  // merely to its own earlier output.
  EXPECT_EQ(TSY_SaveSystem::HashGenerator("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  SaveSomeProgress();
  const std::string before = TSY_SaveSystem::SaveObjectJSON();
  SaveData::Instance->MusicVolume = 0.1f;
  SaveData::Instance->SFXVolume = 0.2f;
  EXPECT_EQ(TSY_SaveSystem::SaveObjectJSON(), before);
  // The copy was made while memory held a music volume of 0.7, yet it reads 1.0. Volumes are
  // pinned to their default in the digest copy, which is why a player can edit them without a
  // reset.
  const auto copy = nlohmann::json::parse(before);
  EXPECT_EQ(copy["MusicVolume"], 1.0);
  EXPECT_EQ(copy["hashOfSaveData"], "");
  EXPECT_EQ(copy["Coins"], 55);
}

struct HandEdit {
  const char* name;
  // The parsed file comes by value, so each edit changes its own copy and returns the complete new
  // text, layout included.
  std::function<std::string(nlohmann::ordered_json)> edit;  // file content -> edited text
  bool accepted;
};
// A failing case prints as its name.
void PrintTo(const HandEdit& c, std::ostream* os) { *os << c.name; }

class SaveHandEditTest : public SaveSystemTest, public ::testing::WithParamInterface<HandEdit> {};

TEST_P(SaveHandEditTest, EditedFileIsAcceptedOrResetAtNextStart) {
  SaveSomeProgress();
  Spit(path, GetParam().edit(nlohmann::ordered_json::parse(Slurp(path))));
  engine::LogCapture log;
  Restart();

  const SaveData& s = *SaveData::Instance;
  // Expected for accepted and reset files alike: every edit in the table is still readable JSON,
  // so loading is reported even when the digest then fails to match.
  EXPECT_TRUE(log.Contains("Tessary: Game save file successfully loaded from: " + path));
  if (GetParam().accepted) {
    EXPECT_FALSE(HasWarning(log, kResetWarning));
    EXPECT_EQ(s.Coins, 55);
    EXPECT_EQ(s.Level, 3);
    EXPECT_EQ(s.PlayersData, (std::vector<PlayerData>{{true}, {false}, {true}}));
  } else {
    // The warning goes to the engine's warning log, without the kit prefix and whatever the switch.
    EXPECT_TRUE(HasWarning(log, kResetWarning));
    EXPECT_EQ(s.Coins, 0);
    EXPECT_EQ(s.Level, 0);
    EXPECT_TRUE(s.PlayersData.empty());
    // The file holds the defaults again, with a digest that loads cleanly.
    const auto file = nlohmann::json::parse(Slurp(path));
    EXPECT_EQ(file["Coins"], 0);
    // The digest is worked out from the record in memory, so this also shows that the reset left
    // memory and file with the same progress.
    EXPECT_EQ(file["hashOfSaveData"], TSY_SaveSystem::HashGenerator(TSY_SaveSystem::SaveObjectJSON()));
    EXPECT_TRUE(CorruptCopies(rt.dataDir()).empty()) << "a tampered file is not kept";
  }
}

std::string Upper(std::string s) {
  // The cast matters because toupper is undefined for negative values, which a plain char may
  // hold.
  for (auto& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

INSTANTIATE_TEST_SUITE_P(
    Edits, SaveHandEditTest,
    ::testing::Values(
        // One row per member the digest covers: a digest copy that left one out would accept it.
        HandEdit{"Level", [](nlohmann::ordered_json j) { j["Level"] = 4; return j.dump(4); }, false},
        HandEdit{"SubLevel", [](nlohmann::ordered_json j) { j["SubLevel"] = 2; return j.dump(4); }, false},
        HandEdit{"Coins", [](nlohmann::ordered_json j) { j["Coins"] = 99999; return j.dump(4); }, false},
        HandEdit{"LastSelectedSkin", [](nlohmann::ordered_json j) { j["LastSelectedSkin"] = 1; return j.dump(4); }, false},
        HandEdit{"UnlockFlag", [](nlohmann::ordered_json j) { j["PlayersData"][1]["isUnlocked"] = true; return j.dump(4); }, false},
        HandEdit{"UnlockEntryAdded", [](nlohmann::ordered_json j) { j["PlayersData"].push_back({{"isUnlocked", true}}); return j.dump(4); }, false},
        HandEdit{"VelmarAdsCounter", [](nlohmann::ordered_json j) { j["VelmarAdsCounter"] = 7; return j.dump(4); }, false},
        HandEdit{"VelmarAdsConditionalCounter", [](nlohmann::ordered_json j) { j["VelmarAdsConditionalCounter"] = 5; return j.dump(4); }, false},
        HandEdit{"DigestRemoved", [](nlohmann::ordered_json j) { j.erase("hashOfSaveData"); return j.dump(4); }, false},
        HandEdit{"DigestUpperCase", [](nlohmann::ordered_json j) { j["hashOfSaveData"] = Upper(j["hashOfSaveData"]); return j.dump(4); }, false},
        HandEdit{"MusicVolume", [](nlohmann::ordered_json j) { j["MusicVolume"] = 0.35; return j.dump(4); }, true},
        HandEdit{"SFXVolume", [](nlohmann::ordered_json j) { j["SFXVolume"] = 0.0; return j.dump(4); }, true},
        HandEdit{"ReindentedAndReordered",
                 [](nlohmann::ordered_json j) {
                   nlohmann::json sorted = j;  // std::map order: alphabetical
                   return sorted.dump(1, '\t');
                 },
                 true},
        HandEdit{"UnknownMemberAdded", [](nlohmann::ordered_json j) { j["Cheat"] = 1; return j.dump(); }, true}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(SaveSystemTest, EditedVolumeIsUsedAfterLoading) {
  SaveSomeProgress();
  auto j = nlohmann::ordered_json::parse(Slurp(path));
  // Widened to double, 0.7f would print as 0.699999988079071, so the writer has to shorten it as a
  // float.
  EXPECT_EQ(j["MusicVolume"].dump(), "0.7");  // the float's own shortest text
  j["MusicVolume"] = 0.35;
  Spit(path, j.dump(4));
  Restart();
  EXPECT_FLOAT_EQ(SaveData::Instance->MusicVolume, 0.35f);
  EXPECT_FLOAT_EQ(SaveData::Instance->SFXVolume, 1.0f);
}

TEST_F(SaveSystemTest, UnreadableFileIsKeptAsideAndProgressReset) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"not JSON", "{\"Coins\": 12, \"Level\""},
      {"empty", ""},
      {"not an object", "[1, 2, 3]"},
      {"wrong member type", "{\"Coins\": \"lots\", \"hashOfSaveData\": \"\"}"},
      {"integer out of range", "{\"Coins\": 99999999999}"},
      {"binary", std::string("\xff\xfe\x00\x01garbage", 11)},
      // Parsed and ignored as an unknown member, this would count as a mere digest mismatch.
      {"nested too deeply", "{\"Cheat\": " + std::string(200000, '[') + std::string(200000, ']') + "}"},
  };
  for (const auto& [what, text] : cases) {
    SCOPED_TRACE(what);
    for (const auto& f : CorruptCopies(rt.dataDir())) fs::remove(f);
    SaveSomeProgress();
    Spit(path, text);
    engine::LogCapture log;
    Restart();

    EXPECT_TRUE(HasWarning(log, kResetWarning));
    EXPECT_TRUE(log.ContainsPart("kept as " + path + ".corrupt-"));
    EXPECT_EQ(SaveData::Instance->Coins, 0);
    EXPECT_EQ(SaveData::Instance->MusicVolume, 1.0f);
    const auto copies = CorruptCopies(rt.dataDir());
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(Slurp(copies[0]), text);
    // A fresh, valid file replaces it and loads without a reset.
    log.Clear();
    Restart();
    EXPECT_FALSE(HasWarning(log, kResetWarning));
  }
}

TEST_F(SaveSystemTest, UnreadablePathIsHandledWithoutCrashing) {
  SaveData::Instance = std::make_unique<SaveData>();
  fs::create_directory(path);  // exists, but cannot be read as a file
  engine::LogCapture log;
  TSY_SaveSystem::LoadProgress();
  EXPECT_TRUE(HasWarning(log, kResetWarning));
  // The directory itself has been moved aside, which frees the name for a regular file; the single
  // corrupt copy counted next is that directory.
  EXPECT_TRUE(fs::is_regular_file(path));
  EXPECT_EQ(CorruptCopies(rt.dataDir()).size(), 1u);
}

TEST_F(SaveSystemTest, InterruptedSaveNeverLosesTheOldFile) {
  SaveSomeProgress();
  const std::string good = Slurp(path);
  // A save that died half-way leaves its temporary file behind; the real file is untouched.
  Spit(path + ".tmp", "{\"MusicVolume\": 1.0, \"Coi");
  engine::LogCapture log;
  // The half-written temporary file is neither loaded nor taken for damage: the old progress comes
  // back without a warning.
  Restart();
  EXPECT_FALSE(HasWarning(log, kResetWarning));
  EXPECT_EQ(SaveData::Instance->Coins, 55);

  SaveData::Instance->Coins = 60;
  TSY_SaveSystem::SaveProgress();
  EXPECT_FALSE(fs::exists(path + ".tmp"));
  Restart();
  EXPECT_EQ(SaveData::Instance->Coins, 60);

  // A save that cannot be written reports it and leaves the previous file whole.
  const std::string saved = Slurp(path);
  SaveData::Instance->Coins = 70;
  log.Clear();
  {
    // The limit lives only in this block, so it is lifted before the checks below. Any save is
    // longer than 16 bytes, so the write breaks off part-way, and the previous file survives
    // because the new text goes to a temporary name first.
    const FileSizeLimit full(16);  // the disk is full after 16 bytes
    EXPECT_FALSE(TSY_SaveSystem::SaveProgress());
  }
  EXPECT_TRUE(log.ContainsPart("Progress not saved: "));
  EXPECT_EQ(Slurp(path), saved);
  // Shows that the save with 60 coins did change the file, so the comparison above is with that
  // newer content and not with the first save.
  EXPECT_NE(good, saved);
}

TEST_F(SaveSystemTest, AFailedFirstSaveIsNotReportedAsCreated) {
  // The folder goes after the fixture has started, so `path` still names a place inside it and the
  // first save has nowhere to write.
  fs::remove_all(rt.dataDir());  // the data folder is gone: nothing can be written
  engine::LogCapture log;
  GameManager::Instance().InitializeGame();
  EXPECT_TRUE(log.ContainsPart("Progress not saved: "));
  EXPECT_FALSE(log.ContainsPart("successfully created"));
  EXPECT_TRUE(log.Contains("Tessary: Game save file could not be created at: " + path));
}

TEST_F(SaveSystemTest, ASaveNeverWritesThroughALinkPlantedAtItsTemporaryName) {
  SaveSomeProgress();
  // The file lies beside the data folder and carries that folder's name, so fixtures with
  // different folders do not share it: for /x/run1 it is /x/outside-run1. Being outside, it is not
  // removed with the folder, and the test deletes it at the end.
  const std::string outside = (fs::path(rt.dataDir()).parent_path() / ("outside-" + fs::path(rt.dataDir()).filename().string())).string();
  Spit(outside, "precious");
  fs::create_symlink(outside, path + ".tmp");
  SaveData::Instance->Coins = 77;
  EXPECT_TRUE(TSY_SaveSystem::SaveProgress());
  EXPECT_EQ(Slurp(outside), "precious");
  // symlink_status looks at the link itself, while fs::status would follow it and report on the
  // target. The save path is checked in the same way, since renaming the planted link over it
  // would leave a link there.
  EXPECT_FALSE(fs::is_symlink(fs::symlink_status(path + ".tmp"))) << "a stale temporary name is cleaned up";
  EXPECT_FALSE(fs::is_symlink(fs::symlink_status(path)));
  Restart();
  EXPECT_EQ(SaveData::Instance->Coins, 77);
  // Sweeps the whole folder, so a temporary file under some other name would be noticed too.
  for (const auto& e : fs::directory_iterator(rt.dataDir()))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
  fs::remove(outside);
}

// Something at the save file's path that is not a save file: the start-up neither hangs nor
// aborts, the thing is kept aside, and the game starts from a fresh, valid file.
struct HostileFile {
  const char* name;
  std::function<void(const std::string& path, const std::string& outside)> plant;
};
// A failing case prints as its name.
void PrintTo(const HostileFile& c, std::ostream* os) { *os << c.name; }

class SaveHostileFileTest : public SaveSystemTest, public ::testing::WithParamInterface<HostileFile> {};

TEST_P(SaveHostileFileTest, IsHandledLikeAnUnreadableFile) {
  SaveSomeProgress();
  const std::string outside = (fs::path(rt.dataDir()).parent_path() / ("outside-" + fs::path(rt.dataDir()).filename().string())).string();
  // Because the outside file is a valid save with 55 coins, following a link to it would load
  // without a warning. Ending with 0 coins and a warning therefore proves that the link was not
  // followed.
  Spit(outside, Slurp(path));  // a valid save outside the folder
  // The name has to be free, since mkfifo and create_symlink both fail on an existing one.
  fs::remove(path);
  GetParam().plant(path, outside);
  engine::LogCapture log;
  Restart();
  EXPECT_TRUE(HasWarning(log, kResetWarning));
  EXPECT_EQ(SaveData::Instance->Coins, 0);
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
  EXPECT_EQ(CorruptCopies(rt.dataDir()).size(), 1u);
  log.Clear();
  Restart();
  EXPECT_FALSE(HasWarning(log, kResetWarning)) << "the new file loads cleanly";
  fs::remove(outside);
}

// Each plant defeats a plain read in its own way: opening a pipe for reading waits for a writer,
// /dev/zero never ends, the link leads to a valid save elsewhere, and the last file is 1 GiB long,
// 1 << 30 bytes.
INSTANTIATE_TEST_SUITE_P(
    Plants, SaveHostileFileTest,
    ::testing::Values(
        HostileFile{"NamedPipe", [](const std::string& p, const std::string&) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
        HostileFile{"LinkToAnEndlessDevice", [](const std::string& p, const std::string&) { fs::create_symlink("/dev/zero", p); }},
        HostileFile{"LinkOutOfTheFolder", [](const std::string& p, const std::string& out) { fs::create_symlink(out, p); }},
        HostileFile{"HugeFile",
                    [](const std::string& p, const std::string&) {
                      Spit(p, "{");
                      fs::resize_file(p, uintmax_t(1) << 30);  // sparse: costs no disk
                    }}),
    testnames::ByName());

// A volume is not covered by the digest: a bad one falls back to the default, the progress stays.
struct BadVolume {
  const char* name;
  nlohmann::ordered_json value;
};
// A failing case prints as its name.
void PrintTo(const BadVolume& c, std::ostream* os) { *os << c.name; }

class SaveBadVolumeTest : public SaveSystemTest, public ::testing::WithParamInterface<BadVolume> {};

TEST_P(SaveBadVolumeTest, KeepsTheProgressAndUsesTheDefaultVolume) {
  SaveSomeProgress();
  auto j = nlohmann::ordered_json::parse(Slurp(path));
  j["MusicVolume"] = GetParam().value;
  // A good volume next to the bad one shows that the fallback works member by member: MusicVolume
  // goes to 1.0 while 0.25 is kept here.
  j["SFXVolume"] = 0.25;
  Spit(path, j.dump(4));
  engine::LogCapture log;
  Restart();
  EXPECT_FALSE(HasWarning(log, kResetWarning));
  EXPECT_EQ(SaveData::Instance->Coins, 55);
  EXPECT_EQ(SaveData::Instance->Level, 3);
  EXPECT_FLOAT_EQ(SaveData::Instance->MusicVolume, 1.0f);
  EXPECT_FLOAT_EQ(SaveData::Instance->SFXVolume, 0.25f);
  EXPECT_TRUE(log.ContainsPart("\"MusicVolume\""));
  EXPECT_TRUE(CorruptCopies(rt.dataDir()).empty());
}

// Text is not converted even when it reads as a number, and neither is a boolean or a one-element
// list. 1e39 is a valid double but lies above the largest float, about 3.4e38.
INSTANTIATE_TEST_SUITE_P(Values, SaveBadVolumeTest,
                         ::testing::Values(BadVolume{"Text", "0.5"}, BadVolume{"Null", nullptr},
                                           BadVolume{"BeyondFloat", 1e39}, BadVolume{"Boolean", true},
                                           BadVolume{"List", nlohmann::ordered_json::array({0.5})}),
                         testnames::ByName());

TEST_F(SaveSystemTest, DeleteProgressRemovesTheFileAndIgnoresAMissingOne) {
  SaveSomeProgress();
  TSY_SaveSystem::DeleteProgress();
  EXPECT_FALSE(fs::exists(path));
  engine::LogCapture log;
  // Deleting a missing file is silent even with logging on, so callers need not check for the file
  // first.
  TSY_SaveSystem::DeleteProgress();
  EXPECT_TRUE(log.lines().empty());
  // The main menu's reset: a default record, then a load that creates the file again.
  Restart();
  EXPECT_TRUE(fs::exists(path));
  EXPECT_EQ(SaveData::Instance->Coins, 0);
}

TEST_F(SaveSystemTest, NothingIsLoggedWhileTheLogSwitchIsOffExceptTheResetWarning) {
  SharedUtils::EnableLogs = false;
  SaveSomeProgress();
  auto j = nlohmann::ordered_json::parse(Slurp(path));
  j["Coins"] = 1;
  Spit(path, j.dump(4));
  engine::LogCapture log;
  Restart();
  // Must be an ASSERT because the next line reads the first entry. One line in total means that
  // the load and save messages were held back while the reset warning went past the switch.
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].text, kResetWarning);
}

// A read that fails says nothing about the file: it stays as it is, the run starts from the
// defaults, saves nothing over it, and the next start finds the progress again.
TEST_F(SaveSystemTest, AReadThatFailsLeavesTheFileInPlaceAndUnwritten) {
  struct Fault {
    const char* name;
    int err;
    const char* says;
  };
  for (const Fault& f : {Fault{"too many open files", EMFILE, "Too many open files"},
                         Fault{"I/O error", EIO, "Input/output error"},
                         Fault{"no memory", ENOMEM, "Cannot allocate memory"}}) {
    SCOPED_TRACE(f.name);
    SaveSomeProgress();
    SaveData::Instance->Level = 9;
    SaveData::Instance->Coins = 500;
    ASSERT_TRUE(TSY_SaveSystem::SaveProgress());
    const std::string before = Slurp(path);

    engine::LogCapture log;
    engine::FailReadsForTests(f.err);
    Restart();
    engine::FailReadsForTests(0);
    EXPECT_TRUE(log.ContainsPart(std::string("Save file not loaded: Cannot open ") + path + ": " + f.says));
    EXPECT_FALSE(HasWarning(log, kResetWarning));
    EXPECT_FALSE(log.ContainsPart("successfully loaded"));
    EXPECT_TRUE(TSY_SaveSystem::WritesHeld());
    EXPECT_EQ(SaveData::Instance->Level, 0);

    // Play goes on; its saves are refused (logged once) and the file stays whole.
    SaveData::Instance->Coins = 5;
    EXPECT_FALSE(TSY_SaveSystem::SaveProgress());
    EXPECT_TRUE(TSY_SaveSystem::LastSaveFailed());
    EXPECT_FALSE(TSY_SaveSystem::SaveProgress());
    size_t refusals = 0;
    for (const auto& l : log.lines()) refusals += l.text.find("Progress not saved: " + path + " could not be read") == 0;
    EXPECT_EQ(refusals, 1u);
    EXPECT_EQ(Slurp(path), before);
    EXPECT_TRUE(CorruptCopies(rt.dataDir()).empty());

    Restart();
    EXPECT_FALSE(TSY_SaveSystem::WritesHeld());
    EXPECT_FALSE(TSY_SaveSystem::LastSaveFailed()) << "a run that has not saved yet has the file it read";
    EXPECT_EQ(SaveData::Instance->Level, 9);
    EXPECT_EQ(SaveData::Instance->Coins, 500);
    EXPECT_TRUE(TSY_SaveSystem::SaveProgress());
    EXPECT_FALSE(TSY_SaveSystem::LastSaveFailed());
  }
}

// The same with the process really out of file descriptors.
TEST_F(SaveSystemTest, AStartOutOfFileDescriptorsKeepsTheProgress) {
  SaveSomeProgress();
  const std::string before = Slurp(path);
  engine::LogCapture log;
  {
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    const int lowest = ::dup(0);  // the next descriptor an open would get
    ASSERT_GE(lowest, 0);
    ::close(lowest);
    rlimit tight = saved;
    tight.rlim_cur = rlim_t(lowest);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    Restart();
    setrlimit(RLIMIT_NOFILE, &saved);
  }
  EXPECT_TRUE(log.ContainsPart("Too many open files"));
  EXPECT_FALSE(HasWarning(log, kResetWarning));
  EXPECT_EQ(Slurp(path), before);
  EXPECT_TRUE(CorruptCopies(rt.dataDir()).empty());
  Restart();
  EXPECT_EQ(SaveData::Instance->Coins, 55);
}

// The digest has no key, so a crafted file can carry any value with a valid digest: what play
// cannot reach is brought into range on load, and the file itself is kept.
TEST_F(SaveSystemTest, ValuesPlayCannotReachAreClampedOnLoad) {
  struct Crafted {
    const char* member;
    int32_t SaveData::*field;
    int32_t value;
    int32_t loaded;
  };
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  const Crafted cases[] = {
      {"Level", &SaveData::Level, kMax, TSY_SaveSystem::kMaxProgress},
      {"Level", &SaveData::Level, -3, 0},
      {"SubLevel", &SaveData::SubLevel, -1, 0},
      {"SubLevel", &SaveData::SubLevel, kMax, TSY_SaveSystem::kMaxProgress},
      {"Coins", &SaveData::Coins, -500, 0},
      {"Coins", &SaveData::Coins, kMax, TSY_SaveSystem::kMaxCoins},
      {"LastSelectedSkin", &SaveData::LastSelectedSkin, -2, 0},
      {"VelmarAdsCounter", &SaveData::VelmarAdsCounter, std::numeric_limits<int32_t>::min(), 0},
      {"VelmarAdsConditionalCounter", &SaveData::VelmarAdsConditionalCounter, kMax, TSY_SaveSystem::kMaxProgress},
      {"Coins", &SaveData::Coins, TSY_SaveSystem::kMaxCoins, TSY_SaveSystem::kMaxCoins},  // in range: as it is
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.member) + " " + std::to_string(c.value));
    SaveSomeProgress();
    (*SaveData::Instance).*c.field = c.value;
    ASSERT_TRUE(TSY_SaveSystem::SaveProgress());  // a valid digest over the crafted value
    const std::string crafted = Slurp(path);
    engine::LogCapture log;
    Restart();
    EXPECT_FALSE(HasWarning(log, kResetWarning));
    EXPECT_EQ((*SaveData::Instance).*c.field, c.loaded);
    const std::string line = "Save file member \"" + std::string(c.member) + "\" is " + std::to_string(c.value) +
                             ", which play cannot reach; using " + std::to_string(c.loaded);
    EXPECT_EQ(log.Contains(line), c.value != c.loaded) << line;
    EXPECT_EQ(Slurp(path), crafted) << "the file is kept until the next save";
    auto read = TSY_SaveSystem::ReadSavedFile();
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ((*read).*c.field, c.loaded);
  }
}

// Every bad start keeps its file aside, but only the last few of them are kept.
TEST_F(SaveSystemTest, OnlyTheLastFewKeptAsideCopiesStay) {
  for (int start = 0; start < 12; ++start) {
    Spit(path, "not a save " + std::to_string(start));
    Restart();
  }
  const auto copies = CorruptCopies(rt.dataDir());
  EXPECT_EQ(copies.size(), engine::kKeptAsideCopies);
  std::vector<std::string> kept;
  for (const auto& c : copies) kept.push_back(Slurp(c));
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept, (std::vector<std::string>{"not a save 10", "not a save 11", "not a save 7", "not a save 8",
                                            "not a save 9"}));
}

}  // namespace
