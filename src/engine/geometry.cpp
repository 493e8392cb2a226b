// Distance, overlap and ray queries for the physics volumes; see geometry.hpp.
#include "engine/geometry.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine {
namespace {

// Answers overlap questions by measuring the squared distance between two cores and bringing in
// the radii only at the end. VolumesOverlap picks the distance routine by the pair of core kinds;
// two boxes take a separating-axis test instead. The harder routines are built from simpler ones:
// parallelograms are broken into edges, which go to the segment routines. RayVolume chooses its
// ray test by core kind in the same way. Nothing here keeps state between calls. A squared length
// up to kEps counts as zero, which keeps it out of divisors.
constexpr float kEps = 1e-12f;

float Dot(const Vec3& a, const Vec3& b) { return glm::dot(a, b); }
float LenSq(const Vec3& v) { return glm::dot(v, v); }

// The box corners' offsets from its centre.
void ObbCorners(const Obb& b, Vec3 out[8]) {
  const Vec3 x = b.axis[0] * b.half.x, y = b.axis[1] * b.half.y, z = b.axis[2] * b.half.z;
  // Bits 0, 1 and 2 of i choose the side along x, y and z, so corner 5 is +x, -y, +z. Corners
  // joined by a box edge differ in exactly one bit; kBoxEdges depends on this numbering.
  for (int i = 0; i < 8; ++i)
    out[i] = b.center + ((i & 1) ? x : -x) + ((i & 2) ? y : -y) + ((i & 4) ? z : -z);
}

// Coordinates (u, v) of p's projection onto the parallelogram's plane; false when degenerate.
bool PlaneCoords(const Vec3& p, const Parallelogram& q, float& u, float& v) {
  // Solves the 2x2 normal equations by Cramer's rule, since the edges need not be perpendicular.
  // With edges (2,0,0) and (1,1,0) and w = (2,0.5,0): det = 4*2 - 2*2 = 4, b1 = 4, b2 = 2.5,
  // giving u = 0.75 and v = 0.5.
  const float a11 = LenSq(q.edge1), a12 = Dot(q.edge1, q.edge2), a22 = LenSq(q.edge2);
  const float det = a11 * a22 - a12 * a12;
  // det is a11*a22 times the squared sine of the angle between the edges, so the first test
  // catches nearly parallel edges at any scale and the second catches tiny ones.
  if (det <= 1e-9f * a11 * a22 || det <= kEps) return false;
  const Vec3 w = p - q.origin;
  const float b1 = Dot(w, q.edge1), b2 = Dot(w, q.edge2);
  u = (b1 * a22 - b2 * a12) / det;
  v = (a11 * b2 - a12 * b1) / det;
  return true;
}

// Writes the four sides as pairs a[k]-b[k]. A degenerate parallelogram still gives usable
// segments, which is why callers can fall back on them.
void Edges(const Parallelogram& q, Vec3 a[4], Vec3 b[4]) {
  const Vec3 o = q.origin, e1 = q.origin + q.edge1, e2 = q.origin + q.edge2, e12 = e1 + q.edge2;
  a[0] = o, b[0] = e1;
  a[1] = o, b[1] = e2;
  a[2] = e1, b[2] = e12;
  a[3] = e2, b[3] = e12;
}

}  // namespace

// ---- points and segments ----

Vec3 ClosestPointOnSegment(const Vec3& p, const Vec3& a, const Vec3& b) {
  const Vec3 ab = b - a;
  const float len = LenSq(ab);
  // A segment shrunk to a point would divide by zero below.
  if (len <= kEps) return a;
  const float t = std::clamp(Dot(p - a, ab) / len, 0.0f, 1.0f);
  return a + ab * t;
}

float PointSegmentDistanceSq(const Vec3& p, const Vec3& a, const Vec3& b) {
  return LenSq(p - ClosestPointOnSegment(p, a, b));
}

