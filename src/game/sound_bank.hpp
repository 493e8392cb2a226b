// The game's sounds, synthesized in code: the splash sting, the menu and gameplay music loops,
// and the one-shot effects. Generators are deterministic; the bank builds each clip once.
#pragma once

#include <memory>
#include <vector>

namespace engine {
class AudioClip;
}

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

// The clips the audio controller is authored with; built on first use and shared.
struct SoundBank {
  std::shared_ptr<engine::AudioClip> SplashScreen;
  std::shared_ptr<engine::AudioClip> MenusMusic;
  std::shared_ptr<engine::AudioClip> GamePlayMusic;
  std::shared_ptr<engine::AudioClip> LevelComplete;
  std::shared_ptr<engine::AudioClip> LevelFailed;
  std::shared_ptr<engine::AudioClip> CountDown;
  std::shared_ptr<engine::AudioClip> ButtonPress;
  std::shared_ptr<engine::AudioClip> VirtualItemPurchase;
};
const SoundBank& GetSoundBank();

}  // namespace game
