// Layout of the store panel and of its demonstration screen.
#include "game/screens/store_ui.hpp"

#include <cmath>
#include <string>

#include "engine/scene_object.hpp"
#include "engine/ui.hpp"
#include "engine/ui_builder.hpp"
#include "game/screens/coin_total_label.hpp"
#include "game/level/scene_dressing.hpp"

namespace game {
namespace {

namespace ui = engine::ui;
using engine::Color;
using VelmarInteractive::Tessary::CurrencyTypes;

// A round badge of `color` with a lighter ring, drawn into a small texture.
std::shared_ptr<engine::Texture> BadgeIcon(const std::string& name, Color color) {
  // The pixel buffer starts zeroed, meaning black with zero alpha, so pixels the loop skips stay
  // fully transparent.
  constexpr int kSize = 64;
  std::vector<uint8_t> px(size_t(kSize * kSize * 4), 0);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      // Offsets are measured from the pixel's middle, which keeps the badge symmetrical: x = 0
      // gives -31.5 and x = 63 gives +31.5. Without the 0.5 the circle would sit half a pixel off
      // centre.
      const float dx = float(x) + 0.5f - kSize / 2.0f, dy = float(y) + 0.5f - kSize / 2.0f;
      // The distance is divided by the radius of 32, so r is 0 at the centre and 1 at the rim; the
      // corners of the square come out above 1 and are skipped.
      const float r = std::sqrt(dx * dx + dy * dy) / (kSize / 2.0f);
      if (r > 1) continue;
      // The lighter ring starts at 0.78 of the radius, about 25 pixels from the centre, and runs
      // out to the rim.
      const float light = r > 0.78f ? 1.35f : 1.0f;
      uint8_t* p = &px[size_t((y * kSize + x) * 4)];
      // Brightening can pass the top of a byte: a red of 253 times 1.35 is about 341. The cap at
      // 255 must come before the cast, because converting a float that does not fit in uint8_t is
      // undefined.
      p[0] = uint8_t(std::min(255.0f, color.r * 255 * light));
      p[1] = uint8_t(std::min(255.0f, color.g * 255 * light));
      p[2] = uint8_t(std::min(255.0f, color.b * 255 * light));
      // (1 - r) * 32 is the distance to the rim in pixels, so alpha is full from one pixel inwards
      // and fades over the last one; half a pixel from the rim gives 127.
      p[3] = uint8_t(std::min(1.0f, (1 - r) * kSize / 2.0f) * 255);  // a soft edge
    }
  return engine::Texture::FromPixels(kSize, kSize, std::move(px), name);
}

ui::ButtonStyle Style(uint32_t hex, float fontSize = 48) { return RoundedButton(hex, fontSize, 32); }

}  // namespace

// Each call draws the badges afresh. No button is attached here; BuildStore sets ItemButton once
// the matching row exists.
std::vector<TSY_StoreManager::VirtualItem> StoreDemoItems() {
  std::vector<TSY_StoreManager::VirtualItem> items(3);
  items[0] = {"One Hundred Bullets", "A crate of 100 practice balls", "onehundred_bullets",
              CurrencyTypes::Coins, 50, BadgeIcon("BulletsIcon", Color::FromHex(0xE17055)), {}};
  items[1] = {"Golden Boots", "Golden boots for your captain", "golden_boots", CurrencyTypes::Coins, 250,
              BadgeIcon("BootsIcon", Color::FromHex(0xFDCB6E)), {}};
  items[2] = {"Stadium Pass", "A season ticket to the stadium", "stadium_pass", CurrencyTypes::Other, 5,
              BadgeIcon("PassIcon", Color::FromHex(0x6C5CE7)), {}};
  return items;
}

