// The ten house-ad view templates (icon, banner, interstitial, native ad and video, each for a
// portrait and a landscape screen). Every view is a canvas of its own at the top of the scene,
// laid out so that the main menu's and the loading screen's controls stay free, and carries its
// view component with the controls bound.
#include <memory>
#include <optional>
#include <string>

#include "crosspromo/velmar_ads.hpp"
#include "crosspromo/velmar_ads_views.hpp"
#include "engine/resources.hpp"
#include "engine/scene_object.hpp"
#include "engine/ui.hpp"
#include "engine/ui_builder.hpp"
#include "engine/video_player.hpp"
#include "game/level/scene_dressing.hpp"
#include "game/screens/monetization_content.hpp"

namespace game {
namespace {

namespace ui = engine::ui;
using engine::Color;
using engine::TextAlign;
using engine::Vec2;

const Color kInk = Color::FromHex(0x2D3436);
const Color kMuted = Color::FromHex(0x636E72);
const Color kCard = Color::FromHex(0xFFFFFF);
const Color kInstall = Color::FromHex(0x00B894);
const Color kBadge = Color::FromHex(0xFDCB6E);

// Views that share the screen with a menu sit above the screens; the interstitial covers
// everything but the network's own ads and the system dialogues.
constexpr int kHouseAdSortOrder = 120;
constexpr int kHouseInterstitialSortOrder = 4900;

std::string TemplateName(const char* form, bool portrait) {
  return std::string(form) + (portrait ? " (Portrait)" : " (Landscape)");
}

// The root of a view: a screen canvas of its own carrying the view component. Like the screens
// it sits on, it takes the reference of the game's orientation and follows every change of it,
// so its rectangles are measured as the menu's are.
template <typename View>
View* ViewRoot(engine::SceneObject* parent, const char* form, bool portrait, int sortOrder = kHouseAdSortOrder) {
  engine::Canvas* canvas = MakeScreenCanvas(TemplateName(form, portrait), sortOrder, parent);
  return canvas->gameObject().AddComponent<View>();
}

// The root of a view laid out for one orientation only (the native ad of the loading screen,
// which is made for the screen's shape when it is shown and lasts only as long as the load).
template <typename View>
View* FixedViewRoot(engine::SceneObject* parent, const char* form, bool portrait, int sortOrder = kHouseAdSortOrder) {
  engine::Canvas* canvas = ui::MakeCanvas(
      TemplateName(form, portrait), portrait ? engine::Canvas::kPortraitReference : engine::Canvas::kLandscapeReference,
      sortOrder, parent);
  return canvas->gameObject().AddComponent<View>();
}

// A rectangle placed by the orientation of the game, as the view's canvas follows it.
void Placed(engine::SceneObject* root, engine::Component* c, const ui::Place& portrait, const ui::Place& landscape) {
  if (auto* rect = c ? c->GetComponent<engine::UIRect>() : nullptr)
    OrientationLayout::On(*root).Place(rect, portrait, landscape);
}

// A label's size by the orientation of the game.
void Sized(engine::SceneObject* root, engine::Text* text, float portrait, float landscape) {
  engine::Ref<engine::Text> t(text);
  OrientationLayout::On(*root).Add([t, portrait, landscape](bool wide) {
    if (t) t->fontSize = wide ? landscape : portrait;
  });
}

// A white rounded card with a soft shadow below it.
engine::Image* Card(engine::SceneObject* parent, const char* name, const ui::Place& place, float radius = 32) {
  ui::Place shadow = place;
  shadow.position.y -= 8;
  ui::MakeImage(parent, std::string(name) + "Shadow", shadow, Color{0, 0, 0, 0.28f})->cornerRadius = radius;
  engine::Image* card = ui::MakeImage(parent, name, place, kCard);
  card->cornerRadius = radius;
  return card;
}

// The same, placed by the orientation of the game (the card's children measure against it).
engine::Image* Card(engine::SceneObject* root, const char* name, const ui::Place& portrait, const ui::Place& landscape,
                    float radius) {
  engine::Image* card = Card(root, name, portrait, radius);
  // A card the game has moved since (a positioned video or native ad) stays where it was put.
  engine::Ref<engine::UIRect> r(card->rectTransform());
  auto laid = std::make_shared<std::optional<Vec2>>();
  OrientationLayout::On(*root).Add([r, portrait, landscape, laid](bool wide) {
    if (!r) return;
    if (*laid && glm::distance(r->anchoredPosition, **laid) > 0.5f) return;
    ui::Apply(*r, wide ? landscape : portrait);
    *laid = r->anchoredPosition;
  });
  ui::Place p = portrait, l = landscape;
  p.position.y -= 8;
  l.position.y -= 8;
  if (engine::SceneObject* shadow = root->FindChild(std::string(name) + "Shadow"))
    OrientationLayout::On(*root).Place(shadow->GetComponent<engine::UIRect>(), p, l);
  return card;
}

// The small "AD" mark every house ad carries.
void AdBadge(engine::SceneObject* parent, const ui::Place& place, float fontSize) {
  engine::Image* badge = ui::MakeImage(parent, "AdBadge", place, kBadge);
  badge->cornerRadius = place.size.y / 2;
  badge->raycastTarget = false;
  engine::Text* text = ui::MakeText(&badge->gameObject(), "Text", "AD", ui::Place::Fill(), fontSize, kInk);
  text->bold = true;
}

engine::Button* InstallButton(engine::SceneObject* parent, const char* label, const ui::Place& place, float fontSize) {
  ui::ButtonStyle style;
  style.background = kInstall;
  style.fontSize = fontSize;
  style.cornerRadius = place.size.y / 2;
  return ui::MakeButton(parent, "DownloadBtn", label, place, style);
}

// A label for text from the server: shown as it is, never read as markup.
engine::Text* Label(engine::SceneObject* parent, const char* name, const ui::Place& place, float fontSize, Color color,
                    TextAlign align, bool bold) {
  engine::Text* text = ui::MakeText(parent, name, "", place, fontSize, color, align);
  text->richText = false;
  text->bold = bold;
  return text;
}

// A creative's name: one line that shrinks, then ends in an ellipsis, however long the name.
engine::Text* NameLabel(engine::SceneObject* parent, const char* name, const ui::Place& place, float fontSize,
                        Color color, TextAlign align, bool bold) {
  engine::Text* text = Label(parent, name, place, fontSize, color, align, bold);
  text->wrap = false;
  text->ellipsis = true;
  return text;
}

engine::RawImage* Picture(engine::SceneObject* parent, const char* name, const ui::Place& place) {
  engine::RawImage* image = ui::MakeRawImage(parent, name, place);
  image->raycastTarget = false;
  return image;
}

// ---- icon ----

engine::SceneObject* BuildIcon(engine::SceneObject* parent, bool portrait) {
  auto* view = ViewRoot<VelmarAdsIcon>(parent, "IconAd", portrait);
  engine::SceneObject* root = &view->gameObject();
  // Portrait: beside the menu's Play button, on the screen's right. Landscape: smaller, in the
  // bottom-left corner under Play, clear of the left column's badges and of the socials row.
  struct Shape {
    ui::Place card;
    float w, h, name, install;
  };
  const Shape tall{ui::Place::At({1, 0.565f}, {180, 320}, {-15, 0}), 180, 320, 25, 26};
  const Shape wide{ui::Place::At({0, 0}, {160, 234}, {24, 10}), 160, 234, 21, 22};
  engine::SceneObject* card = &Card(root, "IconCard", tall.card, wide.card, 28)->gameObject();
  auto icon = [](const Shape& k) {
    const float side = k.h > 300 ? k.w - 30 : k.h - 124;
    return ui::Place::At({0.5f, 1}, {side, side}, {0, -12});
  };
  auto name = [&](const Shape& k) {
    const float top = 12 + icon(k).size.y;
    return ui::Place::At({0.5f, 1}, {k.w - 12, k.h > 300 ? 66.0f : 44.0f}, {0, -top});
  };
  auto install = [](const Shape& k) {
    return ui::Place::At({0.5f, 0}, {k.w - 24, k.h > 300 ? 54.0f : 46.0f}, {0, k.h > 300 ? 12.0f : 10.0f});
  };
  view->Components.Icon = Picture(card, "Icon", icon(tall));
  Placed(root, view->Components.Icon.get(), icon(tall), icon(wide));
  AdBadge(card, ui::Place::At({0, 1}, {56, 32}, {6, -6}), 22);
  view->Components.Name = NameLabel(card, "Name", name(tall), tall.name, kInk, TextAlign::MiddleCenter, true);
  Placed(root, view->Components.Name.get(), name(tall), name(wide));
  Sized(root, view->Components.Name.get(), tall.name, wide.name);
  view->Components.DownloadBtn = InstallButton(card, "INSTALL", install(tall), tall.install);
  Placed(root, view->Components.DownloadBtn.get(), install(tall), install(wide));
  if (engine::SceneObject* label = view->Components.DownloadBtn.get()->gameObject().FindChild("Label"))
    Sized(root, label->GetComponent<engine::Text>(), tall.install, wide.install);
  return root;
}

// ---- banner ----

engine::SceneObject* BuildBanner(engine::SceneObject* parent, bool portrait) {
  auto* view = ViewRoot<VelmarAdsBanner>(parent, "BannerAd", portrait);
  engine::SceneObject* root = &view->gameObject();
  const Vec2 tall{1040, 190}, wide{1240, 170};
  auto stripAt = [](Vec2 size) { return ui::Place::At({0.5f, 1}, size, {0, -16}); };
  engine::SceneObject* strip = &Card(root, "BannerCard", stripAt(tall), stripAt(wide), 30)->gameObject();
  auto iconAt = [](Vec2 size) {
    const float side = size.y - 30;
    return ui::Place::At({0, 0.5f}, {side, side}, {15, 0});
  };
  auto button = [](Vec2 size) { return size.x > 1100 ? 260.0f : 230.0f; };
  auto nameAt = [&](Vec2 size) {
    return ui::Place::Stretch(size.y - 30 + 40, size.y * 0.5f, button(size) + 40, 14);
  };
  auto promoAt = [&](Vec2 size) {
    return ui::Place::Stretch(size.y - 30 + 40, 14, button(size) + 40, size.y * 0.5f + 4);
  };
  auto installAt = [&](Vec2 size) { return ui::Place::At({1, 0.5f}, {button(size), 84}, {-30, 0}); };
  view->Components.Icon = Picture(strip, "Icon", iconAt(tall));
  Placed(root, view->Components.Icon.get(), iconAt(tall), iconAt(wide));
  AdBadge(strip, ui::Place::At({0, 1}, {56, 32}, {8, -8}), 22);
  view->Components.Name = NameLabel(strip, "Name", nameAt(tall), 44, kInk, TextAlign::LowerLeft, true);
  Placed(root, view->Components.Name.get(), nameAt(tall), nameAt(wide));
  view->Components.PromoText = Label(strip, "PromoText", promoAt(tall), 30, kMuted, TextAlign::UpperLeft, false);
  Placed(root, view->Components.PromoText.get(), promoAt(tall), promoAt(wide));
  view->Components.DownloadBtn = InstallButton(strip, "INSTALL", installAt(tall), 36);
  Placed(root, view->Components.DownloadBtn.get(), installAt(tall), installAt(wide));
  // A small close mark on the strip's corner.
  ui::ButtonStyle close;
  close.background = Color::FromHex(0xB2BEC3);
  close.fontSize = 26;
  close.cornerRadius = 22;
  engine::Button* closeButton = ui::MakeButton(strip, "CloseBtn", "X", ui::Place::At({1, 1}, {44, 44}, {6, 6}), close);
  view->Components.CloseBtn = closeButton;
  engine::Ref<VelmarAdsBanner> ref(view);
  closeButton->onClick.AddListener([ref] {
    if (ref) ref->CloseInterstitial();
  });
  return root;
}

// ---- interstitial ----

engine::SceneObject* BuildInterstitial(engine::SceneObject* parent, bool portrait) {
  auto* view = ViewRoot<VelmarAdsInterstitial>(parent, "InterstitialAd", portrait, kHouseInterstitialSortOrder);
  engine::SceneObject* root = &view->gameObject();
  InterstitialData& c = view->Components;

  // The screen beneath is dimmed by a plain veil (the backdrop shows no picture); the veil takes
  // every press, so nothing underneath can be used.
  engine::RawImage* bg = Picture(root, "AdBG", ui::Place::Fill());
  bg->color = Color{0, 0, 0, 0};
  c.AdBG = bg;
  ui::MakeImage(root, "Veil", ui::Place::Fill(), Color{0.04f, 0.06f, 0.1f, 0.82f});

  // Tall: the picture above the card with the game's name and the install button. Wide: the
  // picture on the left, the card on the right. The view turns with the window.
  const ui::Place tallImage = ui::Place::At({0.5f, 0.66f}, {1000, 562});
  const ui::Place wideImage = ui::Place::At({0, 0.5f}, {1130, 636}, {60, 0});
  auto frameOf = [](ui::Place p, bool wide) {
    p.size += Vec2{16, 16};
    if (wide) p.position.x -= 8;
    return p;
  };
  Card(root, "Frame", frameOf(tallImage, false), frameOf(wideImage, true), 24);
  // The creative at its own aspect ratio, centred on a dark mat: a tall picture stands in the
  // middle of the frame, a wide one spans it.
  engine::Image* mat = ui::MakeImage(root, "Mat", tallImage, Color{0.08f, 0.1f, 0.14f, 1});
  mat->cornerRadius = 16;
  Placed(root, mat, tallImage, wideImage);
  c.AdImage = Picture(root, "AdImage", tallImage);
  c.AdImage->preserveAspect = true;
  Placed(root, c.AdImage.get(), tallImage, wideImage);

  const ui::Place tallInfo = ui::Place::At({0.5f, 0.25f}, {1000, 470});
  const ui::Place wideInfo = ui::Place::At({1, 0.5f}, {620, 760}, {-60, 0});
  engine::SceneObject* info = &Card(root, "Info", tallInfo, wideInfo, 40)->gameObject();
  const ui::Place iconTall = ui::Place::At({0, 1}, {190, 190}, {30, -30});
  const ui::Place iconWide = ui::Place::At({0.5f, 1}, {220, 220}, {0, -40});
  const ui::Place nameTall = ui::Place::Stretch(250, 470 - 130, 30, 40);
  const ui::Place nameWide = ui::Place::At({0.5f, 1}, {560, 90}, {0, -270});
  const ui::Place promoTall = ui::Place::Stretch(250, 470 - 240, 30, 140);
  const ui::Place promoWide = ui::Place::At({0.5f, 1}, {540, 150}, {0, -370});
  const ui::Place installTall = ui::Place::At({0.5f, 0}, {900, 150}, {0, 36});
  const ui::Place installWide = ui::Place::At({0.5f, 0}, {540, 140}, {0, 40});
  c.Icon = Picture(info, "Icon", iconTall);
  Placed(root, c.Icon.get(), iconTall, iconWide);
  c.Name = NameLabel(info, "Name", nameTall, 62, kInk, TextAlign::MiddleLeft, true);
  Placed(root, c.Name.get(), nameTall, nameWide);
  Sized(root, c.Name.get(), 62, 56);
  c.PromoText = Label(info, "PromoText", promoTall, 38, kMuted, TextAlign::UpperLeft, false);
  Placed(root, c.PromoText.get(), promoTall, promoWide);
  Sized(root, c.PromoText.get(), 38, 36);
  {
    engine::Ref<engine::Text> name(c.Name.get()), promo(c.PromoText.get());
    OrientationLayout::On(*root).Add([name, promo](bool wide) {
      if (name) name->alignment = wide ? TextAlign::MiddleCenter : TextAlign::MiddleLeft;
      if (promo) promo->alignment = wide ? TextAlign::UpperCenter : TextAlign::UpperLeft;
    });
  }
  c.DownloadBtn = InstallButton(info, "INSTALL NOW", installTall, 64);
  Placed(root, c.DownloadBtn.get(), installTall, installWide);
  if (engine::SceneObject* label = c.DownloadBtn.get()->gameObject().FindChild("Label"))
    Sized(root, label->GetComponent<engine::Text>(), 64, 56);
  AdBadge(root, ui::Place::At({0, 1}, {96, 52}, {30, -34}), 34);

  // The close button sits inside a ring that fills over the wait; it works once the ring is full.
  const ui::Place ring = ui::Place::At({1, 1}, {128, 128}, {-26, -26});
  ui::MakeImage(root, "CloseTrack", ring, Color{1, 1, 1, 0.22f})->cornerRadius = 64;
  engine::Image* fill = ui::MakeImage(root, "CloseFill", ring, Color{1, 1, 1, 1});
  fill->cornerRadius = 64;
  fill->fillMethod = engine::Image::FillMethod::Radial360;
  fill->fillOrigin = 2;  // from the top, clockwise
  fill->fillAmount = 0;
  fill->raycastTarget = false;
  c.CloseFill = fill;
  ui::ButtonStyle close;
  close.background = kInk;
  close.fontSize = 46;
  close.cornerRadius = 52;
  c.CloseBtn = ui::Cancels(ui::MakeButton(root, "CloseBtn", "X", ui::Place::At({1, 1}, {104, 104}, {-38, -38}), close));
  return root;
}

// ---- native ad ----

engine::SceneObject* BuildNative(engine::SceneObject* parent, bool portrait) {
  auto* view = FixedViewRoot<VelmarAdsNative>(parent, "NativeAd", portrait);
  engine::SceneObject* root = &view->gameObject();
  InterstitialData& c = view->Components;
  // Between the loading screen's title and its bar.
  const ui::Place place = portrait ? ui::Place::At({0.5f, 0.46f}, {900, 480}) : ui::Place::At({0.5f, 0.465f}, {1100, 280});
  engine::Image* card = Card(root, "NativeCard", place, 30);
  view->NativeObject = card->rectTransform();
  engine::SceneObject* n = &card->gameObject();
  if (portrait) {
    Label(n, "Sponsored", ui::Place::At({0, 1}, {300, 40}, {24, -12}), 26, kMuted, TextAlign::MiddleLeft, false)->text =
        "Sponsored";
    c.AdImage = Picture(n, "AdImage", ui::Place::At({0, 1}, {512, 288}, {24, -60}));
    c.PromoText = Label(n, "PromoText", ui::Place::At({0, 0}, {512, 110}, {24, 14}), 30, kMuted, TextAlign::UpperLeft, false);
    c.Icon = Picture(n, "Icon", ui::Place::At({0, 1}, {120, 120}, {580, -60}));
    c.Name = NameLabel(n, "Name", ui::Place::At({0, 1}, {296, 110}, {580, -190}), 36, kInk, TextAlign::UpperLeft, true);
    c.DownloadBtn = InstallButton(n, "INSTALL", ui::Place::At({1, 0}, {296, 84}, {-24, 24}), 36);
  } else {
    c.AdImage = Picture(n, "AdImage", ui::Place::At({0, 0.5f}, {400, 225}, {28, 0}));
    c.Icon = Picture(n, "Icon", ui::Place::At({0, 1}, {100, 100}, {452, -28}));
    c.Name = NameLabel(n, "Name", ui::Place::At({0, 1}, {560, 100}, {572, -28}), 40, kInk, TextAlign::MiddleLeft, true);
    c.PromoText = Label(n, "PromoText", ui::Place::At({0, 0}, {340, 110}, {452, 24}), 28, kMuted, TextAlign::UpperLeft, false);
    c.DownloadBtn = InstallButton(n, "INSTALL", ui::Place::At({1, 0}, {260, 80}, {-28, 28}), 34);
    Label(n, "Sponsored", ui::Place::At({1, 1}, {200, 36}, {-28, -14}), 24, kMuted, TextAlign::MiddleRight, false)->text =
        "Sponsored";
  }
  AdBadge(n, ui::Place::At({0, 1}, {60, 34}, portrait ? Vec2{30, -66} : Vec2{34, -34}), 22);
  return root;
}

// ---- video ----

engine::SceneObject* BuildVideo(engine::SceneObject* parent, bool portrait) {
  auto* view = ViewRoot<VelmarAdsVideo>(parent, "VideoAd", portrait);
  engine::SceneObject* root = &view->gameObject();
  auto* player = root->AddComponent<engine::VideoPlayer>();
  player->isLooping = false;  // the end of each clip chains to the next video
  // Portrait: a strip above the bottom edge, below the menu's social row. Landscape: the
  // top-right corner, above the menu's button grid.
  struct Shape {
    ui::Place card;
    Vec2 screen;
    float inset, nameWidth, nameHeight, nameSize, installWidth, installHeight, installSize;
  };
  const Shape tall{ui::Place::At({0.5f, 0}, {1040, 214}, {0, 164}), {336, 189}, 13, 640, 84, 46, 320, 84, 38};
  const Shape wide{ui::Place::At({1, 1}, {540, 172}, {-16, -12}), {276, 155}, 9, 236, 80, 32, 228, 64, 30};
  engine::Image* card = Card(root, "VideoCard", tall.card, wide.card, 28);
  view->VideoObject = card->rectTransform();
  engine::SceneObject* v = &card->gameObject();
  auto screenAt = [](const Shape& k) { return ui::Place::At({0, 0.5f}, k.screen, {k.inset, 0}); };
  auto badgeAt = [](const Shape& k) { return ui::Place::At({0, 1}, {56, 32}, {k.inset + 6, -k.inset - 6}); };
  auto nameAt = [](const Shape& k) {
    return ui::Place::At({0, 1}, {k.nameWidth, k.nameHeight}, {k.inset * 2 + k.screen.x + 10, -k.inset - 4});
  };
  auto installAt = [](const Shape& k) {
    return ui::Place::At({0, 0}, {k.installWidth, k.installHeight}, {k.inset * 2 + k.screen.x + 10, k.inset + 8});
  };
  engine::Image* black = ui::MakeImage(v, "Screen", screenAt(tall), Color{0, 0, 0, 1});
  black->raycastTarget = false;
  Placed(root, black, screenAt(tall), screenAt(wide));
  engine::RawImage* screen = Picture(v, "Video", screenAt(tall));
  Placed(root, screen, screenAt(tall), screenAt(wide));
  AdBadge(v, badgeAt(tall), 22);
  if (engine::SceneObject* badge = v->FindChild("AdBadge")) Placed(root, badge->GetComponent<engine::UIRect>(), badgeAt(tall), badgeAt(wide));
  view->AppName = NameLabel(v, "AppName", nameAt(tall), tall.nameSize, kInk, TextAlign::MiddleLeft, true);
  Placed(root, view->AppName.get(), nameAt(tall), nameAt(wide));
  Sized(root, view->AppName.get(), tall.nameSize, wide.nameSize);
  engine::Button* install = InstallButton(v, "INSTALL", installAt(tall), tall.installSize);
  Placed(root, install, installAt(tall), installAt(wide));
  if (engine::SceneObject* label = install->gameObject().FindChild("Label"))
    Sized(root, label->GetComponent<engine::Text>(), tall.installSize, wide.installSize);
  screen->preserveAspect = true;
  player->targetImage = screen;
  return root;
}

}  // namespace

void RegisterHouseAdTemplates() {
  auto path = [](const char* form, bool portrait) { return VelmarAds::kPrefabFolder + TemplateName(form, portrait); };
  for (bool portrait : {true, false}) {
    engine::Resources::RegisterTemplate<VelmarAdsIcon>(path("IconAd", portrait),
                                                       [portrait](engine::SceneObject* parent) { return BuildIcon(parent, portrait); });
    engine::Resources::RegisterTemplate<VelmarAdsBanner>(
        path("BannerAd", portrait), [portrait](engine::SceneObject* parent) { return BuildBanner(parent, portrait); });
    engine::Resources::RegisterTemplate<VelmarAdsInterstitial>(
        path("InterstitialAd", portrait), [portrait](engine::SceneObject* parent) { return BuildInterstitial(parent, portrait); });
    engine::Resources::RegisterTemplate<VelmarAdsNative>(
        path("NativeAd", portrait), [portrait](engine::SceneObject* parent) { return BuildNative(parent, portrait); });
    engine::Resources::RegisterTemplate<VelmarAdsVideo>(path("VideoAd", portrait),
                                                        [portrait](engine::SceneObject* parent) { return BuildVideo(parent, portrait); });
  }
}

}  // namespace game
