// The game's sounds as code: a small additive synthesizer and the pieces written with it.
#include "game/audio/sound_synth.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace game {
namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kRate = kSoundSampleRate;

double NoteHz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

enum class Wave { Sine, Triangle, SoftSquare, Pluck, Bell };

// Shape of one note: attack ramp, optional exponential decay, hold, then a linear release.
struct Voice {
  Wave wave = Wave::Sine;
  double attack = 0.005;  // seconds
  double decay = 0.0;     // seconds of the exponential decay; 0 keeps the level
  double release = 0.05;  // seconds after the hold
  double glide = 1.0;     // frequency ratio reached at the end of the note
  double vibrato = 0.0;   // depth as a frequency ratio, at 5.5 Hz
};

float Shape(Wave wave, double phase) {
  switch (wave) {
    case Wave::Sine:
      return float(std::sin(phase));
    case Wave::Triangle:
      return float(2.0 / 3.141592653589793 * std::asin(std::sin(phase)));
    case Wave::SoftSquare:  // a few odd harmonics: square-like without harsh aliasing
      return float(0.8 * (std::sin(phase) + std::sin(3 * phase) / 3 + std::sin(5 * phase) / 5 +
                          std::sin(7 * phase) / 7));
    case Wave::Pluck:
      return float((std::sin(phase) + 0.5 * std::sin(2 * phase) + 0.25 * std::sin(3 * phase)) / 1.4);
    case Wave::Bell:
      return float((std::sin(phase) + 0.35 * std::sin(2 * phase) + 0.2 * std::sin(3.01 * phase)) / 1.3);
  }
  return 0.0f;
}

// A mono mixing buffer. Loops wrap every sound that runs past the end back to the start, so
// the last bar's tails fade under the first bar and the loop has no seam.
class Mix {
 public:
  Mix(double seconds, bool loop) : samples_(size_t(std::lround(seconds * kRate)), 0.0f), loop_(loop) {}

  void Tone(double start, double hold, double hz, float gain, const Voice& v) {
    const double length = hold + v.release;
    const long first = std::lround(start * kRate);
    const long count = std::lround(length * kRate);
    double phase = 0;
    for (long k = 0; k < count; ++k) {
      const double t = k / kRate;
      double env = v.attack > 0 ? std::min(1.0, t / v.attack) : 1.0;
      if (v.decay > 0) env *= std::exp(-t / v.decay);
      if (t > hold) env *= std::max(0.0, 1.0 - (t - hold) / v.release);
      double hz_now = hz * (1.0 + (v.glide - 1.0) * (t / length));
      if (v.vibrato > 0) hz_now *= 1.0 + v.vibrato * std::sin(kTwoPi * 5.5 * t);
      phase += kTwoPi * hz_now / kRate;
      Put(first + k, float(env) * gain * Shape(v.wave, phase));
    }
  }
  void Chord(double start, double hold, std::initializer_list<int> notes, float gain, const Voice& v) {
    for (int n : notes) Tone(start, hold, NoteHz(n), gain, v);
  }
  void Kick(double start, float gain) {
    double phase = 0;
    const long first = std::lround(start * kRate);
    for (long k = 0; k < long(0.35 * kRate); ++k) {
      const double t = k / kRate;
      phase += kTwoPi * (45.0 + 110.0 * std::exp(-t / 0.03)) / kRate;
      Put(first + k, gain * float(std::exp(-t / 0.12) * std::sin(phase)));
    }
  }
  void Hat(double start, float gain) {
    const long first = std::lround(start * kRate);
    float last = 0;
    for (long k = 0; k < long(0.08 * kRate); ++k) {
      const float n = Noise();
      Put(first + k, gain * float(std::exp(-(k / kRate) / 0.02)) * (n - last));  // crude high-pass
      last = n;
    }
  }
  void Snare(double start, float gain) {
    const long first = std::lround(start * kRate);
    for (long k = 0; k < long(0.2 * kRate); ++k) {
      const double t = k / kRate;
      const double body = 0.4 * std::exp(-t / 0.05) * std::sin(kTwoPi * 180.0 * t);
      Put(first + k, gain * float(0.6 * std::exp(-t / 0.07) * Noise() + body));
    }
  }

