// Oscillators, envelopes and the note sequencer.
#include "engine/synth.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace engine::synth {
namespace {

// Rounds to the nearest frame, so 0.25 s at 22050 gives 5512.5 and then 5513. Zero, negative or
// NaN seconds give no frames, which the generators turn into an empty buffer.
size_t FramesOf(float seconds, int rate) { return seconds > 0 && rate > 0 ? size_t(double(seconds) * rate + 0.5) : 0; }

// Oscillator value at phase (in cycles, 0..1).
float Osc(Wave wave, double phase, uint32_t& noiseState) {
  // The fractional part is what counts, so callers may let phase grow without wrapping it; 3.25
  // and -0.75 both read as 0.25.
  const double p = phase - std::floor(phase);
  switch (wave) {
    case Wave::Sine: return float(std::sin(2.0 * std::numbers::pi * p));
    case Wave::Square: return p < 0.5 ? 1.0f : -1.0f;
    // Starts at -1, crosses 0 at a quarter cycle, peaks at 1 half way and falls back.
    case Wave::Triangle: return float(p < 0.5 ? 4.0 * p - 1.0 : 3.0 - 4.0 * p);
    case Wave::Saw: return float(2.0 * p - 1.0);
    case Wave::Noise: {
      // Unsigned overflow wraps by definition, which this step relies on. The caller holds the
      // state, so successive calls continue one sequence.
      noiseState = noiseState * 1664525u + 1013904223u;
      // The top 24 bits fit a float exactly, which keeps the result from rounding up to 1.
      return float(noiseState >> 8) / float(1u << 24) * 2.0f - 1.0f;
    }
  }
  return 0;
}

// A tone whose frequency at frame i is freqAt(i).
template <typename F>
std::vector<float> Oscillate(Wave wave, size_t frames, float amp, int rate, F freqAt) {
  std::vector<float> out(frames);
  double phase = 0;
  // A fixed start makes two noise tones of the same length and amplitude identical.
  uint32_t noise = 0x1234567u;
  for (size_t i = 0; i < frames; ++i) {
    out[i] = amp * Osc(wave, phase, noise);
    // Adding up the phase frame by frame keeps the wave continuous while freqAt changes; computing
    // it from i times the current frequency would jump.
    phase += double(freqAt(i)) / rate;
  }
  return out;
}

}  // namespace

// Twelve notes double the frequency: 81 gives 880 Hz and 57 gives 220 Hz. Fractional notes fall in
// between.
float NoteFrequency(float midiNote) { return 440.0f * std::pow(2.0f, (midiNote - 69.0f) / 12.0f); }

std::vector<float> Tone(float freq, float seconds, Wave wave, float amp, int rate) {
  return Oscillate(wave, FramesOf(seconds, rate), amp, rate, [freq](size_t) { return freq; });
}

std::vector<float> Noise(float seconds, float amp, uint32_t seed, int rate) {
  std::vector<float> out(FramesOf(seconds, rate));
  // The multiplication spreads neighbouring seeds far apart, and the added 1 gives seed 0 a
  // nonzero state.
  uint32_t state = seed * 2654435761u + 1u;
  for (float& s : out) s = amp * Osc(Wave::Noise, 0, state);
  return out;
}

std::vector<float> Sweep(float f0, float f1, float seconds, Wave wave, float amp, int rate) {
  const size_t frames = FramesOf(seconds, rate);
  // Both ends are raised to at least 1 Hz, because the ratio and power below need positive values.
  const double a = std::max(1.0f, f0), b = std::max(1.0f, f1);
  return Oscillate(wave, frames, amp, rate, [&](size_t i) {
    const double t = frames > 1 ? double(i) / double(frames - 1) : 0.0;
    // Equal times cover equal ratios: from 100 to 400 Hz the half-way point is 200, not 250.
    return float(a * std::pow(b / a, t));
  });
}

std::vector<float> Chord(const std::vector<float>& freqs, float seconds, Wave wave, float amp, int rate) {
  std::vector<float> out(FramesOf(seconds, rate));
  if (freqs.empty()) return out;
  // Sharing amp out bounds the sum even when the peaks coincide: three tones at 0.6 get 0.2 each.
  const float each = amp / float(freqs.size());
  for (float f : freqs) MixInto(out, Tone(f, seconds, wave, each, rate));
  return out;
}

