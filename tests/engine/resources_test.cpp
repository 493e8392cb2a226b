// Data assets, asset paths, templates and textures.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/log.hpp"
#include "engine/resources.hpp"
#include "engine/runtime.hpp"
#include "engine/texture.hpp"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// A runtime over a fresh assets folder.
class ResourcesTest : public ::testing::Test {
 protected:
  // root_ is declared before rt_ and so is built first; swapping the two members would hand
  // MakeDesc an unbuilt path. The process id and test name in the folder name keep test processes
  // that run side by side out of each other's files.
  ResourcesTest()
      : root_(fs::temp_directory_path() / ("passchain-res-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name())),
        rt_(MakeDesc(root_)) {}
  // This body runs before the members are destroyed, so the folder goes while rt_ still exists.
  // The error_code overload keeps a failed removal from throwing out of a destructor.
  ~ResourcesTest() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  // Static because it runs in the initializer list, before rt_ exists. It creates the folders
  // first, so the runtime starts with an assets path that is already there.
  static RuntimeDesc MakeDesc(const fs::path& root) {
    fs::create_directories(root / "assets" / "resources");
    RuntimeDesc d;
    d.assetsDir = (root / "assets").string();
    return d;
  }
  // Paths are relative to root_, not to the assets folder, so a test can also place a file outside
  // the assets. The temporary stream closes at the end of its statement, which puts the text on
  // disk before the caller reads it back.
  void Write(const fs::path& relative, const std::string& text) {
    const fs::path p = root_ / relative;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  }
  fs::path root_;
  Runtime rt_;
};

TEST_F(ResourcesTest, LoadJsonAnswersValueOrNothingAndWarnsOnlyForBrokenFiles) {
  struct Case {
    const char* name;
    const char* content;  // nullptr: no file
    bool loads;
    const char* warningPart;  // nullptr: no warning expected
  };
  // A missing file is an ordinary answer and stays silent, while a file that exists but holds zero
  // bytes counts as broken and warns.
  const Case cases[] = {
      {"Missing", nullptr, false, nullptr},
      {"Good", R"({"Level": 3, "Name": "Pass"})", true, nullptr},
      {"Broken", "{\"Level\": 3,\n \"Name\": }", false, "Broken.json"},
      {"Empty", "", false, "Empty.json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.content) Write(fs::path("assets/resources/Settings") / (std::string(c.name) + ".json"), c.content);
    // A new capture for each case, opened after the file is written, so the line counts below
    // belong to this load alone.
    LogCapture log;
    const auto json = Resources::LoadJson(std::string("Settings/") + c.name);
    EXPECT_EQ(json.has_value(), c.loads);
    if (c.loads) {
      EXPECT_EQ((*json)["Level"], 3);
    }
    if (!c.warningPart) {
      EXPECT_TRUE(log.lines().empty());
      continue;
    }
    // ASSERT rather than EXPECT: with no line captured, the index below would read past the end.
    ASSERT_EQ(log.lines().size(), 1u);
    const LogLine& line = log.lines()[0];
    EXPECT_EQ(line.level, LogLevel::Warning);
    EXPECT_NE(line.text.find(c.warningPart), std::string::npos) << line.text;
    EXPECT_NE(line.text.find("byte"), std::string::npos) << line.text;  // where it broke
  }
}

// The JSON reader reports a number beyond double range as out of range, not as a syntax error.
TEST_F(ResourcesTest, ANumberTooLargeForADoubleIsABrokenFile) {
  // The largest double is about 1.8e308, so -1e999 is well-formed JSON that still has no double
  // value.
  Write("assets/resources/Settings/Huge.json", R"({"Level": 3, "Scale": -1e999})");
  LogCapture log;
  EXPECT_FALSE(Resources::LoadJson("Settings/Huge").has_value());
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].level, LogLevel::Warning);
  EXPECT_NE(log.lines()[0].text.find("Huge.json is not valid JSON"), std::string::npos) << log.lines()[0].text;
}

TEST_F(ResourcesTest, UnreadableResourceWarns) {
  fs::create_directories(root_ / "assets/resources/Dir.json");  // a folder where a file should be
  LogCapture log;
  EXPECT_FALSE(Resources::LoadJson("Dir").has_value());
  EXPECT_TRUE(log.ContainsPart("Dir.json"));
}

TEST_F(ResourcesTest, PathsThatLeaveTheAssetsFolderAreRefused) {
  // LoadJson looks under assets/resources and adds .json, so "../../outside" names exactly this
  // file. It exists and parses, so an empty answer must come from the path check and not from a
  // missing file.
  Write("outside.json", R"({"secret": 1})");
  Write("assets/resources/inside.json", R"({"ok": 1})");
  for (const char* bad : {"../outside", "../../outside", "a/../../../outside"}) {
    SCOPED_TRACE(bad);
    LogCapture log;
    EXPECT_FALSE(Resources::LoadJson(bad).has_value());
    EXPECT_TRUE(log.ContainsPart("leaves the assets folder"));
  }
  LogCapture log;
  // AssetPath answers an empty string for a refused path. In "levels/../../x" the first ".."
  // cancels levels and the second climbs out of the assets. The accepted path below names a file
  // that was not created, so existence is not part of the check.
  EXPECT_EQ(Resources::AssetPath("/etc/passwd"), "");
  EXPECT_EQ(Resources::AssetPath("levels/../../x"), "");
  EXPECT_EQ(Resources::AssetPath("levels/one.json"), (root_ / "assets/levels/one.json").string());
  EXPECT_TRUE(Resources::LoadJson("inside").has_value());
  EXPECT_EQ(Resources::LoadText("inside", "json").value_or(""), R"({"ok": 1})");
}

// Records Awake order and whether the whole tree existed by then.
std::vector<std::string>* g_awakes = nullptr;
// Each probe climbs to the template's root, then looks down for the deepest object. Had Awake run
// while the builder was still working, View would find no Body/Leaf and record "-tree". g_awakes
// must point at a vector before any probe awakes.
class TreeProbe : public Component {
 public:
  void Awake() override {
    // The climb stops below an object named "Holder", because Body/Leaf is a path from the
    // template's root and not from the object it is instantiated under.
    const SceneObject* root = &gameObject();
    while (root->parent() && root->parent()->name() != "Holder") root = root->parent();
    const bool whole = root->FindPath("Body/Leaf") != nullptr;
    g_awakes->push_back(gameObject().name() + (whole ? "+tree" : "-tree"));
  }
};
// These two sit on either side of the registered root type, one derived from the other, to show
// that RootIs compares exact types and ignores inheritance.
class ViewRoot : public TreeProbe {};
class DerivedRoot : public ViewRoot {};

TEST_F(ResourcesTest, InstantiatedTemplateAwakesInCreationOrderOnceTheTreeExists) {
  std::vector<std::string> awakes;
  g_awakes = &awakes;
  // The type argument is what RootIs later compares with. The builder adds its components in the
  // order View, Body, Leaf, which is the Awake order expected below.
  Resources::RegisterTemplate<ViewRoot>("Test/View", [](SceneObject* parent) {
    SceneObject* root = SceneObject::Create("View", parent);
    root->AddComponent<ViewRoot>();
    SceneObject* body = SceneObject::Create("Body", root);
    body->AddComponent<TreeProbe>();
    SceneObject::Create("Leaf", body)->AddComponent<TreeProbe>();
    return root;
  });
  const Template* t = Resources::LoadTemplate("Test/View");
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(t->RootIs<ViewRoot>());
  EXPECT_FALSE(t->RootIs<TreeProbe>());    // a base is not the root's type
  EXPECT_FALSE(t->RootIs<DerivedRoot>());  // nor is a derived one

  SceneObject* holder = SceneObject::Create("Holder");
  SceneObject* made = Instantiate(*t, holder);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->parent(), holder);
  EXPECT_EQ(awakes, (std::vector<std::string>{"View+tree", "Body+tree", "Leaf+tree"}));
  EXPECT_FALSE(rt_.inBatch());

