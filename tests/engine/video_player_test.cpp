// Video playback on the headless clock, end-of-clip events, decoded frames and refused sources.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/ffmpeg_library.hpp"
#include "engine/log.hpp"
#include "engine/runtime.hpp"
#include "engine/video_player.hpp"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// One frame at 60 per second. Run turns seconds into steps of this length, so the tests advance
// the player's clock without waiting for real time.
constexpr double kDt = 1.0 / 60;

// Writes `frames` flat grey pictures of width × height at 10 frames per second (MJPEG in AVI):
// frame i has grey level 20 + 20 × i. Returns false when this FFmpeg cannot write it.
bool WriteTestVideo(const std::string& path, int frames, int width = 32, int height = 24) {
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
  AVFormatContext* out = nullptr;
  if (!codec || avformat_alloc_output_context2(&out, nullptr, "avi", path.c_str()) < 0) return false;
  AVStream* st = avformat_new_stream(out, nullptr);
  AVCodecContext* enc = avcodec_alloc_context3(codec);
  enc->width = width;
  enc->height = height;
  enc->time_base = {1, 10};
  enc->framerate = {10, 1};
  enc->pix_fmt = AV_PIX_FMT_YUVJ420P;
  bool ok = avcodec_open2(enc, codec, nullptr) >= 0 && avcodec_parameters_from_context(st->codecpar, enc) >= 0;
  st->time_base = enc->time_base;
  ok = ok && avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(out, nullptr) >= 0;
  AVFrame* f = av_frame_alloc();
  AVPacket* pkt = av_packet_alloc();
  f->width = enc->width;
  f->height = enc->height;
  f->format = enc->pix_fmt;
  ok = ok && av_frame_get_buffer(f, 0) >= 0;
  auto drain = [&] {
    while (avcodec_receive_packet(enc, pkt) == 0) {
      av_packet_rescale_ts(pkt, enc->time_base, st->time_base);
      pkt->stream_index = st->index;
      av_interleaved_write_frame(out, pkt);
    }
  };
  for (int i = 0; ok && i < frames; ++i) {
    av_frame_make_writable(f);
    for (int y = 0; y < f->height; ++y) memset(f->data[0] + y * f->linesize[0], 20 + 20 * i, size_t(f->width));
    for (int p = 1; p <= 2; ++p)
      for (int y = 0; y < f->height / 2; ++y) memset(f->data[p] + y * f->linesize[p], 128, size_t(f->width / 2));
    f->pts = i;
    ok = avcodec_send_frame(enc, f) >= 0;
    drain();
  }
  avcodec_send_frame(enc, nullptr);
  drain();
  if (ok) av_write_trailer(out);
  av_packet_free(&pkt);
  av_frame_free(&f);
  avcodec_free_context(&enc);
  avio_closep(&out->pb);
  avformat_free_context(out);
  return ok;
}