// Solves for the closest points of the two infinite lines, clamps s, derives t from it, and solves
// s again whenever t has to be clamped. For (0,0,0)-(2,0,0) and (3,1,0)-(3,3,0): s = 24/16 clamps
// to 1, t = -0.5 clamps to 0, s stays 1, and the result is 2.
float SegmentSegmentDistanceSq(const Vec3& p1, const Vec3& q1, const Vec3& p2, const Vec3& q2) {
  const Vec3 d1 = q1 - p1, d2 = q2 - p2, r = p1 - p2;
  const float a = LenSq(d1), e = LenSq(d2), f = Dot(d2, r);
  float s, t;
  if (a <= kEps && e <= kEps) return LenSq(r);
  if (a <= kEps) {
    s = 0;
    // The first segment is a point here, so this projects it onto the second.
    t = std::clamp(f / e, 0.0f, 1.0f);
  } else {
    const float c = Dot(d1, r);
    if (e <= kEps) {
      t = 0;
      s = std::clamp(-c / a, 0.0f, 1.0f);
    } else {
      const float b = Dot(d1, d2);
      // Equals a*e times the squared sine of the angle between the segments, hence the threshold
      // below is relative to a*e.
      const float denom = a * e - b * b;
      // Parallel segments: any s works; take 0 and let the clamps below find the pair.
      s = denom > 1e-7f * a * e ? std::clamp((b * f - c * e) / denom, 0.0f, 1.0f) : 0.0f;
      // The best t for the chosen s. If it lies in 0..1 the pair is final.
      t = (b * s + f) / e;
      if (t < 0) {
        t = 0;
        // With t moved to an end, the old s no longer fits; this projects that end, p2, onto the
        // first segment.
        s = std::clamp(-c / a, 0.0f, 1.0f);
      } else if (t > 1) {
        t = 1;
        // The same for the other end, q2, whose projection adds b to the numerator.
        s = std::clamp((b - c) / a, 0.0f, 1.0f);
      }
    }
  }
  return LenSq((p1 + d1 * s) - (p2 + d2 * t));
}

// ---- boxes ----

Vec3 ClosestPointOnObb(const Vec3& p, const Obb& box) {
  const Vec3 d = p - box.center;
  Vec3 out = box.center;
  // The axes are orthonormal, so each coordinate can be clamped on its own; a point inside the box
  // comes back unchanged.
  for (int i = 0; i < 3; ++i) out += box.axis[i] * std::clamp(Dot(d, box.axis[i]), -box.half[i], box.half[i]);
  return out;
}

float PointObbDistanceSq(const Vec3& p, const Obb& box) {
  const Vec3 d = p - box.center;
  float sq = 0;
  for (int i = 0; i < 3; ++i) {
    // How far p lies beyond the slab on this axis; negative inside, where it adds nothing.
    const float x = std::abs(Dot(d, box.axis[i])) - box.half[i];
    if (x > 0) sq += x * x;
  }
  return sq;
}

float SegmentObbDistanceSq(const Vec3& a, const Vec3& b, const Obb& box) {
  // In box coordinates the squared distance is a sum of per-axis terms, each zero inside the
  // slab and quadratic outside it, so it is quadratic between the parameters where the segment
  // crosses a slab face: minimise each piece exactly.
  Vec3 p, d;
  for (int i = 0; i < 3; ++i) {
    p[i] = Dot(a - box.center, box.axis[i]);
    d[i] = Dot(b - a, box.axis[i]);
  }
  // Room for both ends plus two face crossings on each of three axes.
  float ts[8];
  int n = 0;
  ts[n++] = 0;
  ts[n++] = 1;
  for (int i = 0; i < 3; ++i) {
    // Parallel to this pair of faces: there is no crossing to find, and the division would blow
    // up.
    if (std::abs(d[i]) <= 1e-9f) continue;
    for (float face : {-box.half[i], box.half[i]}) {
      // With p = -3, d = 6 and half = 1, the faces are crossed at t = 1/3 and t = 2/3.
      const float t = (face - p[i]) / d[i];
      if (t > 0 && t < 1) ts[n++] = t;
    }
  }
  // A few values: insertion sort.
  for (int i = 1; i < n; ++i)
    for (int k = i; k > 0 && ts[k - 1] > ts[k]; --k) std::swap(ts[k - 1], ts[k]);
  auto at = [&](float t) {
    float sq = 0;
    for (int i = 0; i < 3; ++i) {
      const float x = std::abs(p[i] + d[i] * t) - box.half[i];
      if (x > 0) sq += x * x;
    }
    return sq;
  };
  float best = std::min(at(0), at(1));
  // Zero is the smallest possible result, so the search can stop there.
  for (int k = 0; k + 1 < n && best > 0; ++k) {
    const float t0 = ts[k], t1 = ts[k + 1];
    if (t1 - t0 <= 0) continue;
    // No face is crossed within a piece, so its midpoint tells for the whole piece which side of
    // each slab it is on.
    const float mid = 0.5f * (t0 + t1);
    float qa = 0, qb = 0;
    for (int i = 0; i < 3; ++i) {
      const float x = p[i] + d[i] * mid;
      const float face = x > box.half[i] ? box.half[i] : (x < -box.half[i] ? -box.half[i] : 0.0f);
      // A face of 0 normally means inside the slab, but a box with zero half extent has its real
      // face at 0; the second test keeps that axis in the sum.
      if (face == 0.0f && std::abs(x) <= box.half[i]) continue;
      qa += d[i] * d[i];
      qb += d[i] * (p[i] - face);
    }
    // The sum of (p + d*t - face)^2 has its minimum at -qb/qa, clamped because the formula holds
    // only in this piece. With no active axis moving, the piece is constant and either end will
    // do.
    const float t = qa > kEps ? std::clamp(-qb / qa, t0, t1) : t0;
    best = std::min(best, at(t));
  }
  return best;
}

