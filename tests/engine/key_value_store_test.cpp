// The key-value store and atomic file writes, on real files in a temporary folder.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "engine/file_util.hpp"
#include "engine/key_value_store.hpp"
#include "engine/log.hpp"
#include "engine/runtime.hpp"
#include "scratch_folder.hpp"

namespace fs = std::filesystem;
using engine::KeyValueStore;

namespace {

// Checks the settings store and the file helpers beneath it by what ends up on disk. Most store
// tests share one path in a scratch folder: they plant a file or set a value, then open a second
// store on that path, so a value counts as kept only when a fresh load sees it. Listing the folder
// shows what was set aside or left behind. The file tests call the atomic write and the bounded
// read directly, and an errno injected just before a read plays a system that refuses it.
class KeyValueStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeScratchFolder("kvs-test");
    // The file name is not free to choose: RuntimeStoreLivesInTheDataFolder compares this path
    // with the one the runtime picks inside its data folder.
    path_ = (dir_ / "prefs.json").string();
  }
  void TearDown() override { fs::remove_all(dir_); }

  // ASSERT_TRUE returns from this helper only, so after a failed write the calling test still runs
  // on.
  static void Write(const std::string& path, const std::string& bytes) {
    ASSERT_TRUE(engine::WriteFileAtomic(path, bytes));
  }
  // Sorted because a directory iterator gives no fixed order. "prefs.json" sorts before any longer
  // name that begins with it, so a copy kept aside comes second.
  std::vector<std::string> Listing() const {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
  std::string path_;
};