// Each test gets a fresh runtime, one player and a count of its end events. The tests drive the
// player by stepping rt and read the result from ends and the player's state.
class VideoPlayerTest : public ::testing::Test {
 protected:
  VideoPlayerTest() {
    // The process id keeps test processes that run side by side out of each other's directory.
    dir_ = fs::temp_directory_path() / ("passchain-video-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    player = SceneObject::Create("VideoAd")->AddComponent<VideoPlayer>();
    player->loopPointReached.Add([this](VideoPlayer&) { ++ends; });
  }
  ~VideoPlayerTest() override {
    // The error_code form reports a failed removal without throwing, which a destructor must not
    // do.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // Gives the path of the ten-picture clip, writing it on first use. An empty string means that it
  // could not be written, and the callers then skip their test.
  std::string Clip() {
    const std::string path = (dir_ / "clip.avi").string();
    if (!fs::exists(path) && !WriteTestVideo(path, 10)) return {};
    return path;
  }
  void Run(double seconds) {
    // Adding 0.5 rounds to the nearest step count. Without it, 0.9 s could come out a hair below
    // 54 steps and be cut to 53.
    for (int i = 0, n = int(seconds / kDt + 0.5); i < n; ++i) rt.Step(kDt);
  }
  fs::path dir_;
  Runtime rt;
  VideoPlayer* player;
  int ends = 0;
};

TEST_F(VideoPlayerTest, ReachesTheEndOnTimeAndStops) {
  const std::string clip = Clip();
  if (clip.empty()) GTEST_SKIP() << "this FFmpeg cannot write the test clip";
  player->url = "file://" + clip;
  player->Play();
  ASSERT_TRUE(player->isPlaying());
  EXPECT_NEAR(player->length(), 1.0, 0.01);
  rt.Step(kDt);  // the component's first frame starts the clock
  // 54 steps bring the clock to 0.9 s, short of the 1.0 s end. The next 12 steps cross it, and the
  // last second shows that a stopped player raises no second event.
  Run(0.9);
  EXPECT_EQ(ends, 0);
  EXPECT_TRUE(player->isPlaying());
  Run(0.2);
  EXPECT_EQ(ends, 1);
  EXPECT_FALSE(player->isPlaying());
  Run(1.0);
  EXPECT_EQ(ends, 1);
}

TEST_F(VideoPlayerTest, LoopingRaisesTheEventOnEveryWrap) {
  const std::string clip = Clip();
  if (clip.empty()) GTEST_SKIP() << "this FFmpeg cannot write the test clip";
  player->url = clip;  // a plain path works too
  player->isLooping = true;
  player->Play();
  rt.Step(kDt);
  Run(2.5);
  // 2.5 s of a 1.0 s clip passes the end at 1.0 and 2.0, which leaves the position at 0.5.
  EXPECT_EQ(ends, 2);
  EXPECT_TRUE(player->isPlaying());
  EXPECT_NEAR(player->time(), 0.5, 0.02);

  // A handler can chain the next clip: the player is already wrapped when it runs.
  player->isLooping = false;
  player->loopPointReached.Add([](VideoPlayer& p) { p.Play(); });
  // From 0.5 s this reaches the end after another 0.5 s. Looping is off, so the player is still
  // playing afterwards because the handler called Play.
  Run(0.6);
  EXPECT_EQ(ends, 3);
  EXPECT_TRUE(player->isPlaying());
}

TEST_F(VideoPlayerTest, CurrentFrameShowsThePictureOfTheMoment) {
  const std::string clip = Clip();
  if (clip.empty()) GTEST_SKIP() << "this FFmpeg cannot write the test clip";
  player->url = clip;
  player->Play();
  // Reads the centre pixel and scales its 0 to 1 red value back to a byte level. Without a texture
  // it gives -1, which lies outside the tolerance of the expected levels.
  auto grey = [&] {
    auto tex = player->currentFrame();
    return tex ? int(tex->GetPixel(16, 12).r * 255 + 0.5f) : -1;
  };
  // JPEG is lossy, hence a tolerance. At 6 it stays below half the step of 20 between pictures, so
  // a neighbouring picture cannot pass.
  EXPECT_NEAR(grey(), 20, 6);
  auto tex = player->currentFrame();
  ASSERT_NE(tex, nullptr);
  EXPECT_EQ(tex->width, 32);
  EXPECT_EQ(tex->height, 24);
  player->SetTime(0.55);  // frame 5
  // Read after SetTime but before grey() asks for the picture. The version must grow in between,
  // so the texture is updated by currentFrame, not by the seek.
  const uint64_t version = tex->version;
  EXPECT_NEAR(grey(), 120, 6);
  EXPECT_GT(tex->version, version);
  EXPECT_EQ(player->currentFrame(), tex);  // one texture, updated in place
  player->SetTime(0.25);  // back: frame 2
  EXPECT_NEAR(grey(), 60, 6);
}

TEST_F(VideoPlayerTest, RefusedOrMissingSourcesWarnAndStayStopped) {
  const std::string missing = (dir_ / "missing.mp4").string();
  // A playlist that would have the player read another file on the disk.
  const std::string real = (dir_ / "real.avi").string();
  ASSERT_TRUE(WriteTestVideo(real, 10));
  const std::string playlist = (dir_ / "list.mp4").string();
  std::ofstream(playlist) << "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\n" << real << "\n#EXT-X-ENDLIST\n";
  // Files that are no video, and one whose pictures are wider than the player decodes.
  const std::string page = (dir_ / "page.mp4").string();
  std::ofstream(page) << "<!DOCTYPE html><html><body>Back soon</body></html>\n";
  const std::string wide = (dir_ / "wide.avi").string();
  ASSERT_TRUE(WriteTestVideo(wide, 2, VideoPlayer::kMaxSide + 8, 16));
  // A container that says 32 x 32 over pictures of 4200 x 4200: the decoder refuses them.
  const std::string liar = (dir_ / "liar.avi").string();
  ASSERT_TRUE(WriteTestVideo(liar, 1, 4200, 4200));
  {
    std::fstream f(liar, std::ios::in | std::ios::out | std::ios::binary);
    std::string head(4096, '\0');
    f.read(head.data(), std::streamsize(head.size()));
    const std::string size("\x68\x10\0\0", 4), small("\x20\0\0\0", 4);
    int patched = 0;
    for (size_t at = head.find(size); at != std::string::npos; at = head.find(size, at + 4), ++patched)
      head.replace(at, 4, small);
    ASSERT_GE(patched, 2);
    f.seekp(0);
    f.write(head.data(), std::streamsize(head.size()));
  }
  struct Case {
    std::string url;
    std::string warningPart;
    bool unplayable;  // the file's own fault
  };
  const Case cases[] = {
      {missing, "missing.mp4", false},
      {"file://" + missing, "missing.mp4", false},
      {"http://example.invalid/ad.mp4", "only local files", false},
      {"concat:" + missing + "|" + missing, "concat:", false},
      {playlist, "list.mp4", true},
      {"", "empty url", false},
      {page, "page.mp4", true},
      {wide, "its pictures are 4104 x 16 pixels; the limit is 4096 a side", true},
      {liar, "the size of its pictures is unknown or over the limit of 4096 a side", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    LogCapture log;
    player->url = c.url;
    player->Play();
    EXPECT_FALSE(player->isPlaying());
    EXPECT_FALSE(player->isPrepared());
    EXPECT_EQ(player->currentFrame(), nullptr);
    EXPECT_TRUE(log.ContainsPart(c.warningPart)) << (log.lines().empty() ? "" : log.lines()[0].text);
    EXPECT_EQ(player->unplayable(), c.unplayable);
    Run(0.1);
    EXPECT_EQ(ends, 0);
  }
}

// The game does not link FFmpeg: the player loads it by the names the headers give, and a
// machine without it (or with a library that lacks a function) plays nothing and says why.
TEST_F(VideoPlayerTest, WithoutFFmpegNoClipOpensAndTheWarningSaysWhy) {
  const std::string clip = Clip();
  if (clip.empty()) GTEST_SKIP() << "this FFmpeg cannot write the test clip";
  const std::vector<std::string> real = FFmpeg::LibraryNames();
  struct Case {
    const char* name;
    std::vector<std::string> libraries;
    std::string reasonPart;
  };
  const Case cases[] = {
      {"no libavutil", {"libavutil-passchain-missing.so", real[1], real[2], real[3]}, "libavutil-passchain-missing.so"},
      {"no libavformat",
       {real[0], real[1], real[2], "libavformat-passchain-missing.so"},
       "libavformat-passchain-missing.so"},
      {"a library without the functions", {real[0], real[1], real[2], real[0]}, "lacks avformat_open_input"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Changing the names also discards an earlier successful load, since the Load below must fail
    // even if FFmpeg was already in use.
    FFmpeg::SetLibraryNamesForTesting(c.libraries);
    std::string why;
    EXPECT_EQ(FFmpeg::Load(&why), nullptr);
    EXPECT_NE(why.find(c.reasonPart), std::string::npos) << why;
    LogCapture log;
    player->url = clip;
    player->Play();
    EXPECT_FALSE(player->isPlaying());
    EXPECT_FALSE(player->isPrepared());
    EXPECT_EQ(player->currentFrame(), nullptr);
    EXPECT_TRUE(log.ContainsPart("Cannot open video " + clip + ": FFmpeg cannot be loaded"));
    EXPECT_TRUE(log.ContainsPart(c.reasonPart));
    Run(0.1);
    EXPECT_EQ(ends, 0);
  }
  // Once the libraries are there, the same player plays.
  FFmpeg::SetLibraryNamesForTesting({});
  // The url is still the clip from the last case, so this also shows that a failed open leaves the
  // player usable.
  player->Play();
  EXPECT_TRUE(player->isPlaying());
  EXPECT_NE(player->currentFrame(), nullptr);
}

// The names come from the headers the build compiled against: the loaded functions are the
// ones this test program links.
TEST(FFmpegLibraryTest, LoadsTheLibrariesTheBuildCompiledAgainst) {
  std::string why;
  const FFmpeg* ff = FFmpeg::Load(&why);
  ASSERT_NE(ff, nullptr) << why;
  // Equal addresses mean that the loader found the library already mapped into this process. A
  // second copy or another release would have its functions elsewhere.
  EXPECT_EQ(ff->av_frame_alloc, &::av_frame_alloc);
  EXPECT_EQ(ff->avcodec_open2, &::avcodec_open2);
  EXPECT_EQ(ff->avformat_open_input, &::avformat_open_input);
  EXPECT_EQ(FFmpeg::Load(), ff);  // loaded once
}

}  // namespace
