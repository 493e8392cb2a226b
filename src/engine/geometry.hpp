// Distance, overlap and ray queries for the physics volumes. Every volume is a convex core
// (a point, a segment, a parallelogram or an oriented box) inflated by a radius: a sphere is a
// point, a capsule a segment, a sphere swept over a step a segment, a swept capsule a
// parallelogram. Two volumes overlap when their cores are no farther apart than the radii sum.
#pragma once

#include "engine/math.hpp"

namespace engine {

// Oriented box: centre, three orthonormal axes and the half extent along each.
struct Obb {
  Vec3 center{0, 0, 0};
  Vec3 axis[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  Vec3 half{0.5f, 0.5f, 0.5f};
};

// The points origin + u*edge1 + v*edge2 for u, v in 0..1.
struct Parallelogram {
  Vec3 origin{0, 0, 0};
  Vec3 edge1{0, 0, 0};
  Vec3 edge2{0, 0, 0};
};

// Closest point to p on the segment a-b.
Vec3 ClosestPointOnSegment(const Vec3& p, const Vec3& a, const Vec3& b);
float PointSegmentDistanceSq(const Vec3& p, const Vec3& a, const Vec3& b);
// Squared distance between the segments a0-a1 and b0-b1 (parallel and degenerate ones too).
float SegmentSegmentDistanceSq(const Vec3& a0, const Vec3& a1, const Vec3& b0, const Vec3& b1);

// Closest point to p in (or on) the box.
Vec3 ClosestPointOnObb(const Vec3& p, const Obb& box);
float PointObbDistanceSq(const Vec3& p, const Obb& box);
// Squared distance between the segment a-b and the box; exact (0 when they meet).
float SegmentObbDistanceSq(const Vec3& a, const Vec3& b, const Obb& box);
// Separating-axis test of two boxes; touching counts as overlapping within `slop`.
bool ObbsOverlap(const Obb& a, const Obb& b, float slop = 1e-4f);

float PointParallelogramDistanceSq(const Vec3& p, const Parallelogram& q);
float SegmentParallelogramDistanceSq(const Vec3& a, const Vec3& b, const Parallelogram& q);
float ParallelogramObbDistanceSq(const Parallelogram& q, const Obb& box);
float ParallelogramsDistanceSq(const Parallelogram& a, const Parallelogram& b);

// A physics volume: a core inflated by radius (boxes have radius 0).
struct Volume {
  enum class Core { Point, Segment, Parallelogram, Box };
  Core core = Core::Point;
  Vec3 p0{0, 0, 0};     // the point; segment start; parallelogram origin
  Vec3 p1{0, 0, 0};     // segment end; parallelogram origin + edge1
  Vec3 sweep{0, 0, 0};  // parallelogram edge2 (the displacement it was swept by)
  Obb box;
  float radius = 0;

  static Volume Sphere(const Vec3& c, float r);
  static Volume Capsule(const Vec3& a, const Vec3& b, float r);
  static Volume Box(const Obb& box);

  bool sweepable() const { return core == Core::Point || core == Core::Segment; }
  // The volume covered while moving by d: a point becomes a segment, a segment a
  // parallelogram. Boxes and parallelograms are returned unchanged.
  Volume Swept(const Vec3& d) const;
  Volume Translated(const Vec3& d) const;
  Vec3 centroid() const;
  float boundingRadius() const;  // about centroid()
  float lowestY() const;         // lowest world y of the volume
};

// Touching (within slop) counts as overlapping.
bool VolumesOverlap(const Volume& a, const Volume& b, float slop = 1e-4f);

// Ray queries: dir is unit length; a hit at distance t in 0..maxDist sets t and the outward
// normal. A ray that starts inside a volume does not hit it.
bool RaySphere(const Vec3& origin, const Vec3& dir, float maxDist, const Vec3& center, float r, float& t,
               Vec3& normal);
bool RayCapsule(const Vec3& origin, const Vec3& dir, float maxDist, const Vec3& a, const Vec3& b, float r,
                float& t, Vec3& normal);
bool RayObb(const Vec3& origin, const Vec3& dir, float maxDist, const Obb& box, float& t, Vec3& normal);
bool RayVolume(const Vec3& origin, const Vec3& dir, float maxDist, const Volume& v, float& t, Vec3& normal);

}  // namespace engine
