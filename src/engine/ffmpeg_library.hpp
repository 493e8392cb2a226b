// FFmpeg, loaded when the first video is opened rather than linked into the game: its libraries
// and everything they pull in would cost every start tens of milliseconds for a clip few runs play.
//
// The libraries are opened by the major versions of the headers the build compiled against
// (libavformat.so.<LIBAVFORMAT_VERSION_MAJOR> and so on), so the table's types and the structures
// the caller reads match the loaded code. A machine without them plays no videos and says why.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <string>
#include <vector>

namespace engine {

// The functions the video player calls, library by library (in load order: each needs the
// ones before it).
#define PASSCHAIN_FFMPEG_AVUTIL(X) \
  X(av_strerror)                   \
  X(av_log_set_level)              \
  X(av_dict_set)                   \
  X(av_dict_free)                  \
  X(av_frame_alloc)                \
  X(av_frame_free)                 \
  X(av_frame_unref)                \
  X(av_frame_move_ref)
#define PASSCHAIN_FFMPEG_SWSCALE(X) \
  X(sws_getCachedContext)           \
  X(sws_scale)                      \
  X(sws_freeContext)
#define PASSCHAIN_FFMPEG_AVCODEC(X)   \
  X(av_packet_alloc)                  \
  X(av_packet_free)                   \
  X(av_packet_unref)                  \
  X(avcodec_find_decoder)             \
  X(avcodec_alloc_context3)           \
  X(avcodec_free_context)             \
  X(avcodec_parameters_to_context)    \
  X(avcodec_open2)                    \
  X(avcodec_send_packet)              \
  X(avcodec_receive_frame)            \
  X(avcodec_flush_buffers)
#define PASSCHAIN_FFMPEG_AVFORMAT(X) \
  X(avformat_open_input)             \
  X(avformat_close_input)            \
  X(avformat_find_stream_info)       \
  X(av_find_best_stream)             \
  X(av_read_frame)                   \
  X(av_seek_frame)

struct FFmpeg {
#define PASSCHAIN_FFMPEG_MEMBER(name) decltype(&::name) name = nullptr;
  PASSCHAIN_FFMPEG_AVUTIL(PASSCHAIN_FFMPEG_MEMBER)
  PASSCHAIN_FFMPEG_SWSCALE(PASSCHAIN_FFMPEG_MEMBER)
  PASSCHAIN_FFMPEG_AVCODEC(PASSCHAIN_FFMPEG_MEMBER)
  PASSCHAIN_FFMPEG_AVFORMAT(PASSCHAIN_FFMPEG_MEMBER)
#undef PASSCHAIN_FFMPEG_MEMBER

  // The loaded libraries' table, loading them on the first call; nullptr when one cannot be
  // loaded or lacks a function, with the reason in *why. The outcome is kept: later calls cost
  // nothing and say the same. Safe from any thread.
  static const FFmpeg* Load(std::string* why = nullptr);

  // The library files Load opens, in order: libavutil, libswscale, libavcodec, libavformat.
  static std::vector<std::string> LibraryNames();
  // Tests: open these files instead (a name that does not exist fails as on a machine without
  // FFmpeg) and forget the kept outcome; an empty list goes back to LibraryNames().
  static void SetLibraryNamesForTesting(std::vector<std::string> names);
};

}  // namespace engine
