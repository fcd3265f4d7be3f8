// The note-on-chord trainer: a major or minor triad and a note (alone or as
// the longest note of a short phrase); the user clicks the note, or in the
// note-first mode the chord's root. A right answer after a wrong one is
// followed by a corrective playback of the root, the chord and the note in
// every octave. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "eartraining/et_classes.h"

// The intervals (semitones above the root) in the order the interval line
// adds them, for a major and a minor chord.
extern const int32_t CNOCMAJORORDER[12];
extern const int32_t CNOCMINORORDER[12];

class TNocStep : public TStep {
public:
  std::string CLASSNAME() const override { return "TNocStep"; }
  std::string TIP() override;
};

class TIntervalStep : public TNocStep {
public:
  std::string CLASSNAME() const override { return "TIntervalStep"; }
  std::string GETTITLE() override;
};

class TNocQuestion : public TQuestion {
public:
  std::string CLASSNAME() const override { return "TNocQuestion"; }
  std::string CALCRESULT() override;
  void PLAY() override;

  bool N2C();
  // Queues the corrective playback when the question is revealing or
  // correcting; whether it did.
  bool CORRECTION();
  int32_t VOLCHORD128();
  int32_t VOLNOTE128();
  // The chord marks M(x, alone) of the corrective playback.
  std::string CHORDMARKS(int32_t x, bool alone);
};

class TNocEdge : public TEdge {
public:
  std::string CLASSNAME() const override { return "TNocEdge"; }

  // Kept apart from one question of the edge to the next (memory only).
  int32_t LastNote = 0, LastRoot = 0, PrevRoot = 0, LastInterval = 0, PrevInterval = 0;

  std::string GETAXEMARKS() override;
  bool ISSPACEREPLAYQ() override;
  bool ISSPACENEXT() override;
  bool ONSPACE() override;
  bool MULTIPLEANSWERS() override { return true; }
  void ONLOADHV(std::vector<std::string>& lines) override;
  bool PROCESSANSWER(const std::string& answer, TAnswerSource source) override;
  void GENERATEQUESTION() override;
  bool ONSYNTHCALLBACKS(const std::string& text, int64_t lateMs) override;

  bool N2C();
  void STOPREVEALGONEXT();
  std::string INTERVALNAME();
  std::string CHORDNAME();
  // The interval list of the step "Si" + n on the chord "maj" or "min",
  // the newest entries weighted.
  static std::vector<int32_t> INTERVALLIST(int32_t n, const std::string& third);
};

class TEtNoteOnChord : public TCvnEnvelopeTrainer {
public:
  std::string CLASSNAME() const override { return "TEtNoteOnChord"; }
  std::unique_ptr<TEdge> CREATEEDGE(const std::string& name) override;
  std::unique_ptr<TStep> CREATESTEP(const std::string& lineId, const std::string& name) override;
  std::unique_ptr<TQuestion> CREATEQUESTION(const std::string& name) override;
  int32_t GETCORRECTIONLOOPS() override { return 2; }
  void CREATELINES() override;
  void ONLANGUAGE() override;
  void LOADMANUAL(std::vector<std::string>& lines) override;
  // The chord step ("Sa1" .. "Sa4") whose intervals the interval steps are
  // titled with: the manual preset's in the Manual mode and on the manual
  // page, else that of the edge the info panel shows (the hovered one, else
  // the running one); empty when there is none.
  std::string TITLECHORDSTEP();
  // The interval line's STemp, "minor" or "major", after TITLECHORDSTEP;
  // unchanged without a chord. Every interval step title asks for it, so
  // the titles follow the chord however it was chosen.
  void FOLLOWCHORD();
  bool CANNEXTNOW() override;
  void UPDATESYNTHVOLUME() override;

  // The administrator's chord and note velocities (0..127).
  int32_t VOLCHORD128();
  int32_t VOLNOTE128();

private:
  bool manualPage_ = false;  // LOADMANUAL is writing the manual page
};
