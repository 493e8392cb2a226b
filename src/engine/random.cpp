// Random numbers from one seedable generator.
#include "engine/random.hpp"

#include <random>

namespace engine {
namespace {
// The generator, counting its draws.
struct Counted {
  using result_type = std::mt19937_64::result_type;
  static constexpr result_type min() { return std::mt19937_64::min(); }
  static constexpr result_type max() { return std::mt19937_64::max(); }
  // A distribution may draw more than once for one number, so the count is kept here, per raw
  // draw.
  result_type operator()() {
    ++draws;
    return gen();
  }
  std::mt19937_64 gen{1};
  uint64_t draws = 0;
};
Counted& Gen() {
  static Counted gen;
  return gen;
}
}  // namespace

void Random::Seed(uint64_t seed) {
  Gen().gen.seed(seed);
  Gen().draws = 0;
}

uint64_t Random::Draws() { return Gen().draws; }

void Random::Skip(uint64_t n) {
  // discard() bypasses operator(), so the count is moved on by hand.
  Gen().gen.discard(n);
  Gen().draws += n;
}

int Random::Range(int min, int maxExclusive) {
  if (maxExclusive <= min) return min;
  std::uniform_int_distribution<int> d(min, maxExclusive - 1);
  return d(Gen());
}

float Random::Range(float min, float max) {
  if (max < min) std::swap(min, max);
  // The shift keeps the top 53 bits, which a double holds exactly; the largest, 2^53 - 1, gives
  // 1.0.
  const double u = double(Gen()() >> 11) / double((1ull << 53) - 1);  // 0..1 inclusive
  return float(min + (max - min) * u);
}

float Random::Value() { return Range(0.0f, 1.0f); }

// Draws points in the cube and retries those outside the sphere, so the number of draws varies.
Vec3 Random::InsideUnitSphere() {
  for (;;) {
    Vec3 p(Range(-1.0f, 1.0f), Range(-1.0f, 1.0f), Range(-1.0f, 1.0f));
    if (glm::dot(p, p) <= 1.0f) return p;
  }
}

}  // namespace engine
