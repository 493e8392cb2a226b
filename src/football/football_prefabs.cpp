// The football play's scene pieces, built from primitives, procedural textures and synthesized
// sounds.
#include "football/football_prefabs.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

#include "engine/animation_controller.hpp"
#include "engine/audio.hpp"
#include "engine/event.hpp"
#include "engine/log.hpp"
#include "engine/nav_agent.hpp"
#include "engine/physics.hpp"
#include "engine/render_components.hpp"
#include "engine/scene_object.hpp"
#include "engine/synth.hpp"
#include "engine/texture.hpp"
#include "football/ai.hpp"
#include "football/ai_skin_intilizer.hpp"
#include "football/ball.hpp"
#include "football/ball_rotater.hpp"
#include "football/coins.hpp"
#include "football/curved_line_point.hpp"
#include "football/curved_line_renderer.hpp"
#include "football/dive.hpp"
#include "football/foot_ball.hpp"
#include "football/kick_effects.hpp"
#include "football/parabola_controller.hpp"
#include "football/player_controller.hpp"
#include "football/recive_ball.hpp"
#include "platform/touch_controls.hpp"

namespace football {
namespace {

using engine::Color;
using engine::Material;
using engine::MeshRenderer;
using engine::SceneObject;
using engine::Vec3;
using Primitive = engine::MeshRenderer::Primitive;

constexpr float kPointHeight = 0.05f;  // control points sit just above the pitch
constexpr float kMidHeight = 3.0f;     // the aim point, halfway

// Fields not passed in, such as texture, tiling and unlit, keep the defaults of Material; callers
// that need them change the returned copy before handing it to a mesh.
Material Plain(const char* name, uint32_t hex, float alpha = 1, float emission = 0) {
  Material m;
  m.name = name;
  m.color = Color::FromHex(hex, alpha);
  m.emission = emission;
  return m;
}

// A child with a primitive mesh.
MeshRenderer* Mesh(SceneObject* parent, const std::string& name, Primitive shape, Vec3 localPosition, Vec3 localScale,
                   const Material& material, Vec3 localEuler = Vec3(0)) {
  // Position, scale and angles are relative to the parent. Callers give a box its full size and a
  // sphere its diameter, but a cylinder or capsule half its length as the y scale: a 2.4 high goal
  // post is passed 1.2.
  SceneObject* o = SceneObject::Create(name, parent);
  o->transform().SetLocalPosition(localPosition);
  o->transform().SetLocalScale(localScale);
  o->transform().SetLocalEulerAngles(localEuler);
  auto* mr = o->AddComponent<MeshRenderer>();
  mr->primitive = shape;
  mr->material = material;
  return mr;
}

// An empty joint without a mesh. Its scale is left alone, so parts hung below it keep their own
// sizes, and turning it swings all of them about localPosition.
SceneObject* Pivot(SceneObject* parent, const std::string& name, Vec3 localPosition, Vec3 localEuler = Vec3(0)) {
  SceneObject* o = SceneObject::Create(name, parent);
  o->transform().SetLocalPosition(localPosition);
  o->transform().SetLocalEulerAngles(localEuler);
  return o;
}

// Unlike Mesh and Pivot, this sets the world position and world yaw after parenting, so the result
// does not depend on where the parent stands.
SceneObject* Placed(SceneObject* parent, const std::string& name, Vec3 position, float yawDegrees) {
  SceneObject* o = SceneObject::Create(name, parent);
  o->transform().SetPosition(position);
  o->transform().SetRotation(engine::Euler(0, yawDegrees, 0));
  return o;
}

// Declared ahead because LookStream needs it, while its body needs Looks(), which is defined
// outside the unnamed namespace further down. Both unnamed blocks are the same namespace within
// one source file.
uint64_t LookSeed();

// ---- the players' looks ----
//
// Skin tones and hair come from a small random stream of the looks' own, seeded by the
// player's name and place, so that a layout always shows the same faces and the game's own
// random numbers are never touched.
class LookStream {
 public:
  // Hashes in the manner of FNV-1a: each value is xored in, then the hash is multiplied, so the
  // order of the letters and of x, y, z matters. The seed from Looks() is mixed in first, so
  // changing it gives the same layout other faces.
  LookStream(const std::string& name, Vec3 at) {
    uint64_t h = 1469598103934665603ull ^ LookSeed();
    for (char c : name) h = (h ^ uint8_t(c)) * 1099511628211ull;
    // Coordinates count in hundredths of a unit: 1.25 becomes 125 and -0.5 becomes -50. Rounding
    // hides tiny float differences, while a real move of a player can change the face. The step
    // through int64_t keeps negative values well defined.
    for (float f : {at.x, at.y, at.z}) h = (h ^ uint64_t(int64_t(std::lround(f * 100)))) * 1099511628211ull;
    // An xorshift state of zero would stay zero for good and give the same number each time;
    // setting the lowest bit rules that out.
    state_ = h | 1;
  }
  uint32_t Next() {  // xorshift64*
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    // The upper half of the product is returned because the low bits of this generator are its
    // weakest, and Pick's remainder depends on them.
    return uint32_t((state_ * 2685821657736338717ull) >> 32);
  }
  // n must not be 0, as the remainder would divide by zero. The result lies in 0 to n - 1: a draw
  // of 17 with n = 6 gives 5.
  size_t Pick(size_t n) { return size_t(Next() % uint32_t(n)); }

