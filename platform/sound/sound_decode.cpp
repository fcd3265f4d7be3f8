// Decoding a whole audio file image from memory through FFmpeg: a custom
// reader over the bytes, the file's own demuxer and decoder, and conversion
// to 16-bit interleaved values at the file's rate, written straight into the
// result. The file is read in blocks to its end; the stream's duration only
// reserves the room the values are expected to need (growing past it when
// the file holds more), never limits what is read.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

#include "platform/sound/sound_internal.h"

namespace platform::sound {

namespace {

constexpr int kIoBlock = 32768;

struct TMemoryReader {
  const uint8_t* Data;
  int64_t Size;
  int64_t At = 0;
};

int ReadPacket(void* opaque, uint8_t* buf, int size) {
  auto* m = static_cast<TMemoryReader*>(opaque);
  const int64_t left = m->Size - m->At;
  if (left <= 0) return AVERROR_EOF;
  const int n = int(std::min<int64_t>(left, size));
  std::memcpy(buf, m->Data + m->At, size_t(n));
  m->At += n;
  return n;
}

int64_t Seek(void* opaque, int64_t offset, int whence) {
  auto* m = static_cast<TMemoryReader*>(opaque);
  if (whence & AVSEEK_SIZE) return m->Size;
  int64_t to = 0;
  switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET: to = offset; break;
    case SEEK_CUR: to = m->At + offset; break;
    case SEEK_END: to = m->Size + offset; break;
    default: return AVERROR(EINVAL);
  }
  if (to < 0 || to > m->Size) return AVERROR(EINVAL);
  m->At = to;
  return to;
}

// Everything the decoding holds, freed on every way out.
struct TDecodeState {
  AVIOContext* Io = nullptr;
  AVFormatContext* Format = nullptr;
  AVCodecContext* Codec = nullptr;
  SwrContext* Swr = nullptr;
  AVPacket* Packet = nullptr;
  AVFrame* Frame = nullptr;

  ~TDecodeState() {
    av_frame_free(&Frame);
    av_packet_free(&Packet);
    swr_free(&Swr);
    avcodec_free_context(&Codec);
    if (Format) avformat_close_input(&Format);
    if (Io) {
      av_freep(&Io->buffer);
      avio_context_free(&Io);
    }
  }
};

bool Refuse(std::string& reason, const std::string& why) {
  reason = why;
  detail::Log(TLogLevel::Error, "DecodeAudio: refused: " + why);
  return false;
}

// A plain mix to stereo: the first two channels as the front pair, every
// further one into both sides at half weight; the sides scaled so that
// full-scale input cannot clip.
std::vector<double> PlainStereoMatrix(int channels) {
  std::vector<double> m(size_t(2 * channels), 0.0);
  if (channels == 1) {
    m[0] = m[1] = 1.0;
    return m;
  }
  m[0] = 1.0;
  m[size_t(channels) + 1] = 1.0;
  for (int c = 2; c < channels; ++c) {
    m[size_t(c)] = 0.5;
    m[size_t(channels + c)] = 0.5;
  }
  const double scale = 1.0 / (1.0 + 0.5 * (channels - 2));
  for (double& v : m) v *= scale;
  return m;
}

// The converter from the decoder's format to 16-bit values with outChannels
// channels. Keeping the channels converts the format only; folding to
// stereo mixes by the file's layout, else by the default layout of its
// channel count, else by the plain matrix, so that no valid layout is
// refused.
SwrContext* MakeConverter(const AVChannelLayout& fileLayout, AVSampleFormat format, int rate,
                          int outChannels) {
  const int channels = fileLayout.nb_channels;
  auto attempt = [&](const AVChannelLayout* in, const AVChannelLayout* out,
                     const std::vector<double>* matrix) -> SwrContext* {
    SwrContext* swr = nullptr;
    // This FFmpeg's prototype takes the layouts without const; it reads them.
    if (swr_alloc_set_opts2(&swr, const_cast<AVChannelLayout*>(out), AV_SAMPLE_FMT_S16, rate,
                            const_cast<AVChannelLayout*>(in), format, rate, 0, nullptr) < 0 ||
        !swr) {
      swr_free(&swr);
      return nullptr;
    }
    if (matrix && swr_set_matrix(swr, matrix->data(), channels) < 0) {
      swr_free(&swr);
      return nullptr;
    }
    if (swr_init(swr) < 0) swr_free(&swr);
    return swr;
  };
  AVChannelLayout plainIn{}, plainOut{};
  av_channel_layout_default(&plainIn, channels);
  av_channel_layout_default(&plainOut, outChannels);
  SwrContext* swr = nullptr;
  if (outChannels == channels) {
    swr = attempt(&plainIn, &plainIn, nullptr);
  } else {
    if (fileLayout.order == AV_CHANNEL_ORDER_NATIVE && fileLayout.u.mask != 0)
      swr = attempt(&fileLayout, &plainOut, nullptr);
    if (!swr) swr = attempt(&plainIn, &plainOut, nullptr);
    if (!swr) {
      const std::vector<double> matrix = PlainStereoMatrix(channels);
      swr = attempt(&plainIn, &plainOut, &matrix);
    }
  }
  av_channel_layout_uninit(&plainIn);
  av_channel_layout_uninit(&plainOut);
  return swr;
}

// The values the stream is expected to hold from its duration (the
// stream's, else the file's), 0 when neither tells.
size_t ExpectedValues(const AVFormatContext* format, const AVStream* stream, int rate,
                      int channels) {
  double seconds = 0.0;
  if (stream->duration > 0 && stream->time_base.num > 0 && stream->time_base.den > 0)
    seconds = double(stream->duration) * av_q2d(stream->time_base);
  else if (format->duration > 0)
    seconds = double(format->duration) / AV_TIME_BASE;
  if (!(seconds > 0.0) || seconds > 24.0 * 3600.0) return 0;
  // A little over, for a duration rounded down or a decoder's last frame.
  return size_t((seconds + 0.05) * rate + 4096) * size_t(channels);
}

// Room of many megabytes is faulted in large pages where the system offers
// them, so that filling it takes a fraction of the page faults.
void AdviseLargePages(void* at, size_t bytes) {
#ifdef MADV_HUGEPAGE
  const uintptr_t large = uintptr_t(2) << 20;
  if (bytes < 4 * large) return;
  const uintptr_t from = (reinterpret_cast<uintptr_t>(at) + large - 1) & ~(large - 1);
  const uintptr_t to = (reinterpret_cast<uintptr_t>(at) + bytes) & ~(large - 1);
  if (to > from) madvise(reinterpret_cast<void*>(from), size_t(to - from), MADV_HUGEPAGE);
#else
  (void)at;
  (void)bytes;
#endif
}

std::string AvError(int err) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(err, text, sizeof(text));
  return text;
}

}  // namespace

