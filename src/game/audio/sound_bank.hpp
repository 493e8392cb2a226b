// The game's sounds as the audio controller is authored with them: clips over the sound files
// that the build renders from the pieces in sound_synth.hpp. Opening a clip reads its file's
// header alone; the samples are decoded only where there is a device to play them.
#pragma once

#include <memory>
#include <string>

#include "game/audio/sound_synth.hpp"

namespace engine {
class AudioClip;
}

namespace game {

struct SoundBank {
  std::shared_ptr<engine::AudioClip> SplashScreen;
  std::shared_ptr<engine::AudioClip> MenusMusic;
  std::shared_ptr<engine::AudioClip> GamePlayMusic;
  std::shared_ptr<engine::AudioClip> LevelComplete;
  std::shared_ptr<engine::AudioClip> LevelFailed;
  std::shared_ptr<engine::AudioClip> CountDown;
  std::shared_ptr<engine::AudioClip> ButtonPress;
  std::shared_ptr<engine::AudioClip> VirtualItemPurchase;
  std::shared_ptr<engine::AudioClip> CrowdCheer;  // played with a won level's dialogue
};
// The bank over the sound files in `dir` ("<piece name>.wav"). A piece whose file is missing or
// unreadable is synthesized instead, with a warning naming the file.
SoundBank MakeSoundBank(const std::string& dir);
// The folder of the rendered sound files: "sounds" beside the executable or one folder up, or
// where an install puts them (share/passchain/sounds), else the build's own.
std::string FindSoundsDir();
// The process's bank, made on first use over FindSoundsDir() and shared.
const SoundBank& GetSoundBank();

}  // namespace game
