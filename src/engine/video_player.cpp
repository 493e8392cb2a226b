// Video playback with FFmpeg (loaded on the first open): container and length on Play, frames
// on demand.
#include "engine/video_player.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "engine/ffmpeg_library.hpp"
#include "engine/log.hpp"
#include "engine/scene_object.hpp"
#include "engine/time.hpp"
#include "engine/ui.hpp"

namespace engine {
namespace {

// Plays a local video file by running a clock and decoding pictures only when one is asked for.
// Play opens the container through Open, Update advances time_ and reports the end of the clip,
// and currentFrame brings the decoder up to that clock. Stop and SetTime merely move time_; the
// seek this may need happens in the next currentFrame call. Decoder owns the FFmpeg objects and
// the texture, and its codec is opened on the first frame request. Picture times are seconds from
// the stream's start, and kNoPts means no picture has been chosen since opening or seeking.
constexpr double kNoPts = -std::numeric_limits<double>::infinity();
constexpr double kSeekAhead = 2.0;  // seconds behind the clock before a forward seek beats decoding
constexpr int kMaxWrapsPerFrame = 4;

std::string AvError(const FFmpeg* ff, int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  ff->av_strerror(code, buf, sizeof(buf));
  return buf;
}

// Returns -1 for anything but a hex digit, which LocalPath tests before combining two digits.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The local file a URL names, or nothing for anything but a local file.
std::optional<std::string> LocalPath(const std::string& url) {
  const size_t sep = url.find("://");
  // Text without a scheme is taken as a path exactly as written, so a percent sign in it is not
  // decoded.
  if (sep == std::string::npos) return url.empty() ? std::nullopt : std::optional<std::string>(url);
  std::string scheme = url.substr(0, sep);
  // The cast matters because tolower is undefined for negative char values.
  for (char& c : scheme) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (scheme != "file") return std::nullopt;
  std::string rest = url.substr(sep + 3);
  if (rest.rfind("localhost/", 0) == 0) rest.erase(0, 9);
  if (rest.empty() || rest.front() != '/') return std::nullopt;  // a file on another host
  std::string path;
  for (size_t i = 0; i < rest.size(); ++i) {
    // "%20" becomes 2 * 16 + 0 = 32, a space. An incomplete or non-hex escape is copied literally.
    if (rest[i] == '%' && i + 2 < rest.size() && HexValue(rest[i + 1]) >= 0 && HexValue(rest[i + 2]) >= 0) {
      path += char(HexValue(rest[i + 1]) * 16 + HexValue(rest[i + 2]));
      i += 2;
    } else {
      path += rest[i];
    }
  }
  return path;
}

// Decoder options that hold every picture to the player's size cap, whatever the stream
// claims: the decoder refuses a larger frame before allocating it.
AVDictionary* CapOptions(const FFmpeg* ff) {
  AVDictionary* opts = nullptr;
  const std::string pixels = std::to_string(int64_t(VideoPlayer::kMaxSide) * VideoPlayer::kMaxSide);
  ff->av_dict_set(&opts, "max_pixels", pixels.c_str(), 0);
  return opts;
}

}  // namespace

struct VideoPlayer::Decoder {
  explicit Decoder(const FFmpeg* table) : ff(table) {}
  const FFmpeg* ff;
  AVFormatContext* fmt = nullptr;
  AVCodecContext* codec = nullptr;
  SwsContext* sws = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* pending = nullptr;    // decoded, not yet due
  AVFrame* candidate = nullptr;  // the latest frame that is due
  int stream = -1;
  bool hasPending = false;
  bool flushed = false;  // the end of the file was handed to the decoder
  bool codecFailed = false;
  // Never later than the clock at the time of choosing; currentFrame compares it with the clock to
  // decide on a seek.
  double shownPts = kNoPts;
  std::shared_ptr<Texture> texture;

  ~Decoder() {
    ff->av_frame_free(&pending);
    ff->av_frame_free(&candidate);
    ff->av_packet_free(&packet);
    ff->sws_freeContext(sws);
    ff->avcodec_free_context(&codec);
    ff->avformat_close_input(&fmt);
  }

  // Subtracts the stream's start time so that clips which do not begin at zero still match time_.
  // With a time base of 1/90000, a start of 3000 and a stamp of 93000 give 1.0 second. A frame
  // with no stamp counts as time 0 and is therefore due at once.
  double PtsOf(const AVFrame* f) const {
    const AVStream* s = fmt->streams[stream];
    int64_t ts = f->best_effort_timestamp;
    if (ts == AV_NOPTS_VALUE) ts = f->pts;
    if (ts == AV_NOPTS_VALUE) return 0;
    if (s->start_time != AV_NOPTS_VALUE) ts -= s->start_time;
    return double(ts) * av_q2d(s->time_base);
  }

