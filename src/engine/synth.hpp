// Small sound synthesis for effects and music made in code: oscillators, noise, envelopes,
// chords, pitch sweeps, a note sequencer that renders seamless loops, and mixing helpers.
// All generators return mono float samples in -1..1 at `rate` frames per second.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio.hpp"

namespace engine::synth {

constexpr int kRate = 44100;

enum class Wave { Sine, Square, Triangle, Saw, Noise };

// Attack, decay and release in seconds; sustain is a level 0..1 held until the release.
struct Envelope {
  float attack = 0.005f;
  float decay = 0.08f;
  float sustain = 0.6f;
  float release = 0.12f;
};

// Frequency in Hz of a MIDI note number (69 = A4 = 440 Hz, 60 = middle C).
float NoteFrequency(float midiNote);

// A tone of `seconds` at freq Hz and peak amplitude amp.
std::vector<float> Tone(float freq, float seconds, Wave wave = Wave::Sine, float amp = 0.5f, int rate = kRate);
// White noise; the same seed gives the same samples.
std::vector<float> Noise(float seconds, float amp = 0.5f, uint32_t seed = 1, int rate = kRate);
// A glide from f0 to f1 Hz (exponential, so it sounds even) over `seconds`.
std::vector<float> Sweep(float f0, float f1, float seconds, Wave wave = Wave::Sine, float amp = 0.5f,
                         int rate = kRate);
// Several tones together; amp is the peak of the sum.
std::vector<float> Chord(const std::vector<float>& freqs, float seconds, Wave wave = Wave::Sine, float amp = 0.5f,
                         int rate = kRate);

// Shapes samples in place: rises over attack, falls to sustain over decay, releases at the end.
void ApplyEnvelope(std::vector<float>& samples, const Envelope& env, int rate = kRate);
// One-pole low-pass filter in place (cutoff in Hz): softens square and saw waves, noise.
void LowPass(std::vector<float>& samples, float cutoffHz, int rate = kRate);
// Adds `add` × gain into `into` starting at offset frames; grows `into` as needed.
void MixInto(std::vector<float>& into, const std::vector<float>& add, size_t offset = 0, float gain = 1);
// Scales so the loudest sample is `peak`.
void Normalize(std::vector<float>& samples, float peak = 0.9f);
// A feedback echo in place: delay in seconds, feedback 0..1 per repeat.
void Echo(std::vector<float>& samples, float delaySeconds, float feedback, int rate = kRate);

// One note of a sequence, timed in beats.
struct Note {
  float midi = 60;      // pitch; MIDI note number
  float start = 0;      // beats from the phrase start
  float length = 1;     // beats
  float amp = 0.3f;     // peak amplitude
  Wave wave = Wave::Triangle;
  Envelope env{};
};

// Renders notes at bpm beats per minute into a phrase of `beats` beats. With loop set, sound
// that rings past the end is folded back onto the start so the phrase repeats without a seam;
// without it the phrase keeps its ringing tail.
std::vector<float> RenderNotes(const std::vector<Note>& notes, float bpm, float beats, bool loop = false,
                               int rate = kRate);

// A mono clip over the samples.
std::shared_ptr<AudioClip> ToClip(const std::string& name, std::vector<float> samples, int rate = kRate);

}  // namespace engine::synth
