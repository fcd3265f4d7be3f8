// A test trainer whose lines come from the test, a history folder in a
// temporary directory and a fake clock.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "eartraining/appenvelopetrainer.h"
#include "tests/support/temp_dir.h"

class TTestTrainer : public TEnvelopeTrainer {
public:
  // Filled by the test before CREATE.
  static std::function<void(TTestTrainer&)> Lines;
  std::string CLASSNAME() const override { return "TTestTrainer"; }
  void CREATELINES() override {
    if (Lines) Lines(*this);
  }
};

using TestTrainerPtr = TEnvelopeTrainer::Ptr<TTestTrainer>;

// The lines of the two-by-two trainer: {Sa1, Sa2} and {Ss0, Ss2}, windows
// (8, 10, 6, 10).
void TwoByTwoLines(TTestTrainer& t);

class EnvelopeTest : public cvntest::TempDirTest {
protected:
  void SetUp() override;
  void TearDown() override;

  // The trainer "zqkt_test" made from the lines.
  TestTrainerPtr Make(std::function<void(TTestTrainer&)> lines);
  // Two lines {Sa1, Sa2} and {Ss0, Ss2}, windows (8, 10, 6, 10).
  TestTrainerPtr MakeTwoByTwo();
  // One answer "Y" or "X" on the edge, then the clock moves on.
  void Answer(TEdge* edge, bool hit);
  // The record texts of the history (without their stamps).
  std::vector<std::string> Texts(TEnvelopeTrainer& trainer);
  std::vector<std::string> OpenNicks(TEnvelopeTrainer& trainer);

  // The lines of the debug log that contain text.
  std::vector<std::string> LogLines(const std::string& text);

  std::unique_ptr<TComponent> logOwner;
  double Now = 0;            // the fake local time
  double Step = 5.0 / 86400;  // per answer
  int Questions = 0;
};