  // The roar of a crowd: noise in the band of voices (about 250 Hz to 2.5 kHz), swelling in over
  // `attack`, held, and fading out over `release`, with a slow flutter of many voices at once.
  void Roar(double start, double hold, double attack, double release, float gain) {
    const long first = std::lround(start * kRate);
    const long count = std::lround((hold + release) * kRate);
    const double low = 1.0 - std::exp(-kTwoPi * 2500.0 / kRate);   // one-pole low-pass factor
    const double high = 1.0 - std::exp(-kTwoPi * 250.0 / kRate);   // one-pole for the high-pass
    double lp = 0, hpBase = 0;
    for (long k = 0; k < count; ++k) {
      const double t = k / kRate;
      double env = std::min(1.0, t / attack);
      if (t > hold) env *= std::max(0.0, 1.0 - (t - hold) / release);
      const double flutter = 1.0 + 0.18 * std::sin(kTwoPi * 3.1 * t) * std::sin(kTwoPi * 0.7 * t + 1.3) +
                             0.1 * std::sin(kTwoPi * 5.3 * t + 0.4);
      lp += low * (Noise() - lp);
      hpBase += high * (lp - hpBase);
      Put(first + k, gain * float(env * flutter * (lp - hpBase)));
    }
  }
  // One hand clap: a burst of bright noise a few milliseconds long.
  void Clap(double start, float gain) {
    const long first = std::lround(start * kRate);
    float last = 0;
    for (long k = 0; k < long(0.03 * kRate); ++k) {
      const float n = Noise();
      Put(first + k, gain * float(std::exp(-(k / kRate) / 0.006)) * (n - 0.6f * last));
      last = n;
    }
  }
  // 0..1, from the mix's own noise, so a piece stays the same from one build to the next.
  double Uniform() { return 0.5 * (double(Noise()) + 1.0); }

  // Scales the mix so its loudest sample is `peak`.
  std::vector<float> Finish(float peak) {
    float top = 0;
    for (float s : samples_) top = std::max(top, std::fabs(s));
    if (top > 0)
      for (float& s : samples_) s *= peak / top;
    return std::move(samples_);
  }

 private:
  void Put(long i, float v) {
    const long n = long(samples_.size());
    if (n == 0) return;
    if (loop_) {
      i %= n;
    } else if (i < 0 || i >= n) {
      return;
    }
    samples_[size_t(i)] += v;
  }
  float Noise() {  // deterministic white noise in -1..1
    noise_ = noise_ * 1664525u + 1013904223u;
    return float(noise_ >> 8) / float(1u << 23) - 1.0f;
  }

  std::vector<float> samples_;
  bool loop_;
  uint32_t noise_ = 0x2545F491u;
};

constexpr float kMusicPeak = 0.7f;
constexpr float kEffectPeak = 0.9f;

}  // namespace

std::vector<float> SynthSplashSting() {
  Mix mix(2.2, false);
  const Voice bell{Wave::Bell, 0.004, 0.45, 0.3};
  const int notes[] = {72, 76, 79, 84};  // C5 E5 G5 C6
  for (int i = 0; i < 4; ++i) mix.Tone(0.12 * i, 0.5, NoteHz(notes[i]), 0.3f, bell);
  mix.Chord(0.5, 1.2, {60, 67, 72, 76}, 0.12f, Voice{Wave::Triangle, 0.05, 0.8, 0.4});
  return mix.Finish(kEffectPeak);
}

std::vector<float> SynthMenuMusic() {
  constexpr double beat = 0.5;  // 120 BPM, four bars of four beats
  Mix mix(16 * beat, true);
  struct Bar {
    int chord[3];
    int bass;
    int melody[2];
  };
  const Bar bars[4] = {{{60, 64, 67}, 48, {76, 79}},   // C
                       {{59, 62, 67}, 43, {79, 74}},   // G
                       {{60, 64, 69}, 45, {76, 72}},   // Am
                       {{60, 65, 69}, 41, {77, 74}}};  // F
  const Voice pad{Wave::Triangle, 0.25, 0.0, 0.5};
  const Voice bass{Wave::Pluck, 0.01, 0.6, 0.1};
  const Voice arp{Wave::Pluck, 0.004, 0.18, 0.1};
  const Voice bell{Wave::Bell, 0.01, 0.6, 0.3};
  const int arpPattern[8] = {0, 1, 2, 3, 2, 1, 2, 1};  // 3: the root an octave up
  for (int b = 0; b < 4; ++b) {
    const double bar = b * 4 * beat;
    const Bar& c = bars[b];
    for (int n : c.chord) mix.Tone(bar, 4 * beat, NoteHz(n), 0.05f, pad);
    mix.Tone(bar, 0.9, NoteHz(c.bass), 0.22f, bass);
    mix.Tone(bar + 2 * beat, 0.9, NoteHz(c.bass), 0.18f, bass);
    for (int i = 0; i < 8; ++i) {
      const int step = arpPattern[i];
      const int note = (step == 3 ? c.chord[0] + 12 : c.chord[step]) + 12;
      mix.Tone(bar + i * beat / 2, 0.2, NoteHz(note), 0.07f, arp);
      if (i % 2 == 1) mix.Hat(bar + i * beat / 2, 0.04f);
    }
    mix.Tone(bar, 0.9, NoteHz(c.melody[0]), 0.09f, bell);
    mix.Tone(bar + 2 * beat, 0.9, NoteHz(c.melody[1]), 0.09f, bell);
  }
  return mix.Finish(kMusicPeak);
}

