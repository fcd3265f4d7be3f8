// The course pages' example sounds: the clips built into the resource pack
// decode to the length and click onsets of their plan, every clip link of
// the course names one of them, and "kxv:clip=" plays one on the offline
// engine, loading it once.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "audio/appbassaudioclip.h"
#include "data/appresources.h"
#include "foundation/appstreams.h"
#include "platform/sound/sound.h"
#include "tests/speedtraining/kxv_admin_fixture.h"
#include "tests/support/audio_measure.h"

namespace {

namespace snd = platform::sound;

using KxvClips = kxvtest::KxvAdminTest;

// Mono frames as the stereo layout the measurements read.
std::vector<float> asStereo(const snd::TDecodedAudio& audio) {
  std::vector<float> out;
  const size_t channels = size_t(std::max(audio.Channels, 1));
  for (size_t i = 0; i + channels <= audio.Pcm.size(); i += channels) {
    const float v = float(audio.Pcm[i]) / 32768.0f;
    out.push_back(v);
    out.push_back(v);
  }
  return out;
}

TEST_F(KxvClips, BuiltClipsFollowTheirPlan) {
  ASSERT_NE(RESOURCES, nullptr);
  struct Plan {
    const char* name;
    double seconds;  // count-in, passes and cues
    double beat;     // seconds a beat of the count-in
    int countIn;
  } plans[] = {
      {"phrase_60", 10 * 1.0, 1.0, 4},
      {"phrase_120", 10 * 0.5, 0.5, 4},
      {"speed_curve",
       4 * 60.0 / 60 + 4 * 60.0 / 70 + 4 * 60.0 / 80 + 4 * 60.0 / 90 + 4 * 60.0 / 100, 1.0, 2},
  };
  size_t bytes = 0;
  for (const Plan& p : plans) {
    SCOPED_TRACE(p.name);
    const std::string data = RESOURCES->GETSTRINGA(std::string("kxv/clips/") + p.name + ".mp3");
    ASSERT_FALSE(data.empty());
    bytes += data.size();
    snd::TDecodedAudio audio;
    std::string reason;
    ASSERT_TRUE(snd::DecodeAudio(data.data(), data.size(), audio, reason)) << reason;
    EXPECT_EQ(audio.Rate, 44100);
    EXPECT_EQ(audio.Channels, 1);
    const double length = double(audio.Pcm.size()) / audio.Channels / audio.Rate;
    // The plan, 10 ms of lead-in and half a second for the last notes.
    EXPECT_GT(length, p.seconds + 0.01 + 0.5 - 0.1);
    EXPECT_LT(length, p.seconds + 0.01 + 0.5 + 0.1);
    // The count-in clicks, alone before the first note.
    const std::vector<float> stereo = asStereo(audio);
    const std::vector<int64_t> onsets = cvntest::OnsetFrames(stereo, 0.02f, 2205);
    ASSERT_GE(onsets.size(), size_t(p.countIn + 1));
    EXPECT_LT(double(onsets[0]) / 44100, 0.06);
    for (int j = 1; j <= p.countIn; ++j)
      EXPECT_NEAR(double(onsets[size_t(j)] - onsets[0]) / 44100, p.beat * j, 0.01) << j;
  }
  EXPECT_LT(bytes, 400u * 1024);
}

TEST_F(KxvClips, EveryClipLinkOfTheCourseIsPacked) {
  const std::string course = RESOURCES->GETSTRINGA("kxv/kxv_course.pxml");
  ASSERT_FALSE(course.empty());
  std::vector<std::string> names;
  for (size_t at = course.find("kxv:clip="); at != std::string::npos;
       at = course.find("kxv:clip=", at + 1)) {
    const size_t begin = at + 9;
    const size_t end = course.find_first_of("&\"' <", begin);
    names.push_back(course.substr(begin, end - begin));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"phrase_60", "phrase_120", "speed_curve"}));
  for (const std::string& name : names)
    EXPECT_NE(RESOURCES->GETSTREAM("kxv/clips/" + name + ".mp3"), nullptr) << name;
  // The links reach the course pages as links.
  std::vector<std::string> lines;
  kxv->SETCOURSEPAGE(3);
  kxv->ONLOADHV("", lines);
  std::string html;
  for (const std::string& l : lines) html += l;
  EXPECT_NE(html.find("<a href=\"kxv:clip=phrase_60\">"), std::string::npos) << html;
  lines.clear();
  kxv->SETCOURSEPAGE(5);
  kxv->ONLOADHV("", lines);
  html.clear();
  for (const std::string& l : lines) html += l;
  EXPECT_NE(html.find("<a href=\"kxv:demo_sc_start\">"), std::string::npos) << html;
}

TEST_F(KxvClips, ClipCommandPlaysThePackedSoundOnce) {
  ASSERT_TRUE(kxv->ONCMD("kxv:clip=phrase_60"));
  ASSERT_NE(kxv->fShortClip, nullptr);
  TAudioClip* clip = kxv->fShortClip.get();
  EXPECT_EQ(clip->Name, "clip");
  EXPECT_EQ(clip->GETATTRIBUTE("fn"), "phrase_60.mp3");
  EXPECT_TRUE(clip->GETPLAYING());
  std::vector<float> out(size_t(44100) * 2 * 2);
  snd::EngineRender(44100 * 2, out.data());
  EXPECT_GT(cvntest::Levels(out).PeakLeft, 1e-3);
  // Again: the same clip, not loaded anew, stopped and played from the start.
  const size_t rendered = size_t(snd::EngineFramesRendered());
  ASSERT_TRUE(kxv->ONCMD("kxv:clip=phrase_60"));
  EXPECT_EQ(kxv->fShortClip.get(), clip);
  EXPECT_TRUE(clip->GETPLAYING());
  snd::EngineRender(44100, out.data());
  EXPECT_GT(cvntest::Levels(out, 0, 44100).PeakLeft, 1e-3);
  EXPECT_GT(size_t(snd::EngineFramesRendered()), rendered);
  // Another clip replaces it; a missing one leaves it alone.
  ASSERT_TRUE(kxv->ONCMD("kxv:clip=phrase_120"));
  EXPECT_EQ(kxv->fShortClip->GETATTRIBUTE("fn"), "phrase_120.mp3");
  ASSERT_TRUE(kxv->ONCMD("kxv:clip=nothing_here"));
  EXPECT_EQ(kxv->fShortClip->GETATTRIBUTE("fn"), "phrase_120.mp3");
}

}  // namespace
