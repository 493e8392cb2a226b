// What the 3D scene looks like: cameras, meshes, lines, trails, particles and lights. The
// engine only keeps their state (and simulates trails and particles); the window backend walks
// the live ones with SceneObject::FindComponents<T>() and draws them, after the 3D scene the UI.
//
// Units are world units (metres); positions are world space unless a field says otherwise.
// Primitive meshes, centred on the object's origin before its transform: Box 1 × 1 × 1; Sphere of
// diameter 1; Capsule and Cylinder of diameter 1 and height 2 along y; Plane 10 × 10 on x/z facing
// +y; Quad 1 × 1 on x/y facing −z.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/component.hpp"
#include "engine/material.hpp"
#include "engine/math.hpp"

namespace engine {

// A view into the scene from its object's transform (looking along forward, +z).
class Camera : public Component {
 public:
  float fieldOfView = 60;                     // vertical, degrees (perspective)
  float orthographicSize = 5;                 // half the view height, world units (orthographic)
  float nearClip = 0.3f;                      // world units
  float farClip = 1000;                       // world units
  Color clearColor = Color::FromHex(0x87CEEB);  // background, sky blue
  bool orthographic = false;
  int depth = 0;  // cameras draw in rising depth order

  // A push of the view along its look direction (a kick's punch, a push-in on a pass): from
  // `start` (scaled game time, seconds) it eases out to `distance` world units over `rise`,
  // stays `hold`, then eases back over `fall`. A look of the renderer alone: the transform,
  // which the game aims and frames with, never moves.
  struct ViewPush {
    double start = -1;
    float distance = 0, rise = 0, hold = 0, fall = 0;
    float At(double time) const;  // world units forward at `time`; 0 outside the push
  };
  ViewPush punch, pushIn;
  // The two pushes summed at `time`.
  float ViewPushAt(double time) const { return punch.At(time) + pushIn.At(time); }

  // The first live camera tagged "MainCamera", else the first live camera, else nullptr.
  static Camera* main();
};

// Draws a primitive mesh with a material at its object's transform.
class MeshRenderer : public Component {
 public:
  enum class Primitive { Box, Sphere, Capsule, Cylinder, Plane, Quad };
  Primitive primitive = Primitive::Box;
  Material material;
  bool castShadows = true;
  bool receiveShadows = true;
  bool visible = true;  // false: kept but not drawn (disabling the component does the same)

  // Wears part of another mesh's kit: the renderer tints this mesh with a colour kept in the
  // first row of that mesh's material texture (pixel 0 the shorts, 1 the socks, 2 the shirt;
  // see football/kit.hpp) times that material's colour, in place of this material's colour.
  // Without a kit there (no texture, or the object gone) this material is drawn as it is.
  enum class KitPart { None, Shorts, Socks, Shirt };
  KitPart kitPart = KitPart::None;
  Ref<SceneObject> kitFrom;

  // Drawn this many world units higher at the top of a bounce of its own on game time (a
  // crowd's motion): a look of the renderer alone, the transform never moves.
  float bounce = 0;

  // A wobble across the mesh's thinnest axis (a net taking the ball), as much as `ripple`
  // world units at first, fading out over `rippleTime` seconds of game time from
  // `rippleStart`. A look of the renderer alone, like the bounce.
  float ripple = 0;
  float rippleTime = 1;
  double rippleStart = -1;
  // World units across the thinnest axis at `time`; 0 outside the wobble.
  float RippleAt(double time) const;
};

// A flat ribbon through points, facing the camera. Hidden while the component is disabled.
class LineRenderer : public Component {
 public:
  std::vector<Vec3> positions;  // world space, or the object's local space without useWorldSpace
  float startWidth = 0.1f;      // world units at the first point
  float endWidth = 0.1f;        // at the last point
  std::vector<float> widthCurve;  // when set: widths sampled evenly from start (0) to end (1), replacing the two above
  Color startColor{1, 1, 1, 1};
  Color endColor{1, 1, 1, 1};
  bool useWorldSpace = true;
  bool loop = false;  // joins the last point back to the first