 private:
  uint64_t state_;
};

struct Person {
  Material skin, hair;
  int hairStyle = 0;
};

// The same name, place and seed give the same person. The order of the draws (skin, hair, style)
// is part of the result: a new draw placed before or between them would change existing players,
// one added at the end would not.
Person DrawPerson(const std::string& name, Vec3 at) {
  static constexpr uint32_t kSkins[] = {0xFFDBAC, 0xF1C27D, 0xE0AC69, 0xC68642, 0x8D5524, 0x5C3A21};
  static constexpr uint32_t kHair[] = {0x1B1B1B, 0x3B2A20, 0x6A4E42, 0xC9A15B, 0x8E3B1F, 0x2B2B2B};
  LookStream r(name, at);
  Person p;
  p.skin = Plain("SkinTone", kSkins[r.Pick(std::size(kSkins))]);
  p.hair = Plain("Hair", kHair[r.Pick(std::size(kHair))]);
  // Gives 0 to 4, matching the branches in HeadOn, where 4 falls to the default. A new style needs
  // both this count and a new case.
  p.hairStyle = int(r.Pick(5));
  return p;
}

// Built once on first use, as boots do not vary from player to player; Mesh assigns it to each
// boot's renderer.
const Material& Boots() {
  static const Material m = Plain("Boots", 0x111111);
  return m;
}
Material ShadowMaterial() {
  Material m = Plain("Shadow", 0x000000, 0.3f);
  m.unlit = true;
  return m;
}

void Shadow(SceneObject* parent, float diameter) {
  // With a half height of 0.004 centred at 0.006 the disc lies between 0.002 and 0.010 above the
  // parent's origin, just clear of a pitch at that height. It is a painted shadow, so it neither
  // casts nor receives real ones.
  MeshRenderer* s = Mesh(parent, "Shadow", Primitive::Cylinder, {0, 0.006f, 0}, {diameter, 0.004f, diameter},
                         ShadowMaterial());
  s->castShadows = false;
  s->receiveShadows = false;
}

// A mesh in a part of the kit the shirt `kit` wears (it follows the skin put on the shirt).
MeshRenderer* KitPiece(SceneObject* parent, const std::string& name, Primitive shape, Vec3 at, Vec3 scale,
                       MeshRenderer::KitPart part, std::vector<MeshRenderer*>& pieces, uint32_t before) {
  // The piece starts in the colour `before` and does not know its shirt yet. It is collected in
  // pieces so that DressFrom can link it later; a defender's legs, for example, are made before
  // the torso exists.
  MeshRenderer* m = Mesh(parent, name, shape, at, scale, Plain(name.c_str(), before));
  m->kitPart = part;
  pieces.push_back(m);
  return m;
}

// An arm hanging from the shoulder joint (the object the clips turn): a sleeve in the shirt's
// colour, the forearm and a hand.
void Arm(SceneObject* parent, const char* name, Vec3 joint, float length, float outward, const Person& who,
         std::vector<MeshRenderer*>& kit, uint32_t shirt) {
  // outward turns the joint about z in degrees, and its sign follows the side: negative for the
  // left arm, positive for the right, so both swing away from the body. The parts below are placed
  // straight down from the joint and turn with it.
  SceneObject* j = Pivot(parent, name, joint, {0, 0, outward});
  KitPiece(j, "Sleeve", Primitive::Capsule, {0, -0.1f, 0}, {0.17f, 0.12f, 0.17f}, MeshRenderer::KitPart::Shirt, kit,
           shirt);
  // The forearm runs from 0.15 to 0.95 of the length. For a 0.58 arm it starts 0.09 below the
  // joint, inside the sleeve that reaches down to 0.22, so no gap shows at the elbow.
  Mesh(j, "Mesh", Primitive::Capsule, {0, -length * 0.55f, 0}, {0.12f, length * 0.4f, 0.12f}, who.skin);
  Mesh(j, "Hand", Primitive::Sphere, {0, -length * 0.97f, 0.01f}, {0.12f, 0.14f, 0.1f}, who.skin);
}

// Legs from the hips (joints the clips turn) to the boots: shorts, bare knee and shin, sock, boot.
// (Every level is built at start: each part here is paid for thirty times over.)
void Legs(SceneObject* parent, const Person& who, std::vector<MeshRenderer*>& kit) {
  for (int side : {-1, 1}) {
    const char* name = side < 0 ? "LeftLeg" : "RightLeg";
    // The joint's height fits the parts below it: the boot's centre is 0.8 down and half its
    // height is 0.055, which leaves the sole at 0.005 above the ground. Changing one of these
    // lifts or sinks the player.
    SceneObject* j = Pivot(parent, name, {0.13f * float(side), 0.86f, 0});
    KitPiece(j, "Shorts", Primitive::Capsule, {0.01f * float(side), -0.16f, 0}, {0.22f, 0.17f, 0.22f},
             MeshRenderer::KitPart::Shorts, kit, 0x2D3436);
    // The skin reaches from 0.22 to 0.62 below the hip. The shorts end at 0.33 and the sock begins
    // at 0.46, so only the stretch between them shows as the knee.
    Mesh(j, "Mesh", Primitive::Capsule, {0, -0.42f, 0}, {0.14f, 0.2f, 0.14f}, who.skin);
    KitPiece(j, "Sock", Primitive::Capsule, {0, -0.6f, 0}, {0.15f, 0.14f, 0.15f}, MeshRenderer::KitPart::Socks, kit,
             0xFAFAFA);
    Mesh(j, "Boot", Primitive::Box, {0, -0.8f, 0.05f}, {0.15f, 0.11f, 0.3f}, Boots());
  }
}

void HeadOn(SceneObject* parent, float y, const Person& who) {
  // y is the centre of the head. The neck spans from y - 0.28 to y - 0.12 and the head's underside
  // is at y - 0.17, so the two overlap; for a team mate (y = 1.74) the neck also starts inside the
  // torso, whose top is at 1.56.
  Mesh(parent, "Neck", Primitive::Cylinder, {0, y - 0.2f, 0}, {0.14f, 0.08f, 0.14f}, who.skin);
  Mesh(parent, "Head", Primitive::Sphere, {0, y, 0}, {0.3f, 0.34f, 0.32f}, who.skin);
  switch (who.hairStyle) {
    case 0:  // short
      Mesh(parent, "Hair", Primitive::Sphere, {0, y + 0.07f, -0.02f}, {0.32f, 0.24f, 0.33f}, who.hair);
      break;
    case 1:  // buzz cut
      Mesh(parent, "Hair", Primitive::Sphere, {0, y + 0.05f, -0.015f}, {0.31f, 0.28f, 0.32f}, who.hair);
      break;
    case 2:  // curls
      Mesh(parent, "Hair", Primitive::Sphere, {0, y + 0.1f, -0.03f}, {0.4f, 0.3f, 0.4f}, who.hair);
      break;
    case 3:  // a bun at the back
      Mesh(parent, "Hair", Primitive::Sphere, {0, y + 0.07f, -0.02f}, {0.32f, 0.24f, 0.33f}, who.hair);
      Mesh(parent, "Bun", Primitive::Sphere, {0, y + 0.1f, -0.17f}, Vec3(0.13f), who.hair);
      break;
    default:  // a crest
      Mesh(parent, "Hair", Primitive::Sphere, {0, y + 0.05f, -0.015f}, {0.31f, 0.27f, 0.32f}, who.hair);
      Mesh(parent, "Crest", Primitive::Box, {0, y + 0.17f, -0.02f}, {0.07f, 0.08f, 0.3f}, who.hair);
      break;
  }
}

// Points the kit pieces at the shirt whose material carries the kit.
void DressFrom(const std::vector<MeshRenderer*>& pieces, SceneObject* shirt) {
  // Only the link is set here, not a colour. The shirt must be the object that holds the
  // MeshRenderer, since that is where a new skin's material is put.
  for (MeshRenderer* m : pieces) m->kitFrom = shirt;
}

// A white ball with twelve black patches, for the sphere mesh's longitude/latitude mapping.
std::shared_ptr<engine::Texture> BallTexture() {
  // Painted once, on the first call; later balls share the same texture.
  static std::shared_ptr<engine::Texture> tex = [] {
    constexpr int W = 128, H = 64;
    constexpr float kPi = std::numbers::pi_v<float>;
    const float g = (1 + std::sqrt(5.0f)) / 2;
    std::vector<Vec3> patches;
    // Taking (0, ±1, ±g) and its two rotations of the axes, with g the golden ratio, gives 2 × 2 ×
    // 3 = 12 points: the corners of an icosahedron, spread evenly over the sphere.
    for (float a : {-1.0f, 1.0f})
      for (float b : {-g, g}) {
        patches.push_back(glm::normalize(Vec3(0, a, b)));
        patches.push_back(glm::normalize(Vec3(a, b, 0)));
        patches.push_back(glm::normalize(Vec3(b, 0, a)));
      }
    // A pixel is black when its direction is within 0.36 radians, about 21 degrees, of a patch
    // centre. Neighbouring centres are about 63 degrees apart, so roughly 22 degrees of white
    // remain between two patches.
    const float patchCos = std::cos(0.36f);
    std::vector<uint8_t> px(size_t(W * H * 4));
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        // The half pixel added samples pixel centres, so phi never lands exactly on a pole, where
        // all longitudes meet in one point.
        const float theta = (float(x) + 0.5f) / W * 2 * kPi, phi = (float(y) + 0.5f) / H * kPi;
        // Row 0 gives y close to -1, so the image starts at the bottom of the ball. These axes
        // have to agree with the sphere mesh's texture mapping, or the round patches would come
        // out distorted.
        const Vec3 n(std::sin(phi) * std::cos(theta), -std::cos(phi), std::sin(phi) * std::sin(theta));
        bool black = false;
        for (const Vec3& p : patches) black = black || glm::dot(n, p) > patchCos;
        const uint8_t v = black ? 28 : 245;
        uint8_t* out = &px[size_t((y * W + x) * 4)];
        out[0] = out[1] = out[2] = v;
        out[3] = 255;
      }
    return engine::Texture::FromPixels(W, H, std::move(px), "FootballPatches");
  }();
  return tex;
}

engine::SoundSource* SoundObject(SceneObject* parent, const char* name, std::shared_ptr<engine::AudioClip> clip) {
  // The object's name is more than a label: Ball looks for its lose sound on "LosseSound" when
  // none is assigned.
  SceneObject* o = SceneObject::Create(name, parent);
  auto* s = o->AddComponent<engine::SoundSource>();
  s->clip = std::move(clip);
  s->outputGroup = "SFX";
  return s;
}

std::vector<float> KickClip() {
  namespace sy = engine::synth;
  // A falling sine of 0.16 seconds is the body of the kick, and the filtered noise of 0.035
  // seconds mixed in at its start is the tap of the boot.
  std::vector<float> thump = sy::Sweep(190, 50, 0.16f, sy::Wave::Sine, 0.9f);
  sy::ApplyEnvelope(thump, {0.002f, 0.05f, 0.4f, 0.09f});
  std::vector<float> click = sy::Noise(0.035f, 0.6f, 7);
  sy::LowPass(click, 2500);
  sy::ApplyEnvelope(click, {0.001f, 0.02f, 0.2f, 0.012f});
  sy::MixInto(thump, click, 0, 0.8f);
  // Levelling comes last because mixing in the click changes the loudness of the sum.
  sy::Normalize(thump, 0.85f);
  return thump;
}

std::vector<float> WinClip() {
  namespace sy = engine::synth;
  std::vector<sy::Note> notes;
  const float melody[] = {72, 76, 79, 84};
  // The four melody notes start at 0, 0.5, 1 and 1.5. The last is held four times as long as the
  // others, and two softer triangle notes enter with it at 1.5 to make the closing chord.
  for (int i = 0; i < 4; ++i) notes.push_back({melody[i], float(i) * 0.5f, i == 3 ? 2.0f : 0.5f, 0.35f, sy::Wave::Square});
  notes.push_back({60, 1.5f, 2.0f, 0.25f, sy::Wave::Triangle});
  notes.push_back({64, 1.5f, 2.0f, 0.2f, sy::Wave::Triangle});
  std::vector<float> out = sy::RenderNotes(notes, 200, 4);
  sy::LowPass(out, 5000);
  // The crowd: a swell of soft noise under the fanfare.
  std::vector<float> crowd = sy::Noise(1.2f, 0.25f, 11);
  sy::LowPass(crowd, 1400);
  sy::ApplyEnvelope(crowd, {0.3f, 0.3f, 0.7f, 0.5f});
  sy::MixInto(out, crowd, size_t(0.2f * sy::kRate), 0.8f);
  sy::Normalize(out, 0.85f);
  return out;
}

std::vector<float> LoseClip() {
  namespace sy = engine::synth;
  // A referee's whistle: two short blasts of a trilled high tone.
  std::vector<float> out;
  // The first blast lasts 0.18 seconds from the start; the second begins at 0.26 and lasts 0.45,
  // leaving a pause of 0.08 seconds and ending at 0.71. out starts empty, so the code relies on
  // MixInto to lengthen it.
  for (int blast = 0; blast < 2; ++blast) {
    const float len = blast == 0 ? 0.18f : 0.45f;
    std::vector<float> tone = sy::Chord({2750, 2950}, len, sy::Wave::Sine, 0.5f);
    // The trill: the gain swings between 0.5 and 1.0, 28 times a second. Dividing i by the sample
    // rate turns the index into seconds, so the speed of the trill does not depend on that rate.
    for (size_t i = 0; i < tone.size(); ++i)
      tone[i] *= 0.75f + 0.25f * std::sin(2 * std::numbers::pi_v<float> * 28 * float(i) / sy::kRate);
    sy::ApplyEnvelope(tone, {0.01f, 0.05f, 0.85f, 0.04f});
    sy::MixInto(out, tone, size_t((blast == 0 ? 0.0f : 0.26f) * sy::kRate));
  }
  sy::Normalize(out, 0.7f);
  return out;
}

engine::ParticleEffect* Effect(SceneObject* o) {
  auto* fx = o->AddComponent<engine::ParticleEffect>();
  // Callers switch the object off before this call, so the effect does not run while the rest of
  // its fields are still being filled in.
  fx->playOnAwake = true;
  return fx;
}

Vec3 ChildOrSelf(SceneObject& entry, const char* child) {
  // Returns a world position. An entry without that child, such as the object MakeGoal builds,
  // stands for itself with its own origin.
  if (SceneObject* c = entry.FindChild(child)) return c->transform().position();
  return entry.transform().position();
}

}  // namespace

