// Player skins: reading the file, their materials and the captains that wear them.
#include "game/level/skins.hpp"

#include <iterator>

#include "engine/log.hpp"
#include "engine/render_components.hpp"
#include "engine/scene_object.hpp"
#include "football/player_controller.hpp"

namespace game {
namespace {

using engine::Vec3;

using VelmarInteractive::Tessary::ItemPurchaseTypes;

// Where the armband sits on its wearer's model: round the right upper arm.
const engine::Vec3 kArmbandSpot{0.36f, 1.3f, 0};

// Reads one entry. Only name and color are required; an absent key leaves the default or an empty
// optional, which Kit later fills in. Keys outside the list are refused, so a misspelt optional
// key does not pass unnoticed.
SkinLayout ParseSkin(const DataReader& r) {
  r.OnlyKeys({"name", "color", "info", "purchase", "price", "levelRequired", "pattern", "trim", "shorts", "socks",
              "number"});
  SkinLayout s;
  s.name = r["name"].Name();
  s.color = r["color"].Color();
  if (r.Has("info")) s.info = r["info"].String();
  if (r.Has("purchase")) {
    const DataReader p = r["purchase"];
    if (!VelmarInteractive::Tessary::TryParse(p.String(), s.purchase))
      p.Fail("expected \"None\", \"LevelBased\" or \"VirtualItem\"");
  }
  if (r.Has("price")) s.price = r["price"].Int(0, 1000000);
  if (r.Has("levelRequired")) s.levelRequired = r["levelRequired"].Int(0, 100000);
  if (r.Has("pattern")) {
    const DataReader p = r["pattern"];
    s.pattern = football::ParseKitPattern(p.String());
    if (!s.pattern) p.Fail("expected \"plain\", \"stripes\", \"hoops\", \"halves\" or \"sash\"");
  }
  if (r.Has("trim")) s.trim = r["trim"].Color();
  if (r.Has("shorts")) s.shorts = r["shorts"].Color();
  if (r.Has("socks")) s.socks = r["socks"].Color();
  if (r.Has("number")) s.number = r["number"].Int(0, 99);
  // Price defaults to 0, so this catches a missing price as well as one written as 0. It has to
  // come after both purchase and price are read.
  if (s.purchase == ItemPurchaseTypes::VirtualItem && s.price == 0)
    r["price"].Fail("a skin bought with coins needs a price above 0");
  return s;
}

SkinLayout Plain(const char* name, uint32_t rgb) {
  SkinLayout s;
  s.name = name;
  s.color = engine::Color::FromHex(rgb);
  return s;
}

engine::SceneObject* Part(engine::SceneObject* parent, const char* name, engine::MeshRenderer::Primitive shape,
                          engine::Vec3 position, engine::Vec3 scale, const engine::Material& material) {
  engine::SceneObject* o = engine::SceneObject::Create(name, parent);
  o->transform().SetLocalPosition(position);
  o->transform().SetLocalScale(scale);
  auto* mesh = o->AddComponent<engine::MeshRenderer>();
  mesh->primitive = shape;
  mesh->material = material;
  return o;
}

}  // namespace

// Builds the kit from the shirt colour, then lays the authored colours over it. Without an
// authored pattern or number, order picks one from each table, wrapping round: order 7 gives Hoops
// (7 % 5 = 2) and number 7 (7 % 6 = 1).
football::KitDesign SkinLayout::Kit() const {
  using football::KitPattern;
  constexpr KitPattern kPatterns[] = {KitPattern::Plain, KitPattern::Stripes, KitPattern::Hoops, KitPattern::Halves,
                                      KitPattern::Sash};
  constexpr int kNumbers[] = {10, 7, 9, 11, 8, 4};
  football::KitDesign k = football::DefaultKit(color, pattern.value_or(kPatterns[order % std::size(kPatterns)]),
                                               number.value_or(kNumbers[order % std::size(kNumbers)]));
  // An authored trim also colours the shorts, so the shorts' own colour must be applied after it
  // to win.
  if (trim) {
    k.trim = *trim;
    k.shorts = *trim;
  }
  if (shorts) k.shorts = *shorts;
  if (socks) k.socks = *socks;
  return k;
}

engine::Material SkinLayout::ToMaterial() const { return football::KitMaterial(name, Kit()); }

SkinCatalog LoadSkins(const std::string& path, const std::string& file) {
  SkinCatalog out;
  out.skins = ReadDataEntries<SkinLayout>(path, file, "skins", "Skin", ParseSkin, out.errors);
  if (out.skins.size() < 2) {
    engine::Log::Error("Fewer than two skins could be read from " + file + "; adding plain red and blue kits");
    // Tops the list up to two: one skin read gains only Plain Red, none gains both.
    for (const SkinLayout& s : {Plain("Plain Red", 0xD63031), Plain("Plain Blue", 0x0984E3)})
      if (out.skins.size() < 2) out.skins.push_back(s);
  }
  // Numbered last, so the plain skins get an order too. It counts the skins kept, not the entries
  // in the file: if the second of three is refused, the third gets order 1 and takes its default
  // pattern and number from that.
  for (size_t i = 0; i < out.skins.size(); ++i) out.skins[i].order = i;
  return out;
}

std::vector<engine::Material> SkinMaterials(const std::vector<SkinLayout>& skins) {
  std::vector<engine::Material> out;
  out.reserve(skins.size());
  for (const SkinLayout& s : skins) out.push_back(s.ToMaterial());
  return out;
}

std::vector<engine::SceneObject*> BuildPlayerCharacters(const std::vector<SkinLayout>& skins, engine::SceneObject* parent) {
  using Shape = engine::MeshRenderer::Primitive;
  std::vector<engine::SceneObject*> out;
  for (const SkinLayout& skin : skins) {
    engine::SceneObject* captain = engine::SceneObject::Create("Captain " + skin.name, parent);
    captain->SetActive(false);
    // A gold band with a stripe of the captain's own kit.
    engine::Material gold{"Armband", engine::Color::FromHex(0xFDCB6E)};
    Part(captain, "Armband", Shape::Cylinder, Vec3(0), {0.17f, 0.06f, 0.17f}, gold)->GetComponent<engine::MeshRenderer>()->visible =
        false;
    // Slightly wider than the gold band (0.175 against 0.17) and a third of its height, so it
    // shows as a ring round the band's middle. Both meshes start hidden; the armband's LateUpdate
    // shows them once there is a wearer.
    Part(captain, "Stripe", Shape::Cylinder, Vec3(0), {0.175f, 0.02f, 0.175f},
         engine::Material{skin.name, skin.color})
        ->GetComponent<engine::MeshRenderer>()
        ->visible = false;
    captain->AddComponent<CaptainArmband>();
    out.push_back(captain);
  }
  return out;
}

// Finds a wearer, shows or hides the band's meshes to match, then moves the band to the arm. The
// wearer is kept while it stays active, and looked up again only once it is destroyed or inactive.
void CaptainArmband::LateUpdate() {
  if (!wearer_ || !wearer_->activeInHierarchy()) {
    // Dropped before the search, so if no team-mate is found the band hides instead of staying on
    // the old one. A list whose front is "Goal" has no team-mate left to wear it.
    wearer_.Reset();
    if (PlayerController* chain = engine::SceneObject::FindComponent<PlayerController>())
      if (!chain->players.empty() && chain->players.front() && chain->players.front()->name() != "Goal")
        wearer_ = chain->players.front().get();
  }
  // The spot is measured on the model, so the "Model" child is preferred and the wearer itself is
  // the fallback.
  engine::SceneObject* on = wearer_ ? wearer_->FindChild("Model") : nullptr;
  if (!on && wearer_) on = wearer_.get();
  // Hides the child meshes rather than deactivating the object, so this component keeps running
  // and can find the next wearer.
  for (size_t i = 0; i < gameObject().childCount(); ++i)
    if (auto* mesh = gameObject().child(i)->GetComponent<engine::MeshRenderer>()) mesh->visible = on != nullptr;
  if (!on) return;
  // The spot is in the model's local space, so the band follows as the model moves, turns or is
  // scaled.
  transform().SetPosition(on->transform().TransformPoint(kArmbandSpot));
  transform().SetRotation(on->transform().rotation());
}

}  // namespace game
