/*
 * Feeds cameras, lights, meshes, lines, trails and particle effects, in that order, into one
 * running Digest and returns its value. Each component enters through AddPose, then adds its own
 * fields. Nothing is kept between calls, so the caller holds the earlier value to compare. A field
 * the renderer newly reads must be added here too, or a change to it alone goes unnoticed.
 */
#include "render/scene_digest.hpp"

#include "engine/render_components.hpp"
#include "engine/scene_object.hpp"
#include "render/digest.hpp"

namespace render {

namespace {

void AddPose(Digest& d, const engine::Component& c) {
  d.Add(&c);
  d.Add(c.transform().worldStamp());
}

void AddMaterial(Digest& d, const engine::Material& m) {
  d.Add(m.color);
  d.Add(m.texture.get());
  // A texture changed in place keeps its address, so its version goes in as well; without a
  // texture only the null pointer does.
  if (m.texture) d.Add(m.texture->version);
  d.Add(m.tiling);
  d.Add(m.emission);
  d.Add(m.unlit);
}

}  // namespace

uint64_t SceneDigest() {
  using engine::SceneObject;
  Digest d;
  for (const engine::Camera* c : SceneObject::FindComponents<engine::Camera>()) {
    AddPose(d, *c);
    d.Add(c->fieldOfView);
    d.Add(c->orthographicSize);
    d.Add(c->nearClip);
    d.Add(c->farClip);
    d.Add(c->clearColor);
    d.Add(c->orthographic);
    d.Add(c->depth);
  }
  for (const engine::Light* l : SceneObject::FindComponents<engine::Light>()) {
    AddPose(d, *l);
    d.Add(l->type);
    d.Add(l->color);
    d.Add(l->intensity);
    d.Add(l->range);
    d.Add(l->shadows);
  }
  for (const engine::MeshRenderer* r : SceneObject::FindComponents<engine::MeshRenderer>()) {
    AddPose(d, *r);
    d.Add(r->primitive);
    AddMaterial(d, r->material);
    d.Add(r->castShadows);
    d.Add(r->receiveShadows);
    d.Add(r->visible);
    d.Add(r->kitPart);
    // Only the address is needed here: the colour and texture that tint the kit part go in with
    // that object's own renderer.
    d.Add(r->kitFrom.get());
    d.Add(r->bounce);
    d.Add(r->ripple);
    d.Add(r->rippleStart);
  }
  for (const engine::LineRenderer* r : SceneObject::FindComponents<engine::LineRenderer>()) {
    AddPose(d, *r);
    // The count goes first, so that points cannot be mistaken for the fields that follow them.
    d.Add(r->positions.size());
    if (!r->positions.empty()) d.Bytes(r->positions.data(), r->positions.size() * sizeof r->positions[0]);
    d.Add(r->startWidth);
    d.Add(r->endWidth);
    d.Add(r->widthCurve.size());
    if (!r->widthCurve.empty()) d.Bytes(r->widthCurve.data(), r->widthCurve.size() * sizeof(float));
    d.Add(r->startColor);
    d.Add(r->endColor);
    d.Add(r->useWorldSpace);
    d.Add(r->loop);
  }
  for (const engine::TrailRenderer* r : SceneObject::FindComponents<engine::TrailRenderer>()) {
    AddPose(d, *r);
    d.Add(r->points().size());
    for (const engine::TrailPoint& p : r->points()) {
      d.Add(p.position);
      // The drawn width and colour follow from a point's age, hence its birth.
      d.Add(p.birth);
    }
    d.Add(r->startWidth);
    d.Add(r->endWidth);
    d.Add(r->startColor);
    d.Add(r->endColor);
  }
  for (const engine::ParticleEffect* e : SceneObject::FindComponents<engine::ParticleEffect>()) {
    AddPose(d, *e);
    d.Add(e->particles().size());
    for (const engine::Particle& p : e->particles()) {
      d.Add(p.position);
      d.Add(p.color);
      d.Add(p.size);
    }
  }
  return d.value();
}

}  // namespace render
