// A trainer that plays its questions on the recording synthesiser: each
// play queues "question_playing=1", the note 60, "can_answer=1" and
// "question_playing=0"; the note 60 is right (status 9, or 10 on a retry),
// any other note is wrong (status 7, or 8 on a retry). The tick clock and the
// synthesiser's position belong to the test.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/eartraining/envelope_fixture.h"
#include "tests/support/fake_synth.h"

class TPlayQuestion : public TQuestion {
public:
  std::string CLASSNAME() const override { return "TPlayQuestion"; }
  void PLAY() override;
  std::string CALCRESULT() override;
};

class TPlayTrainer : public TTestTrainer {
public:
  std::string CLASSNAME() const override { return "TPlayTrainer"; }
  std::unique_ptr<TQuestion> CREATEQUESTION(const std::string& name) override {
    return TXMLNode::CREATE<TPlayQuestion>(name);
  }
};

using PlayTrainerPtr = TEnvelopeTrainer::Ptr<TPlayTrainer>;

class PlayTest : public EnvelopeTest {
protected:
  void SetUp() override;
  void TearDown() override;

  // The two-by-two trainer on the synthesiser, its callbacks recorded.
  PlayTrainerPtr MakePlay();
  PlayTrainerPtr MakePlay(std::function<void(TTestTrainer&)> lines);
  // Delivers every pending marker.
  void Deliver() { synth->RunToEnd(); }
  // The clock moves on by ms, then one tick of the trainer.
  void Tick(TEnvelopeTrainer& trainer, int64_t ms) {
    Ms += ms;
    trainer.TICK();
  }
  // Every event and delivered marker, by tick from the queue's start.
  std::string Trace() const;
  void CompareGolden(const std::string& text, const std::string& name);
  std::string ReadText(const std::string& path);

  std::unique_ptr<cvntest::FakeSynth> synth;
  int64_t Ms = 10000;
  std::vector<int64_t> UiCodes;
  std::vector<int32_t> Events;
};