LookSettings& Looks() {
  // One shared record that callers may change. LookStream reads the seed as each person is drawn,
  // so a change affects only players made afterwards.
  static LookSettings settings;
  return settings;
}

namespace {
uint64_t LookSeed() { return Looks().seed; }
}  // namespace

// The same blue is written again as the sleeve colour in MakeTeamMate, and the red below again in
// MakeDefenders; change them together, or sleeves and torso differ until a kit is applied.
Material TeamKitMaterial() { return Plain("TeamKit", 0x0984E3); }
Material DefenderKitMaterial() { return Plain("DefenderKit", 0xD63031); }

SceneObject* MakeTeamMate(SceneObject* parent, const std::string& name, Vec3 position, float yawDegrees) {
  SceneObject* root = Placed(parent, name, position, yawDegrees);
  // Switched off while it is built, so that ReciveBall first becomes active with its animation
  // controller, collider and children in place.
  root->SetActive(false);
  // The spot at the feet where the ball lies, 0.85 in front of the player. PlaceFirstPass finds it
  // by this name: a team mate at (2, 0, 5) with a yaw of 180 has it at (2, 0, 4.15).
  Pivot(root, "BallHitPos", {0, 0, 0.85f});
  SceneObject* model = Pivot(root, "Model", Vec3(0));
  const Person who = DrawPerson(name, position);
  std::vector<MeshRenderer*> kit;
  MeshRenderer* shirt = Mesh(model, "Body", Primitive::Capsule, {0, 1.22f, 0}, {0.5f, 0.34f, 0.34f}, TeamKitMaterial());
  HeadOn(model, 1.74f, who);
  Arm(model, "LeftArm", {-0.32f, 1.48f, 0}, 0.58f, -8, who, kit, 0x0984E3);
  Arm(model, "RightArm", {0.32f, 1.48f, 0}, 0.58f, 8, who, kit, 0x0984E3);
  Legs(model, who, kit);
  DressFrom(kit, &shirt->gameObject());
  Shadow(model, 0.8f);

  auto* anim = root->AddComponent<engine::AnimationController>();
  // The first name is the trigger that gets fired, the second the clip it plays, so clips can be
  // swapped without touching the code that fires them.
  anim->MapTrigger("Shot", "Kick");
  anim->MapTrigger("Recive", "Catch");
  anim->defaultClip = "Idle";
  root->AddComponent<ReciveBall>();
  // The volume reaches from 0.30 to 1.60 above the ground. As a trigger it reports the ball
  // without deflecting its flight.
  auto* volume = root->AddComponent<engine::SphereCollider>(0.65f);
  volume->center = {0, 0.95f, 0};
  volume->isTrigger = true;
  root->SetActive(true);
  return root;
}

