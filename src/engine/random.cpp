// Random numbers from one seedable generator.
#include "engine/random.hpp"

#include <random>

namespace engine {
namespace {
std::mt19937_64& Gen() {
  static std::mt19937_64 gen(1);
  return gen;
}
}  // namespace

void Random::Seed(uint64_t seed) { Gen().seed(seed); }

int Random::Range(int min, int maxExclusive) {
  if (maxExclusive <= min) return min;
  std::uniform_int_distribution<int> d(min, maxExclusive - 1);
  return d(Gen());
}

float Random::Range(float min, float max) {
  if (max < min) std::swap(min, max);
  // The top 53 bits fit a double exactly. Dividing by 2^53 - 1 instead of 2^53 lets u reach 1, so
  // max itself can be returned.
  const double u = double(Gen()() >> 11) / double((1ull << 53) - 1);  // 0..1 inclusive
  return float(min + (max - min) * u);
}

float Random::Value() { return Range(0.0f, 1.0f); }

Vec3 Random::InsideUnitSphere() {
  // Draws from the enclosing cube are repeated until one lands in the ball, which keeps the
  // density even.
  for (;;) {
    Vec3 p(Range(-1.0f, 1.0f), Range(-1.0f, 1.0f), Range(-1.0f, 1.0f));
    if (glm::dot(p, p) <= 1.0f) return p;
  }
}

}  // namespace engine
