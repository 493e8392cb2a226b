// The sound bank over the rendered sound files.
#include "game/audio/sound_bank.hpp"

#include <filesystem>
#include <iterator>

#include "engine/audio.hpp"
#include "engine/log.hpp"
#include "game/app/program_folders.hpp"

namespace fs = std::filesystem;

namespace game {

// Settles on a sound folder, then fills the bank piece by piece, from a file there or, failing
// that, from samples synthesized on the spot. The bank is built once and shared read-only.
std::string FindSoundsDir() {
  if (std::optional<std::string> dir = FindBesideProgram("sounds")) return *dir;
#ifdef PASSCHAIN_SOUND_DIR
  return PASSCHAIN_SOUND_DIR;
#else
  return "sounds";
#endif
}

SoundBank MakeSoundBank(const std::string& dir) {
  using Field = std::shared_ptr<engine::AudioClip> SoundBank::*;
  // Paired with kSoundPieces by index alone: entry 0 puts "SplashSting" into SplashScreen, so its
  // file is SplashSting.wav.
  static constexpr Field kFields[] = {&SoundBank::SplashScreen,  &SoundBank::MenusMusic, &SoundBank::GamePlayMusic,
                                      &SoundBank::LevelComplete, &SoundBank::LevelFailed, &SoundBank::CountDown,
                                      &SoundBank::ButtonPress,   &SoundBank::VirtualItemPurchase,
                                      &SoundBank::CrowdCheer};
  // Catches a missing or extra entry but not two swapped ones, which would compile and play the
  // wrong sounds.
  static_assert(std::size(kFields) == std::size(kSoundPieces), "one piece per field of the bank");
  SoundBank bank;
  for (size_t i = 0; i < std::size(kFields); ++i) {
    const SoundPiece& piece = kSoundPieces[i];
    const std::string file = (fs::path(dir) / (std::string(piece.name) + ".wav")).string();
    auto clip = engine::AudioClip::OpenWav(file);  // warns when it cannot
    if (clip) {
      clip->name = piece.name;
    } else {
      engine::Log::Warning(std::string("Synthesizing sound ") + piece.name + " in place of " + file);
      // The generators count their samples at kSoundSampleRate, so another rate here would shift
      // pitch and length.
      clip = engine::AudioClip::FromSamples(piece.name, piece.synth(), kSoundSampleRate);
    }
    bank.*kFields[i] = std::move(clip);
  }
  return bank;
}

const SoundBank& GetSoundBank() {
  // Initialized by the first call, even with several threads; sound files added later go unnoticed
  // until a restart.
  static const SoundBank bank = MakeSoundBank(FindSoundsDir());
  return bank;
}

}  // namespace game
