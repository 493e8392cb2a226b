// Layout of the player selection. The stage shows through the middle of the canvas; the grid
// sits below it in portrait and beside it in landscape.
#include "game/screens/player_selection_ui.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/game_manager.hpp"
#include "core/save_system.hpp"
#include "engine/component.hpp"
#include "engine/input.hpp"
#include "engine/render_components.hpp"
#include "engine/scene_object.hpp"
#include "engine/time.hpp"
#include "engine/ui.hpp"
#include "engine/ui_builder.hpp"
#include "football/football_prefabs.hpp"
#include "football/kit.hpp"
#include "game/level/scene_dressing.hpp"
#include "roster/tsy_player_selection.hpp"

namespace game {
namespace {

namespace ui = engine::ui;
using engine::Color;
using engine::Vec2;
using engine::Vec3;
using Shape = engine::MeshRenderer::Primitive;

// Turns its object about the vertical axis on real time, so the model turns at the same pace
// whatever the game's time scale.
class Turntable final : public engine::Component {
 public:
  float degreesPerSecond = kTurnSpeed;
  void Update() override { transform().Rotate(Vec3(0, 1, 0), degreesPerSecond * engine::Time::unscaledDelta()); }
};

// Lights a tile up for a moment after it is bought (on real time, whatever the time scale).
class PurchaseGlow final : public engine::Component {
 public:
  engine::Ref<engine::Image> glow;
  static constexpr float kSeconds = 0.8f;
  void Flash() {
    left_ = kSeconds;
    if (glow) glow->SetEnabled(true);
  }
  bool lit() const { return left_ > 0; }
  void Update() override {
    if (left_ <= 0 || !glow) return;
    left_ -= engine::Time::unscaledDelta();
    glow->color.a = 0.35f * std::max(0.f, left_) / kSeconds;
    if (left_ <= 0) glow->SetEnabled(false);
  }
  void OnDisable() override {
    left_ = 0;
    if (glow) glow->SetEnabled(false);
  }

 private:
  float left_ = 0;
};

// Lays the grid's tiles out in rows inside the grid's rectangle: all of them when the rows fit at
// their least height, else as many whole rows as fit, scrolled a row at a time by the wheel over
// the grid, a vertical drag on it, or the Up / Down keys; the entry on show is kept in view.
// Rows out of view are inactive, so nothing of them is drawn outside the grid or caught there.
class GridScroller final : public engine::Component {
 public:
  static constexpr float kMinRowHeight = 260;  // canvas units: shirt, name and badge of a tile
  engine::Ref<TSY_PlayerSelection> selection;
  std::vector<engine::Ref<engine::UIRect>> tiles;
  engine::Ref<engine::UIRect> bar;    // the scroll bar's track, shown only while rows are hidden
  engine::Ref<engine::UIRect> thumb;  // its thumb
  int columns = 3;

  int rows() const { return int((tiles.size() + size_t(columns) - 1) / size_t(columns)); }
  int visibleRows() const {
    const engine::UIRect* r = gameObject().GetComponent<engine::UIRect>();
    const float height = r ? r->size().y : 0;
    return std::clamp(int(height / kMinRowHeight), 1, std::max(1, rows()));
  }
  int firstRow() const { return first_; }
  // Scrolls by `by` rows (negative: up), within the rows there are.
  void Scroll(int by) { first_ = std::clamp(first_ + by, 0, std::max(0, rows() - visibleRows())); }
  // Scrolls the least that brings tile `index` into view.
  void Reveal(int index) {
    if (index < 0 || size_t(index) >= tiles.size()) return;
    const int row = index / columns, shown = visibleRows();
    if (row < first_) first_ = row;
    if (row >= first_ + shown) first_ = row - shown + 1;
    Scroll(0);
  }
  // A drag just scrolled the grid: the release that ends it is no tap on a tile.
  bool dragged() const { return dragged_; }

