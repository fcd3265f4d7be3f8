// Decoding files from memory: tone files that FFmpeg's encoders write at
// test time, damaged files and refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "platform/sound/sound.h"
#include "platform/sound/sound_encode.h"
#include "tests/platform/sound_test_util.h"
#include "tests/support/audio_measure.h"
#include "tests/support/temp_dir.h"

namespace snd = platform::sound;

namespace {

struct ToneCase {
  const char* Kind;
  int32_t Rate;
  int32_t Channels;
  // Frames the decoded length may differ by: FFmpeg's Vorbis and AAC
  // encoders mark the stream's end a little off the frames given them.
  int64_t Tolerance;
};

class SoundDecodeTest : public cvntest::TempDirTest, public ::testing::WithParamInterface<ToneCase> {
protected:
  std::string Encode(const std::string& kind, int32_t rate, int32_t channels, int64_t frames) {
    const std::string path = tmp.Path() + "tone." + kind;
    std::string error;
    EXPECT_TRUE(snd::EncodeToneFile(path, kind, rate, channels, frames, 440.0, error)) << error;
    return cvntest::ReadBytes(path);
  }
};

TEST_P(SoundDecodeTest, AToneFileDecodesToItsRateChannelsAndLength) {
  const ToneCase c = GetParam();
  if (!snd::ToneKindAvailable(c.Kind)) GTEST_SKIP() << "no encoder for " << c.Kind;
  const int64_t frames = c.Rate;  // one second
  const std::string bytes = Encode(c.Kind, c.Rate, c.Channels, frames);
  snd::TDecodedAudio a;
  std::string reason;
  ASSERT_TRUE(snd::DecodeAudio(bytes.data(), bytes.size(), a, reason)) << reason;
  EXPECT_EQ(a.Rate, c.Rate);
  EXPECT_EQ(a.Channels, c.Channels);
  EXPECT_NEAR(double(a.Pcm.size() / size_t(c.Channels)), double(frames), double(c.Tolerance));
  // The tone is there at its pitch.
  std::vector<float> stereo(a.Pcm.size() / size_t(c.Channels) * 2);
  for (size_t i = 0; i < stereo.size() / 2; ++i)
    stereo[i * 2] = stereo[i * 2 + 1] = a.Pcm[i * size_t(c.Channels)] / 32768.0f;
  EXPECT_NEAR(cvntest::PitchEstimate(stereo, c.Rate, size_t(c.Rate) / 4, size_t(c.Rate) / 2), 440.0, 2.0);
}

INSTANTIATE_TEST_SUITE_P(Formats, SoundDecodeTest,
                         ::testing::Values(ToneCase{"wav", 22050, 1, 0}, ToneCase{"aiff", 48000, 2, 0},
                                           ToneCase{"flac", 96000, 1, 0}, ToneCase{"ogg", 44100, 2, 256},
                                           ToneCase{"mp3", 44100, 2, 0}, ToneCase{"m4a", 48000, 2, 256},
                                           ToneCase{"alac", 44100, 1, 0}, ToneCase{"wma", 44100, 2, 2048}),
                         [](const auto& info) { return std::string(info.param.Kind); });

// The size of the MPEG-1 layer III frame whose header starts at p.
size_t Mp3FrameSize(const unsigned char* p) {
  static const int kBitrates[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
  static const int kRates[] = {44100, 48000, 32000, 0};
  const int bitrate = kBitrates[p[2] >> 4] * 1000;
  const int rate = kRates[(p[2] >> 2) & 3];
  return rate ? size_t(144 * bitrate / rate + ((p[2] >> 1) & 1)) : 0;
}

TEST_F(SoundDecodeTest, AnMp3WithoutItsInfoFrameIsReadToItsEnd) {
  const std::string bytes = Encode("mp3", 44100, 2, 44100);
  // Skip an ID3v2 tag, then cut the first frame (the Xing/LAME frame).
  size_t at = 0;
  if (bytes.compare(0, 3, "ID3") == 0) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    at = 10 + ((b[6] & 0x7f) << 21 | (b[7] & 0x7f) << 14 | (b[8] & 0x7f) << 7 | (b[9] & 0x7f));
  }
  const auto* frame = reinterpret_cast<const unsigned char*>(bytes.data() + at);
  ASSERT_EQ(frame[0], 0xFF);
  const size_t size = Mp3FrameSize(frame);
  ASSERT_GT(size, 0u);
  ASSERT_NE(bytes.find("Info", at), std::string::npos);
  const std::string cut = bytes.substr(0, at) + bytes.substr(at + size);
  snd::TDecodedAudio a;
  std::string reason;
  ASSERT_TRUE(snd::DecodeAudio(cut.data(), cut.size(), a, reason)) << reason;
  // Without the encoder's delay and padding the decoder gives every frame's
  // 1152 values: the tone and at most the encoder's two extra frames.
  const int64_t frames = int64_t(a.Pcm.size() / 2);
  EXPECT_GE(frames, 44100);
  EXPECT_LE(frames, 44100 + 3 * 1152);
}

TEST_F(SoundDecodeTest, ATruncatedWavGivesTheFramesPresent) {
  const std::string bytes = Encode("wav", 44100, 2, 44100);
  const size_t header = bytes.find("data") + 8;
  const std::string half = bytes.substr(0, header + 40000 * 4 + 2);  // half a frame extra
  snd::TDecodedAudio a;
  std::string reason;
  ASSERT_TRUE(snd::DecodeAudio(half.data(), half.size(), a, reason)) << reason;
  EXPECT_EQ(a.Pcm.size(), 40000u * 2);
}

std::string WavHeader(uint16_t channels, uint32_t rate, uint32_t dataBytes) {
  std::string h = "RIFF";
  auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) h += char((v >> (8 * i)) & 0xff); };
  auto u16 = [&](uint16_t v) { h += char(v & 0xff); h += char(v >> 8); };
  u32(dataBytes + 36);
  h += "WAVEfmt ";
  u32(16);
  u16(1);
  u16(channels);
  u32(rate);
  u32(rate * channels * 2);
  u16(uint16_t(channels * 2));
  u16(16);
  h += "data";
  u32(dataBytes);
  return h;
}