SceneObject* MakeGoal(SceneObject* parent, Vec3 position, float yawDegrees) {
  SceneObject* goal = Placed(parent, "Goal", position, yawDegrees);
  const Material frame = Plain("GoalFrame", 0xFAFAFA, 1, 0.15f);
  Material net = Plain("GoalNet", 0xFFFFFF, 0.28f);
  net.unlit = true;
  // The mouth lies in the plane z = 0 of the goal: the net extends behind it to z = -1.8, and the
  // painted lines run forward along +z. The yaw therefore has to turn +z towards the field.
  constexpr float halfWidth = 3.0f, height = 2.4f, depth = 1.8f, bar = 0.12f;
  for (int side : {-1, 1}) {
    const float x = halfWidth * float(side);
    Mesh(goal, side < 0 ? "LeftPost" : "RightPost", Primitive::Cylinder, {x, height / 2, 0}, {bar, height / 2, bar}, frame);
    // A cylinder stands along y, so it is tipped 90 degrees about x to lie along the depth.
    // Centred at -0.9 with a half length of 0.9, it runs from the post back to the net.
    Mesh(goal, side < 0 ? "LeftBackBar" : "RightBackBar", Primitive::Cylinder, {x, 0.03f, -depth / 2},
         {0.05f, depth / 2, 0.05f}, frame, {90, 0, 0});
    Mesh(goal, side < 0 ? "LeftNet" : "RightNet", Primitive::Box, {x, height / 2, -depth / 2}, {0.02f, height, depth}, net)
        ->ripple = football::kNetRipple * 0.5f;
  }
  // Half a bar is added to the half length, giving 3.06, so that the ends are flush with the outer
  // sides of the posts, which are centred at 3 and 0.06 in radius.
  Mesh(goal, "Crossbar", Primitive::Cylinder, {0, height, 0}, {bar, halfWidth + bar / 2, bar}, frame, {0, 0, 90});
  Mesh(goal, "BackNet", Primitive::Box, {0, height / 2, -depth}, {2 * halfWidth, height, 0.02f}, net)->ripple =
      football::kNetRipple;
  Mesh(goal, "TopNet", Primitive::Box, {0, height, -depth / 2}, {2 * halfWidth, 0.02f, depth}, net)->ripple =
      football::kNetRipple * 0.5f;
  // The painted lines in front of the mouth: the goal line, the goal area, the penalty box and
  // its spot.
  const Material paint = Plain("Line", 0xF5F6FA);
  const auto line = [&](const char* name, Vec3 at, Vec3 size) {
    MeshRenderer* m = Mesh(goal, name, Primitive::Box, at, size, paint);
    m->castShadows = false;
    m->receiveShadows = false;
  };
  constexpr float kLine = 0.12f, areaDepth = 2.5f, areaHalf = 5.5f, boxDepth = 8.5f, boxHalf = 11.5f;
  // This line is as wide as the penalty box. The extra kLine makes it 23.12 long, so it covers the
  // corners of the side lines, which are centred on ±11.5 and 0.12 wide.
  line("GoalLine", {0, 0.004f, 0}, {2 * boxHalf + kLine, 0.006f, kLine});
  line("GoalAreaFront", {0, 0.004f, areaDepth}, {2 * areaHalf, 0.006f, kLine});
  line("PenaltyBoxFront", {0, 0.004f, boxDepth}, {2 * boxHalf, 0.006f, kLine});
  for (int side : {-1, 1}) {
    const bool left = side < 0;
    line(left ? "GoalAreaLeft" : "GoalAreaRight", {areaHalf * float(side), 0.004f, areaDepth / 2},
         {kLine, 0.006f, areaDepth});
    line(left ? "PenaltyBoxLeft" : "PenaltyBoxRight", {boxHalf * float(side), 0.004f, boxDepth / 2},
         {kLine, 0.006f, boxDepth});
  }
  MeshRenderer* spot = Mesh(goal, "PenaltySpot", Primitive::Cylinder, {0, 0.004f, 6}, {0.3f, 0.003f, 0.3f}, paint);
  spot->castShadows = false;
  spot->receiveShadows = false;
  return goal;
}