  void OnEnable() override {
    dragging_ = dragged_ = false;
    shownEntry_ = -1;
    Arrange();
  }
  void Update() override {
    engine::Input& input = engine::Input::Get();
    const bool blocked = selection && selection->notEnoughCoinsPanel && selection->notEnoughCoinsPanel->activeInHierarchy();
    if (!blocked) {
      const engine::UIRect* r = gameObject().GetComponent<engine::UIRect>();
      const bool over = r && r->ContainsScreenPoint(input.pointerPosition());
      const float wheel = input.GetAxis("Mouse ScrollWheel");
      if (over && wheel != 0) Scroll(wheel > 0 ? -1 : 1);
      if (input.GetKeyDown(engine::Key::Up)) Scroll(-1);
      if (input.GetKeyDown(engine::Key::Down)) Scroll(1);
      if (input.GetPointerDown(0)) {
        dragged_ = false;
        dragging_ = over;
        dragFrom_ = input.pointerPosition().y;
      }
      if (dragging_ && input.GetPointer(0) && r) {
        // A row's height of pointer travel moves a row: dragging up shows the rows below.
        const float rowPixels = std::max(1.f, r->screenRect().height / float(visibleRows()));
        const float moved = input.pointerPosition().y - dragFrom_;
        if (std::abs(moved) >= rowPixels * 0.5f) {
          Scroll(moved > 0 ? 1 : -1);
          dragFrom_ = input.pointerPosition().y;
          dragged_ = true;
        }
      }
      if (!input.GetPointer(0)) dragging_ = false;
    }
    if (selection && selection->currentPlayer != shownEntry_) {
      shownEntry_ = selection->currentPlayer;
      Reveal(shownEntry_);
    }
  }
  void LateUpdate() override { Arrange(); }

  // Writes the rows in view into the tiles' rectangles.
  void Arrange() {
    Scroll(0);
    const int shown = visibleRows(), total = rows();
    for (size_t i = 0; i < tiles.size(); ++i) {
      if (!tiles[i]) continue;
      const int row = int(i) / columns - first_, column = int(i) % columns;
      const bool inView = row >= 0 && row < shown;
      if (tiles[i]->gameObject().activeSelf() != inView) tiles[i]->gameObject().SetActive(inView);
      if (!inView) continue;
      engine::UIRect& t = *tiles[i];
      const Vec2 min{float(column) / float(columns), 1 - float(row + 1) / float(shown)};
      const Vec2 max{float(column + 1) / float(columns), 1 - float(row) / float(shown)};
      if (!(t.anchorMin == min)) t.anchorMin = min;
      if (!(t.anchorMax == max)) t.anchorMax = max;
    }
    const bool scrolls = total > shown;
    if (bar && bar->gameObject().activeSelf() != scrolls) bar->gameObject().SetActive(scrolls);
    if (thumb && scrolls) {
      const Vec2 min{0, 1 - float(first_ + shown) / float(total)}, max{1, 1 - float(first_) / float(total)};
      if (!(thumb->anchorMin == min)) thumb->anchorMin = min;
      if (!(thumb->anchorMax == max)) thumb->anchorMax = max;
    }
  }

 private:
  int first_ = 0;
  int shownEntry_ = -1;
  bool dragging_ = false, dragged_ = false;
  float dragFrom_ = 0;
};

// Keeps the grid's badges in step with the save: a purchase on the screen, a level reached or a
// reset updates every tile at once.
class GridStatus final : public engine::Component {
 public:
  void OnEnable() override { seen_.reset(); }
  void LateUpdate() override {
    const SaveData* save = SaveData::Instance.get();
    if (!save) return;
    // Compared in place, so an unchanged frame copies nothing.
    if (seen_ && seen_->level == save->Level && seen_->coins == save->Coins && seen_->records == save->PlayersData)
      return;
    const bool first = !seen_;
    seen_ = Snapshot{save->Level, save->Coins, save->PlayersData};
    if (first) return;  // the tiles read their status themselves when they are shown
    for (Item* item : gameObject().GetComponentsInChildren<Item>()) item->UdpateItemStatus();
  }

