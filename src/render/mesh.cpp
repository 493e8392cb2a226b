// Primitive mesh generation and upload.
#include "render/mesh.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace render {
namespace {

constexpr float kPi = 3.14159265358979f;
using engine::Vec2;
using engine::Vec3;

// Appends triangle (a, b, c) turned so that it faces along `outward`.
void AddTri(MeshData& m, uint32_t a, uint32_t b, uint32_t c) {
  // The cross product gives the side the corners wind toward. If that opposes the sum of their
  // vertex normals, swapping two corners turns the triangle, so callers may pass corners in either
  // direction as long as the normals are set.
  const Vec3& pa = m.vertices[a].position;
  const Vec3& pb = m.vertices[b].position;
  const Vec3& pc = m.vertices[c].position;
  const Vec3 n = m.vertices[a].normal + m.vertices[b].normal + m.vertices[c].normal;
  if (glm::dot(glm::cross(pb - pa, pc - pa), n) < 0) std::swap(b, c);
  m.indices.insert(m.indices.end(), {a, b, c});
}

// Splits along the diagonal from a to c, so the corners must follow one another around the edge.
void AddQuad(MeshData& m, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  AddTri(m, a, b, c);
  AddTri(m, a, c, d);
}

// A grid of (cols + 1) × (rows + 1) vertices from f(u, v) -> (position, normal), u and v in 0..1.
template <typename F>
void AddGrid(MeshData& m, int cols, int rows, F f) {
  // Indices count from the vertices already present, so a mesh can be put together from several
  // parts. `cols` and `rows` must be at least 1, as u and v divide by them.
  const uint32_t base = uint32_t(m.vertices.size());
  for (int r = 0; r <= rows; ++r)
    for (int c = 0; c <= cols; ++c) {
      const float u = float(c) / float(cols), v = float(r) / float(rows);
      MeshVertex vx;
      f(u, v, vx.position, vx.normal);
      vx.uv = {u, v};
      m.vertices.push_back(vx);
    }
  // Vertices lie row by row with cols + 1 in each. On round shapes the last column repeats the
  // first one's positions with u = 1 instead of 0, so a texture does not run backwards across the
  // seam.
  const auto at = [&](int c, int r) { return base + uint32_t(r * (cols + 1) + c); };
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      // Skip triangles that collapse at a pole.
      const Vec3& p0 = m.vertices[at(c, r)].position;
      const Vec3& p1 = m.vertices[at(c + 1, r)].position;
      const Vec3& p2 = m.vertices[at(c + 1, r + 1)].position;
      const Vec3& p3 = m.vertices[at(c, r + 1)].position;
      // Each triangle is tested by the row edge it uses. At a sphere's bottom pole p0 and p1
      // coincide, so only the second triangle is added; at the top pole only the first.
      if (glm::length(p1 - p0) > 1e-6f) AddTri(m, at(c, r), at(c + 1, r), at(c + 1, r + 1));
      if (glm::length(p2 - p3) > 1e-6f) AddTri(m, at(c, r), at(c + 1, r + 1), at(c, r + 1));
    }
}

// A flat disc at height y facing `up` (+1 or -1).
void AddDisc(MeshData& m, int segments, float y, float radius, float up) {
  const uint32_t centre = uint32_t(m.vertices.size());
  m.vertices.push_back({{0, y, 0}, {0, up, 0}, {0.5f, 0.5f}});
  // The rim's first point is repeated at the end with i = segments, so the fan below closes
  // without wrapping its indices.
  for (int i = 0; i <= segments; ++i) {
    const float a = 2 * kPi * float(i) / float(segments);
    const float x = std::cos(a), z = std::sin(a);
    m.vertices.push_back({{x * radius, y, z * radius}, {0, up, 0}, {0.5f + 0.5f * x, 0.5f + 0.5f * z}});
  }
  for (int i = 0; i < segments; ++i) AddTri(m, centre, centre + 1 + uint32_t(i), centre + 2 + uint32_t(i));
}

}  // namespace

MeshData BuildBox() {
  MeshData m;
  const Vec3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  // Each face gets four vertices of its own, 24 in all, because a shared corner could hold only
  // one normal and the edges would be shaded round.
  for (const Vec3& n : normals) {
    // Two axes spanning the face.
    const Vec3 t = std::abs(n.y) > 0.5f ? Vec3(1, 0, 0) : Vec3(0, 1, 0);
    // Together `s` and `t` span the face, and corners lie half a unit out along each axis. For the
    // +z face `s` is -x, so uv (0, 0) lands at (0.5, -0.5, 0.5).
    const Vec3 s = glm::cross(n, t);
    const uint32_t base = uint32_t(m.vertices.size());
    const Vec2 uvs[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const Vec2& uv : uvs) {
      const Vec3 p = n * 0.5f + s * (uv.x - 0.5f) + t * (uv.y - 0.5f);
      m.vertices.push_back({p, n, uv});
    }
    AddQuad(m, base, base + 1, base + 2, base + 3);
  }
  return m;
}

MeshData BuildSphere(int segments, int rings) {
  MeshData m;
  AddGrid(m, segments, rings, [](float u, float v, Vec3& p, Vec3& n) {
    // `phi` runs from the bottom pole, where v = 0 and the normal is -y, to the top. The radius is
    // 0.5, so the sphere is one unit across.
    const float theta = u * 2 * kPi, phi = v * kPi;
    n = {std::sin(phi) * std::cos(theta), -std::cos(phi), std::sin(phi) * std::sin(theta)};
    p = n * 0.5f;
  });
  return m;
}

