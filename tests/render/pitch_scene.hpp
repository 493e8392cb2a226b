// A test scene for the window backend: a camera above a wide pitch looking down the field, a sun
// and four players. `mixed`: the players stand at two heights and the third is translucent, the
// fourth a box (solids, a blended body and shadows in one picture).
#pragma once

#include "engine/render_components.hpp"
#include "engine/scene_object.hpp"

namespace testing_support {

inline void BuildPitchWithPlayers(bool mixed) {
  using namespace engine;
  auto* cam = SceneObject::Create("Camera");
  cam->SetTag("MainCamera");
  cam->transform().SetLocalPosition({0, 3, -2});
  cam->transform().SetEulerAngles({25, 0, 0});
  cam->AddComponent<Camera>()->clearColor = Color::FromHex(0x5AA0E6);
  auto* pitch = SceneObject::Create("Pitch");
  pitch->transform().SetLocalScale({200, 1, 200});
  auto* pm = pitch->AddComponent<MeshRenderer>();
  pm->primitive = MeshRenderer::Primitive::Plane;
  pm->material.color = Color::FromHex(0x2E9E3A);
  SceneObject::Create("Sun")->AddComponent<Light>()->transform().SetEulerAngles({50, 30, 0});
  for (int i = 0; i < 4; ++i) {
    auto* p = SceneObject::Create("Player");
    const float rise = mixed ? 0.4f * float(i % 2) : 0.0f;
    p->transform().SetLocalPosition({-2.0f + 1.3f * float(i), 0.9f + rise, 4.0f + float(i)});
    auto* mr = p->AddComponent<MeshRenderer>();
    mr->primitive = mixed && i == 3 ? MeshRenderer::Primitive::Box : MeshRenderer::Primitive::Capsule;
    mr->material.color = mixed && i == 1 ? Color{1, 1, 1, 0.4f} : Color::FromHex(0xE74C3C);
  }
}

}  // namespace testing_support
