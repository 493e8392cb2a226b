// Primitive meshes (box, sphere, capsule, cylinder, plane, quad) built in code, and their GPU
// copies. Sizes: box 1 × 1 × 1; sphere diameter 1; capsule and cylinder diameter 1, height 2
// along y; plane 10 × 10 in x-z facing +y; quad 1 × 1 in x-y facing -z. All are centred on the
// origin; outward faces wind so that cross(b - a, c - a) points along the outward normal.
#pragma once

#include <epoxy/gl.h>

#include <cstdint>
#include <vector>

#include "engine/math.hpp"

namespace render {

struct MeshVertex {
  engine::Vec3 position;
  engine::Vec3 normal;
  engine::Vec2 uv;
};

struct MeshData {
  std::vector<MeshVertex> vertices;
  std::vector<uint32_t> indices;  // triangles
};

MeshData BuildBox();                                     // unit cube, uv 0..1 on each face
MeshData BuildSphere(int segments = 32, int rings = 16);  // diameter 1
MeshData BuildCapsule(int segments = 24, int capRings = 8);  // radius 0.5, height 2, axis y
MeshData BuildCylinder(int segments = 32);               // radius 0.5, height 2, axis y, capped
// size × size in x-z, normal +y. One cell by default: the lit shader works per pixel, so more
// triangles draw the same picture, and on a software rasterizer each edge across the screen
// shades the pixel blocks it cuts once for each side.
MeshData BuildPlane(float size = 10, int cells = 1);
MeshData BuildQuad();                                    // 1 × 1 in x-y, normal -z

// Half the size of the box around the origin that holds every vertex.
engine::Vec3 HalfExtents(const MeshData& data);

// A mesh in GPU buffers: position (location 0), normal (1), uv (2).
class GpuMesh {
 public:
  GpuMesh() = default;
  ~GpuMesh();
  GpuMesh(const GpuMesh&) = delete;
  GpuMesh& operator=(const GpuMesh&) = delete;

  void Upload(const MeshData& data);
  void Draw() const;  // one indexed draw; the caller binds the program and uniforms
  bool valid() const { return vao_ != 0; }
  GLsizei indexCount() const { return count_; }
  engine::Vec3 halfExtents() const { return halfExtents_; }  // of the uploaded vertices

 private:
  GLuint vao_ = 0, vbo_ = 0, ebo_ = 0;
  GLsizei count_ = 0;
  engine::Vec3 halfExtents_{0};
};

}  // namespace render
