// The game's sounds written as code: the splash sting, the menu and gameplay music loops and the
// one-shot effects. Generators are deterministic; the build renders each once into a sound file
// (tools/sound-render) and the game loads those, so nothing is synthesized while it runs.
#pragma once

#include <vector>

namespace game {

inline constexpr int kSoundSampleRate = 44100;  // samples per second, mono

// Raw mono samples in -1..1 at kSoundSampleRate.
std::vector<float> SynthSplashSting();    // rising bell arpeggio, about 2 s
std::vector<float> SynthMenuMusic();      // calm 4-bar loop at 120 BPM, exactly 8 s
std::vector<float> SynthGamePlayMusic();  // driving 4-bar loop at 140 BPM, 16 beats
std::vector<float> SynthLevelComplete();  // bright fanfare, about 1.5 s
std::vector<float> SynthLevelFailed();    // falling "wah" phrase, about 1.7 s
std::vector<float> SynthButtonPress();    // short soft click
std::vector<float> SynthCountDown();      // one beep of the 3-2-1 count
std::vector<float> SynthPurchase();       // two-note coin chime
std::vector<float> SynthCrowdCheer();     // a stadium crowd roaring, calling and clapping, about 3 s

// One piece of the bank: its clip name, which is also its file's name ("<name>.wav").
struct SoundPiece {
  const char* name;
  std::vector<float> (*synth)();
};
// Every piece, in the order of the SoundBank's fields.
inline constexpr SoundPiece kSoundPieces[] = {
    {"SplashSting", SynthSplashSting},     {"MenusMusic", SynthMenuMusic},   {"GamePlayMusic", SynthGamePlayMusic},
    {"LevelComplete", SynthLevelComplete}, {"LevelFailed", SynthLevelFailed}, {"CountDown", SynthCountDown},
    {"ButtonPress", SynthButtonPress},     {"VirtualItemPurchase", SynthPurchase},
    {"CrowdCheer", SynthCrowdCheer}};

}  // namespace game
