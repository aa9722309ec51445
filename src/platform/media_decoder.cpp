#include "platform/media_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/files.h"

namespace miravel::platform {

namespace {

// What a file may be. Only demuxers for plain audio files (and the
// MP4/QuickTime and ASF containers that m4a and wma files use): no playlists,
// no streaming formats, no concatenation, no image sequences.
constexpr const char* FORMAT_WHITELIST = "mp3,wav,asf,mov,aac,flac,ogg";
// The probe reads at most this much to learn the format and the stream's
// parameters; the rest of the file is read by the decoding thread.
constexpr const char* PROBE_BYTES = "65536";
constexpr const char* ANALYZE_MICROSECONDS = "200000";
constexpr int IO_BUFFER_BYTES = 32768;
// Sample rates and channel counts beyond these are not sound files anyone
// listens to; refusing them keeps the resampler's output per packet bounded.
constexpr int MIN_RATE = 4000;
constexpr int MAX_RATE = 768000;
constexpr int MAX_CHANNELS = 8;
// A stretch of packets that are all unusable ends the file.
constexpr int MAX_BAD_PACKETS = 64;
constexpr int MAX_SKIPPED_PACKETS = 256;

void quiet_ffmpeg() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

// The names of every audio decoder, as the probe's codec whitelist: the probe
// then never starts a picture or video decoder (a cover picture stays unread).
const std::string& audio_decoder_names() {
  static const std::string names = [] {
    std::string list;
    void* it = nullptr;
    while (const AVCodec* c = av_codec_iterate(&it)) {
      if (c->type != AVMEDIA_TYPE_AUDIO || !av_codec_is_decoder(c)) continue;
      if (!list.empty()) list += ',';
      list += c->name;
    }
    return list;
  }();
  return names;
}

// Nested opens (references to other files or URLs inside a container) are
// refused outright.
int refuse_nested_open(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) { return AVERROR(EPERM); }

int read_fd(void* opaque, std::uint8_t* buf, int size) {
  const int fd = *static_cast<int*>(opaque);
  for (;;) {
    const ssize_t n = ::read(fd, buf, static_cast<std::size_t>(size));
    if (n > 0) return static_cast<int>(n);
    if (n == 0) return AVERROR_EOF;
    if (errno != EINTR) return AVERROR(errno);
  }
}

std::int64_t seek_fd(void* opaque, std::int64_t offset, int whence) {
  const int fd = *static_cast<int*>(opaque);
  if (whence & AVSEEK_SIZE) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return AVERROR(errno);
    return st.st_size;
  }
  whence &= ~AVSEEK_FORCE;
  const off_t r = ::lseek(fd, static_cast<off_t>(offset), whence);
  return r < 0 ? AVERROR(errno) : static_cast<std::int64_t>(r);
}

bool sane_rate(int rate) { return rate >= MIN_RATE && rate <= MAX_RATE; }
bool sane_channels(int n) { return n >= 1 && n <= MAX_CHANNELS; }

void set_why(std::string* why, const char* text) {
  if (why) *why = text;
}

}  // namespace

struct MediaDecoder::Impl {
  std::string path;  // for the probe's look at the extension only
  int fd = -1;
  AVIOContext* io = nullptr;
  AVFormatContext* fmt = nullptr;
  AVCodecContext* dec = nullptr;
  SwrContext* swr = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  int stream = -1;
  bool input_done = false;
  // The input side the resampler was built for.
  int swr_rate = 0;
  int swr_format = -1;
  AVChannelLayout swr_layout{};
  // 64-bit float input comes out of the resampler as doubles, so that a
  // finite sample past the float range is limited instead of becoming an
  // infinity (and silence); `wide_out` holds them until they are narrowed.
  bool wide = false;
  std::vector<double> wide_out;

  ~Impl() {
    swr_free(&swr);
    av_channel_layout_uninit(&swr_layout);
    av_frame_free(&frame);
    av_packet_free(&packet);
    close_input();
    if (fd >= 0) ::close(fd);
  }

  void close_input() {
    avcodec_free_context(&dec);
    avformat_close_input(&fmt);
    if (io) {
      av_freep(&io->buffer);
      avio_context_free(&io);
    }
    stream = -1;
    input_done = false;
  }

  // Demuxer and decoder over the descriptor, from the file's first byte.
  // Going back to the start of a file builds them anew, so that every play
  // begins exactly as the first did (a seek back to the start leaves some
  // decoders with a different lead-in or without their end trimming).
  bool open_input(std::string* why) {
    close_input();
    if (::lseek(fd, 0, SEEK_SET) != 0) return false;
    // FFmpeg reads through our descriptor only: it never opens a path or URL.
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(IO_BUFFER_BYTES));
    if (!buffer) return false;
    io = avio_alloc_context(buffer, IO_BUFFER_BYTES, 0, &fd, read_fd, nullptr, seek_fd);
    if (!io) {
      av_free(buffer);
      return false;
    }
    AVFormatContext* f = avformat_alloc_context();
    if (!f) return false;
    f->pb = io;
    f->flags |= AVFMT_FLAG_CUSTOM_IO;
    f->io_open = refuse_nested_open;