 private:
  struct Snapshot {
    int32_t level = 0, coins = 0;
    std::vector<PlayerData> records;
  };
  std::optional<Snapshot> seen_;
};

engine::MeshRenderer* Mesh(engine::SceneObject* parent, const char* name, Shape shape, Vec3 position, Vec3 scale,
                           Color color) {
  engine::SceneObject* o = engine::SceneObject::Create(name, parent);
  o->transform().SetLocalPosition(position);
  o->transform().SetLocalScale(scale);
  auto* mesh = o->AddComponent<engine::MeshRenderer>();
  mesh->primitive = shape;
  mesh->material.name = name;
  mesh->material.color = color;
  return mesh;
}

// The stage: a floor, a round podium and a backdrop that fills the camera's whole view, a sun
// of its own (live only while the screen is), and the camera. The camera frames the model in
// the part of the screen the canvas leaves open: above the texts in portrait, on the left in
// landscape.
// Where the stage camera stands for an orientation.
void PlaceStageCamera(engine::SceneObject& eye, engine::SceneObject& stage, bool landscape) {
  // Looking along -z, the screen's right is the world's -x.
  const Vec3 eyeAt = landscape ? Vec3(-2.2f, 1.6f, 7.8f) : Vec3(0, 1.8f, 11.8f);
  const Vec3 lookAt = landscape ? Vec3(-2.2f, 0.6f, 0) : Vec3(0, -0.7f, 0);
  eye.transform().SetLocalPosition(eyeAt);
  eye.transform().LookAt(stage.transform().TransformPoint(lookAt));
}

engine::Camera* BuildStage(engine::SceneObject* stage, bool landscape) {
  Mesh(stage, "Floor", Shape::Box, {0, -0.05f, 0}, {40, 0.1f, 40}, Color::FromHex(0x14532D))->castShadows = false;
  Mesh(stage, "Podium", Shape::Cylinder, {0, 0.06f, 0}, {2.6f, 0.06f, 2.6f}, Color::FromHex(0xF5F6FA))->castShadows = false;
  Mesh(stage, "PodiumRing", Shape::Cylinder, {0, 0.03f, 0}, {3.0f, 0.03f, 3.0f}, Color::FromHex(0xFDCB6E))->castShadows =
      false;
  engine::MeshRenderer* wall = Mesh(stage, "Backdrop", Shape::Box, {0, 6, -7}, {60, 14, 0.2f}, Color::FromHex(0x0B3D20));
  wall->castShadows = false;
  for (int i = -3; i <= 3; ++i) {
    // Floodlight strips on the backdrop.
    engine::MeshRenderer* strip = Mesh(stage, ("Stripe" + std::to_string(i + 3)).c_str(), Shape::Box,
                                       {float(i) * 2.2f, 5.5f, -6.85f}, {0.5f, 9, 0.05f}, Color::FromHex(0x1E7B46));
    strip->castShadows = false;
  }

  engine::SceneObject* sun = engine::SceneObject::Create("StageLight", stage);
  sun->transform().SetLocalEulerAngles({45, 160, 0});  // from above and in front, a little from the left
  auto* light = sun->AddComponent<engine::Light>();
  light->color = Color::FromHex(0xFFF4E0);
  light->intensity = 1.15f;

  engine::SceneObject* eye = engine::SceneObject::Create("PlayerSelectionCamera", stage);
  PlaceStageCamera(*eye, *stage, landscape);
  auto* camera = eye->AddComponent<engine::Camera>();
  camera->fieldOfView = 34;
  camera->farClip = 60;
  camera->depth = 1;  // over the main camera's picture
  camera->clearColor = Color::FromHex(0x0B3D20);
  return camera;
}

ui::ButtonStyle Style(uint32_t hex, float fontSize = 52, uint32_t text = 0xFFFFFF) {
  return RoundedButton(hex, fontSize, 36, text);
}

engine::Image* CoinIcon(engine::SceneObject* parent, const ui::Place& place) {
  engine::Image* coin = ui::MakeImage(parent, "CoinIcon", place, Color::FromHex(0xFDCB6E));
  coin->cornerRadius = place.size.x / 2;
  coin->raycastTarget = false;
  return coin;
}

struct Layout {
  Vec2 canvas;
  bool landscape = false;
  float stageBottom = 0;       // fraction of the height where the stage area ends below
  float stageRight = 1;        // fraction of the width where the stage area ends right
  Vec2 gridAnchorMin, gridAnchorMax;
  int columns = 3;
};

Layout MakeLayout(bool landscape) {
  Layout L;
  L.landscape = landscape;
  L.canvas = landscape ? engine::Canvas::kLandscapeReference : engine::Canvas::kPortraitReference;
  if (L.landscape) {
    L.stageBottom = 0;
    L.stageRight = 0.52f;
    L.gridAnchorMin = {0.54f, 0.08f};
    L.gridAnchorMax = {0.98f, 0.84f};
    L.columns = 3;
  } else {
    L.stageBottom = 0.36f;
    L.gridAnchorMin = {0.03f, 0.015f};
    L.gridAnchorMax = {0.97f, 0.315f};
    L.columns = 3;
  }
  return L;
}

// A shirt as the roster's tiles show it: the kit's back (its pattern and number) cut to the
// outline of a short-sleeved shirt, the sleeves in the plain shirt colour and the collar in the
// trim; transparent around it. Made once per kit, from the texture the players wear.
std::shared_ptr<engine::Texture> ShirtIcon(const football::KitDesign& kit) {
  static std::vector<std::pair<football::KitDesign, std::shared_ptr<engine::Texture>>> made;
  for (const auto& [design, icon] : made)
    if (design == kit) return icon;
  const std::shared_ptr<engine::Texture> wear = football::KitTexture(kit);
  constexpr int N = 64;
  std::vector<uint8_t> px(size_t(N * N * 4), 0);
  auto put = [&](int x, int y, const uint8_t* rgb, float shade) {
    uint8_t* p = &px[size_t((y * N + x) * 4)];
    for (int i = 0; i < 3; ++i) p[i] = uint8_t(std::lround(rgb[i] * shade));
    p[3] = 255;
  };
  const auto texel = [&](int tx, int ty) { return &wear->pixels[size_t((ty * wear->width + tx) * 4)]; };
  const uint8_t* sleeve = texel(2, 0);  // the plain shirt colour, where the kit texture keeps it
  uint8_t trim[3] = {uint8_t(std::lround(kit.trim.r * 255)), uint8_t(std::lround(kit.trim.g * 255)),
                     uint8_t(std::lround(kit.trim.b * 255))};
  for (int y = 0; y < N; ++y)
    for (int x = 0; x < N; ++x) {
      const float dx = std::abs(x + 0.5f - N / 2.0f);
      const bool body = dx < 14 && y >= 10 && y < 60;
      // Sleeves: from the shoulders out and down, their lower edge slanting up to the armpit.
      const bool sleeveHere = !body && dx < 29 && y >= 10 && y < 30 - (dx - 14) * 0.55f && y >= 10 + (dx - 14) * 0.35f;
      const bool collar = y >= 10 && y < 15 && dx < 8 - (y - 10) * 0.6f;
      if (collar) {
        put(x, y, trim, 1);
      } else if (body) {
        // The back of the kit: u 0.625 .. 0.875 across, the shirt's height down the texture.
        const int tx = std::clamp(int(40 + (x - 18) * 16 / 28.0f), 0, wear->width - 1);
        const int ty = std::clamp(int(2 + (y - 10) * (wear->height - 3) / 50.0f), 1, wear->height - 1);
        put(x, y, texel(tx, ty), 1 - 0.12f * (dx / 14) * (dx / 14));  // a little roundness
      } else if (sleeveHere) {
        put(x, y, sleeve, 0.9f);
      }
    }
  auto icon = engine::Texture::FromPixels(N, N, std::move(px), "Shirt icon");
  made.emplace_back(kit, icon);
  return icon;
}

// One grid tile: its own image is the selection highlight; the face shows the kit.
Item* MakeTile(engine::SceneObject* grid, size_t index, const SkinLayout& skin, const ui::Place& place,
               engine::Ref<TSY_PlayerSelection> selection, engine::Ref<GridScroller> scroller) {
  engine::Image* highlight = ui::MakeImage(grid, ("Tile" + std::to_string(index)).c_str(), place, Color::FromHex(0xFDCB6E));
  highlight->cornerRadius = 30;
  engine::SceneObject* tile = &highlight->gameObject();
  engine::Image* face = ui::MakeImage(tile, "Face", ui::Place::Fill(10), Color::FromHex(0x1B4332));
  face->cornerRadius = 24;
  // The kit's shirt, seen from the back with its number.
  engine::Image* shirt = ui::MakeImage(&face->gameObject(), "Shirt", ui::Place::At({0.5f, 1}, {96, 96}, {0, -16}), Color{1, 1, 1, 1});
  shirt->texture = ShirtIcon(skin.Kit());
  shirt->preserveAspect = true;
  shirt->raycastTarget = false;
  // Room for a full line of the name, descenders included, between the shirt and the badge.
  engine::Text* name = ui::MakeText(&face->gameObject(), "Name", skin.name, ui::Place::Stretch(6, 34, 6, 114), 36);
  name->bold = true;
  name->wrap = false;
  name->bestFit = true;
  auto* button = tile->AddComponent<engine::Button>();
  button->targetGraphic = face;

  // The worn skin's tile says so where a skin not owned shows its price.
  engine::Image* inUse = ui::MakeImage(tile, "InUse", ui::Place::At({0.5f, 0}, {200, 60}, {0, -26}), Color::FromHex(0x00B894));
  inUse->cornerRadius = 30;
  inUse->raycastTarget = false;
  ui::MakeText(&inUse->gameObject(), "InUseText", "in use", ui::Place::Fill(), 36)->bold = true;
  inUse->gameObject().SetActive(false);

  // A lit frame the bought tile shows for a moment.
  engine::Image* glow = ui::MakeImage(tile, "Glow", ui::Place::Fill(-8), Color::FromHex(0xFFFFFF, 0.35f));
  glow->cornerRadius = 36;
  glow->raycastTarget = false;
  tile->AddComponent<PurchaseGlow>()->glow = glow;
  glow->SetEnabled(false);

  engine::Image* badge = ui::MakeImage(tile, "CoinBg", ui::Place::At({0.5f, 0}, {220, 60}, {0, -26}), Color::FromHex(0x2D3436));
  badge->cornerRadius = 30;
  badge->raycastTarget = false;
  engine::Image* coin = CoinIcon(&badge->gameObject(), ui::Place::At({0, 0.5f}, {40, 40}, {14, 0}));
  // A padlock: the shackle behind the body.
  engine::SceneObject* lock = &ui::MakeRect(&badge->gameObject(), "LockIcon", ui::Place::At({0, 0.5f}, {40, 44}, {14, 0}))->gameObject();
  engine::Image* shackle = ui::MakeImage(lock, "Shackle", ui::Place::At({0.5f, 1}, {28, 26}, {0, 0}), Color::FromHex(0xB2BEC3));
  shackle->cornerRadius = 12;
  shackle->raycastTarget = false;
  engine::Image* hole = ui::MakeImage(&shackle->gameObject(), "Hole", ui::Place::At({0.5f, 1}, {14, 14}, {0, -6}),
                                      Color::FromHex(0x2D3436));
  hole->cornerRadius = 6;
  hole->raycastTarget = false;
  engine::Image* body = ui::MakeImage(lock, "Body", ui::Place::At({0.5f, 0}, {40, 26}, {0, 0}), Color::FromHex(0xDFE6E9));
  body->cornerRadius = 6;
  body->raycastTarget = false;
  lock->SetActive(false);
  engine::Text* price = ui::MakeText(&badge->gameObject(), "CoinText", std::to_string(skin.price), ui::Place::Stretch(62, 0, 12, 0), 36);
  price->bold = true;
  price->wrap = false;

  auto* item = tile->AddComponent<Item>();
  item->playerSelection = selection;
  item->coinBg = &badge->gameObject();
  item->coinText = price;
  item->coinIcon = &coin->gameObject();
  item->lockIcon = lock;
  item->inUse = &inUse->gameObject();
  engine::Ref<Item> ref(item);
  const int32_t i = int32_t(index);
  button->onClick.AddListener([ref, selection, scroller, i] {
    if (!ref || !selection) return;
    if (scroller && scroller->dragged()) return;  // the end of a drag, not a tap
    ref->UdpateItemStatus();
    const bool owned = ref->isPurchased;
    ref->PurchaseOrSelect();
    const bool bought = !owned && ref->isPurchased;
    selection->ShowPlayer(i);  // the big view follows the tapped tile
    // A tile that is now the team's skin is the chosen player too, as Choose makes it; after a
    // purchase without the button sound, so the purchase sound is heard whole.
    if (SaveData::Instance && SaveData::Instance->LastSelectedSkin == i) {
      if (!bought) {
        selection->SelectPlayer();
      } else {
        GameManager::Instance().CurrentPlayer = i;
        if (selection->ChoosePlayer) selection->ChoosePlayer->SetActive(false);
      }
    }
  });
  return item;
}

engine::SceneObject* BuildNotEnoughCoins(engine::SceneObject* parent, engine::Ref<TSY_PlayerSelection> selection) {
  engine::SceneObject* root = &ui::MakeRect(parent, "NotEnoughCoinsPanel", ui::Place::Fill())->gameObject();
  engine::SceneObject* w = MakeDialogWindow(root, {860, 620});
  ui::MakeText(w, "Title", "Not enough coins", ui::Place::At({0.5f, 1}, {780, 120}, {0, -50}), 72)->bold = true;
  ui::MakeText(w, "Message", "Win levels and pick up the coins on the pitch to earn more.",
               ui::Place::At({0.5f, 1}, {760, 200}, {0, -190}), 46);
  ui::Cancels(ActionButton(w, "NotEnoughCoinsOk", "OK", ui::Place::At({0.5f, 0}, {360, 140}, {0, 60}), Style(0x00B894),
                           selection, {&TSY_PlayerSelection::closeNotEnoughCoins}));
  root->SetActive(false);
  return root;
}

}  // namespace

TSY_PlayerSelection* BuildPlayerSelection(engine::SceneObject* root, const std::vector<SkinLayout>& skins) {
  const bool wasActive = root->activeSelf();
  root->SetActive(false);
  auto* selection = root->AddComponent<TSY_PlayerSelection>();
  engine::Ref<TSY_PlayerSelection> ref(selection);
  selection->EnablePlayerInfo = true;
  selection->AdCounter = 3;

  // ---- the stage and the models ----
  engine::SceneObject* stage = engine::SceneObject::Create("Stage", root);
  stage->transform().SetLocalPosition(kStagePosition);
  const Layout L = MakeLayout(IsLandscape());
  selection->Uicamera = BuildStage(stage, L.landscape);
  engine::SceneObject* models = engine::SceneObject::Create("Players", stage);
  selection->playersParent = models;
  for (const SkinLayout& skin : skins) {
    // The team-mate the play uses, on the podium facing the camera, in this skin.
    engine::SceneObject* model =
        football::MakeTeamMate(models, "Player " + skin.name, kStagePosition + Vec3(0, 0.12f, 0), 0);
    if (engine::SceneObject* body = model->FindPath("Model/Body"))
      if (auto* mesh = body->GetComponent<engine::MeshRenderer>()) mesh->material = skin.ToMaterial();
    model->AddComponent<Turntable>();
    model->SetActive(false);
    TSY_PlayerSelection::PlayerAttributes entry;
    entry.PlayerName = skin.name;
    entry.PlayerObject = model;
    entry.PlayerInfo = skin.info;
    entry.PurchaseType = skin.purchase;
    entry.VirtualItemPrice = skin.price;
    entry.LevelRequired = skin.levelRequired;
    selection->Players.push_back(entry);
  }

  // ---- the canvas ----
  engine::Canvas* canvas = MakeScreenCanvas("PlayerSelectionCanvas", 0, root);
  engine::SceneObject* screen = &canvas->gameObject();
  OrientationLayout& shape = OrientationLayout::On(*screen);
  const Layout kPortrait = MakeLayout(false), kLandscape = MakeLayout(true);

  // Top bar: Back, the title, the coins.
  // Across the whole width, whatever the window's shape.
  ui::Place barPlace = ui::Place::At({0.5f, 1}, {0, 170});
  barPlace.anchorMin.x = 0;
  barPlace.anchorMax.x = 1;
  engine::Image* bar = ui::MakeImage(screen, "TopBar", barPlace, Color::FromHex(0x0B3D20, 0.85f));
  engine::SceneObject* top = &bar->gameObject();
  ui::Cancels(ActionButton(top, "BackButton", "Back", ui::Place::At({0, 0.5f}, {220, 110}, {30, 0}), Style(0x636E72, 46),
                           ref, {&TSY_PlayerSelection::BackButton}));
  engine::Text* title = ui::MakeText(top, "Title", "PLAYERS", ui::Place::Center({520, 120}), 80);
  title->bold = true;
  engine::Image* coinPill = ui::MakeImage(top, "CoinBadge", ui::Place::At({1, 0.5f}, {300, 100}, {-30, 0}),
                                          Color::FromHex(0x2D3436, 0.9f));
  coinPill->cornerRadius = 50;
  CoinIcon(&coinPill->gameObject(), ui::Place::At({0, 0.5f}, {66, 66}, {18, 0}));
  selection->CoinsAmount = ui::MakeText(&coinPill->gameObject(), "CoinText", "0", ui::Place::Stretch(96, 0, 20, 0), 50);
  selection->CoinsAmount->bold = true;

  // The stage area: paging at the sides, name and info below the model, Choose / Buy under them.
  auto stagePlace = [](const Layout& l) { return ui::Place::Span({0, l.stageBottom}, {l.stageRight, 1}); };
  engine::UIRect* stageArea = ui::MakeRect(screen, "StageArea", stagePlace(L));
  shape.Place(stageArea, stagePlace(kPortrait), stagePlace(kLandscape));
  engine::SceneObject* view = &stageArea->gameObject();
  engine::Ref<engine::SceneObject> eyeRef(&selection->Uicamera->gameObject()), stageRef(stage);
  shape.Add([eyeRef, stageRef](bool landscape) {
    if (eyeRef && stageRef) PlaceStageCamera(*eyeRef, *stageRef, landscape);
  });
  engine::Button* previous = ActionButton(view, "PreviousButton", "<", ui::Place::At({0, 0.62f}, {130, 170}, {24, 0}),
                                          Style(0x2D3436, 90), ref, {&TSY_PlayerSelection::SelectPrevious});
  engine::Button* next = ActionButton(view, "NextButton", ">", ui::Place::At({1, 0.62f}, {130, 170}, {-24, 0}),
                                      Style(0x2D3436, 90), ref, {&TSY_PlayerSelection::SelectNext});
  selection->PreviousPlayer = previous;
  selection->NextPlayer = next;

  // The name on a dark pill, so that it reads over the podium and the model in either shape.
  engine::Image* nameBg = ui::MakeImage(view, "PlayerNameBg", ui::Place::At({0.5f, 0}, {640, 112}, {0, 329}),
                                        Color::FromHex(0x0B3D20, 0.78f));
  nameBg->cornerRadius = 56;
  nameBg->raycastTarget = false;
  engine::Text* name = ui::MakeText(view, "PlayerName", "", ui::Place::At({0.5f, 0}, {600, 110}, {0, 330}), 76);
  name->bestFit = true;
  name->bold = true;
  selection->PlayerName = name;
  engine::SceneObject* info = &ui::MakeRect(view, "PlayerInfo", ui::Place::At({0.5f, 0}, {860, 110}, {0, 215}))->gameObject();
  selection->PlayerInfoObject = info;
  selection->PlayerInfoText = ui::MakeText(info, "InfoText", "", ui::Place::Fill(), 40, Color{1, 1, 1, 0.92f});

  // Choose and Buy share the spot: only one of them shows at a time.
  engine::Button* choose = ui::MakeButton(view, "ChooseButton", "CHOOSE", ui::Place::At({0.5f, 0}, {440, 140}, {0, 50}),
                                          Style(0x00B894, 60));
  selection->ChoosePlayer = &choose->gameObject();
  choose->gameObject().SetActive(false);
  engine::Button* buy = ui::MakeButton(view, "PurchaseButton", "", ui::Place::At({0.5f, 0}, {440, 140}, {0, 50}),
                                       Style(0xE17055, 60));
  ui::MakeText(&buy->gameObject(), "BuyLabel", "BUY", ui::Place::Stretch(30, 0, 240, 0), 60)->bold = true;
  CoinIcon(&buy->gameObject(), ui::Place::At({0, 0.5f}, {60, 60}, {200, 0}));
  engine::Text* amount = ui::MakeText(&buy->gameObject(), "PurchaseAmount", "0", ui::Place::Stretch(270, 0, 24, 0), 56,
                                      Color{1, 1, 1, 1}, engine::TextAlign::MiddleLeft);
  amount->bold = true;
  selection->PurchaseButton_Virtual = buy;
  selection->PurchaseAmount_Virtual = amount;
  engine::Text* shortfall = ui::MakeText(view, "PurchaseShortfall", "", ui::Place::At({0.5f, 0}, {700, 50}, {0, 0}), 38,
                                         Color::FromHex(0xFFB8A6));
  shortfall->bold = true;
  shortfall->wrap = false;
  shortfall->gameObject().SetActive(false);
  selection->PurchaseShortfall_Virtual = shortfall;
  buy->gameObject().SetActive(false);

  // The grid: one tile per skin in roster order, rows top to bottom.
  engine::Image* gridPanel = ui::MakeImage(screen, "GridPanel", ui::Place::Span(L.gridAnchorMin, L.gridAnchorMax),
                                           Color::FromHex(0x0B3D20, 0.92f));
  shape.Place(gridPanel->rectTransform(), ui::Place::Span(kPortrait.gridAnchorMin, kPortrait.gridAnchorMax),
              ui::Place::Span(kLandscape.gridAnchorMin, kLandscape.gridAnchorMax));
  gridPanel->cornerRadius = 40;
  engine::SceneObject* grid = &ui::MakeRect(&gridPanel->gameObject(), "Grid", ui::Place::Fill(24))->gameObject();
  grid->AddComponent<GridStatus>();
  auto* scroller = grid->AddComponent<GridScroller>();
  scroller->selection = ref;
  scroller->columns = L.columns;
  std::vector<engine::Ref<Item>> tiles;
  for (size_t i = 0; i < skins.size(); ++i) {
    ui::Place place = ui::Place::Span({0, 0}, {1, 1});  // the scroller sets the anchors
    place.position = {0, 14};
    place.size = {-28, -56};  // gaps between tiles, room for the badge below each
    tiles.emplace_back(MakeTile(grid, i, skins[i], place, ref, scroller));
    scroller->tiles.emplace_back(tiles.back()->gameObject().GetComponent<engine::UIRect>());
  }
  // The scroll bar at the panel's right edge, outside the tiles.
  ui::Place track = ui::Place::Span({1, 0}, {1, 1});
  track.position = {-9, 0};
  track.size = {10, -60};
  engine::Image* scrollBar = ui::MakeImage(&gridPanel->gameObject(), "ScrollBar", track, Color{1, 1, 1, 0.15f});
  scrollBar->cornerRadius = 5;
  scrollBar->raycastTarget = false;
  engine::Image* thumb = ui::MakeImage(&scrollBar->gameObject(), "Thumb", ui::Place::Span({0, 0}, {1, 1}), Color::FromHex(0xFDCB6E));
  thumb->cornerRadius = 5;
  thumb->raycastTarget = false;
  scroller->bar = scrollBar->rectTransform();
  scroller->thumb = thumb->rectTransform();

  // A purchase, on the screen or on a tile, lights the bought tile up.
  selection->onPurchased = [tiles](int32_t i) {
    if (i < 0 || size_t(i) >= tiles.size() || !tiles[size_t(i)]) return;
    if (auto* glow = tiles[size_t(i)]->GetComponent<PurchaseGlow>()) glow->Flash();
  };

  // Choose wears the entry on show: the chosen player, and its tile selected for the team.
  choose->onClick.AddListener([ref, tiles] {
    if (!ref) return;
    ref->SelectPlayer();
    const int32_t i = ref->currentPlayer;
    if (i >= 0 && size_t(i) < tiles.size() && tiles[size_t(i)]) tiles[size_t(i)]->Select();
  });

  selection->notEnoughCoinsPanel = BuildNotEnoughCoins(screen, ref);

  root->SetActive(wasActive);
  return selection;
}

}  // namespace game