  size_t positionCount() const { return positions.size(); }
  void SetPositions(std::vector<Vec3> points) { positions = std::move(points); }
  void SetPosition(size_t i, const Vec3& p);  // grows the list when i is past its end
  std::vector<Vec3> WorldPositions() const;   // positions in world space
  float WidthAt(float t) const;               // width at t (0 start .. 1 end)
  Color ColorAt(float t) const;
};

// A point of a trail.
struct TrailPoint {
  Vec3 position;    // world
  double birth = 0;  // scaled game time it was recorded, seconds
};

// Leaves a fading ribbon behind its object: records the object's world position each frame
// while emitting and drops points older than `time`. Works on scaled game time, so slow
// motion keeps a trail longer.
class TrailRenderer : public Component {
 public:
  bool emitting = true;
  float time = 0.5f;              // seconds a point lives
  float startWidth = 0.2f;        // at the object (newest point)
  float endWidth = 0;             // at the oldest point
  Color startColor{1, 1, 1, 1};   // at the newest point
  Color endColor{1, 1, 1, 0};     // at the oldest point
  float minVertexDistance = 0.05f;  // a new point is recorded after the object moved this far

  // Oldest first; the newest is where the object was at the end of the last frame.
  const std::vector<TrailPoint>& points() const { return points_; }
  float AgeOf(const TrailPoint& p) const;  // seconds since it was recorded
  void Clear() { points_.clear(); }        // for a teleport: no streak to the new place

  void LateUpdate() override;

 private:
  std::vector<TrailPoint> points_;
};

// A live particle.
struct Particle {
  Vec3 position;  // world
  Vec3 velocity;  // world units per second
  Color color;       // now, including the fade-out
  Color startColor;  // at birth
  float size = 0.1f;  // world units across
  float age = 0;      // seconds
  float lifetime = 1;  // seconds
};

// A simple particle effect simulated on the CPU on scaled game time: a burst of particles, or a
// stream at a rate, thrown out from the object and pulled down by gravity.
class ParticleEffect : public Component {
 public:
  enum class Mode { Burst, Stream };
  Mode mode = Mode::Burst;
  Color color{1, 1, 1, 1};
  Color color2{1, 1, 1, 1};
  bool useColor2 = false;    // each particle picks a colour between color and color2
  float rate = 20;           // particles per second (Stream)
  int burstCount = 30;       // particles per Play (Burst)
  float lifetime = 1;        // seconds
  float speed = 3;           // world units per second at birth
  float speedJitter = 0.3f;  // 0..1: speeds vary by up to this fraction
  float size = 0.15f;        // world units
  float gravity = 1;         // multiple of 9.81 m/s² downwards; 0 floats
  float spreadAngle = 180;   // degrees from the object's up (180: every direction)
  bool fadeOut = true;       // alpha falls to 0 over the lifetime
  // Plays whenever the component becomes live, from its next Update: code that adds the
  // component can still set it up first.
  bool playOnAwake = true;
  int maxParticles = 1000;
  // Draws its directions, speeds and colours from a stream of its own, seeded with
  // `randomSeed` at each Play, in place of engine::Random: an effect of the look alone, which
  // must leave the game's random sequence as it is. The same burst every time.
  bool ownRandom = false;
  uint64_t randomSeed = 1;

  // Starts: a burst emits burstCount at once; a stream emits until Stop.
  void Play();
  // Stops emitting; particles already out live their lifetime (clear: remove them too).
  void Stop(bool clear = false);
  // Emitting, or particles still alive.
  bool isPlaying() const { return emitting_ || !particles_.empty(); }
  bool isEmitting() const { return emitting_; }
  void Emit(int count);  // throws out count particles now
  const std::vector<Particle>& particles() const { return particles_; }

  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  std::vector<Particle> particles_;
  bool emitting_ = false;
  bool autoPlay_ = false;
  float streamCarry_ = 0;  // fraction of a particle owed by the stream
  uint64_t randomState_ = 1;  // the own stream (ownRandom)
  float Draw(float min, float max);  // from the own stream or engine::Random
};

// Light on the scene from its object's transform.
class Light : public Component {
 public:
  enum class Type { Directional, Point };
  Type type = Type::Directional;  // directional: along the object's forward
  Color color{1, 0.96f, 0.9f, 1};
  float intensity = 1;
  float range = 10;  // point lights: world units
  bool shadows = true;
};

}  // namespace engine
