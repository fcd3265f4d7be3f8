// The melodic line trainer: it plays a short phrase (one to five notes) and
// the user plays it back on the keyboard. Four lines of difficulty: the
// scale (C major, all keys, chromatic), the phrase length, whether a new
// phrase jumps away from the last note, and the largest interval. Main
// thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "eartraining/et_classes.h"

class TIetStep : public TStep {
public:
  std::string CLASSNAME() const override { return "TIetStep"; }
  std::string TIP() override;
  std::string GETTITLE() override;
};

class TIetQuestion : public TQuestion {
public:
  std::string CLASSNAME() const override { return "TIetQuestion"; }
  std::string CALCRESULT() override;
  bool REPEATNEEDED() override;
  int32_t LASTNOTE() override;
};

class TIetEdge : public TEdge {
public:
  std::string CLASSNAME() const override { return "TIetEdge"; }

  // 0 when the next phrase goes on from the last question, else the C from
  // which a restarted phrase begins.
  int32_t CueNote = 0;

  std::string GETAXEMARKS() override;
  bool ONSPACE() override;
  bool MULTIPLEANSWERS() override { return true; }
  void ONLOADHV(std::vector<std::string>& lines) override;
  bool IGNOREANSWER(const std::string& answer, TAnswerSource source) override;
  void GENERATEQUESTION() override;
  void PLAYQUESTION() override;
  int32_t EDGEROTATION() override { return 10; }
  void REVEALANSWER() override;
  bool ONSYNTHCALLBACKS(const std::string& text, int64_t lateMs) override;
  void CHECKTIMEOUT() override;
  void CHECKERROR() override;
  void TICK() override;

  int32_t LASTNOTEORCUE();
  bool MUSTREPEATQUESTION();
  // The help marks of a replay up to position a (0 = the final marks).
  std::string HELPMARKS(const std::string& played, int32_t a, int32_t playCount);
};

class TETInteractiveEarTrainer : public TCvnEnvelopeTrainer {
public:
  std::string CLASSNAME() const override { return "TETInteractiveEarTrainer"; }
  std::unique_ptr<TEdge> CREATEEDGE(const std::string& name) override;
  std::unique_ptr<TStep> CREATESTEP(const std::string& lineId, const std::string& name) override;
  std::unique_ptr<TQuestion> CREATEQUESTION(const std::string& name) override;
  void ONCREATE() override;
  void CREATELINES() override;
  void ONLANGUAGE() override;
  void LOADMANUAL(std::vector<std::string>& lines) override;
};

// The largest interval in semitones of the step "Si" + n on a chromatic scale.
int32_t IETMAXSEMITONES(int32_t n);
// Whether the answer source gives the octave of the note.
bool FULLOCTAVEANSWER(TAnswerSource source);