void ApplyEnvelope(std::vector<float>& samples, const Envelope& env, int rate) {
  const double n = double(samples.size());
  const double a = std::max(0.0, double(env.attack) * rate);
  const double d = std::max(0.0, double(env.decay) * rate);
  // Capped at the buffer length, so releaseStart cannot be negative for a sound shorter than its
  // release.
  const double r = std::min(n, std::max(0.0, double(env.release) * rate));
  const double releaseStart = n - r;
  for (size_t i = 0; i < samples.size(); ++i) {
    const double x = double(i);
    double level;
    // With no attack or no decay the matching branch is not entered, so neither division meets a
    // zero.
    if (x < a)
      level = x / a;
    else if (x < a + d)
      level = 1.0 - (1.0 - env.sustain) * ((x - a) / d);
    else
      level = env.sustain;
    // Release scales whatever level was reached, so a note that ends during its attack fades from
    // there without a jump.
    if (x >= releaseStart && r > 0) level *= std::max(0.0, (n - x) / r);
    samples[i] *= float(level);
  }
}

void LowPass(std::vector<float>& samples, float cutoffHz, int rate) {
  if (cutoffHz <= 0 || rate <= 0) return;
  const float dt = 1.0f / float(rate);
  const float rc = 1.0f / (2.0f * std::numbers::pi_v<float> * cutoffHz);
  // The share of the gap closed per sample, between 0 and 1; 3000 Hz at 44100 gives about 0.3. A
  // lower cutoff gives a smaller share and a duller sound.
  const float k = dt / (rc + dt);
  float y = 0;
  for (float& s : samples) {
    y += k * (s - y);
    s = y;
  }
}

void MixInto(std::vector<float>& into, const std::vector<float>& add, size_t offset, float gain) {
  if (into.size() < offset + add.size()) into.resize(offset + add.size(), 0.0f);
  for (size_t i = 0; i < add.size(); ++i) into[offset + i] += add[i] * gain;
}

void Normalize(std::vector<float>& samples, float peak) {
  float m = 0;
  for (float s : samples) m = std::max(m, std::abs(s));
  // Near silence is left as it is, since dividing by such a peak would blow up rounding noise.
  if (m < 1e-9f) return;
  const float k = peak / m;
  for (float& s : samples) s *= k;
}

void Echo(std::vector<float>& samples, float delaySeconds, float feedback, int rate) {
  const size_t delay = FramesOf(delaySeconds, rate);
  if (delay == 0) return;
  // Kept below 1 so that repeats die away.
  feedback = std::clamp(feedback, 0.0f, 0.95f);
  // Going forward reads samples that already carry echo, so 0.5 yields repeats at 0.5, 0.25 and so
  // on. The buffer does not grow; later repeats are cut off.
  for (size_t i = delay; i < samples.size(); ++i) samples[i] += samples[i - delay] * feedback;
}

std::vector<float> RenderNotes(const std::vector<Note>& notes, float bpm, float beats, bool loop, int rate) {
  // A tempo of zero or less falls back to half a second per beat, that is 120 bpm.
  const float secondsPerBeat = bpm > 0 ? 60.0f / bpm : 0.5f;
  const size_t total = FramesOf(beats * secondsPerBeat, rate);
  std::vector<float> out(total, 0.0f);
  for (const Note& n : notes) {
    // The release rings on after the written length.
    std::vector<float> tone = Tone(NoteFrequency(n.midi), n.length * secondsPerBeat + n.env.release, n.wave, n.amp, rate);
    ApplyEnvelope(tone, n.env, rate);
    if (n.wave == Wave::Square || n.wave == Wave::Saw) LowPass(tone, 3000.0f, rate);
    // A note that rings past the phrase makes out longer than total, and the loop step below
    // depends on that.
    MixInto(out, tone, FramesOf(n.start * secondsPerBeat, rate));
  }
  if (loop && total > 0) {
    // The modulo also folds tails longer than the phrase: with total 100, frames 130 and 250 land
    // on 30 and 50.
    for (size_t i = total; i < out.size(); ++i) out[i % total] += out[i];
    out.resize(total);
  }
  return out;
}

std::shared_ptr<AudioClip> ToClip(const std::string& name, std::vector<float> samples, int rate) {
  // Overlapping notes can add up beyond full scale, so peaks are cut here.
  for (float& s : samples) s = std::clamp(s, -1.0f, 1.0f);
  return AudioClip::FromSamples(name, std::move(samples), rate, 1);
}

}  // namespace engine::synth