FlightPoints MakeFlightPoints(SceneObject* parent, const FlightPointNames& names) {
  // The comparison goes character by character, so "P10" sorts before "P2". Equal names fail as
  // well because both tests are strict. The caller then gets an empty FlightPoints and must cope
  // with missing points.
  if (!(names.kicker < names.aim && names.aim < names.receiver)) {
    engine::Log::Error("MakeFlightPoints: the control point names \"" + names.kicker + "\", \"" + names.aim +
                       "\", \"" + names.receiver + "\" must sort kicker < aim < receiver; no points were made");
    return {};
  }
  FlightPoints out;
  out.root = SceneObject::Create("ParabolaRoot", parent);
  auto* lr = out.root->AddComponent<engine::LineRenderer>();
  lr->startColor = Color::FromHex(0xFFFFFF, 0.95f);
  lr->endColor = Color::FromHex(0xFDCB6E, 0.6f);
  // Only the drawing starts switched off; the points exist and can be moved while the line is
  // hidden.
  lr->SetEnabled(false);
  out.root->AddComponent<CurvedLineRenderer>();
  auto point = [&](const std::string& name, Vec3 at) {
    SceneObject* p = SceneObject::Create(name, out.root);
    p->transform().SetPosition(at);
    p->AddComponent<CurvedLinePoint>();
    return p;
  };
  // Hierarchy order is the aim line's order: kicker, aim, receiver.
  out.EndPoint = point(names.kicker, {0, kPointHeight, 0});
  // The names run against the direction of the pass: EndPoint is at the kicker and StartPoint at
  // the receiver. The positions here are a stand-by pass of 10 units along -z that PlaceFirstPass
  // replaces once the chain is known.
  out.MidPoint = point(names.aim, {0, kMidHeight, -5});
  out.StartPoint = point(names.receiver, {0, kPointHeight, -10});
  return out;
}

BallParts MakeBall(SceneObject* parent, const BallDesc& desc) {
  BallParts out;
  SceneObject* ball = SceneObject::Create("Ball", parent);
  // The ball stays off until the last line of the build, so that its components do not become
  // active before the flight root, speed and spin are set.
  ball->SetActive(false);
  ball->SetTag("Ball");
  ball->transform().SetPosition(desc.position);
  out.ball = ball;

  Material leather = Plain("Football", 0xFFFFFF);
  leather.texture = BallTexture();
  Mesh(ball, "Mesh", Primitive::Sphere, Vec3(0), Vec3(0.44f), leather);
  // A soft glow round the ball, so that it reads at a glance from the camera's height.
  Material halo = Plain("BallGlow", 0xFFF6C8, 0.38f, 0.8f);
  halo.unlit = true;
  Mesh(ball, "Glow", Primitive::Sphere, Vec3(0), Vec3(1.0f), halo)->castShadows = false;
  // The radius is half the mesh's 0.44, so touches happen at the visible leather and not at the
  // wider glow.
  ball->AddComponent<engine::SphereCollider>(0.22f);
  out.body = ball->AddComponent<engine::PhysicsBody>();
  // ParabolaController carries the ball along its curve; gravity would pull it off that path.
  out.body->useGravity = false;
  out.flight = ball->AddComponent<ParabolaController>();
  out.flight->ParabolaRoot = desc.flightRoot;
  // The ball waits at the kicker until Kicked() is called, which WireJoystick ties to letting go
  // of the stick.
  out.flight->Autostart = false;
  out.flight->Speed = desc.firstKickSpeed;
  out.lose = ball->AddComponent<Ball>();
  out.spin = ball->AddComponent<BallRotater>();
  out.spin->rotationSpeed = desc.spin;
  ball->AddComponent<FootBall>();
  out.trail = ball->AddComponent<engine::TrailRenderer>();
  out.trail->time = 0.35f;
  out.trail->startWidth = 0.36f;
  out.trail->endWidth = 0;
  out.trail->startColor = Color::FromHex(0xFFFFFF, 0.75f);
  out.trail->endColor = Color::FromHex(0x74B9FF, 0);
  out.trail->SetEnabled(false);

  out.fire = SceneObject::Create("FireParticles", ball);
  out.fire->SetActive(false);
  auto* fire = Effect(out.fire);
  fire->mode = engine::ParticleEffect::Mode::Stream;
  fire->color = Color::FromHex(0xFF6B00);
  fire->color2 = Color::FromHex(0xFFD32A);
  fire->useColor2 = true;
  fire->rate = 120;
  fire->lifetime = 0.35f;
  fire->speed = 1.2f;
  fire->size = 0.32f;
  fire->gravity = -0.15f;
  Material glow = Plain("FireGlow", 0xFF9F1A, 0.45f, 1);
  glow.unlit = true;
  Mesh(out.fire, "Glow", Primitive::Sphere, Vec3(0), Vec3(0.62f), glow)->castShadows = false;
  // The puff of dust at the kicker's feet, played by each kick (see kick_effects.hpp). Beside
  // the ball, not on it: the ball's spin would tip the puff.
  SceneObject* dustObject = SceneObject::Create(football::kKickDustName, parent);
  auto* dust = dustObject->AddComponent<engine::ParticleEffect>();
  dust->playOnAwake = false;
  // With its own generator and a fixed seed, the puff leaves the game's random numbers, such as
  // the draw of the defenders' skin, undisturbed.
  dust->ownRandom = true;
  dust->randomSeed = 0x5EED;
  dust->burstCount = 20;
  dust->color = Color::FromHex(0xC9B48A);
  dust->color2 = Color::FromHex(0xE8DDC4);
  dust->useColor2 = true;
  dust->color.a = dust->color2.a = 0.85f;
  dust->lifetime = 0.7f;
  dust->speed = 2.4f;
  dust->speedJitter = 0.5f;
  dust->size = 0.5f;
  dust->gravity = 0.35f;
  dust->spreadAngle = 80;
  ball->SetActive(true);
  return out;
}

