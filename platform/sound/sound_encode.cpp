extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <cmath>
#include <functional>

#include "platform/sound/sound_encode.h"

namespace platform::sound {

namespace {

// Writes audio files through FFmpeg from sound that a callback supplies one sample at a time. A
// kind name selects a muxer and an encoder from a fixed table. EncodeFrames then fills encoder
// frames through PutSample, and Drain moves the finished packets into the file. The two public
// writers share that path and differ only in their callback: one computes a sine, the other reads
// interleaved PCM. Each call opens and frees its own contexts, but the FFmpeg log level it sets
// holds for the whole process.
struct TKind {
  const char* Name;
  const char* Muxer;
  const char* Encoder;
};

// "m4a" and "alac" share a muxer, so the kind and not the container decides the codec.
constexpr TKind kKinds[] = {
    {"wav", "wav", "pcm_s16le"},   {"aiff", "aiff", "pcm_s16be"}, {"flac", "flac", "flac"},
    {"ogg", "ogg", "libvorbis"},   {"mp3", "mp3", "libmp3lame"},  {"m4a", "ipod", "aac"},
    {"alac", "ipod", "alac"},      {"wma", "asf", "wmav2"},
};

const TKind* FindKind(const std::string& kind) {
  for (const TKind& k : kKinds)
    if (kind == k.Name) return &k;
  return nullptr;
}

void PutSample(AVFrame* f, int ch, int i, double v) {
  const auto fmt = AVSampleFormat(f->format);
  const int channels = f->ch_layout.nb_channels;
  const bool planar = av_sample_fmt_is_planar(fmt);
  // Planar formats keep one buffer per channel, packed ones interleave: in stereo, frame 3 of
  // channel 1 is index 3 of plane 1, or index 3 * 2 + 1 = 7 of plane 0.
  const int at = planar ? i : i * channels + ch;
  uint8_t* base = f->extended_data[planar ? ch : 0];
  switch (av_get_packed_sample_fmt(fmt)) {
    case AV_SAMPLE_FMT_S16: reinterpret_cast<int16_t*>(base)[at] = int16_t(std::lround(v * 32767.0)); break;
    case AV_SAMPLE_FMT_S32: reinterpret_cast<int32_t*>(base)[at] = int32_t(std::lround(v * 2147483647.0)); break;
    case AV_SAMPLE_FMT_FLT: reinterpret_cast<float*>(base)[at] = float(v); break;
    case AV_SAMPLE_FMT_DBL: reinterpret_cast<double*>(base)[at] = v; break;
    default: break;
  }
}

bool Drain(AVCodecContext* c, AVFormatContext* oc, AVStream* s, AVPacket* p) {
  while (true) {
    const int r = avcodec_receive_packet(c, p);
    // Neither is a failure: the encoder wants more input, or it has been flushed and is empty.
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
    if (r < 0) return false;
    // The encoder counts in 1/rate, while the muxer may have picked another unit: with 1/1000, pts
    // 44100 at 44100 Hz becomes 1000.
    av_packet_rescale_ts(p, c->time_base, s->time_base);
    p->stream_index = s->index;
    // The muxer takes over the packet's data and leaves p blank, so the same packet serves the
    // next round.
    if (av_interleaved_write_frame(oc, p) < 0) return false;
  }
}

}  // namespace

bool ToneKindAvailable(const std::string& kind) {
  const TKind* k = FindKind(kind);
  return k && avcodec_find_encoder_by_name(k->Encoder) && av_guess_format(k->Muxer, nullptr, nullptr);
}

namespace {

// Writes frames frames of channels channels, value(frame, channel) in
// -1..1; bitRate 0 is the kind's usual one.
bool EncodeFrames(const std::string& path, const std::string& kind, int32_t rate,
                  int32_t channels, int64_t frames, int32_t bitRate,
                  const std::function<double(int64_t, int)>& value, std::string& error) {
  av_log_set_level(AV_LOG_QUIET);
  const TKind* k = FindKind(kind);
  const AVCodec* codec = k ? avcodec_find_encoder_by_name(k->Encoder) : nullptr;
  if (!codec) {
    error = "no encoder for " + kind;
    return false;
  }
  AVFormatContext* oc = nullptr;
  // The muxer is chosen by name, so the extension of path does not matter.
  if (avformat_alloc_output_context2(&oc, nullptr, k->Muxer, path.c_str()) < 0 || !oc) {
    error = "no muxer";
    return false;
  }
  AVCodecContext* c = avcodec_alloc_context3(codec);
  AVStream* s = avformat_new_stream(oc, nullptr);
  AVPacket* p = av_packet_alloc();
  AVFrame* f = av_frame_alloc();
  // A failed allocation skips the work below but still reaches the common clean-up.
  bool ok = c && s && p && f;
  if (ok) {
    c->sample_rate = rate;
    av_channel_layout_default(&c->ch_layout, channels);
    c->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    if (kind == "flac" || kind == "alac") {
      // Prefers a 16-bit format where the encoder lists one, even if a wider one comes first.
      for (const AVSampleFormat* sf = codec->sample_fmts; sf && *sf != AV_SAMPLE_FMT_NONE; ++sf)
        if (*sf == AV_SAMPLE_FMT_S16 || *sf == AV_SAMPLE_FMT_S16P) c->sample_fmt = *sf;
    }
    c->bit_rate = bitRate > 0 ? bitRate : kind == "wma" ? 128000 : 160000;
    // One tick is one frame, which lets pts below be a plain frame count.
    c->time_base = AVRational{1, rate};
    c->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
    // Must be set before the encoder is opened, because opening it produces the header data that
    // is then copied to the stream.
    if (oc->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    ok = avcodec_open2(c, codec, nullptr) >= 0 && avcodec_parameters_from_context(s->codecpar, c) >= 0;
    if (!ok) error = "the encoder refused the format";
  }
  if (ok) {
    s->time_base = c->time_base;
    ok = avio_open(&oc->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(oc, nullptr) >= 0;
    if (!ok) error = "cannot write " + path;
  }
  // Known only once the encoder is open; 0 means it takes any length, and 1024 is used.
  const int chunk = (c && c->frame_size > 0) ? c->frame_size : 1024;
  int64_t done = 0;
  while (ok && done < frames) {
    const int n = int(std::min<int64_t>(chunk, frames - done));
    // The encoder may still hold the buffer sent last, so each round gets a new one.
    av_frame_unref(f);
    // Encoders that take whole frames only get the last one padded with silence.
    const bool small = c->frame_size == 0 ||
                       (c->codec->capabilities & (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE));
    // With a chunk of 1152 and 3000 frames, the last round has n = 696; a whole-frame encoder gets
    // 1152, of which 456 are silence.
    f->nb_samples = small ? n : chunk;
    f->format = c->sample_fmt;
    f->sample_rate = rate;
    av_channel_layout_copy(&f->ch_layout, &c->ch_layout);
    if (av_frame_get_buffer(f, 0) < 0) {
      ok = false;
      break;
    }
    for (int i = 0; i < f->nb_samples; ++i) {
      // value is not asked beyond the last frame, where EncodeAudio's callback would read past its
      // vector.
      for (int ch = 0; ch < channels; ++ch) PutSample(f, ch, i, i < n ? value(done + i, ch) : 0.0);
    }
    f->pts = done;
    ok = avcodec_send_frame(c, f) >= 0 && Drain(c, oc, s, p);
    done += n;
  }
  // The null frame makes the encoder give up what it still holds, which must be written before the
  // trailer. With 0 frames this still completes a file without sound.
  if (ok) ok = avcodec_send_frame(c, nullptr) >= 0 && Drain(c, oc, s, p) && av_write_trailer(oc) >= 0;
  // Keeps the more precise message of an earlier step.
  if (!ok && error.empty()) error = "encoding failed";
  av_frame_free(&f);
  av_packet_free(&p);
  avcodec_free_context(&c);
  // Freeing the format context does not close the file, so this comes first. After a failure, what
  // was written so far stays on disk.
  if (oc && oc->pb) avio_closep(&oc->pb);
  avformat_free_context(oc);
  return ok;
}

}  // namespace

bool EncodeToneFile(const std::string& path, const std::string& kind, int32_t rate,
                    int32_t channels, int64_t frames, double freq, std::string& error) {
  // The phase comes from the absolute frame number, so the sine runs on unbroken across chunks.
  return EncodeFrames(path, kind, rate, channels, frames, 0,
                      [&](int64_t i, int) { return 0.5 * std::sin(2.0 * M_PI * freq * double(i) / rate); },
                      error);
}

bool EncodeAudio(const std::string& path, const std::string& kind, const std::vector<int16_t>& values,
                 int32_t rate, int32_t channels, int32_t bitRate, std::string& error) {
  // The channel test comes first because it guards the remainder against division by zero. Empty
  // values pass as 0 frames.
  if (channels < 1 || values.size() % size_t(channels) != 0) {
    error = "not a whole number of frames";
    return false;
  }
  // Dividing by 32767 mirrors PutSample's 16-bit scaling, so such values come back unchanged, even
  // -32768, which is slightly below -1 in between.
  return EncodeFrames(path, kind, rate, channels, int64_t(values.size()) / channels, bitRate,
                      [&](int64_t i, int ch) { return values[size_t(i * channels + ch)] / 32767.0; },
                      error);
}

}  // namespace platform::sound
