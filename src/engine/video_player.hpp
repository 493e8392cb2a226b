// Plays a local video file on a component: the clock, the end-of-clip event, and the picture
// of the current moment as a texture. Decoding uses FFmpeg and is lazy: its libraries are loaded
// by the first Play() (engine/ffmpeg_library.hpp; where they are missing no clip opens), the
// container is opened by Play() (enough to know the length, which is all headless runs need),
// frames are decoded only when a renderer asks for currentFrame(). The sound track is not played.
//
// Output: a renderer calls PresentFrame() on every live player before it draws, which shows the
// current picture in targetImage; nothing is decoded in a run that draws nothing.
//
// Time runs on unscaled (real) seconds while the component is live and playing, so a paused
// game (time scale 0) does not freeze an ad's video. Disabling the component stops it.
#pragma once

#include <memory>
#include <string>

#include "engine/component.hpp"
#include "engine/event.hpp"
#include "engine/texture.hpp"

namespace engine {

class RawImage;

class VideoPlayer : public Component {
 public:
  VideoPlayer();
  ~VideoPlayer() override;

  // The clip: "file:///abs/path.mp4" or a plain path. Other schemes (http, ...) are refused.
  std::string url;
  // Largest width or height of a picture the player decodes. A stream that declares more is not
  // opened, and the decoder refuses frames past it, so a small file cannot make it allocate
  // gigabytes.
  static constexpr int kMaxSide = 4096;
  bool isLooping = false;    // wrap to the start at the end instead of stopping
  bool playOnAwake = false;  // Play() whenever the component becomes live
  Ref<RawImage> targetImage;  // the surface the picture is shown on; empty: not shown
  // Raised when playback reaches the end of the clip, and on every wrap while looping. The
  // player's state is already updated (stopped at the end, or wrapped) when handlers run, so a
  // handler may set a new url and Play() it.
  Event<VideoPlayer&> loopPointReached;

  // Opens `url` if it is not open yet (a new url reopens) and plays from the current time (the
  // start, or where Pause left it). A file that cannot be opened logs a warning and stays stopped.
  void Play();
  void Pause();  // holds the current time
  void Stop();   // back to the start, not playing
  bool isPlaying() const { return playing_; }
  bool isPaused() const { return paused_; }
  bool isPrepared() const;  // the container is open
  // The last Play() (or a decode since) found the file itself unusable: not a video it can
  // play, no video stream, no length, or pictures over kMaxSide. False when the clip plays, or
  // when it failed for another reason (a refused url, FFmpeg missing).
  bool unplayable() const { return unplayable_; }

  double length() const { return length_; }  // seconds; 0 until opened
  double time() const { return time_; }      // seconds into the clip
  void SetTime(double seconds);              // clamped to 0..length
  int width() const;                         // pixels of the video stream; 0 until opened
  int height() const;

  // The picture at time(), decoding up to it; nullptr until opened or before the first frame.
  // The texture object is reused; its `version` changes with every new picture.
  std::shared_ptr<Texture> currentFrame();
  // Puts currentFrame() into targetImage (when both exist and the clip is open). For renderers.
  void PresentFrame();

  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  struct Decoder;
  bool Open();
  void Close();

  std::unique_ptr<Decoder> dec_;
  std::string openedUrl_;
  double length_ = 0;
  double time_ = 0;
  bool playing_ = false;
  bool paused_ = false;
  bool unplayable_ = false;
};

}  // namespace engine
