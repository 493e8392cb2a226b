// Player skins: reading the file, their materials and the captains that wear them.
#include "game/skins.hpp"

#include "engine/log.hpp"
#include "engine/render_components.hpp"
#include "engine/scene_object.hpp"

namespace game {
namespace {

using VelmarInteractive::Tessary::ItemPurchaseTypes;

// Where the chosen roster player's captain stands: beside the first kicker, facing the pitch.
const engine::Vec3 kCaptainSpot{-4.5f, 0, 2.5f};

// Only name and color are read unconditionally; an entry that leaves out the other keys keeps the
// defaults of SkinLayout for them.
SkinLayout ParseSkin(const DataReader& r) {
  r.OnlyKeys({"name", "color", "info", "purchase", "price", "levelRequired"});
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
  // This check runs after both fields are read, because it depends on the pair: a price of 0 is
  // accepted for the other purchase types but not for a skin bought with coins.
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

// Position and scale are local to the parent, so moving or turning the captain carries the whole
// figure along.
engine::SceneObject* Part(engine::SceneObject* parent, const char* name, engine::MeshRenderer::Primitive shape,
                          engine::Vec3 position, engine::Vec3 scale, const engine::Material& material) {
  engine::SceneObject* o = engine::SceneObject::Create(name, parent);
  o->transform().localPosition = position;
  o->transform().localScale = scale;
  auto* mesh = o->AddComponent<engine::MeshRenderer>();
  mesh->primitive = shape;
  mesh->material = material;
  return o;
}

}  // namespace

engine::Material SkinLayout::ToMaterial() const {
  engine::Material m;
  m.name = name;
  m.color = color;
  return m;
}

// The result holds at least two skins whatever the file contained. Falling back to the plain kits
// is logged but adds nothing to out.errors, which only the reader is given.
SkinCatalog LoadSkins(const std::string& path, const std::string& file) {
  SkinCatalog out;
  out.skins = ReadDataEntries<SkinLayout>(path, file, "skins", "Skin", ParseSkin, out.errors);
  if (out.skins.size() < 2) {
    engine::Log::Error("Fewer than two skins could be read from " + file + "; adding plain red and blue kits");
    // The size is tested again for each plain kit, so only the gap is filled: with no skins read
    // both are added, with one read only Plain Red is.
    for (const SkinLayout& s : {Plain("Plain Red", 0xD63031), Plain("Plain Blue", 0x0984E3)})
      if (out.skins.size() < 2) out.skins.push_back(s);
  }
  return out;
}

// Materials come out in the order of the skins, so an index means the same entry in both lists.
std::vector<engine::Material> SkinMaterials(const std::vector<SkinLayout>& skins) {
  std::vector<engine::Material> out;
  out.reserve(skins.size());
  for (const SkinLayout& s : skins) out.push_back(s.ToMaterial());
  return out;
}

// Returns one captain per skin, in the same order. All stand on the same spot and are left
// inactive, so whoever shows one should hide the others or they overlap.
std::vector<engine::SceneObject*> BuildPlayerCharacters(const std::vector<SkinLayout>& skins, engine::SceneObject* parent) {
  using Shape = engine::MeshRenderer::Primitive;
  engine::Material skinTone{"Skin", engine::Color::FromHex(0xE0AC69)};
  engine::Material shorts{"Shorts", engine::Color::FromHex(0xF5F5F5)};
  std::vector<engine::SceneObject*> out;
  for (const SkinLayout& skin : skins) {
    engine::SceneObject* captain = engine::SceneObject::Create("Captain " + skin.name, parent);
    captain->SetActive(false);
    captain->transform().localPosition = kCaptainSpot;
    captain->transform().SetLocalEulerAngles({0, 160, 0});
    // Only the shirt wears the skin's material; legs, head and armband look the same on every
    // captain.
    const engine::Material kit = skin.ToMaterial();
    Part(captain, "Legs", Shape::Capsule, {0, 0.5f, 0}, {0.45f, 0.25f, 0.3f}, shorts);
    Part(captain, "Shirt", Shape::Capsule, {0, 1.2f, 0}, {0.6f, 0.4f, 0.38f}, kit);
    Part(captain, "Head", Shape::Sphere, {0, 1.9f, 0}, {0.38f, 0.38f, 0.38f}, skinTone);
    engine::Material band{"Armband", engine::Color::FromHex(0xFDCB6E)};
    Part(captain, "Armband", Shape::Cylinder, {0.33f, 1.35f, 0}, {0.14f, 0.05f, 0.14f}, band);
    out.push_back(captain);
  }
  return out;
}

}  // namespace game