TEST_F(SoundDecodeTest, DamagedAndHostileFilesAreRefusedWithOneLogLineEach) {
  std::mt19937 rng(7);
  std::string random(65536, '\0');
  for (char& c : random) c = char(rng());
  std::string noChannels = WavHeader(0, 44100, 4000) + std::string(4000, '\x10');
  std::string nine = WavHeader(9, 44100, 18 * 100) + std::string(18 * 100, '\x10');
  std::string slow = WavHeader(1, 4000, 2000) + std::string(2000, '\x10');
  // 2^31 stereo frames claimed, none present.
  std::string huge = WavHeader(2, 44100, 0xFFFFFFF0u);
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"random bytes", random}, {"empty", ""}, {"0 channels", noChannels},
      {"9 channels", nine},     {"4000 Hz", slow}, {"2^31 frames", huge}};
  for (const auto& [name, bytes] : cases) {
    cvntest::SoundLog log;
    snd::TDecodedAudio a;
    std::string reason;
    EXPECT_FALSE(snd::DecodeAudio(bytes.data(), bytes.size(), a, reason)) << name;
    EXPECT_FALSE(reason.empty()) << name;
    EXPECT_TRUE(a.Pcm.empty()) << name;
    EXPECT_EQ(log.Lines.size(), 1u) << name;
  }
}

TEST_F(SoundDecodeTest, EncodedValuesComeBackExactlyFromAWav) {
  std::vector<int16_t> values = {0, 1, -1, 32767, -32768, 12345, -54, 7};
  for (int i = 0; i < 1000; ++i) values.push_back(int16_t(i * 37));
  const std::string path = tmp.Path() + "values.wav";
  std::string error;
  ASSERT_TRUE(snd::EncodeAudio(path, "wav", values, 22050, 2, 0, error)) << error;
  const std::string bytes = cvntest::ReadBytes(path);
  snd::TDecodedAudio out;
  std::string reason;
  ASSERT_TRUE(snd::DecodeAudio(bytes.data(), bytes.size(), out, reason)) << reason;
  EXPECT_EQ(out.Rate, 22050);
  EXPECT_EQ(out.Channels, 2);
  EXPECT_EQ(out.Pcm, values);
  values.push_back(1);  // half a frame
  EXPECT_FALSE(snd::EncodeAudio(path, "wav", values, 22050, 2, 0, error));
}