  // Registering again replaces the builder behind the same pointer; no root type this time.
  Resources::RegisterTemplate("Test/View", [](SceneObject* parent) { return SceneObject::Create("Plain", parent); });
  // A Template pointer obtained earlier stays usable after its path is registered again and sees
  // the new builder and root type. After the unregistering below, t is not used any more.
  EXPECT_EQ(Resources::LoadTemplate("Test/View"), t);
  EXPECT_FALSE(t->RootIs<ViewRoot>());
  EXPECT_EQ(Instantiate(*t)->name(), "Plain");
  Resources::UnregisterTemplate("Test/View");
  EXPECT_EQ(Resources::LoadTemplate("Test/View"), nullptr);
  EXPECT_EQ(Resources::LoadTemplate("Test/Nothing"), nullptr);
  // The vector is a local of this test, so the global must not keep pointing at it.
  g_awakes = nullptr;
}

TEST_F(ResourcesTest, TemplateBuildingNothingWarnsAndEndsTheBatch) {
  // A builder may return null. Instantiate then passes the null on, names the template in a
  // warning and still has to close the batch it opened.
  Resources::RegisterTemplate("Test/Empty", [](SceneObject*) -> SceneObject* { return nullptr; });
  LogCapture log;
  EXPECT_EQ(Instantiate(*Resources::LoadTemplate("Test/Empty")), nullptr);
  EXPECT_TRUE(log.ContainsPart("Test/Empty"));
  EXPECT_FALSE(rt_.inBatch());
  Resources::UnregisterTemplate("Test/Empty");
}