PlayerController* MakePassChain(SceneObject* parent, const PassChainDesc& desc) {
  SceneObject* o = SceneObject::Create("PassChain", parent);
  o->SetActive(false);
  auto* pc = o->AddComponent<PlayerController>();
  // The order of desc.players is the order of play: the first entry kicks the first pass and the
  // second receives it.
  for (SceneObject* p : desc.players) pc->players.emplace_back(p);
  pc->AimObj = desc.points.MidPoint;
  // The game camera looks along -z from behind the ball, where the view's right is world -x:
  // the divisor carries that sign, so a stick pushed right bends the pass to the player's right.
  pc->multipler = -desc.multipler;
  pc->line = desc.points.root;
  pc->StartPoint = desc.points.StartPoint;
  pc->EndPoint = desc.points.EndPoint;
  pc->MidPoint = desc.points.MidPoint;
  pc->rotater = desc.ball.spin;
  pc->ballRig = desc.ball.body;
  for (SceneObject* p : desc.celebration) pc->particales.emplace_back(p);
  pc->FireParticles = desc.ball.fire;
  // The ball is built before the chain, so this is where its parts learn their controller. Either
  // pointer may be null when desc carries no such part.
  if (desc.ball.flight) desc.ball.flight->player = pc;
  if (desc.ball.lose) desc.ball.lose->player = pc;
  // A short chain is reported but still built and returned; PlaceFirstPass then leaves the points
  // and the ball where they are.
  if (desc.players.size() < 2)
    engine::Log::Error("MakePassChain: a chain needs at least two entries, got " + std::to_string(desc.players.size()));
  o->SetActive(true);
  return pc;
}

void PlaceFirstPass(PlayerController& chain) {
  // Needs two living entries; otherwise nothing is moved.
  if (chain.players.size() < 2 || !chain.players[0] || !chain.players[1]) return;
  const Vec3 hit = ChildOrSelf(*chain.players[0], "BallHitPos");
  const Vec3 next = chain.players[1]->transform().position();
  // Heights are replaced by fixed ones, so only x and z of the players count. With the kicker's
  // ball spot at (0, 0.85) and the receiver at (4, -9.15) in x and z, the aim point lands at (2,
  // 3, -4.15).
  const Vec3 end(hit.x, kPointHeight, hit.z), start(next.x, kPointHeight, next.z);
  Vec3 mid = (end + start) * 0.5f;
  mid.y = kMidHeight;
  if (chain.EndPoint) chain.EndPoint->transform().SetPosition(end);
  if (chain.StartPoint) chain.StartPoint->transform().SetPosition(start);
  if (chain.MidPoint) chain.MidPoint->transform().SetPosition(mid);
  // Done last and from the same value as the kicker's control point, so the ball starts exactly
  // where the curve does.
  if (chain.ballRig) chain.ballRig->transform().SetPosition(end);
}

void WireJoystick(platform::Joystick& joystick, PlayerController& chain, ParabolaController& flight) {
  // The handlers are keyed by the joystick. Removing that key first makes the call repeatable:
  // wiring the same stick to a new chain replaces the old handlers, so one release does not kick
  // twice.
  const engine::HandlerKey key{&joystick, {}};
  joystick.onPress.Remove(key);
  joystick.onRelease.Remove(key);
  // Captured as Ref and tested in the handlers, since the joystick can outlast the chain and the
  // ball of a level.
  engine::Ref<PlayerController> pc(&chain);
  engine::Ref<ParabolaController> fl(&flight);
  joystick.onPress += engine::Keyed<>(&joystick, [pc] {
    if (pc) pc->EnableAim();
  });
  joystick.onRelease += engine::Keyed<>(&joystick, [pc, fl] {
    // The aim is closed before the flight starts, so the order of these two calls matters if
    // either is changed.
    if (pc) pc->DisableAim();
    if (fl) fl->Kicked();
  });
  chain.JoyStick = &joystick.gameObject();
  joystick.gameObject().SetActive(true);
}

