// Which meshes the scene renderer leaves out as wholly outside the view: never one that could
// put a pixel in the frame, and the boxes it tests hold every vertex of the primitive meshes.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>
#include <string>

#include "render/mesh.hpp"
#include "render/scene_renderer.hpp"

using engine::Mat4;
using engine::Vec3;

namespace {

struct CullCase {
  const char* name;
  Vec3 position;
  Vec3 half;       // half size of the box
  float yawDegrees;  // turned about y
  bool inView;
};

class SceneCulling : public ::testing::TestWithParam<CullCase> {};

TEST_P(SceneCulling, KeepsEveryBoxThatReachesTheView) {
  const CullCase& c = GetParam();
  // The renderer's conventions: left-handed, looking along +z from the origin; 60° of square view,
  // so at distance 10 the view spans x from -5.77 to 5.77; near 0.3, far 100.
  const Vec3 eye(0);
  const Mat4 viewProj = glm::perspectiveLH_NO(glm::radians(60.0f), 1.0f, 0.3f, 100.0f) *
                        glm::lookAtLH(eye, Vec3(0, 0, 1), Vec3(0, 1, 0));
  const Mat4 model = glm::rotate(glm::translate(Mat4(1), c.position), glm::radians(c.yawDegrees), Vec3(0, 1, 0));
  EXPECT_EQ(render::SceneRenderer::InView(c.half, viewProj, model), c.inView);
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, SceneCulling,
    ::testing::Values(CullCase{"InFront", {0, 0, 10}, Vec3(0.5f), 0, true},
                      CullCase{"BehindTheEye", {0, 0, -10}, Vec3(0.5f), 0, false},
                      CullCase{"PastTheFarPlane", {0, 0, 102}, Vec3(0.5f), 0, false},
                      CullCase{"AcrossTheFarPlane", {0, 0, 100.2f}, Vec3(0.5f), 0, true},
                      CullCase{"AcrossTheLeftEdge", {-6.2f, 0, 10}, Vec3(0.5f), 0, true},
                      CullCase{"PastTheLeftEdge", {-7, 0, 10}, Vec3(0.5f), 0, false},
                      CullCase{"LongBarReachingIn", {-7.5f, 0, 10}, {2, 0.5f, 0.1f}, 0, true},
                      CullCase{"LongBarTurnedAlongTheEdge", {-7.5f, 0, 10}, {2, 0.5f, 0.1f}, 90, false},
                      CullCase{"AboveTheView", {0, 7, 10}, Vec3(0.5f), 0, false},
                      CullCase{"AroundTheEye", {0, 0, 0}, Vec3(5), 0, true},
                      CullCase{"AcrossTheNearPlane", {0, 0, 0.2f}, Vec3(0.5f, 0.5f, 0.15f), 0, true},
                      CullCase{"FlatGroundBelowTheEyeReachingForward", {0, -2, 20}, Vec3(20, 0, 20), 0, true}),
    [](const ::testing::TestParamInfo<CullCase>& p) { return std::string(p.param.name); });

TEST(SceneCullingMeshes, TheBoxOfEachPrimitiveHoldsItsVertices) {
  // The documented sizes: box 1, sphere diameter 1, capsule and cylinder diameter 1 and height 2,
  // plane 10 × 10 flat in x-z, quad 1 × 1 flat in x-y.
  const struct {
    const char* name;
    render::MeshData mesh;
    Vec3 half;
  } cases[] = {{"box", render::BuildBox(), {0.5f, 0.5f, 0.5f}},
               {"sphere", render::BuildSphere(), {0.5f, 0.5f, 0.5f}},
               {"capsule", render::BuildCapsule(), {0.5f, 1, 0.5f}},
               {"cylinder", render::BuildCylinder(), {0.5f, 1, 0.5f}},
               {"plane", render::BuildPlane(), {5, 0, 5}},
               {"quad", render::BuildQuad(), {0.5f, 0.5f, 0}}};
  for (const auto& c : cases) {
    const Vec3 half = render::HalfExtents(c.mesh);
    for (int axis = 0; axis < 3; ++axis) EXPECT_NEAR(half[axis], c.half[axis], 1e-5f) << c.name << " axis " << axis;
  }
}

}  // namespace
