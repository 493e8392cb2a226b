// Encodes raw RGB frames read from standard input into an MP4 file (MPEG-4 Part 2 video, no
// sound): the demo catalog's sample house-ad videos are drawn by make_sample_creatives.py and
// written with this tool.
//
//   sample-video-encoder OUT.mp4 WIDTH HEIGHT FPS < frames.rgb
//
// Every frame is WIDTH × HEIGHT × 3 bytes, rows top-down. Exit status 0 on success, 1 on a bad
// argument, 2 when FFmpeg refuses.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Checks the arguments, opens an MPEG-4 encoder and an MP4 container through FFmpeg, then takes
// each picture from standard input through colour conversion, the encoder and the muxer. The order
// is fixed: the encoder is opened before its parameters are copied to the stream, the header
// precedes all packets, and the encoder is flushed before the trailer. Once the arguments are
// accepted, each failure prints its reason and ends with status 2.
int Fail(const std::string& why) {
  std::fprintf(stderr, "sample-video-encoder: %s\n", why.c_str());
  return 2;
}

// Reads on until the buffer is full, since a pipe may deliver a frame in pieces. End of input and
// a read error both give false, and an incomplete last frame is dropped: at 16 x 16 a frame is 768
// bytes, so 1000 bytes yield one frame.
bool ReadFrame(std::vector<uint8_t>& rgb) {
  size_t have = 0;
  while (have < rgb.size()) {
    const size_t n = std::fread(rgb.data() + have, 1, rgb.size() - have, stdin);
    if (n == 0) return false;
    have += n;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: sample-video-encoder OUT.mp4 WIDTH HEIGHT FPS < frames.rgb\n");
    return 1;
  }
  const std::string path = argv[1];
  const int width = std::atoi(argv[2]), height = std::atoi(argv[3]), fps = std::atoi(argv[4]);
  // Text that is not a number becomes 0 in atoi and is refused here. Sizes must be even because
  // YUV420P stores colour at half the width and height.
  if (width < 16 || height < 16 || width > 1920 || height > 1080 || width % 2 || height % 2 || fps < 1 || fps > 60) {
    std::fprintf(stderr, "sample-video-encoder: WIDTH and HEIGHT must be even, 16..1920 x 16..1080; FPS 1..60\n");
    return 1;
  }

  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
  if (!codec) return Fail("this FFmpeg has no MPEG-4 encoder");
  AVFormatContext* out = nullptr;
  if (avformat_alloc_output_context2(&out, nullptr, "mp4", path.c_str()) < 0 || !out)
    return Fail("cannot create an MP4 container");
  AVStream* stream = avformat_new_stream(out, nullptr);
  AVCodecContext* enc = avcodec_alloc_context3(codec);
  if (!stream || !enc) return Fail("out of memory");
  enc->width = width;
  enc->height = height;
  // One tick per frame, so a timestamp is simply the frame number: frame 50 at 25 fps is shown at
  // 2 s.
  enc->time_base = {1, fps};
  enc->framerate = {fps, 1};
  enc->pix_fmt = AV_PIX_FMT_YUV420P;
  enc->gop_size = fps;  // a key frame every second
  enc->bit_rate = 600000;
  // Must be set before the encoder is opened; the container then gets the codec's setup data once,
  // in its header.
  if (out->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(enc, codec, nullptr) < 0) return Fail("cannot open the encoder");
  if (avcodec_parameters_from_context(stream->codecpar, enc) < 0) return Fail("cannot describe the stream");
  // Only a request: writing the header may choose a finer time base, which is why drain rescales
  // every packet.
  stream->time_base = enc->time_base;
  if (avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) return Fail("cannot write " + path);
  if (avformat_write_header(out, nullptr) < 0) return Fail("cannot write the MP4 header");

  SwsContext* sws = sws_getContext(width, height, AV_PIX_FMT_RGB24, width, height, AV_PIX_FMT_YUV420P, SWS_BICUBIC,
                                   nullptr, nullptr, nullptr);
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  if (!sws || !frame || !packet) return Fail("out of memory");
  frame->width = width;
  frame->height = height;
  frame->format = enc->pix_fmt;
  if (av_frame_get_buffer(frame, 0) < 0) return Fail("out of memory");

  auto drain = [&]() -> bool {
    for (;;) {
      const int r = avcodec_receive_packet(enc, packet);
      // The encoder wants more input, or is fully flushed; neither is an error.
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
      if (r < 0) return false;
      av_packet_rescale_ts(packet, enc->time_base, stream->time_base);
      packet->stream_index = stream->index;
      if (av_interleaved_write_frame(out, packet) < 0) return false;
    }
  };

  std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
  int64_t count = 0;
  while (ReadFrame(rgb)) {
    // The encoder may still hold the previous picture's buffer; this gives the frame its own copy
    // before it is overwritten.
    if (av_frame_make_writable(frame) < 0) return Fail("cannot write a frame");
    const uint8_t* src[1] = {rgb.data()};
    const int srcStride[1] = {width * 3};
    sws_scale(sws, src, srcStride, 0, height, frame->data, frame->linesize);
    frame->pts = count++;
    if (avcodec_send_frame(enc, frame) < 0 || !drain()) return Fail("encoding failed");
  }
  if (count == 0) return Fail("no frames on standard input");
  // A null frame starts the flush, so packets the encoder held back are written before the
  // trailer.
  if (avcodec_send_frame(enc, nullptr) < 0 || !drain()) return Fail("encoding failed");
  if (av_write_trailer(out) < 0) return Fail("cannot finish " + path);

  av_packet_free(&packet);
  av_frame_free(&frame);
  sws_freeContext(sws);
  avcodec_free_context(&enc);
  avio_closep(&out->pb);
  avformat_free_context(out);
  std::printf("sample-video-encoder: %s: %lld frames of %d x %d at %d fps\n", path.c_str(),
              static_cast<long long>(count), width, height, fps);
  return 0;
}