// The object is assembled while inactive and switched on last, so the order matters: the items
// come first because the window height and the rows are derived from them, then the panel, then
// the buttons, then activation.
TSY_StoreManager* BuildStore() {
  engine::Canvas* canvas = MakeScreenCanvas("StoreManager", kStoreSortOrder);
  engine::SceneObject* root = &canvas->gameObject();
  // Wired while inactive, so the store's wake-up sees its items and panel.
  root->SetActive(false);
  auto* store = root->AddComponent<TSY_StoreManager>();
  store->VirtualItems = StoreDemoItems();

  engine::SceneObject* panel = &ui::MakeRect(root, "StorePanel", ui::Place::Fill())->gameObject();
  store->StorePanel = panel;
  const float rowHeight = 170;
  // The window grows with the list: three items give 460 + 3 * 170 = 970. Row offsets grow by the
  // same 170, so the space left under the last row for the Close button does not depend on the
  // number of items.
  const float height = 460 + rowHeight * float(store->VirtualItems.size());
  engine::SceneObject* w = MakeDialogWindow(panel, {900, height});
  ui::MakeText(w, "Title", "Item Store", ui::Place::At({0.5f, 1}, {780, 120}, {0, -40}), 80)->bold = true;
  engine::Image* coins = ui::MakeImage(w, "CoinBadge", ui::Place::At({0.5f, 1}, {320, 90}, {0, -160}),
                                       Color::FromHex(0x2D3436, 0.9f));
  coins->cornerRadius = 45;
  engine::Image* coin = ui::MakeImage(&coins->gameObject(), "CoinIcon", ui::Place::At({0, 0.5f}, {60, 60}, {18, 0}),
                                      Color::FromHex(0xFDCB6E));
  coin->cornerRadius = 30;
  store->Coins = ui::MakeText(&coins->gameObject(), "CoinText", "0", ui::Place::Stretch(90, 0, 20, 0), 48);
  store->Coins->bold = true;
  coins->gameObject().AddComponent<CoinTotalLabel>()->text = store->Coins;  // follows every change

  // VirtualItems must not be resized inside this loop, since item refers into the vector. Name and
  // price are created with empty text here, while the description and the currency name are
  // written at once.
  for (size_t i = 0; i < store->VirtualItems.size(); ++i) {
    ui::ButtonStyle row = Style(0x0B3D20);
    row.cornerRadius = 28;
    // Rows step down by 170 and are 150 high, which leaves a gap of 20. The three demonstration
    // rows sit at -280, -450 and -620.
    engine::Button* button = ui::MakeButton(w, ("ItemButton" + std::to_string(i)).c_str(), "",
                                            ui::Place::At({0.5f, 1}, {840, 150}, {0, -280 - rowHeight * float(i)}), row);
    engine::SceneObject* b = &button->gameObject();
    const TSY_StoreManager::VirtualItem& item = store->VirtualItems[i];
    engine::Image* icon = ui::MakeImage(b, "Icon", ui::Place::At({0, 0.5f}, {110, 110}, {24, 0}));
    // The icon lies on top of the button, so it is taken out of hit testing to let a press there
    // reach the button.
    icon->raycastTarget = false;
    engine::Text* name = ui::MakeText(b, "Name", "", ui::Place::Stretch(150, 70, 170, 12), 42, Color{1, 1, 1, 1},
                                      engine::TextAlign::LowerLeft);
    name->bold = true;
    name->wrap = false;
    name->ellipsis = true;
    // What the item gives, under its name.
    engine::Text* gives = ui::MakeText(b, "Gives", item.Description, ui::Place::Stretch(150, 16, 170, 84), 32,
                                       Color{1, 1, 1, 0.8f}, engine::TextAlign::UpperLeft);
    gives->wrap = false;
    gives->ellipsis = true;
    // The price in its own currency: gold coins, or the other currency in its colour and name.
    const bool inCoins = item.Currency == CurrencyTypes::Coins;
    // Of the demonstration items, the two priced in Coins get the gold colour and the Stadium
    // Pass, priced in Other, gets the violet one. The price and the currency name share this
    // colour.
    const Color currency = inCoins ? Color::FromHex(0xFDCB6E) : Color::FromHex(0xA29BFE);
    ui::MakeText(b, "Price", "", ui::Place::At({1, 0.5f}, {150, 70}, {-24, 20}), 52, currency,
                 engine::TextAlign::MiddleRight)
        ->bold = true;
    ui::MakeText(b, "Currency", VelmarInteractive::Tessary::NameOf(item.Currency),
                 ui::Place::At({1, 0.5f}, {150, 44}, {-24, -34}), 32, currency, engine::TextAlign::MiddleRight);
    // The row's button is stored back in its item while the root is still inactive, so the link is
    // in place before the store wakes.
    store->VirtualItems[i].ItemButton = button;
  }
  engine::Ref<TSY_StoreManager> ref(store);
  ui::Cancels(ActionButton(w, "CloseButton", "Close", ui::Place::At({0.5f, 0}, {360, 130}, {0, 50}), Style(0x636E72), ref,
                           {&TSY_StoreManager::CloseStore}));

  root->SetActive(true);  // a second store removes itself here
  // After activation the local pointer is only compared, not dereferenced, because a rejected
  // store may already be on its way out. Callers must expect nullptr here.
  return TSY_StoreManager::Instance.get() == store ? store : nullptr;
}

// Built once under the given parent and then shown or hidden, so it can be opened again after
// closing. In the settings dialog the Item Store button shows it.
engine::SceneObject* BuildStoreDemoScreen(engine::SceneObject* parent) {
  engine::SceneObject* root = &ui::MakeRect(parent, "StoreDemoScreen", ui::Place::Fill())->gameObject();
  auto* demo = root->AddComponent<TSY_StoreDemo>();
  engine::SceneObject* w = MakeDialogWindow(root, {860, 760});
  ui::MakeText(w, "Title", "Item Store", ui::Place::At({0.5f, 1}, {780, 120}, {0, -40}), 72)->bold = true;
  ui::MakeText(w, "Message",
               "Spend your coins on extras for your inventory. Every purchase asks you first.",
               ui::Place::At({0.5f, 1}, {760, 300}, {0, -170}), 42);
  engine::Ref<TSY_StoreDemo> ref(demo);
  ActionButton(w, "OpenStoreButton", "Open Store", ui::Place::At({0.5f, 0}, {360, 130}, {-195, 60}), Style(0x00B894),
               ref, {&TSY_StoreDemo::OpenStore});
  engine::Button* close = ui::Cancels(
      ui::MakeButton(w, "CloseStoreDemoButton", "Close", ui::Place::At({0.5f, 0}, {360, 130}, {195, 60}), Style(0x636E72)));
  // The click handler keeps a Ref and tests it, rather than holding a raw pointer to the screen.
  engine::Ref<engine::SceneObject> self(root);
  close->onClick.AddListener([self] {
    if (self) self->SetActive(false);
  });
  root->SetActive(false);
  return root;
}

}  // namespace game