SceneObject* MakeDefenders(SceneObject* parent, const std::vector<DefenderDesc>& defenders) {
  SceneObject* group = SceneObject::Create("Defenders", parent);
  // The group must stay off until all defenders are below it. AiSkinIntilizer collects the bodies
  // only the first time it is enabled, so a defender added after that would not be dressed.
  group->SetActive(false);
  group->AddComponent<AiSkinIntilizer>();
  // Markers hang under parent, not under the group or the defender. Below the group
  // AiSkinIntilizer would take them for defenders without a body, and below the defender they
  // would move along with the walk they are meant to bound.
  auto marker = [parent](const std::string& name, Vec3 at) {
    SceneObject* m = SceneObject::Create(name, parent);
    m->transform().SetPosition(at);
    return m;
  };
  for (const DefenderDesc& d : defenders) {
    SceneObject* root = Placed(group, d.name, d.position, d.yawDegrees);
    // The order in which children are made is fixed by AiSkinIntilizer, which finds the shirt by
    // index: Model must be child 0 of the defender, Body child 1 of Model (after Legs), and Torso
    // child 0 of Body.
    SceneObject* model = Pivot(root, "Model", Vec3(0));
    const Person who = DrawPerson(d.name, d.position);
    std::vector<MeshRenderer*> kit;
    Legs(Pivot(model, "Legs", Vec3(0)), who, kit);
    SceneObject* body = Pivot(model, "Body", Vec3(0));
    // The tag sits on the object that also carries the capsule collider, because Ball judges a
    // touch by the tag of the collider it met. The dive zones keep no such tag, so entering one
    // does not lose the level.
    body->SetTag("GameOver");
    MeshRenderer* shirt =
        Mesh(body, "Torso", Primitive::Capsule, {0, 1.24f, 0}, {0.54f, 0.36f, 0.36f}, DefenderKitMaterial());
    HeadOn(body, 1.78f, who);
    // Arms spread, ready to block.
    Arm(body, "LeftArm", {-0.34f, 1.5f, 0}, 0.6f, -35, who, kit, 0xD63031);
    Arm(body, "RightArm", {0.34f, 1.5f, 0}, 0.6f, 35, who, kit, 0xD63031);
    DressFrom(kit, &shirt->gameObject());
    Pivot(body, "Hands", {0, 1.45f, 0.45f});
    // Covers 0.10 to 2.00 above the ground and is solid, not a trigger. Being on Body, it follows
    // that part when a clip moves it.
    auto* catcher = body->AddComponent<engine::CapsuleCollider>(0.45f, 1.9f);
    catcher->center = {0, 1.05f, 0};
    Shadow(model, 0.9f);

    auto* anim = root->AddComponent<engine::AnimationController>();
    anim->MapTrigger("DiveLeft", "DiveLeft");
    anim->MapTrigger("DiveRight", "DiveRight");
    // The three walk switches share one clip; the direction comes from how the defender is moved.
    for (const char* walk : {"WalkLeft", "WalkRight", "WalkFarword"}) anim->MapBool(walk, "Walk");
    anim->defaultClip = "Idle";
    auto* agent = root->AddComponent<engine::NavAgent>();

    for (const DiveZoneDesc& z : d.diveZones) {
      SceneObject* zone = SceneObject::Create(z.isRightSide ? "RightDive" : "LeftDive", root);
      auto* box = zone->AddComponent<engine::BoxCollider>(z.size);
      box->center = z.center;
      box->isTrigger = true;
      // The zone's ai is left unassigned: Dive looks for it on its parents when it wakes, and the
      // Ai added below is there by the time the group is switched on.
      zone->AddComponent<Dive>()->isRightSide = z.isRightSide;
    }

    auto* ai = root->AddComponent<Ai>();
    ai->canMoveLeftRight = d.canMoveLeftRight;
    ai->canDive = d.canDive;
    ai->canMoveFarword = d.canMoveFarword;
    ai->anim = anim;
    ai->agent = agent;
    ai->CatchedPos = body->FindChild("Hands");
    ai->MoveSpeed = d.moveSpeed;
    // A point that is not given leaves the Ref empty, so the description should supply the points
    // that its walk flags call for.
    if (d.leftMovePoint) ai->LeftMovePoint = marker(d.name + " LeftMovePoint", *d.leftMovePoint);
    if (d.rightMovePoint) ai->RightMovePoint = marker(d.name + " RightMovePoint", *d.rightMovePoint);
    if (d.farwordPoint) ai->FarwordPoint = marker(d.name + " FarwordPoint", *d.farwordPoint);
  }
  group->SetActive(true);
  return group;
}

Coins* MakeCoin(SceneObject* parent, Vec3 position, SceneObject* pickupEffect, engine::Text* coinText) {
  // A height of exactly 0 counts as not given and becomes 1.5; any other height, such as 0.5, is
  // kept.
  if (position.y == 0) position.y = 1.5f;
  SceneObject* coin = SceneObject::Create("Coin", parent);
  coin->transform().SetPosition(position);
  const Material gold = Plain("Gold", 0xFFC312, 1, 0.35f);
  const Material face = Plain("GoldFace", 0xE1A100, 1, 0.25f);
  Mesh(coin, "Disc", Primitive::Cylinder, Vec3(0), {0.8f, 0.05f, 0.8f}, gold, {90, 0, 0});
  // The inner face is a little thicker than the disc, 0.06 against 0.05, so it stands out on both
  // sides and the two surfaces do not flicker through each other.
  Mesh(coin, "Face", Primitive::Cylinder, Vec3(0), {0.52f, 0.06f, 0.52f}, face, {90, 0, 0});
  auto* volume = coin->AddComponent<engine::SphereCollider>(0.5f);
  volume->isTrigger = true;
  auto* c = coin->AddComponent<Coins>();
  c->particale = pickupEffect;
  c->CoinText = coinText;
  return c;
}

SceneObject* MakeCoinPickupEffect(SceneObject* parent) {
  SceneObject* o = SceneObject::Create("CoinBurst", parent);
  // It stays off because it is a pattern: each coin refers to it, and picking one up copies its
  // effect.
  o->SetActive(false);
  auto* fx = Effect(o);
  fx->mode = engine::ParticleEffect::Mode::Burst;
  fx->color = Color::FromHex(0xFFD32A);
  fx->color2 = Color::FromHex(0xFFFFFF);
  fx->useColor2 = true;
  fx->burstCount = 26;
  fx->lifetime = 0.6f;
  fx->speed = 3.5f;
  fx->size = 0.13f;
  fx->gravity = 0.6f;
  return o;
}

namespace {

// Red and white bands for the hurdle's panel.
std::shared_ptr<engine::Texture> HurdleTexture() {
  static const std::shared_ptr<engine::Texture> tex = [] {
    constexpr int W = 16, H = 2;
    std::vector<uint8_t> px(size_t(W * H * 4));
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        // Bands are 4 pixels wide: columns 0 to 3 are red, 4 to 7 white, and so on, giving two
        // pairs across the 16. An even number of bands lets the picture repeat without a seam.
        const bool red = (x / 4) % 2 == 0;
        uint8_t* p = &px[size_t((y * W + x) * 4)];
        p[0] = red ? 225 : 245, p[1] = red ? 48 : 246, p[2] = red ? 52 : 250, p[3] = 255;
      }
    return engine::Texture::FromPixels(W, H, std::move(px), "HurdlePanel");
  }();
  return tex;
}

// A training hurdle filling the box: a banded panel between two posts, a bar on top.
void HurdleLook(SceneObject* o, Vec3 size) {
  Material panel = Plain("HurdlePanel", 0xFFFFFF);
  panel.texture = HurdleTexture();
  // One repeat covers about 0.8 units, rounded to whole repeats so the pattern is not cut off: a
  // width of 3.2 gives 4. A width of 0.3 would round to 0, so at least 1 is kept.
  panel.tiling = {std::max(1.0f, std::round(size.x / 0.8f)), 1};
  // Narrow hurdles get thinner posts: a width of 2 keeps 0.12, a width of 0.8 gives 0.08. The
  // panel therefore keeps at least 80% of the width and cannot become negative.
  const float post = std::min(0.12f, size.x * 0.1f);
  Mesh(o, "Mesh", Primitive::Box, {0, size.y * 0.55f, 0}, {size.x - 2 * post, size.y * 0.7f, std::min(size.z, 0.25f)},
       panel);
  const Material frame = Plain("HurdleFrame", 0xF5F6FA);
  for (int side : {-1, 1}) {
    const float x = (size.x / 2 - post / 2) * float(side);
    Mesh(o, side < 0 ? "LeftPost" : "RightPost", Primitive::Cylinder, {x, size.y / 2, 0}, {post, size.y / 2, post},
         frame);
  }
  Mesh(o, "Bar", Primitive::Cylinder, {0, size.y - post / 2, 0}, {post, size.x / 2, post}, frame, {0, 0, 90});
}