MeshData BuildCapsule(int segments, int capRings) {
  MeshData m;
  const float r = 0.5f, half = 0.5f;  // the straight part spans y in -0.5..0.5
  // Rows: bottom cap (capRings), one straight band, top cap (capRings).
  const int rows = capRings * 2 + 1;
  AddGrid(m, segments, rows, [&](float u, float v, Vec3& p, Vec3& n) {
    const float theta = u * 2 * kPi;
    // Recovers the row number from v = r / rows; rounding matters because the float product can
    // fall just short of a whole number. With capRings 4 there are 9 bands: rows 0 to 4 form the
    // bottom cap and 5 to 9 the top. Rows 4 and 5 are both equators, one unit apart, and the band
    // between them is the straight part.
    const int row = int(std::lround(v * float(rows)));
    float phi;  // 0 at the bottom pole, pi at the top
    float offset;
    if (row <= capRings) {
      phi = float(row) / float(capRings) * (kPi / 2);
      offset = -half;
    } else {
      phi = kPi / 2 + float(row - capRings - 1) / float(capRings) * (kPi / 2);
      offset = half;
    }
    n = {std::sin(phi) * std::cos(theta), -std::cos(phi), std::sin(phi) * std::sin(theta)};
    p = n * r + Vec3(0, offset, 0);
  });
  // v by the distance along the outline from the bottom pole, so that a texture (a kit's hoops
  // and number) keeps its proportions over the caps and the straight part alike.
  const float cap = kPi / 2 * r, total = 2 * cap + 2 * half;
  // A cap's arc is about 0.785 and the whole outline 2.571, so v is 0.305 where the straight part
  // starts, 0.5 at the middle and 0.695 where it ends.
  for (MeshVertex& vx : m.vertices) {
    const float y = vx.position.y;
    float along;
    // Rounding can push the ratio slightly past 1, where acos and asin return NaN, hence the
    // clamps.
    if (y < -half) along = std::acos(std::clamp(-(y + half) / r, -1.0f, 1.0f)) * r;
    else if (y <= half) along = cap + (y + half);
    else along = cap + 2 * half + std::asin(std::clamp((y - half) / r, -1.0f, 1.0f)) * r;
    vx.uv.y = along / total;
  }
  return m;
}

MeshData BuildCylinder(int segments) {
  MeshData m;
  AddGrid(m, segments, 1, [](float u, float v, Vec3& p, Vec3& n) {
    const float theta = u * 2 * kPi;
    n = {std::cos(theta), 0, std::sin(theta)};
    p = {n.x * 0.5f, v * 2 - 1, n.z * 0.5f};
  });
  // The discs bring their own rim vertices, whose normals point up or down rather than outward, so
  // the edge stays sharp. The cylinder is 2 high and 1 across.
  AddDisc(m, segments, 1, 0.5f, 1);
  AddDisc(m, segments, -1, 0.5f, -1);
  return m;
}

MeshData BuildPlane(float size, int cells) {
  MeshData m;
  AddGrid(m, cells, cells, [size](float u, float v, Vec3& p, Vec3& n) {
    p = {(u - 0.5f) * size, 0, (v - 0.5f) * size};
    n = {0, 1, 0};
  });
  return m;
}

MeshData BuildQuad() {
  MeshData m;
  // The quad faces -z, and AddTri winds its triangles to match that normal.
  AddGrid(m, 1, 1, [](float u, float v, Vec3& p, Vec3& n) {
    p = {u - 0.5f, v - 0.5f, 0};
    n = {0, 0, -1};
  });
  return m;
}

engine::Vec3 HalfExtents(const MeshData& data) {
  Vec3 half(0);
  for (const MeshVertex& v : data.vertices) half = glm::max(half, glm::abs(v.position));
  return half;
}

// Names still at 0 are skipped, so a mesh that was never uploaded makes no GL calls here.
// Otherwise the GL context must still be current.
GpuMesh::~GpuMesh() {
  if (ebo_) glDeleteBuffers(1, &ebo_);
  if (vbo_) glDeleteBuffers(1, &vbo_);
  if (vao_) glDeleteVertexArrays(1, &vao_);
}

void GpuMesh::Upload(const MeshData& data) {
  // The names are made once; a later Upload refills the same buffers.
  if (!vao_) {
    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &vbo_);
    glGenBuffers(1, &ebo_);
  }
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(data.vertices.size() * sizeof(MeshVertex)), data.vertices.data(),
               GL_STATIC_DRAW);
  // The vertex array records this binding, so it has to be made while the array is bound; Draw
  // then needs to bind only the array.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo_);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(data.indices.size() * sizeof(uint32_t)), data.indices.data(),
               GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), (void*)offsetof(MeshVertex, position));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), (void*)offsetof(MeshVertex, normal));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), (void*)offsetof(MeshVertex, uv));
  // Unbound so that a later element buffer binding elsewhere does not replace the one recorded
  // here.
  glBindVertexArray(0);
  count_ = GLsizei(data.indices.size());
  halfExtents_ = HalfExtents(data);
}

void GpuMesh::Draw() const {
  // The array stays bound after the draw. The null pointer below means offset 0 in its element
  // buffer.
  glBindVertexArray(vao_);
  glDrawElements(GL_TRIANGLES, count_, GL_UNSIGNED_INT, nullptr);
}

}  // namespace render