  bool OpenCodec(const std::string& name) {
    if (codec) return true;
    if (codecFailed) return false;
    codecFailed = true;
    const AVCodecParameters* par = fmt->streams[stream]->codecpar;
    const AVCodec* dec = ff->avcodec_find_decoder(par->codec_id);
    if (!dec) {
      Log::Warning("Cannot decode video " + name + ": no decoder for its codec");
      return false;
    }
    codec = ff->avcodec_alloc_context3(dec);
    int r = codec ? ff->avcodec_parameters_to_context(codec, par) : AVERROR(ENOMEM);
    AVDictionary* opts = CapOptions(ff);
    if (r >= 0) r = ff->avcodec_open2(codec, dec, &opts);
    ff->av_dict_free(&opts);
    if (r < 0) {
      Log::Warning("Cannot decode video " + name + ": " + AvError(ff, r));
      ff->avcodec_free_context(&codec);
      return false;
    }
    packet = ff->av_packet_alloc();
    pending = ff->av_frame_alloc();
    candidate = ff->av_frame_alloc();
    codecFailed = !(packet && pending && candidate);
    return !codecFailed;
  }

  // Decodes the next picture into `pending`; false at the end of the stream or on an error.
  bool DecodeNext() {
    for (int guard = 0; guard < 100000; ++guard) {
      // Asks for output before feeding input, because one packet may yield no picture or several.
      const int r = ff->avcodec_receive_frame(codec, pending);
      if (r == 0) return true;
      // EAGAIN means the decoder wants more input. After the flush no more will come, and any
      // other code is the end or an error.
      if (r != AVERROR(EAGAIN) || flushed) return false;
      const int rd = ff->av_read_frame(fmt, packet);
      if (rd < 0) {
        // A null packet starts draining, so pictures the decoder still holds back come out on the
        // next rounds. A read error is handled like the end of the file.
        ff->avcodec_send_packet(codec, nullptr);
        flushed = true;
        continue;
      }
      if (packet->stream_index == stream) ff->avcodec_send_packet(codec, packet);
      // Every packet read must be released, including those of audio and other streams.
      ff->av_packet_unref(packet);
    }
    return false;
  }

  void Seek(double seconds) {
    const AVStream* s = fmt->streams[stream];
    // The reverse of PtsOf: seconds to stream units, with the start time added back.
    int64_t ts = int64_t(seconds / av_q2d(s->time_base));
    if (s->start_time != AV_NOPTS_VALUE) ts += s->start_time;
    // The backward flag asks for a key frame at or before the target, from which currentFrame
    // decodes forward to the exact time.
    ff->av_seek_frame(fmt, stream, ts, AVSEEK_FLAG_BACKWARD);
    // Discards pictures from the old position and lets a drained decoder accept packets again,
    // which is why flushed is cleared too.
    ff->avcodec_flush_buffers(codec);
    flushed = false;
    hasPending = false;
    shownPts = kNoPts;
    ff->av_frame_unref(candidate);
  }