std::vector<float> SynthGamePlayMusic() {
  constexpr double beat = 60.0 / 140.0;  // 140 BPM, four bars of four beats
  Mix mix(16 * beat, true);
  struct Bar {
    int chord[3];
    int bass;
  };
  const Bar bars[4] = {{{57, 60, 64}, 45},   // Am
                       {{57, 60, 65}, 41},   // F
                       {{55, 60, 64}, 48},   // C
                       {{55, 59, 62}, 43}};  // G
  const Voice bass{Wave::SoftSquare, 0.004, 0.15, 0.05};
  const Voice stab{Wave::SoftSquare, 0.004, 0.0, 0.06};
  const Voice lead{Wave::Pluck, 0.004, 0.12, 0.08};
  const int leadPattern[8] = {2, 1, 0, 1, 2, 3, 2, 1};  // 3: the root an octave up
  for (int b = 0; b < 4; ++b) {
    const double bar = b * 4 * beat;
    const Bar& c = bars[b];
    for (int q = 0; q < 4; ++q) {
      const double at = bar + q * beat;
      mix.Kick(at, 0.5f);
      if (q % 2 == 1) mix.Snare(at, 0.25f);
      for (int n : c.chord) mix.Tone(at + beat / 2, 0.08, NoteHz(n + 12), 0.035f, stab);
    }
    for (int e = 0; e < 8; ++e) {
      const double at = bar + e * beat / 2;
      mix.Hat(at, 0.06f);
      mix.Tone(at, beat / 2 - 0.05, NoteHz(c.bass + (e % 4 == 2 ? 12 : 0)), 0.16f, bass);
      const int step = leadPattern[e];
      const int note = (step == 3 ? c.chord[0] + 12 : c.chord[step]) + 12;
      mix.Tone(at, 0.15, NoteHz(note), 0.06f, lead);
    }
  }
  return mix.Finish(kMusicPeak);
}

std::vector<float> SynthLevelComplete() {
  Mix mix(1.6, false);
  const Voice brass{Wave::SoftSquare, 0.01, 0.0, 0.08};
  const int run[] = {67, 72, 76, 79};  // G4 C5 E5 G5
  for (int i = 0; i < 4; ++i) mix.Tone(0.1 * i, 0.08, NoteHz(run[i]), 0.2f, brass);
  mix.Tone(0.4, 0.7, NoteHz(84), 0.22f, Voice{Wave::SoftSquare, 0.01, 0.9, 0.35});
  mix.Chord(0.4, 0.7, {60, 64, 67}, 0.1f, Voice{Wave::Triangle, 0.02, 0.9, 0.35});
  return mix.Finish(kEffectPeak);
}

std::vector<float> SynthLevelFailed() {
  Mix mix(1.8, false);
  const Voice wah{Wave::SoftSquare, 0.02, 0.0, 0.08};
  const int fall[] = {67, 66, 65};  // G4 F#4 F4
  for (int i = 0; i < 3; ++i) mix.Tone(0.3 * i, 0.24, NoteHz(fall[i]), 0.2f, wah);
  mix.Tone(0.9, 0.6, NoteHz(64), 0.2f, Voice{Wave::SoftSquare, 0.02, 0.0, 0.25, 0.97, 0.012});
  return mix.Finish(kEffectPeak);
}

std::vector<float> SynthCrowdCheer() {
  Mix mix(3.2, false);
  mix.Roar(0.0, 2.2, 0.35, 1.0, 0.9f);
  // Voices calling out over the roar: "woo"s that rise and waver, at scattered pitches.
  const Voice woo{Wave::Triangle, 0.08, 0.0, 0.35, 1.18, 0.02};
  for (int i = 0; i < 14; ++i) {
    const double at = 0.1 + 1.6 * mix.Uniform();
    const double hz = 260.0 + 420.0 * mix.Uniform();
    mix.Tone(at, 0.25 + 0.4 * mix.Uniform(), hz, 0.05f + 0.04f * float(mix.Uniform()), woo);
  }
  // Applause: claps scattered thickly at first, thinning out towards the end.
  for (int i = 0; i < 160; ++i) {
    const double u = mix.Uniform();
    mix.Clap(0.15 + 2.6 * u * u, 0.12f + 0.1f * float(mix.Uniform()));
  }
  return mix.Finish(0.8f);
}

std::vector<float> SynthButtonPress() {
  Mix mix(0.09, false);
  mix.Tone(0, 0.04, 1200, 0.5f, Voice{Wave::Sine, 0.002, 0.02, 0.04, 0.7});
  return mix.Finish(0.6f);
}

std::vector<float> SynthCountDown() {
  Mix mix(0.22, false);
  mix.Tone(0, 0.14, NoteHz(81), 0.5f, Voice{Wave::Pluck, 0.004, 0.0, 0.06});  // A5
  return mix.Finish(0.7f);
}

std::vector<float> SynthPurchase() {
  Mix mix(0.55, false);
  const Voice chime{Wave::Bell, 0.003, 0.25, 0.08};
  mix.Tone(0.0, 0.08, NoteHz(83), 0.3f, chime);  // B5
  mix.Tone(0.08, 0.35, NoteHz(88), 0.35f, chime);  // E6
  return mix.Finish(kEffectPeak);
}

}  // namespace game