bool ObbsOverlap(const Obb& a, const Obb& b, float slop) {
  float R[3][3], AbsR[3][3];
  // Near-parallel edges make the cross axes degenerate; the epsilon keeps them conservative.
  constexpr float kParallel = 1e-5f;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      // R holds b's axes in a's frame, so all the tests below work on dot products already
      // computed.
      R[i][j] = Dot(a.axis[i], b.axis[j]);
      AbsR[i][j] = std::abs(R[i][j]) + kParallel;
    }
  const Vec3 d = b.center - a.center;
  const float t[3] = {Dot(d, a.axis[0]), Dot(d, a.axis[1]), Dot(d, a.axis[2])};
  const Vec3& ea = a.half;
  const Vec3& eb = b.half;
  float ra, rb;
  for (int i = 0; i < 3; ++i) {
    ra = ea[i];
    rb = eb[0] * AbsR[i][0] + eb[1] * AbsR[i][1] + eb[2] * AbsR[i][2];
    // On a's own axes, a reaches ea[i] and b reaches the sum of its projected half extents. One
    // gap on any axis proves the boxes apart.
    if (std::abs(t[i]) > ra + rb + slop) return false;
  }
  for (int j = 0; j < 3; ++j) {
    ra = ea[0] * AbsR[0][j] + ea[1] * AbsR[1][j] + ea[2] * AbsR[2][j];
    rb = eb[j];
    if (std::abs(t[0] * R[0][j] + t[1] * R[1][j] + t[2] * R[2][j]) > ra + rb + slop) return false;
  }
  // Cross products of edge directions, a.axis[i] x b.axis[j]. Their length is below 1, so the
  // slop is scaled to stay a distance.
  for (int i = 0; i < 3; ++i) {
    // An axis made from a.axis[i] is perpendicular to it, so only a's other two extents project
    // onto it; likewise for b and j.
    const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
    for (int j = 0; j < 3; ++j) {
      const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
      ra = ea[i1] * AbsR[i2][j] + ea[i2] * AbsR[i1][j];
      rb = eb[j1] * AbsR[i][j2] + eb[j2] * AbsR[i][j1];
      const float sep = std::abs(t[i2] * R[i1][j] - t[i1] * R[i2][j]);
      // Length of the cross product of two unit vectors, from their cosine R[i][j]. The max guards
      // the root against rounding that takes the cosine past 1.
      const float len = std::sqrt(std::max(0.0f, 1.0f - R[i][j] * R[i][j]));
      if (sep > ra + rb + slop * len) return false;
    }
  }
  // None of the 15 axes separates the boxes, and for two boxes these are enough.
  return true;
}

// ---- parallelograms ----

float PointParallelogramDistanceSq(const Vec3& p, const Parallelogram& q) {
  float u, v;
  // PlaneCoords must come first: u and v are set only when it returns true.
  if (PlaneCoords(p, q, u, v) && u >= 0 && u <= 1 && v >= 0 && v <= 1)
    return LenSq(p - (q.origin + q.edge1 * u + q.edge2 * v));
  // Outside (or degenerate): the closest point lies on the boundary.
  Vec3 ea[4], eb[4];
  Edges(q, ea, eb);
  float best = std::numeric_limits<float>::max();
  for (int k = 0; k < 4; ++k) best = std::min(best, PointSegmentDistanceSq(p, ea[k], eb[k]));
  return best;
}