    AVDictionary* options = nullptr;
    av_dict_set(&options, "format_whitelist", FORMAT_WHITELIST, 0);
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "codec_whitelist", audio_decoder_names().c_str(), 0);
    av_dict_set(&options, "probesize", PROBE_BYTES, 0);
    av_dict_set(&options, "analyzeduration", ANALYZE_MICROSECONDS, 0);
    av_dict_set(&options, "enable_drefs", "0", 0);
    const int opened = avformat_open_input(&f, path.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) {  // f was freed
      set_why(why, "not a sound file this program reads");
      return false;
    }
    fmt = f;
    bool any_audio = false;
    bool need_info = false;
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
      const AVCodecParameters* par = fmt->streams[i]->codecpar;
      if (par->codec_type != AVMEDIA_TYPE_AUDIO) {
        fmt->streams[i]->discard = AVDISCARD_ALL;
        continue;
      }
      any_audio = true;
      // Raw MP3, AAC and FLAC streams learn their parameters from their first frames.
      if (par->sample_rate <= 0 || par->ch_layout.nb_channels <= 0) need_info = true;
    }
    if (!any_audio || (need_info && avformat_find_stream_info(fmt, nullptr) < 0)) {
      set_why(why, "no audio stream");
      return false;
    }
    const AVCodec* codec = nullptr;
    const int best = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (best < 0 || !codec || codec->type != AVMEDIA_TYPE_AUDIO) {
      set_why(why, "no audio stream");
      return false;
    }
    stream = best;
    const AVCodecParameters* par = fmt->streams[best]->codecpar;
    if (!sane_rate(par->sample_rate) || !sane_channels(par->ch_layout.nb_channels)) {
      set_why(why, "unusual sample rate or channel count");
      return false;
    }
    dec = avcodec_alloc_context3(codec);
    if (!dec || avcodec_parameters_to_context(dec, par) < 0) return false;
    dec->thread_count = 1;
    dec->pkt_timebase = fmt->streams[best]->time_base;
    if (avcodec_open2(dec, codec, nullptr) < 0) {
      set_why(why, "the decoder does not open");
      return false;
    }
    if (!sane_rate(dec->sample_rate) || !sane_channels(dec->ch_layout.nb_channels)) {
      set_why(why, "unusual sample rate or channel count");
      return false;
    }
    return true;
  }

  bool ensure_resampler(const AVFrame* f) {
    AVChannelLayout in{};
    if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || f->ch_layout.nb_channels <= 0) {
      av_channel_layout_default(&in, f->ch_layout.nb_channels);
    } else if (av_channel_layout_copy(&in, &f->ch_layout) < 0) {
      return false;
    }
    if (swr && swr_rate == f->sample_rate && swr_format == f->format &&
        av_channel_layout_compare(&in, &swr_layout) == 0) {
      av_channel_layout_uninit(&in);
      return true;
    }
    swr_free(&swr);
    av_channel_layout_uninit(&swr_layout);
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    const auto in_format = static_cast<AVSampleFormat>(f->format);
    // The resampler works in doubles for such input either way; only its
    // last step, to the output format, differs.
    const bool wide_in = av_get_packed_sample_fmt(in_format) == AV_SAMPLE_FMT_DBL;
    if (swr_alloc_set_opts2(&swr, &stereo, wide_in ? AV_SAMPLE_FMT_DBL : AV_SAMPLE_FMT_FLT, MEDIA_RATE, &in, in_format,
                            f->sample_rate, 0, nullptr) < 0) {
      av_channel_layout_uninit(&in);
      return false;
    }
    if (in.nb_channels == 1) {
      // A mono file plays at its own level in both ears (the default mix
      // would put it 3 dB lower on each side).
      const double both[2] = {1.0, 1.0};
      swr_set_matrix(swr, both, 1);
    } else if (in.nb_channels > 2) {
      // Front, centre and surround channels add up in each ear; for float
      // output the resampler leaves that sum unscaled, and a loud surround
      // file would clip.
      av_opt_set_double(swr, "rematrix_maxval", 1.0, 0);
    }
    if (swr_init(swr) < 0) {
      swr_free(&swr);
      av_channel_layout_uninit(&in);
      return false;
    }
    swr_rate = f->sample_rate;
    swr_format = f->format;
    swr_layout = in;  // takes over the copy
    wide = wide_in;
    return true;
  }

  // Float files can hold NaN or infinities, and corrupt frames decode to
  // peaks far past full scale: NaN x volume stays NaN, so such samples would
  // sound even at volume 0. Not finite is silence; the rest is held to -1..1.
  template <typename Sample>
  static float audible(Sample v) {
    return std::isfinite(v) ? static_cast<float>(std::clamp(v, Sample(-1), Sample(1))) : 0.0f;
  }

  bool convert(const std::uint8_t* const* data, int frames, std::vector<float>& out) {
    const int room = swr_get_out_samples(swr, frames);
    if (room < 0) return false;
    if (room == 0) return true;
    const std::size_t old = out.size();
    const auto want = static_cast<std::size_t>(room) * 2;
    const auto** in = const_cast<const std::uint8_t**>(data);
    if (wide) {
      wide_out.resize(want);
      auto* dst = reinterpret_cast<std::uint8_t*>(wide_out.data());
      const int got = swr_convert(swr, &dst, room, in, frames);
      const auto n = static_cast<std::size_t>(got > 0 ? got : 0) * 2;
      out.resize(old + n);
      for (std::size_t i = 0; i < n; ++i) out[old + i] = audible(wide_out[i]);
      return got >= 0;
    }
    out.resize(old + want);
    auto* dst = reinterpret_cast<std::uint8_t*>(out.data() + old);
    const int got = swr_convert(swr, &dst, room, in, frames);
    out.resize(old + static_cast<std::size_t>(got > 0 ? got : 0) * 2);
    for (std::size_t i = old; i < out.size(); ++i) out[i] = audible(out[i]);
    return got >= 0;
  }
};