// A WAVE_FORMAT_EXTENSIBLE file of 16-bit values with the given channel mask.
std::string ExtensibleWav(const std::vector<int16_t>& values, int32_t rate, int32_t channels,
                          uint32_t mask) {
  std::string out;
  auto u16 = [&out](uint32_t v) {
    out += char(v & 0xFF);
    out += char((v >> 8) & 0xFF);
  };
  auto u32 = [&](uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  const uint32_t data = uint32_t(values.size() * 2);
  out += "RIFF";
  u32(4 + 8 + 40 + 8 + data);
  out += "WAVEfmt ";
  u32(40);
  u16(0xFFFE);
  u16(uint32_t(channels));
  u32(uint32_t(rate));
  u32(uint32_t(rate * channels * 2));
  u16(uint32_t(channels * 2));
  u16(16);
  u16(22);    // extension size
  u16(16);    // valid bits
  u32(mask);  // channel mask
  // KSDATAFORMAT_SUBTYPE_PCM
  static const uint8_t pcm[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                  0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
  out.append(reinterpret_cast<const char*>(pcm), 16);
  out += "data";
  u32(data);
  for (int16_t v : values) u16(uint16_t(v));
  return out;
}

// Files of 3 to 8 channels with their usual masks and with masks a stereo
// mix has no rule for (or none at all): every one loads with its channels
// as they are, each channel's values unchanged, and folds to stereo when
// asked for.
TEST_F(SoundDecodeTest, FilesOfThreeToEightChannelsLoadWithEveryMask) {
  struct Case {
    int32_t Channels;
    uint32_t Mask;
  };
  const Case cases[] = {
      {3, 0x7},   {3, 0x103}, {5, 0x37},  {5, 0x1F},  {5, 0x607}, {6, 0x3F},
      {6, 0x60F}, {6, 0x0},   {7, 0x70F}, {7, 0x7F},  {8, 0x63F}, {8, 0xFF},
  };
  const int32_t rate = 44100;
  const size_t frames = 4410;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Channels << " channels, mask 0x" << std::hex << c.Mask);
    // Channel k holds a sine of its own frequency, so a swap shows.
    std::vector<int16_t> values(frames * size_t(c.Channels));
    for (size_t f = 0; f < frames; ++f)
      for (int32_t k = 0; k < c.Channels; ++k)
        values[f * size_t(c.Channels) + size_t(k)] =
            int16_t(std::lround(6000.0 * std::sin(2 * M_PI * 100.0 * (k + 1) * double(f) / rate)));
    const std::string bytes = ExtensibleWav(values, rate, c.Channels, c.Mask);
    snd::TDecodedAudio kept;
    std::string reason;
    ASSERT_TRUE(snd::DecodeAudio(bytes.data(), bytes.size(), kept, reason)) << reason;
    EXPECT_EQ(kept.Rate, rate);
    EXPECT_EQ(kept.Channels, c.Channels);
    EXPECT_EQ(kept.Pcm, values);
    snd::TDecodedAudio folded;
    ASSERT_TRUE(snd::DecodeAudio(bytes.data(), bytes.size(), folded, reason, size_t(1) << 31, true))
        << reason;
    EXPECT_EQ(folded.Channels, 2);
    ASSERT_EQ(folded.Pcm.size(), frames * 2);
    // Both sides carry sound, nothing clips.
    double left = 0, right = 0;
    for (size_t f = 0; f < frames; ++f) {
      left += std::fabs(folded.Pcm[f * 2]);
      right += std::fabs(folded.Pcm[f * 2 + 1]);
    }
    EXPECT_GT(left / frames, 300.0);
    EXPECT_GT(right / frames, 300.0);
  }
}

// A stereo or mono file asked to fold stays as it is.
TEST_F(SoundDecodeTest, FoldingLeavesMonoAndStereoAsTheyAre) {
  for (int32_t channels : {1, 2}) {
    std::vector<int16_t> values;
    for (int i = 0; i < 2000 * channels; ++i) values.push_back(int16_t(i * 13));
    const std::string bytes = ExtensibleWav(values, 22050, channels, channels == 1 ? 0x4 : 0x3);
    snd::TDecodedAudio out;
    std::string reason;
    ASSERT_TRUE(snd::DecodeAudio(bytes.data(), bytes.size(), out, reason, size_t(1) << 31, true))
        << reason;
    EXPECT_EQ(out.Channels, channels);
    EXPECT_EQ(out.Pcm, values);
  }
}

}  // namespace