bool DecodeAudio(const void* data, size_t size, TDecodedAudio& out, std::string& reason,
                 size_t maxValues, bool foldToStereo) {
  static std::once_flag quiet;
  std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
  out = TDecodedAudio{};
  reason.clear();
  if (!data || size == 0) return Refuse(reason, "empty file");

  TMemoryReader reader{static_cast<const uint8_t*>(data), int64_t(size)};
  TDecodeState st;
  auto* ioBuffer = static_cast<uint8_t*>(av_malloc(kIoBlock));
  if (!ioBuffer) return Refuse(reason, "out of memory");
  st.Io = avio_alloc_context(ioBuffer, kIoBlock, 0, &reader, ReadPacket, nullptr, Seek);
  if (!st.Io) {
    av_free(ioBuffer);
    return Refuse(reason, "out of memory");
  }
  st.Format = avformat_alloc_context();
  if (!st.Format) return Refuse(reason, "out of memory");
  st.Format->pb = st.Io;
  st.Format->flags |= AVFMT_FLAG_CUSTOM_IO;
  int err = avformat_open_input(&st.Format, nullptr, nullptr, nullptr);
  if (err < 0) {
    st.Format = nullptr;  // freed by the failed open
    return Refuse(reason, "not an audio file (" + AvError(err) + ")");
  }
  err = avformat_find_stream_info(st.Format, nullptr);
  if (err < 0) return Refuse(reason, "unreadable file (" + AvError(err) + ")");
  const AVCodec* codec = nullptr;
  const int index = av_find_best_stream(st.Format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
  if (index < 0 || !codec) return Refuse(reason, "no audio stream");
  const AVCodecParameters* par = st.Format->streams[index]->codecpar;
  if (par->ch_layout.nb_channels < 1 || par->ch_layout.nb_channels > 8)
    return Refuse(reason, std::to_string(par->ch_layout.nb_channels) + " channels");
  if (par->sample_rate < 8000 || par->sample_rate > 192000)
    return Refuse(reason, "sample rate " + std::to_string(par->sample_rate));
  st.Codec = avcodec_alloc_context3(codec);
  if (!st.Codec) return Refuse(reason, "out of memory");
  if (avcodec_parameters_to_context(st.Codec, par) < 0 || avcodec_open2(st.Codec, codec, nullptr) < 0)
    return Refuse(reason, "the decoder cannot be opened");
  const int rate = st.Codec->sample_rate;
  const int channels = st.Codec->ch_layout.nb_channels;
  if (channels < 1 || channels > 8) return Refuse(reason, std::to_string(channels) + " channels");
  if (rate < 8000 || rate > 192000) return Refuse(reason, "sample rate " + std::to_string(rate));
  const int outChannels = foldToStereo ? std::min(channels, 2) : channels;

  AVChannelLayout fileLayout{};
  if (st.Codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
    av_channel_layout_default(&fileLayout, channels);
  else
    av_channel_layout_copy(&fileLayout, &st.Codec->ch_layout);
  st.Swr = MakeConverter(fileLayout, st.Codec->sample_fmt, rate, outChannels);
  av_channel_layout_uninit(&fileLayout);
  if (!st.Swr) return Refuse(reason, "the conversion cannot be set up");
  st.Packet = av_packet_alloc();
  st.Frame = av_frame_alloc();
  if (!st.Packet || !st.Frame) return Refuse(reason, "out of memory");

  std::vector<int16_t> pcm;
  // The expected length is reserved at once: the values are then written
  // in place, each page touched once, and no doubling copies them.
  const size_t expected =
      ExpectedValues(st.Format, st.Format->streams[index], rate, outChannels);
  if (expected > 0) {
    pcm.reserve(std::min(maxValues, expected));
    AdviseLargePages(pcm.data(), pcm.capacity() * sizeof(int16_t));
  }
  bool failed = false;
  bool overLimit = false;
  std::string failure;
  auto append = [&](const uint8_t** input, int inFrames) {
    const int need = swr_get_out_samples(st.Swr, inFrames);
    if (need <= 0) return;
    const size_t at = pcm.size();
    const size_t room = size_t(need) * size_t(outChannels);
    if (at + room > maxValues) {
      // Near the limit: converted aside, so the store never passes it.
      std::vector<int16_t> aside(room);
      uint8_t* dest = reinterpret_cast<uint8_t*>(aside.data());
      const int got = swr_convert(st.Swr, &dest, need, input, inFrames);
      const size_t values = got > 0 ? size_t(got) * size_t(outChannels) : 0;
      if (at + values > maxValues) {
        failed = true;
        overLimit = true;
        failure = "too long";
        return;
      }
      pcm.insert(pcm.end(), aside.begin(), aside.begin() + ptrdiff_t(values));
      return;
    }
    // Past the expected length the store grows by doubling, never beyond
    // the limit.
    if (at + room > pcm.capacity())
      pcm.reserve(std::min(maxValues, std::max(pcm.capacity() * 2, at + room)));
    pcm.resize(at + room);
    uint8_t* dest = reinterpret_cast<uint8_t*>(pcm.data() + at);
    const int got = swr_convert(st.Swr, &dest, need, input, inFrames);
    pcm.resize(at + (got > 0 ? size_t(got) * size_t(outChannels) : 0));
  };
  auto receive = [&]() {
    while (!failed && avcodec_receive_frame(st.Codec, st.Frame) >= 0) {
      // Frames in another format than the stream's first are left out.
      if (st.Frame->sample_rate == rate && st.Frame->ch_layout.nb_channels == channels &&
          st.Frame->format == st.Codec->sample_fmt) {
        append(const_cast<const uint8_t**>(st.Frame->extended_data), st.Frame->nb_samples);
      }
      av_frame_unref(st.Frame);
    }
  };
  try {
    while (!failed && av_read_frame(st.Format, st.Packet) >= 0) {
      if (st.Packet->stream_index == index) {
        // A damaged packet is skipped; the rest of the file still plays.
        if (avcodec_send_packet(st.Codec, st.Packet) >= 0) receive();
      }
      av_packet_unref(st.Packet);
    }
    if (!failed) {
      avcodec_send_packet(st.Codec, nullptr);
      receive();
    }
    if (!failed) append(nullptr, 0);
  } catch (const std::bad_alloc&) {
    failed = true;
    failure = "out of memory";
  }
  if (failed) {
    if (overLimit) {
      out.Rate = rate;
      out.Channels = outChannels;
      out.OverLimit = true;
    }
    return Refuse(reason, failure);
  }
  if (pcm.empty()) return Refuse(reason, "no audio data");
  out.Rate = rate;
  out.Channels = outChannels;
  out.Pcm = std::move(pcm);
  return true;
}

}  // namespace platform::sound