  void Show(const AVFrame* f, const std::string& name) {
    const int w = f->width, h = f->height;
    if (w <= 0 || h <= 0 || w > VideoPlayer::kMaxSide || h > VideoPlayer::kMaxSide) return;
    sws = ff->sws_getCachedContext(sws, w, h, AVPixelFormat(f->format), w, h, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr,
                               nullptr, nullptr);
    if (!sws) return;
    if (!texture) texture = std::make_shared<Texture>();
    if (texture->name.empty()) texture->name = name;
    if (texture->width != w || texture->height != h) {
      texture->width = w;
      texture->height = h;
      texture->pixels.assign(size_t(w) * size_t(h) * 4, 0);
    }
    uint8_t* dst[4] = {texture->pixels.data(), nullptr, nullptr, nullptr};
    int dstStride[4] = {w * 4, 0, 0, 0};
    ff->sws_scale(sws, f->data, f->linesize, 0, h, dst, dstStride);
    texture->MarkChanged();
  }
};

VideoPlayer::VideoPlayer() = default;
VideoPlayer::~VideoPlayer() = default;

bool VideoPlayer::isPrepared() const { return dec_ != nullptr; }
// Read from the container's parameters, so the size is available after Open even before the codec
// exists.
int VideoPlayer::width() const { return dec_ ? dec_->fmt->streams[dec_->stream]->codecpar->width : 0; }
int VideoPlayer::height() const { return dec_ ? dec_->fmt->streams[dec_->stream]->codecpar->height : 0; }

void VideoPlayer::Close() {
  dec_.reset();
  openedUrl_.clear();
  length_ = 0;
  time_ = 0;
}

bool VideoPlayer::Open() {
  Close();
  unplayable_ = false;
  const std::optional<std::string> path = LocalPath(url);
  if (!path) {
    Log::Warning("Video player '" + gameObject().name() + "' refused " + (url.empty() ? std::string("an empty url") : url) +
                 ": only local files can be played");
    return false;
  }
  std::string why;
  const FFmpeg* ff = FFmpeg::Load(&why);
  if (!ff) {
    Log::Warning("Cannot open video " + url + ": FFmpeg cannot be loaded (" + why + ")");
    return false;
  }
  static const bool quiet = [ff] {
    ff->av_log_set_level(AV_LOG_ERROR);
    return true;
  }();
  (void)quiet;
  auto d = std::make_unique<Decoder>(ff);
  // Only the file protocol: a path must never make FFmpeg reach the network or run a protocol
  // named inside a playlist.
  AVDictionary* opts = nullptr;
  ff->av_dict_set(&opts, "protocol_whitelist", "file", 0);
  // Plain video containers only: a playlist or concatenation file would read other files.
  ff->av_dict_set(&opts, "format_whitelist", "mov,mp4,matroska,webm,avi", 0);
  int r = ff->avformat_open_input(&d->fmt, ("file:" + *path).c_str(), nullptr, &opts);
  ff->av_dict_free(&opts);
  // The sizes the container declares are checked before anything is decoded.
  for (unsigned i = 0; r >= 0 && i < d->fmt->nb_streams; ++i) {
    const AVCodecParameters* par = d->fmt->streams[i]->codecpar;
    if (par->codec_type != AVMEDIA_TYPE_VIDEO || (par->width <= kMaxSide && par->height <= kMaxSide)) continue;
    unplayable_ = true;
    Log::Warning("Cannot play video " + url + ": its pictures are " + std::to_string(par->width) + " x " +
                 std::to_string(par->height) + " pixels; the limit is " + std::to_string(kMaxSide) + " a side");
    return false;
  }
  if (r >= 0) {
    // Reading the stream information decodes the first frames: the decoders it opens are held
    // to the size cap as well.
    std::vector<AVDictionary*> streamOpts(d->fmt->nb_streams, nullptr);
    for (AVDictionary*& o : streamOpts) o = CapOptions(ff);
    r = ff->avformat_find_stream_info(d->fmt, streamOpts.empty() ? nullptr : streamOpts.data());
    for (AVDictionary*& o : streamOpts) ff->av_dict_free(&o);
  }
  // A file that opened, or that FFmpeg could not read as a video, is the file's fault; one
  // that could not be reached at all (missing, no access, out of descriptors) is not.
  unplayable_ = d->fmt || (r != AVERROR(ENOENT) && r != AVERROR(EACCES) && r != AVERROR(EMFILE) &&
                           r != AVERROR(ENFILE) && r != AVERROR(EIO) && r != AVERROR(ENOMEM));
  if (r < 0) {
    Log::Warning("Cannot open video " + url + ": " + AvError(ff, r));
    return false;
  }
  unplayable_ = true;  // from here on, a failure is the file's
  d->stream = ff->av_find_best_stream(d->fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (d->stream < 0) {
    Log::Warning("Cannot open video " + url + ": it holds no video stream");
    return false;
  }
  const AVStream* s = d->fmt->streams[d->stream];
  const int w = s->codecpar->width, h = s->codecpar->height;
  if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) {
    Log::Warning("Cannot play video " + url + ": the size of its pictures is unknown or over the limit of " +
                 std::to_string(kMaxSide) + " a side");
    return false;
  }
  double len = 0;
  if (d->fmt->duration != AV_NOPTS_VALUE && d->fmt->duration > 0)
    len = double(d->fmt->duration) / AV_TIME_BASE;
  else if (s->duration != AV_NOPTS_VALUE && s->duration > 0)
    len = double(s->duration) * av_q2d(s->time_base);
  if (!(len > 0) || !std::isfinite(len)) {
    Log::Warning("Cannot play video " + url + ": its length is unknown");
    return false;
  }
  unplayable_ = false;
  dec_ = std::move(d);
  openedUrl_ = url;
  length_ = len;
  time_ = 0;
  return true;
}

// Reopens only when nothing is open or url has changed. Otherwise it resumes from time_, which
// continues after Pause and starts over from the end of the clip.
void VideoPlayer::Play() {
  if (destroying()) return;
  if (!dec_ || openedUrl_ != url) {
    playing_ = paused_ = false;
    if (!Open()) return;
  }
  if (time_ >= length_) time_ = 0;
  playing_ = true;
  paused_ = false;
}

void VideoPlayer::Pause() {
  if (!playing_) return;
  playing_ = false;
  paused_ = true;
}

// Keeps the file open, so the next Play needs no Open unless url changes.
void VideoPlayer::Stop() {
  playing_ = paused_ = false;
  time_ = 0;
}

// Before a successful open the length is 0, so the time stays 0.
void VideoPlayer::SetTime(double seconds) { time_ = std::clamp(seconds, 0.0, length_); }

void VideoPlayer::OnEnable() {
  if (playOnAwake) Play();
}
void VideoPlayer::OnDisable() { Stop(); }

void VideoPlayer::Update() {
  if (!playing_ || length_ <= 0) return;
  time_ += Time::unscaledDelta();
  if (time_ < length_) return;
  // A handler may destroy this player, so the loop below tests this reference before touching any
  // member.
  Ref<VideoPlayer> self(this);
  if (!isLooping) {
    // The final state is set before the handler runs, so a handler that calls Play restarts from
    // 0.
    time_ = length_;
    playing_ = false;
    loopPointReached.Invoke(*this);
    return;
  }
  // Each wrap is an end of the clip; a very short clip wraps a few times at most per frame.
  int wraps = int(std::floor(time_ / length_));
  // A clip of 0.5 seconds with the clock at 3.2 has wrapped 6 times and continues at 0.2; the
  // handler is called 4 times.
  time_ = std::fmod(time_, length_);
  wraps = std::min(wraps, kMaxWrapsPerFrame);
  // Rechecked before each call, since a handler may destroy, pause or stop the player or turn
  // looping off.
  for (int i = 0; i < wraps && self && playing_ && isLooping; ++i) loopPointReached.Invoke(*this);
}

std::shared_ptr<Texture> VideoPlayer::currentFrame() {
  if (!dec_) return nullptr;
  Decoder& d = *dec_;
  if (!d.OpenCodec(url)) return d.texture;
  const double t = time_;
  constexpr double eps = 1e-4;
  // With a picture from 5.0 shown, a clock at 4.0 or 7.5 seeks, while 6.5 just decodes forward.
  // The small tolerance absorbs rounding.
  if (d.shownPts != kNoPts && (t + eps < d.shownPts || t > d.shownPts + kSeekAhead)) d.Seek(t);
  bool haveCandidate = false;
  for (int guard = 0; guard < 100000; ++guard) {
    if (!d.hasPending) {
      if (!d.DecodeNext()) break;
      d.hasPending = true;
    }
    const double pts = d.PtsOf(d.pending);
    // The first picture is shown even when it is stamped a little after the start.
    const bool nothingYet = d.shownPts == kNoPts && !haveCandidate;
    // A picture that is not due stays in pending for a later call.
    if (pts > t + eps && !nothingYet) break;
    d.ff->av_frame_unref(d.candidate);
    // Moving a reference needs an empty destination, hence the unref just before.
    d.ff->av_frame_move_ref(d.candidate, d.pending);
    d.hasPending = false;
    // If the first picture is stamped 0.04 while the clock is at 0, this stores 0. Keeping 0.04
    // would look like a backward jump and cause a seek on the next call.
    d.shownPts = std::min(pts, t);
    haveCandidate = true;
    if (pts > t + eps) break;
  }
  // Only the newest due picture is converted; those skipped while catching up cost decoding alone.
  // At the end of the stream the last picture stays in the texture.
  if (haveCandidate) d.Show(d.candidate, openedUrl_);
  return d.texture;
}

void VideoPlayer::PresentFrame() {
  RawImage* target = targetImage.get();
  if (!target || !dec_) return;
  // When no picture exists yet, the image keeps the texture it had.
  if (std::shared_ptr<Texture> frame = currentFrame()) target->texture = std::move(frame);
}

}  // namespace engine