MediaDecoder::MediaDecoder(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
MediaDecoder::~MediaDecoder() = default;

std::unique_ptr<MediaDecoder> MediaDecoder::open(std::string_view path_view, std::string* why) {
  quiet_ffmpeg();
  auto impl = std::make_unique<Impl>();
  impl->path.assign(path_view);
  const std::string& path = impl->path;
  if (path.empty() || path.find('\0') != std::string::npos) {
    set_why(why, "no path");
    return nullptr;
  }
  // Only a regular file: a pipe, a device or a folder would block or make no
  // sense.
  int error = 0;
  impl->fd = open_regular_file(path, error);
  if (impl->fd < 0) {
    set_why(why, error == EINVAL ? "not a regular file" : "cannot open the file");
    return nullptr;
  }
  if (!impl->open_input(why)) return nullptr;
  impl->packet = av_packet_alloc();
  impl->frame = av_frame_alloc();
  if (!impl->packet || !impl->frame) return nullptr;
  return std::unique_ptr<MediaDecoder>(new MediaDecoder(std::move(impl)));
}

MediaDecoder::Step MediaDecoder::decode_some(std::vector<float>& out) {
  Impl& d = *impl_;
  if (!d.dec) return Step::Failed;  // a file that went bad on the way back to its start
  int bad = 0;
  int skipped = 0;
  for (;;) {
    const int r = avcodec_receive_frame(d.dec, d.frame);
    if (r == 0) {
      const bool ok = sane_rate(d.frame->sample_rate) && sane_channels(d.frame->ch_layout.nb_channels) &&
                      d.ensure_resampler(d.frame) && d.convert(d.frame->extended_data, d.frame->nb_samples, out);
      av_frame_unref(d.frame);
      return ok ? Step::More : Step::Failed;
    }
    if (r == AVERROR_EOF) return Step::End;
    if (r != AVERROR(EAGAIN)) return Step::Failed;
    if (d.input_done) return Step::End;
    if (av_read_frame(d.fmt, d.packet) < 0) {
      // The end of the file, or a read that failed: decode what is left.
      avcodec_send_packet(d.dec, nullptr);
      d.input_done = true;
      continue;
    }
    if (d.packet->stream_index != d.stream) {
      av_packet_unref(d.packet);
      if (++skipped >= MAX_SKIPPED_PACKETS) return Step::More;
      continue;
    }
    const int sent = avcodec_send_packet(d.dec, d.packet);
    av_packet_unref(d.packet);
    if (sent < 0 && sent != AVERROR(EAGAIN) && ++bad >= MAX_BAD_PACKETS) return Step::Failed;
  }
}

void MediaDecoder::drain(std::vector<float>& out) {
  Impl& d = *impl_;
  if (d.swr) d.convert(nullptr, 0, out);
}

bool MediaDecoder::rewind(bool continuous) {
  Impl& d = *impl_;
  if (!continuous) {
    swr_free(&d.swr);
    av_channel_layout_uninit(&d.swr_layout);
  }
  return d.open_input(nullptr);
}

}  // namespace miravel::platform
