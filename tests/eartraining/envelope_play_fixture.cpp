/*
 * Connects a trainer to a recording synthesiser and a clock set by the test, so that whole
 * question runs can be checked without sound or waiting. A question queues its markers and note,
 * the test delivers the markers, and an answer comes back through CALCRESULT. The trainer's
 * callbacks are collected in lists, and Trace turns the recorded events and markers into text for
 * comparison with a stored file. The clock and random sources are global, so TearDown has to clear
 * them.
 */
#include "tests/eartraining/envelope_play_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "audio/appbassmidi.h"
#include "foundation/apputils.h"

void TPlayQuestion::PLAY() {
  TEnvelopeTrainer* trainer = TRAINER();
  if (!trainer) return;
  trainer->OPENSYNTH(EDGE());
  TBassSynth2* s = trainer->SYNTH();
  s->QCALLBACKS("question_playing=1", 0);
  s->QNOTE(0, 60, 100, 0);
  s->QADVANCE(1);
  s->QCALLBACKS("can_answer=1", 0);
  s->QADVANCE(1);
  s->QCALLBACKS("question_playing=0", 0);
  s->FLUSH();
}

std::string TPlayQuestion::CALCRESULT() {
  const std::string answer = VAL("answer");
  // Texts such as "force_hit" are left to the base class; one byte is taken as a note.
  if (answer.size() != 1) return TQuestion::CALCRESULT();
  // The old status must be read before it is replaced. A right note on a retry scores "X", since
  // the first attempt failed, and a wrong note sets no result, so the question stays open.
  const bool retry = GETSTATUS() == qsRetry;
  if (static_cast<uint8_t>(answer[0]) == 60) {
    SETRES(retry ? "X" : "Y");
    SETSTATUS(retry ? qsRightAfterRetry : qsPerfect);
  } else {
    SETSTATUS(retry ? qsErrorRetry : qsError);
  }
  return GETRES();
}

void PlayTest::SetUp() {
  EnvelopeTest::SetUp();
  SETTICKCOUNTSOURCE([this] { return Ms; });
  synth = std::make_unique<cvntest::FakeSynth>();
}

void PlayTest::TearDown() {
  synth.reset();
  SETTICKCOUNTSOURCE(nullptr);
  SETETRANDOMSOURCE(nullptr);
  EnvelopeTest::TearDown();
}

PlayTrainerPtr PlayTest::MakePlay(std::function<void(TTestTrainer&)> lines) {
  // Has to come before CREATE, which builds the lines.
  TTestTrainer::Lines = std::move(lines);
  PlayTrainerPtr trainer = TEnvelopeTrainer::CREATE<TPlayTrainer>("zqkt_test", nullptr);
  trainer->Synth = synth->Synth();
  trainer->OnUpdateUI = [this](TObject*, int64_t code, int64_t) { UiCodes.push_back(code); };
  trainer->OnEvent = [this](TEnvelopeTrainer*, TTrainerEvent event, TObject*) {
    Events.push_back(event);
  };
  return trainer;
}

PlayTrainerPtr PlayTest::MakePlay() { return MakePlay(TwoByTwoLines); }

std::string PlayTest::Trace() const {
  struct Line {
    int64_t Tick;
    std::string Text;
  };
  std::vector<Line> lines;
  const int64_t base = synth->Synth()->BaseTick;
  char buf[96];
  for (const auto& e : synth->Events()) {
    std::snprintf(buf, sizeof(buf), "ch=%u event=%u value=%u", e.Channel, e.Type, e.Param);
    lines.push_back({int64_t(e.Tick) - base, buf});
  }
  for (const auto& d : synth->Delivered)
    lines.push_back({int64_t(d.Tick) - base, "marker " + d.Text});
  // The stable sort keeps events ahead of markers on the same tick, as they were added first.
  std::stable_sort(lines.begin(), lines.end(),
                   [](const Line& a, const Line& b) { return a.Tick < b.Tick; });
  std::string out = "queue at " + std::to_string(base) + "\n";
  for (const Line& l : lines) out += std::to_string(l.Tick) + " " + l.Text + "\n";
  return out;
}

void PlayTest::CompareGolden(const std::string& text, const std::string& name) {
  const std::string path = std::string(CVN_SOURCE_DIR) + "/tests/eartraining/golden/" + name;
  const char* update = std::getenv("CVN_UPDATE_GOLDEN");
  // In update mode the file is written and nothing is compared, so the test passes whatever the
  // text.
  if (update && std::string(update) == "1") {
    std::ofstream(path, std::ios::binary) << text;
    return;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in.good()) << "no reference " << path
                         << " (run with CVN_UPDATE_GOLDEN=1 to write it)";
  std::stringstream ref;
  ref << in.rdbuf();
  EXPECT_EQ(text, ref.str()) << path;
}

std::string PlayTest::ReadText(const std::string& path) { return cvntest::ReadBytes(path); }