float SegmentParallelogramDistanceSq(const Vec3& a, const Vec3& b, const Parallelogram& q) {
  const Vec3 n = glm::cross(q.edge1, q.edge2);
  if (LenSq(n) > kEps) {
    const float d0 = Dot(n, a - q.origin), d1 = Dot(n, b - q.origin);
    // The ends lie on opposite sides of the plane, or one lies on it. A segment within the plane
    // has d0 == d1 == 0 and would divide by zero; the edge tests below handle it.
    if (((d0 <= 0 && d1 >= 0) || (d0 >= 0 && d1 <= 0)) && d0 != d1) {
      // With d0 = 2 and d1 = -6 the crossing is at 2/8, a quarter of the way from a to b.
      const Vec3 x = a + (b - a) * (d0 / (d0 - d1));
      float u, v;
      // Lets a crossing right on the border count in spite of rounding.
      constexpr float kIn = 1e-6f;
      if (PlaneCoords(x, q, u, v) && u >= -kIn && u <= 1 + kIn && v >= -kIn && v <= 1 + kIn) return 0;
    }
  }
  // No crossing: the closest pair has an end of the segment or a point on an edge.
  Vec3 ea[4], eb[4];
  Edges(q, ea, eb);
  float best = std::min(PointParallelogramDistanceSq(a, q), PointParallelogramDistanceSq(b, q));
  for (int k = 0; k < 4 && best > 0; ++k) best = std::min(best, SegmentSegmentDistanceSq(a, b, ea[k], eb[k]));
  return best;
}