// A training cone as tall as the sphere: an orange cone of stacked rings with a white band, on
// a square base.
void ConeLook(SceneObject* o, float d) {
  const Material orange = Plain("Cone", 0xFF7F11);
  const Material white = Plain("ConeBand", 0xF5F6FA);
  Mesh(o, "Mesh", Primitive::Box, {0, 0.02f * d, 0}, {0.95f * d, 0.04f * d, 0.95f * d}, orange);
  constexpr int kRings = 3;
  for (int i = 0; i < kRings; ++i) {
    const float t0 = float(i) / kRings, t1 = float(i + 1) / kRings;
    const float h0 = 0.04f + 0.92f * t0, h1 = 0.04f + 0.92f * t1;
    // Each ring is as wide as the cone is halfway up that ring, so the three come out at about
    // 0.68, 0.47 and 0.26 of d. Their heights start at 0.04, right on top of the base.
    const float width = (0.78f - 0.62f * (t0 + t1) / 2) * d;
    Mesh(o, "Ring" + std::to_string(i), Primitive::Cylinder, {0, (h0 + h1) / 2 * d, 0},
         {width, (h1 - h0) / 2 * d, width}, i == 1 ? white : orange);
  }
}

// A training mannequin filling the capsule: a padded body on a pole and base, with a head.
void MannequinLook(SceneObject* o, float diameter, float h) {
  const Material body = Plain("Mannequin", 0xFDCB6E);
  const Material dark = Plain("MannequinBase", 0x2D3436);
  // The smaller limit wins, so a wide, low capsule does not get a huge head: with a diameter of
  // 0.6 and a height of 1.8 it is 0.324, not 0.42. The body's top then follows from it, at about
  // 1.46.
  const float head = std::min(diameter * 0.7f, h * 0.18f);
  const float bodyTop = h - head * 1.05f, bodyBottom = h * 0.32f;
  Mesh(o, "Mesh", Primitive::Capsule, {0, (bodyTop + bodyBottom) / 2, 0},
       {diameter * 0.95f, (bodyTop - bodyBottom) / 2, diameter * 0.7f}, body);
  Mesh(o, "Head", Primitive::Sphere, {0, h - head / 2, 0}, Vec3(head), body);
  Mesh(o, "Pole", Primitive::Cylinder, {0, bodyBottom / 2, 0}, {0.08f, bodyBottom / 2, 0.08f}, dark);
  Mesh(o, "Base", Primitive::Cylinder, {0, 0.03f, 0}, {diameter, 0.03f, diameter}, dark);
}

}  // namespace

SceneObject* MakeObstacle(SceneObject* parent, const std::string& name, ObstacleShape shape, Vec3 position, Vec3 size) {
  SceneObject* o = SceneObject::Create(name, parent);
  o->SetTag("GameOver");
  // position is the point on the ground; each collider below is raised by half its height to stand
  // on it.
  o->transform().SetPosition(position);
  // The look fills the collider: what stops the ball is what the player sees.
  switch (shape) {
    case ObstacleShape::Box: {
      HurdleLook(o, size);
      o->AddComponent<engine::BoxCollider>(size)->center = {0, size.y / 2, 0};
      break;
    }
    case ObstacleShape::Sphere: {
      // Only size.x counts here, as the diameter; y and z are ignored.
      ConeLook(o, size.x);
      o->AddComponent<engine::SphereCollider>(size.x / 2)->center = {0, size.x / 2, 0};
      break;
    }
    case ObstacleShape::Capsule: {
      // A capsule cannot be shorter than its own diameter, so a size of 1 by 0.5 is built 1 high.
      // Look and collider both use this corrected height.
      const float h = std::max(size.y, size.x);
      MannequinLook(o, size.x, h);
      o->AddComponent<engine::CapsuleCollider>(size.x / 2, h)->center = {0, h / 2, 0};
      break;
    }
  }
  return o;
}

std::vector<SceneObject*> MakeWinCelebration(SceneObject* parent, Vec3 at) {
  struct Burst {
    Vec3 offset;
    uint32_t a, b;
  };
  const Burst bursts[] = {{{-2.5f, 0.5f, 0}, 0xFF7675, 0xFDCB6E},
                          {{2.5f, 0.5f, 0}, 0x74B9FF, 0x55EFC4},
                          {{0, 0.5f, -1}, 0xA29BFE, 0xFFFFFF},
                          {{0, 0.5f, 2}, 0xFDCB6E, 0x00B894}};
  std::vector<SceneObject*> out;
  for (size_t i = 0; i < std::size(bursts); ++i) {
    SceneObject* o = SceneObject::Create("Confetti" + std::to_string(i + 1), parent);
    // Each burst stays off after the build. The returned objects are meant for PassChainDesc's
    // celebration list, through which the chain gets hold of them.
    o->SetActive(false);
    o->transform().SetPosition(at + bursts[i].offset);
    auto* fx = Effect(o);
    fx->mode = engine::ParticleEffect::Mode::Burst;
    fx->color = Color::FromHex(bursts[i].a);
    fx->color2 = Color::FromHex(bursts[i].b);
    fx->useColor2 = true;
    fx->burstCount = 70;
    fx->lifetime = 1.8f;
    fx->speed = 7;
    fx->size = 0.14f;
    fx->gravity = 0.3f;
    fx->spreadAngle = 35;
    out.push_back(o);
  }
  return out;
}

SceneObject* MakeMatchSounds(SceneObject* parent) {
  SceneObject* group = SceneObject::Create("MatchSounds", parent);
  // Made once: every match shares the same clips (nothing changes a clip once made).
  namespace sy = engine::synth;
  // Shared clips spare each new match the synthesis; the sources themselves are made anew under
  // the given parent.
  static const std::shared_ptr<engine::AudioClip> kick = sy::ToClip("KickSound", KickClip()),
                                                  win = sy::ToClip("WinSound", WinClip()),
                                                  lose = sy::ToClip("LosseSound", LoseClip());
  SoundObject(group, "KickSound", kick);
  SoundObject(group, "WinSound", win);
  SoundObject(group, "LosseSound", lose);
  return group;
}

}  // namespace football
