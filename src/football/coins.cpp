// Coin pick-ups.
#include "football/coins.hpp"

#include <string>

#include "core/save_system.hpp"
#include "engine/physics.hpp"
#include "engine/render_components.hpp"
#include "engine/scene_object.hpp"
#include "engine/time.hpp"
#include "football/scene_lookup.hpp"
#include "level/tsy_gameplay.hpp"

namespace {

// A fresh, active copy of the effect's particle settings at `where`; it removes itself once
// its particles have had time to fade.
void SpawnCopy(const engine::ParticleEffect& src, const std::string& name, engine::Vec3 where) {
  // Created without a parent, so hiding the coin afterwards does not hide the burst.
  engine::SceneObject* o = engine::SceneObject::Create(name + " (Clone)");
  o->transform().SetPosition(where);
  auto* fx = o->AddComponent<engine::ParticleEffect>();
  fx->mode = src.mode;
  fx->color = src.color;
  fx->color2 = src.color2;
  fx->useColor2 = src.useColor2;
  fx->rate = src.rate;
  fx->burstCount = src.burstCount;
  fx->lifetime = src.lifetime;
  fx->speed = src.speed;
  fx->speedJitter = src.speedJitter;
  fx->size = src.size;
  fx->gravity = src.gravity;
  fx->spreadAngle = src.spreadAngle;
  fx->fadeOut = src.fadeOut;
  fx->maxParticles = src.maxParticles;
  fx->playOnAwake = true;
  // The callback holds a Ref and tests it, because the copy may be gone before the delay ends.
  engine::Ref<engine::SceneObject> self(o);
  // For MakeCoinPickupEffect's lifetime of 0.6 the copy is removed after 0.6 · 1.5 + 0.5 = 1.4
  // seconds.
  fx->Invoke([self] { if (self) engine::Destroy(self.get()); }, src.lifetime * 1.5f + 0.5f);
}

}  // namespace

void Coins::Update() { transform().Rotate(engine::kUp, kSpin * engine::Time::delta(), engine::Transform::Space::Self); }

void Coins::OnTriggerEnter(engine::Collider& other) {
  (void)other;
  if (enter) return;
  // Set before anything is paid out, so a second collider entering the coin adds nothing.
  enter = true;
  SaveData& save = football::Progress();
  football::AddSaturating(save.Coins, kValue);
  TSY_SaveSystem::SaveProgress();
  if (CoinText) CoinText->text = std::to_string(save.Coins);
  if (!tsy) tsy = football::FindGamePlay();
  // The level's count is separate from the saved total; without a level controller only the saved
  // total grows.
  if (tsy) football::AddSaturating(tsy->LevelCoins, kValue);
  // The effect serves as a template and is not played itself, so one object can serve many coins.
  if (particale)
    if (auto* fx = particale->GetComponentInChildren<engine::ParticleEffect>(true))
      SpawnCopy(*fx, particale->name(), transform().position());
  gameObject().SetActive(false);
}
