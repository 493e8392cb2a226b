// The shortcuts of the transform maths give the same bits as the glm arithmetic they replace:
// Euler angles about one axis, the local matrix and Rotate.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/runtime.hpp"

using namespace engine;

namespace {

const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kDenormal = std::numeric_limits<float>::denorm_min();

// Bit for bit, except that any NaN matches any NaN (their payloads are the library's affair).
testing::AssertionResult SameFloats(const float* want, const float* got, int n) {
  for (int i = 0; i < n; ++i) {
    if (std::isnan(want[i]) && std::isnan(got[i])) continue;
    if (std::bit_cast<uint32_t>(want[i]) != std::bit_cast<uint32_t>(got[i]))
      return testing::AssertionFailure() << "element " << i << ": want " << want[i] << " (0x" << std::hex
                                         << std::bit_cast<uint32_t>(want[i]) << "), got " << got[i] << " (0x"
                                         << std::bit_cast<uint32_t>(got[i]) << ")";
  }
  return testing::AssertionSuccess();
}
testing::AssertionResult Same(const Quat& want, const Quat& got) { return SameFloats(&want[0], &got[0], 4); }
testing::AssertionResult Same(const Mat4& want, const Mat4& got) { return SameFloats(&want[0][0], &got[0][0], 16); }

Quat GlmEuler(const Vec3& e) {
  return glm::angleAxis(glm::radians(e.y), Vec3(0, 1, 0)) * glm::angleAxis(glm::radians(e.x), Vec3(1, 0, 0)) *
         glm::angleAxis(glm::radians(e.z), Vec3(0, 0, 1));
}

// Angles that reach every branch: signed zeros, denormals, the turns where a sine or cosine is
// near zero, huge and non-finite ones.
std::vector<float> EdgeAngles() {
  std::vector<float> out = {0.0f, -0.0f, kDenormal, -kDenormal, 1e-38f, -1e-38f, 1e-30f, 1e-7f, 0.5f, 1.5f,
                            -1.5f, 45, 89.99999f, 90, -90, 180, -180, 270, 360, 540, 720, -720, 1e6f, -3.3e7f,
                            1e20f, std::numeric_limits<float>::max(), kInf, -kInf, kNaN};
  std::mt19937 rng(26);
  std::uniform_real_distribution<float> turns(-1080, 1080);
  for (int i = 0; i < 300; ++i) out.push_back(turns(rng));
  return out;
}

TEST(TransformMath, EulerAboutOneAxisIsGlmsProductBitForBit) {
  // Each angle alone on each axis, the other two +0 or -0 (which takes the product), and again
  // from the angles remembered by the first round.
  const std::vector<float> angles = EdgeAngles();
  for (int round = 0; round < 2; ++round)
    for (float a : angles)
      for (int axis = 0; axis < 3; ++axis)
        for (float other : {0.0f, -0.0f}) {
          Vec3 e(other);
          e[axis] = a;
          SCOPED_TRACE(testing::Message() << "round " << round << ", angles " << e.x << " " << e.y << " " << e.z);
          EXPECT_TRUE(Same(GlmEuler(e), Euler(e)));
        }
  // More angles than it remembers, taking turns, and angles on two axes.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> turns(-360, 360);
  for (int i = 0; i < 2000; ++i) {
    const Vec3 e = i % 3 == 0 ? Vec3(turns(rng), turns(rng), 0) : Vec3(0, float(i % 40) * 1.5f, 0);
    SCOPED_TRACE(testing::Message() << e.x << " " << e.y << " " << e.z);
    ASSERT_TRUE(Same(GlmEuler(e), Euler(e)));
  }
}

// Rotations with the components that make zeros of either sign and overflow in the products.
std::vector<Quat> EdgeQuats() {
  std::vector<Quat> out = {Quat(1, 0, 0, 0), Quat(-0.0f, 0, 1, 0), Quat(0, -0.0f, -0.0f, -1), Quat(-1, -0.0f, 0, -0.0f),
                           Euler(0, 90, 0), Euler(0, 180, 0), Euler(90, 0, 0), Euler(0, 0, -90), Euler(30, 40, 50),
                           Quat(0.7f, kDenormal, -0.7f, 0), Quat(1e30f, 1e30f, 0, 0), Quat(kNaN, 0, 0, 1),
                           Quat(kInf, 0, -0.0f, 0)};
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> unit(-1, 1);
  for (int i = 0; i < 200; ++i) {
    // Some components exactly zero, of either sign.
    Quat q(unit(rng), unit(rng), unit(rng), unit(rng));
    for (int k = 0; k < 4; ++k)
      if (rng() % 3 == 0) q[k] = rng() % 2 ? 0.0f : -0.0f;
    out.push_back(q);
  }
  return out;
}

TEST(TransformMath, LocalMatrixIsGlmsThreeMatricesBitForBit) {
  const std::vector<Quat> quats = EdgeQuats();
  std::vector<Vec3> vectors = {{0, 0, 0},    {-0.0f, -0.0f, -0.0f}, {1, 1, 1},       {-1, 1, -0.0f}, {2, -0.0f, 0.5f},
                               {0, -3, 0},   {-0.0f, 0, 1e-40f},    {1e30f, -1e30f, 1}, {kInf, 0, 0}, {0, kNaN, 1},
                               {-2, -2, -2}, {1e-30f, -1e-30f, 0}};
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> spread(-10, 10);
  for (int i = 0; i < 20; ++i) vectors.push_back({spread(rng), rng() % 2 ? 0.0f : -0.0f, spread(rng)});
  for (const Quat& r : quats)
    for (const Vec3& p : vectors)
      for (const Vec3& s : vectors) {
        const Mat4 want = glm::translate(Mat4(1), p) * glm::mat4_cast(r) * glm::scale(Mat4(1), s);
        ASSERT_TRUE(Same(want, TrsMatrix(p, r, s)))
            << "position " << p.x << " " << p.y << " " << p.z << ", rotation " << r.w << " " << r.x << " " << r.y
            << " " << r.z << ", scale " << s.x << " " << s.y << " " << s.z;
      }
}

// Rotate and the remembered world matrix of a turning child, frame after frame, against the glm
// arithmetic from scratch.
TEST(TransformMath, RotateAndWorldMatrixFollowGlm) {
  Runtime rt;
  auto* parent = SceneObject::Create("parent");
  auto* child = SceneObject::Create("child", parent);
  parent->transform().SetLocalScale({-1, 2, 1});
  child->transform().SetLocalPosition({0, -0.0f, 3});
  Quat want = child->transform().localRotation();
  for (int frame = 0; frame < 500; ++frame) {
    const Vec3 turn = frame % 5 == 4 ? Vec3(1.5f, 0, -2) : Vec3(0, 90.0f / 60 * float(frame % 3), 0);
    child->transform().Rotate(turn);
    want = glm::normalize(want * GlmEuler(turn));
    ASSERT_TRUE(Same(want, child->transform().localRotation())) << "frame " << frame;
    parent->transform().SetLocalPosition({float(frame), 0, 0});
    const Mat4 local =
        glm::translate(Mat4(1), child->transform().localPosition()) * glm::mat4_cast(want) * glm::scale(Mat4(1), Vec3(1));
    const Mat4 above = glm::translate(Mat4(1), Vec3(float(frame), 0, 0)) * glm::mat4_cast(Quat(1, 0, 0, 0)) *
                       glm::scale(Mat4(1), Vec3(-1, 2, 1));
    ASSERT_TRUE(Same(above * local, child->transform().localToWorld())) << "frame " << frame;
  }
}

}  // namespace