TEST_F(ResourcesTest, TexturesDecodeFromFilesAndMemory) {
  // A 2 × 2 PNG with four distinct pixels, written by SDL2_image.
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 2, 2, 32, SDL_PIXELFORMAT_RGBA32);
  ASSERT_NE(s, nullptr);
  const uint8_t px[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 128, 255, 255, 255, 0};
  // Copied row by row because a surface's pitch may be larger than the 8 bytes that two RGBA
  // pixels take.
  for (int y = 0; y < 2; ++y) std::memcpy(static_cast<uint8_t*>(s->pixels) + y * s->pitch, px + y * 8, 8);
  const fs::path png = root_ / "assets/resources/Pixels.png";
  ASSERT_EQ(IMG_SavePNG(s, png.c_str()), 0);
  SDL_FreeSurface(s);

  auto fromFile = Texture::Load(png.string());
  auto fromAsset = Resources::LoadTexture("Pixels");
  std::ifstream in(png, std::ios::binary);
  // The extra parentheses around the first iterator stop the line from being parsed as a function
  // declaration.
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto fromMemory = Texture::LoadFromMemory(bytes, "download");
  for (const auto& tex : {fromFile, fromAsset, fromMemory}) {
    ASSERT_NE(tex, nullptr);
    EXPECT_EQ(tex->width, 2);
    EXPECT_EQ(tex->height, 2);
    // Equality with px shows that rows are stored top first and colours are not multiplied by
    // alpha: the blue pixel keeps 255 at alpha 128. Pixel (0, 1) starts at byte (1 * 2 + 0) * 4 =
    // 8.
    EXPECT_EQ(tex->pixels, std::vector<uint8_t>(px, px + 16));
    EXPECT_EQ(tex->GetPixel(0, 1), (Color{0, 0, 1, 128 / 255.0f}));  // row 1 is the lower row
  }

  LogCapture log;
  const std::vector<uint8_t> junk = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
  // The name serves the message here; the bytes decide whether the image decodes.
  EXPECT_EQ(Texture::LoadFromMemory(junk, "icon.png"), nullptr);
  EXPECT_TRUE(log.ContainsPart("Cannot decode image icon.png"));
  EXPECT_EQ(Texture::Load((root_ / "nope.png").string()), nullptr);
  EXPECT_TRUE(log.ContainsPart("nope.png"));
  // 2 × 2 pixels of 4 bytes need 16.
  EXPECT_EQ(Texture::FromPixels(2, 2, std::vector<uint8_t>(15)), nullptr);  // one byte short
}

}  // namespace