float ParallelogramObbDistanceSq(const Parallelogram& q, const Obb& box) {
  // Between two convex polytopes some closest pair lies on an edge of one of them.
  Vec3 ea[4], eb[4];
  Edges(q, ea, eb);
  float best = std::numeric_limits<float>::max();
  // The parallelogram's edges against the solid box; the box's edges against the parallelogram
  // follow below.
  for (int k = 0; k < 4 && best > 0; ++k) best = std::min(best, SegmentObbDistanceSq(ea[k], eb[k], box));
  Vec3 c[8];
  ObbCorners(box, c);
  static constexpr int kBoxEdges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                                           {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
  for (int k = 0; k < 12 && best > 0; ++k)
    best = std::min(best, SegmentParallelogramDistanceSq(c[kBoxEdges[k][0]], c[kBoxEdges[k][1]], q));
  return best;
}

float ParallelogramsDistanceSq(const Parallelogram& a, const Parallelogram& b) {
  Vec3 aa[4], ab[4], ba[4], bb[4];
  Edges(a, aa, ab);
  Edges(b, ba, bb);
  float best = std::numeric_limits<float>::max();
  // Edges of each against the face of the other, so it finds both crossings and the closest edge
  // or corner pairs.
  for (int k = 0; k < 4 && best > 0; ++k) {
    best = std::min(best, SegmentParallelogramDistanceSq(aa[k], ab[k], b));
    best = std::min(best, SegmentParallelogramDistanceSq(ba[k], bb[k], a));
  }
  return best;
}

// ---- volumes ----

Volume Volume::Sphere(const Vec3& c, float r) {
  Volume v;
  v.core = Core::Point;
  v.p0 = v.p1 = c;
  v.radius = r;
  return v;
}

Volume Volume::Capsule(const Vec3& a, const Vec3& b, float r) {
  Volume v;
  v.core = Core::Segment;
  v.p0 = a;
  v.p1 = b;
  v.radius = r;
  return v;
}

Volume Volume::Box(const Obb& box) {
  Volume v;
  v.core = Core::Box;
  v.box = box;
  // Keeps p0 and p1 at the box centre, as Translated also does by moving all three together.
  v.p0 = v.p1 = box.center;
  return v;
}

Volume Volume::Swept(const Vec3& d) const {
  Volume v = *this;
  if (core == Core::Point) {
    // The radius carries over from the copy, so a moving sphere becomes a capsule.
    v.core = Core::Segment;
    v.p1 = p0 + d;
  } else if (core == Core::Segment) {
    v.core = Core::Parallelogram;
    v.sweep = d;
  }
  return v;
}

Volume Volume::Translated(const Vec3& d) const {
  Volume v = *this;
  v.p0 += d;
  v.p1 += d;
  // sweep is a displacement, not a position, so it stays as it is.
  v.box.center += d;
  return v;
}

Vec3 Volume::centroid() const {
  switch (core) {
    case Core::Point: return p0;
    case Core::Segment: return 0.5f * (p0 + p1);
    // The midpoint of the diagonal from p0 to p1 + sweep.
    case Core::Parallelogram: return 0.5f * (p0 + p1 + sweep);
    case Core::Box: return box.center;
  }
  return p0;
}

float Volume::boundingRadius() const {
  switch (core) {
    case Core::Point: return radius;
    case Core::Segment: return 0.5f * glm::length(p1 - p0) + radius;
    case Core::Parallelogram:
      // The farthest corner from the centroid is at half the longer diagonal, and the two
      // diagonals differ when the shape is slanted.
      return 0.5f * std::max(glm::length(p1 + sweep - p0), glm::length(p1 - p0 - sweep)) + radius;
    case Core::Box: return glm::length(box.half);
  }
  return radius;
}

float Volume::lowestY() const {
  switch (core) {
    case Core::Point: return p0.y - radius;
    case Core::Segment: return std::min(p0.y, p1.y) - radius;
    // The lowest corner is the lower end of the segment, either before or after the sweep.
    case Core::Parallelogram: return std::min(std::min(p0.y, p1.y), std::min(p0.y, p1.y) + sweep.y) - radius;
    case Core::Box:
      return box.center.y - std::abs(box.axis[0].y) * box.half.x - std::abs(box.axis[1].y) * box.half.y -
             std::abs(box.axis[2].y) * box.half.z;
  }
  return p0.y;
}

bool VolumesOverlap(const Volume& a, const Volume& b, float slop) {
  using C = Volume::Core;
  if (a.core == C::Box && b.core == C::Box) return ObbsOverlap(a.box, b.box, slop);
  // Order the pair so that a's core kind is not above b's.
  if (int(a.core) > int(b.core)) return VolumesOverlap(b, a, slop);
  // Built for every pair but read only where the core really is a parallelogram.
  const Parallelogram qa{a.p0, a.p1 - a.p0, a.sweep};
  const Parallelogram qb{b.p0, b.p1 - b.p0, b.sweep};
  float sq = 0;
  switch (a.core) {
    case C::Point:
      switch (b.core) {
        case C::Point: sq = LenSq(a.p0 - b.p0); break;
        case C::Segment: sq = PointSegmentDistanceSq(a.p0, b.p0, b.p1); break;
        case C::Parallelogram: sq = PointParallelogramDistanceSq(a.p0, qb); break;
        case C::Box: sq = PointObbDistanceSq(a.p0, b.box); break;
      }
      break;
    case C::Segment:
      switch (b.core) {
        case C::Segment: sq = SegmentSegmentDistanceSq(a.p0, a.p1, b.p0, b.p1); break;
        case C::Parallelogram: sq = SegmentParallelogramDistanceSq(a.p0, a.p1, qb); break;
        case C::Box: sq = SegmentObbDistanceSq(a.p0, a.p1, b.box); break;
        default: break;
      }
      break;
    case C::Parallelogram:
      switch (b.core) {
        case C::Parallelogram: sq = ParallelogramsDistanceSq(qa, qb); break;
        case C::Box: sq = ParallelogramObbDistanceSq(qa, b.box); break;
        default: break;
      }
      break;
    case C::Box: break;
  }
  // Radii 1 and 0.5 with slop 0.0001 overlap up to a core distance of 1.5001. Comparing squares
  // saves a square root.
  const float reach = a.radius + b.radius + slop;
  return sq <= reach * reach;
}

// ---- rays ----

bool RaySphere(const Vec3& origin, const Vec3& dir, float maxDist, const Vec3& center, float r, float& t,
               Vec3& normal) {
  const Vec3 m = origin - center;
  const float c = LenSq(m) - r * r;
  if (c <= 0) return false;  // starts inside
  const float b = Dot(m, dir);
  // The origin is outside and the ray points away from the centre.
  if (b > 0) return false;
  const float disc = b * b - c;
  if (disc < 0) return false;
  // The nearer root, where the ray enters; dir being unit length drops the quadratic term. From 5
  // away, heading straight at a sphere of radius 1: c = 24, b = -5, disc = 1, hit = 4.
  const float hit = -b - std::sqrt(disc);
  if (hit < 0 || hit > maxDist) return false;
  t = hit;
  // A sphere of radius 0 has no surface direction, so the normal faces back along the ray.
  normal = r > 0 ? (origin + dir * hit - center) / r : -dir;
  return true;
}

bool RayCapsule(const Vec3& origin, const Vec3& dir, float maxDist, const Vec3& a, const Vec3& b, float r,
                float& t, Vec3& normal) {
  // Starting inside or on the capsule is a miss, and must be ruled out for the whole shape, not
  // per part.
  if (PointSegmentDistanceSq(origin, a, b) <= r * r) return false;
  bool found = false;
  float best = maxDist;
  Vec3 n;
  float h;
  // The end caps.
  if (RaySphere(origin, dir, best, a, r, h, n)) found = true, best = h, normal = n;
  // best is now the limit, so a farther hit on this cap cannot replace a nearer one.
  if (RaySphere(origin, dir, best, b, r, h, n)) found = true, best = h, normal = n;
  // The side: an infinite cylinder about the axis, cut to the segment.
  const Vec3 ab = b - a;
  const float len = glm::length(ab);
  if (len > 1e-6f) {
    const Vec3 axis = ab / len;
    const Vec3 m = origin - a;
    // Removing the part along the axis turns the cylinder into a circle in two dimensions.
    const Vec3 dp = dir - axis * Dot(dir, axis);
    const Vec3 mp = m - axis * Dot(m, axis);
    const float qa = LenSq(dp), qb = 2 * Dot(mp, dp), qc = LenSq(mp) - r * r;
    const float disc = qb * qb - 4 * qa * qc;
    // A tiny qa means the ray runs along the axis, where only the caps can be entered.
    if (qa > kEps && disc >= 0) {
      const float hit = (-qb - std::sqrt(disc)) / (2 * qa);
      // Position of the hit along the axis; outside 0..len the infinite cylinder was hit beyond
      // the segment.
      const float along = Dot(m + dir * hit, axis);
      if (hit >= 0 && hit <= best && along >= 0 && along <= len) {
        found = true;
        best = hit;
        normal = glm::normalize(mp + dp * hit);
      }
    }
  }
  if (found) t = best;
  return found;
}

bool RayObb(const Vec3& origin, const Vec3& dir, float maxDist, const Obb& box, float& t, Vec3& normal) {
  // The part of the ray inside every slab seen so far. Starting tmax at maxDist also rejects hits
  // that are too far.
  float tmin = 0, tmax = maxDist;
  int axisIn = -1;
  float signIn = 1;
  const Vec3 d = origin - box.center;
  bool inside = true;
  for (int i = 0; i < 3; ++i) {
    const float o = Dot(d, box.axis[i]), v = Dot(dir, box.axis[i]);
    if (std::abs(o) > box.half[i]) inside = false;
    if (std::abs(v) < 1e-9f) {
      // A ray parallel to the slab and outside it can never get in.
      if (std::abs(o) > box.half[i]) return false;
      continue;
    }
    // With o = -3, v = 1 and half = 1 the ray is in the slab from t = 2 to t = 4, and the normal
    // is minus the axis.
    float t1 = (-box.half[i] - o) / v, t2 = (box.half[i] - o) / v;
    float s = -1;  // the face entered first: -half for t1
    if (t1 > t2) std::swap(t1, t2), s = 1;
    // The box is entered when the last slab is, so the latest entry gives both the distance and
    // the normal.
    if (t1 > tmin) tmin = t1, axisIn = i, signIn = s;
    tmax = std::min(tmax, t2);
    if (tmin > tmax) return false;
  }
  if (inside || axisIn < 0) return false;
  t = tmin;
  normal = box.axis[axisIn] * signIn;
  return true;
}

bool RayVolume(const Vec3& origin, const Vec3& dir, float maxDist, const Volume& v, float& t, Vec3& normal) {
  switch (v.core) {
    case Volume::Core::Point: return RaySphere(origin, dir, maxDist, v.p0, v.radius, t, normal);
    case Volume::Core::Segment: return RayCapsule(origin, dir, maxDist, v.p0, v.p1, v.radius, t, normal);
    case Volume::Core::Box: return RayObb(origin, dir, maxDist, v.box, t, normal);
    case Volume::Core::Parallelogram: return false;
  }
  return false;
}

}  // namespace engine