TEST_F(KeyValueStoreTest, ValuesSurviveReopenWithoutExplicitSave) {
  {
    // The inner scope ends this store without a call to Save(), so the reopened one can only see
    // what the setters wrote themselves.
    KeyValueStore kvs(path_);
    EXPECT_FALSE(kvs.HasKey("level"));
    EXPECT_EQ(kvs.GetInt("level", 7), 7);
    kvs.SetInt("level", 12);
    // The extremes catch a store that passes integers through a float, where 2147483647 would come
    // back as 2147483648.
    kvs.SetInt("min", std::numeric_limits<int32_t>::min());
    kvs.SetInt("max", std::numeric_limits<int32_t>::max());
    kvs.SetFloat("volume", 0.35f);
    kvs.SetString("name", "Zoë \"the wall\"");
    kvs.SetInt("gone", 1);
    kvs.DeleteKey("gone");
    // Overwrites the 12 set above, so the reopened store must show the last value, not the first.
    kvs.SetInt("level", 13);
    EXPECT_TRUE(kvs.saved());
  }
  KeyValueStore kvs(path_);
  EXPECT_EQ(kvs.GetInt("level"), 13);
  EXPECT_EQ(kvs.GetInt("min"), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(kvs.GetInt("max"), std::numeric_limits<int32_t>::max());
  EXPECT_FLOAT_EQ(kvs.GetFloat("volume"), 0.35f);
  EXPECT_EQ(kvs.GetString("name"), "Zoë \"the wall\"");
  EXPECT_FALSE(kvs.HasKey("gone"));
  // A value of another type reads as the fallback.
  EXPECT_EQ(kvs.GetInt("name", -1), -1);
  EXPECT_EQ(kvs.GetString("level", "none"), "none");

  kvs.DeleteAll();
  EXPECT_FALSE(kvs.HasKey("level"));
  // Opened while kvs still exists, so the deletion has to be on disk already and cannot wait for
  // the destructor.
  EXPECT_FALSE(KeyValueStore(path_).HasKey("volume"));
}

TEST_F(KeyValueStoreTest, RuntimeStoreLivesInTheDataFolder) {
  engine::RuntimeDesc desc;
  desc.dataDir = dir_.string();
  engine::Runtime rt(std::move(desc));
  KeyValueStore::Get().SetInt("sound", 1);
  EXPECT_EQ(KeyValueStore::Get().path(), path_);
  // Read while the runtime is still running: the value must not depend on a write at shutdown.
  EXPECT_EQ(KeyValueStore(path_).GetInt("sound"), 1);
}

TEST_F(KeyValueStoreTest, StaleTempFileFromCrashIsHarmless) {
  // The temporary store is gone at the end of the statement, which leaves 40 in the real file.
  KeyValueStore(path_).SetInt("coins", 40);
  // A crash mid-write leaves a torn temporary beside the real file.
  {
    std::FILE* f = std::fopen((path_ + ".tmp").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // The torn file says 99 where the real one says 40, so the value read back tells which of the
    // two was loaded.
    std::fputs("{\"coins\": 99, \"tor", f);
    std::fclose(f);
  }
  KeyValueStore kvs(path_);
  EXPECT_EQ(kvs.GetInt("coins"), 40);
  kvs.SetInt("coins", 41);
  EXPECT_EQ(KeyValueStore(path_).GetInt("coins"), 41);
  // The write of 41 also has to clear away the leftover temporary file.
  EXPECT_FALSE(fs::exists(path_ + ".tmp"));
}

TEST_F(KeyValueStoreTest, CorruptFileIsKeptAsideAndReported) {
  // An object cut short, valid JSON that is not an object, an empty file and raw bytes. The length
  // is given because the last text starts with a zero byte and would otherwise end there: 3 bytes
  // plus the 8 of " garbage" make 11.
  const std::string cases[] = {"{\"coins\": 4", "[1, 2, 3]", "", std::string("\x00\xff\xfe garbage", 11)};
  for (const std::string& bad : cases) {
    SCOPED_TRACE(testing::PrintToString(bad));
    // Emptied for each case, or the copy kept aside by the previous one would break the count of
    // one file below.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    Write(path_, bad);

    engine::LogCapture log;
    KeyValueStore kvs(path_);
    EXPECT_FALSE(kvs.HasKey("coins"));
    EXPECT_TRUE(log.ContainsPart(path_));

    // Listed before any value is set: the bad file has been renamed and no new prefs.json written
    // yet, so one name is left.
    const auto names = Listing();
    ASSERT_EQ(names.size(), 1u);
    // rfind with position 0 matches only at the start, which makes this a prefix test; what
    // follows the dash is left open.
    EXPECT_EQ(names[0].rfind("prefs.json.corrupt-", 0), 0u) << names[0];
    EXPECT_EQ(engine::ReadFile((dir_ / names[0]).string()), bad);

    kvs.SetInt("coins", 5);
    EXPECT_EQ(KeyValueStore(path_).GetInt("coins"), 5);
  }
}

// A settings file nested 200,000 levels deep crashed every start (the stack overflowed while it
// was written back); 60,000 levels deep it was rewritten as a 7.2 GB file. It is kept aside.
TEST_F(KeyValueStoreTest, ADeeplyNestedFileIsKeptAside) {
  for (size_t depth : {size_t(60000), size_t(200000)}) {
    SCOPED_TRACE(depth);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // The object adds one level to the arrays. At 60,000 arrays the text is 120,006 bytes, so the
    // size limit of 100 below cannot be met by the old content.
    const std::string deep = "{\"a\":" + std::string(depth, '[') + std::string(depth, ']') + "}";
    Write(path_, deep);
    engine::LogCapture log;
    KeyValueStore kvs(path_);
    EXPECT_TRUE(log.ContainsPart("nested deeper than 64 levels"));
    EXPECT_FALSE(kvs.HasKey("a"));
    kvs.SetInt("coins", 5);  // written back
    EXPECT_LT(fs::file_size(path_), 100u);
    const auto names = Listing();
    ASSERT_EQ(names.size(), 2u);
    // names[0] is the prefs.json just written by SetInt; names[1] is the copy kept aside, which
    // must hold every original byte.
    EXPECT_EQ(engine::ReadFile((dir_ / names[1]).string()), deep);
  }
}

// A read that fails says nothing about the file: it stays as it is and is not written over.
TEST_F(KeyValueStoreTest, AReadThatFailsLeavesTheFileAlone) {
  for (int err : {EMFILE, EIO, ENOMEM}) {
    SCOPED_TRACE(err);
    Write(path_, "{\"ConsentGiven\": 1}");
    engine::LogCapture log;
    // Set before the store is built because its constructor reads the file. It is cleared right
    // after, so no unused fault can hit the store opened at the end of the loop.
    engine::FailReadsForTests(err);
    KeyValueStore kvs(path_);
    engine::FailReadsForTests(0);
    EXPECT_TRUE(kvs.held());
    EXPECT_TRUE(log.ContainsPart("Settings file not loaded: Cannot open " + path_ + ": " + std::strerror(err)));
    EXPECT_FALSE(kvs.HasKey("ConsentGiven"));
    // Differs from the 1 on disk, so a write that slipped through would show in the last check of
    // the loop.
    kvs.SetInt("ConsentGiven", 0);
    kvs.SetInt("Other", 3);
    EXPECT_FALSE(kvs.saved());
    // The folder is not emptied between turns, so this also shows that no earlier turn left a
    // renamed copy or a temporary file.
    EXPECT_EQ(Listing(), std::vector<std::string>{"prefs.json"});
    EXPECT_EQ(KeyValueStore(path_).GetInt("ConsentGiven"), 1);
  }
}

TEST_F(KeyValueStoreTest, FailedWriteKeepsValuesAndSaysSo) {
  const std::string nowhere = (dir_ / "no-such-folder" / "prefs.json").string();
  engine::LogCapture log;
  // The folder is missing and the write does not create it, so SetInt fails on disk while the
  // value stays in memory.
  KeyValueStore kvs(nowhere);
  kvs.SetInt("coins", 3);
  EXPECT_EQ(kvs.GetInt("coins"), 3);
  EXPECT_FALSE(kvs.saved());
  EXPECT_TRUE(log.ContainsPart("no-such-folder"));
  fs::create_directories(dir_ / "no-such-folder");
  // Save() writes the value still held in memory; no setter has to be called again.
  kvs.Save();
  EXPECT_TRUE(kvs.saved());
  EXPECT_EQ(KeyValueStore(nowhere).GetInt("coins"), 3);
}

TEST_F(KeyValueStoreTest, NonFiniteFloatIsRefused) {
  KeyValueStore kvs(path_);
  kvs.SetFloat("speed", 2.5f);
  // Starts after the valid 2.5 is set, so the two lines counted at the end belong to the two
  // refusals.
  engine::LogCapture log;
  // JSON has no way to write NaN or infinity, so the setter has to turn them away and leave 2.5 in
  // place.
  kvs.SetFloat("speed", std::numeric_limits<float>::quiet_NaN());
  kvs.SetFloat("speed", std::numeric_limits<float>::infinity());
  EXPECT_FLOAT_EQ(KeyValueStore(path_).GetFloat("speed"), 2.5f);
  EXPECT_EQ(log.lines().size(), 2u);
}

TEST_F(KeyValueStoreTest, NumberBeyondFloatRangeReadsAsTheFallback) {
  // 1e39 and -1e300 are fine as doubles but lie beyond the largest float, about 3.4e38. The third
  // value shows that its neighbours do not spoil it.
  Write(path_, "{\"speed\": 1e39, \"slow\": -1e300, \"fine\": 0.5}");
  KeyValueStore kvs(path_);
  EXPECT_FLOAT_EQ(kvs.GetFloat("speed", 2.0f), 2.0f);
  EXPECT_FLOAT_EQ(kvs.GetFloat("slow", 3.0f), 3.0f);
  EXPECT_FLOAT_EQ(kvs.GetFloat("fine"), 0.5f);
}

TEST_F(KeyValueStoreTest, ANonRegularFileIsKeptAsideWithoutBlocking) {
  // Each plant would hurt a plain read in its own way: opening a pipe with no writer waits,
  // /dev/zero never ends, and the last file is 1 GiB long.
  const std::vector<std::pair<const char*, std::function<void()>>> plants = {
      {"named pipe", [&] { ASSERT_EQ(mkfifo(path_.c_str(), 0600), 0); }},
      {"link to an endless device", [&] { fs::create_symlink("/dev/zero", path_); }},
      {"huge file", [&] {
         Write(path_, "{");
         // Growing the file fills it with zero bytes that most file systems do not store, so the
         // test needs little disk space.
         fs::resize_file(path_, uintmax_t(1) << 30);
       }},
  };
  for (const auto& [what, plant] : plants) {
    SCOPED_TRACE(what);
    // Removes the link itself and does not follow it to the device.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    plant();
    engine::LogCapture log;
    KeyValueStore kvs(path_);
    EXPECT_FALSE(kvs.HasKey("coins"));
    EXPECT_TRUE(log.ContainsPart(path_));
    kvs.SetInt("coins", 5);
    EXPECT_EQ(KeyValueStore(path_).GetInt("coins"), 5);
  }
}

// A scratch folder per test.
class FileUtilTest : public ::testing::Test {
 protected:
  void SetUp() override { dir = MakeScratchFolder("file-util"); }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

TEST_F(FileUtilTest, ReadFileRefusesWhatIsNotASmallRegularFile) {
  const std::string file = (dir / "data.json").string();
  ASSERT_TRUE(engine::WriteFileAtomic(file, "0123456789"));
  fs::create_symlink(file, dir / "link.json");
  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);

  using engine::ReadFailure;
  // One read and its expected outcome. The failure kind matters as much as the text: Missing,
  // Unusable and IoError let a caller tell an absent file, a bad file and a failing system apart.
  struct Case {
    std::string path;
    // The limit is inclusive: the 10-byte file is read at 10 and refused at 9.
    size_t cap;
    engine::FinalLink link;
    const char* reason;  // empty: read
    ReadFailure failure;
    int fault = 0;  // the system refuses the read with this errno
  };
  const Case cases[] = {
      {file, 10, engine::FinalLink::Refuse, "", ReadFailure::None},
      {file, 9, engine::FinalLink::Refuse, "larger than the 9 bytes allowed", ReadFailure::Unusable},
      {(dir / "link.json").string(), 100, engine::FinalLink::Refuse, "symbolic link", ReadFailure::Unusable},
      {(dir / "link.json").string(), 100, engine::FinalLink::Follow, "", ReadFailure::None},
      {(dir / "pipe").string(), 100, engine::FinalLink::Refuse, "named pipe", ReadFailure::Unusable},
      {dir.string(), 100, engine::FinalLink::Refuse, "folder", ReadFailure::Unusable},
      {"/dev/zero", 100, engine::FinalLink::Follow, "device", ReadFailure::Unusable},
      {(dir / "none.json").string(), 100, engine::FinalLink::Refuse, "No such file", ReadFailure::Missing},
      // Failures of the system, not of the file: nothing may be concluded about it.
      {file, 100, engine::FinalLink::Refuse, "Too many open files", ReadFailure::IoError, EMFILE},
      {file, 100, engine::FinalLink::Refuse, "Input/output error", ReadFailure::IoError, EIO},
      {file, 100, engine::FinalLink::Refuse, "Cannot allocate memory", ReadFailure::IoError, ENOMEM},
      {file, 100, engine::FinalLink::Refuse, "Permission denied", ReadFailure::IoError, EACCES},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.reason);
    engine::FailReadsForTests(c.fault);
    const engine::FileRead read = engine::ReadFileChecked(c.path, c.cap, c.link);
    EXPECT_EQ(read.failure, c.failure);
    // Armed again because the read above used the fault up; without this the second call would
    // succeed in the rows that expect an error.
    engine::FailReadsForTests(c.fault);
    std::string error;
    const auto bytes = engine::ReadFile(c.path, &error, c.cap, c.link);
    if (*c.reason == '\0') {
      EXPECT_EQ(bytes, "0123456789");
      EXPECT_EQ(read.bytes, "0123456789");
    } else {
      EXPECT_FALSE(bytes);
      EXPECT_FALSE(read.bytes);
      // Both functions must explain the same failure in the same words.
      EXPECT_EQ(read.error, error);
      EXPECT_NE(error.find(c.reason), std::string::npos) << error;
      EXPECT_NE(error.find(c.path), std::string::npos) << error;
    }
  }
  EXPECT_TRUE(engine::ReadFile(file).has_value()) << "an injected fault lasts for one read";
}

TEST_F(FileUtilTest, AtomicWriteCleansUpWhatCrashedRunsLeftAndSparesOthers) {
  const std::string file = (dir / "save.json").string();
  // A pid that cannot be running (above the kernel's maximum) and one that is (ours' parent).
  const std::string dead = file + ".tmp-999999999-1-1";
  // The number in the name is a process id. The parent of this test is running, so its file has to
  // be taken for one still in use.
  const std::string live = file + ".tmp-" + std::to_string(getppid()) + "-1-1";
  for (const std::string& p : {dead, live, file + ".tmp", (dir / "other.json.tmp-999999999-1-1").string()})
    ASSERT_TRUE(engine::WriteFileAtomic(p, "old"));
  // The write under test: it tidies up for save.json, while the similar name that starts with
  // other.json must survive.
  ASSERT_TRUE(engine::WriteFileAtomic(file, "new"));
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_FALSE(fs::exists(file + ".tmp"));
  EXPECT_TRUE(fs::exists(live)) << "a running process's temporary file is left alone";
  EXPECT_TRUE(fs::exists(dir / "other.json.tmp-999999999-1-1")) << "only the written file's own";
  EXPECT_EQ(engine::ReadFile(file), "new");
}

TEST_F(FileUtilTest, AtomicWriteReplacesWholeFileOrNothing) {
  const std::string file = (dir / "save.json").string();

  ASSERT_TRUE(engine::WriteFileAtomic(file, std::string(1000, 'a')));
  // Much shorter than the 1000 bytes before it: writing over the old file in place without cutting
  // it would leave 997 of them behind.
  ASSERT_TRUE(engine::WriteFileAtomic(file, "new"));
  EXPECT_EQ(engine::ReadFile(file), "new");
  EXPECT_FALSE(fs::exists(file + ".tmp"));

  // Into a folder that does not exist: fails, says where, creates nothing.
  const fs::path missing = dir / "missing";
  std::string error;
  EXPECT_FALSE(engine::WriteFileAtomic((missing / "save.json").string(), "x", &error));
  EXPECT_NE(error.find("missing"), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(missing));
  // The one entry is save.json, so the failed write left no temporary file in the parent folder
  // either.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

  // Cleared so that the text checked below can only come from the failed read.
  error.clear();
  EXPECT_FALSE(engine::ReadFile((missing / "save.json").string(), &error));
  EXPECT_NE(error.find("save.json"), std::string::npos) << error;
}

}  // namespace
