// KXV_TUNE: the speed trainer's exercise: a guitar phrase of single notes
// with their strings, frets, fingers, fingering marks and staff spelling,
// divided into beats and bars, read from the exercise text or made by the
// random phrase generator. The program has one exercise, THETUNE, made by
// the speed-trainer administrator. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gui/gui_component.h"

class TXMLNode;

// One note, hold or rest of an exercise.
struct TNoteRec {
  uint8_t Note = 0;     // MIDI note; 0 rest ("*"), 1 hold ("-"); notes are 10 or more
  uint8_t String = 0;   // 1..6, 1 the highest; 0 in holds and rests
  uint8_t Fret = 0;     // 0 in holds and rests
  uint8_t Finger = 0;   // 0 none, else the digit after "@"
  uint16_t BarInf = 0;  // the bar's number from 1 on its first note, else 0
  uint8_t Note7 = 0;    // staff step: C=0 .. B=6 plus 7 per octave
  uint8_t Acc = 0;      // sign to draw + 8: 7 flat, 8 none, 9 sharp, 16 natural
  uint8_t Shaft = 0;    // stem: 0 "/W", 1 "/U", 2 "/D", 4 "/Q"
  uint8_t UD = 0;       // 0 none, 1 U, 2 D, 3 H, 4 P, 5 h, 6 p, 7 T, 8 t
  uint8_t Fade = 0;     // fade-out percentage 0..100
  int16_t ParamA = 0;   // the four values of a "$" suffix
  int16_t ParamB = 0;
  int16_t ParamC = 0;
  int16_t ParamD = 0;
  std::string Marks;    // the bracketed fingering code, brackets included

  // The marks with every number that directly follows "F=" raised by shift.
  std::string FINGERING2(int32_t shift) const;
};

class TKxvTune : public TComponent {
public:
  explicit TKxvTune(TComponent* owner = nullptr);
  ~TKxvTune() override;

  TXMLNode* ImageCache = nullptr;  // bar-picture sizes by exercise; owned, never saved
  std::vector<int32_t> BarW;       // BarCount + 1 bar-picture widths
  int32_t BarH = 0;
  int32_t FadeStart = 0;           // 0, or NoteCount + 1 at the "# FADE-OUT" line
  int32_t TuneID = 0;              // catalogue page id or random phrase number
  int16_t NoteCount = 0;
  int16_t BarCount = 0;
  int16_t BarFrom = 0;             // the bar range the player loops, from 0
  int16_t BarTo = 0;
  int16_t LineSize = 0;            // bars per score row
  int16_t Loop = 0;                // passes over the text; 0 one
  int16_t BeatDiv = 0;             // notes per beat
  int16_t CueBeats = 0;
  int16_t RestartPos = 0;
  int16_t BarSize = 0;             // beats per bar
  int16_t DotMode = 0;
  int16_t Capacity = 0;            // allocated records
  int16_t TranspOffset = 0;
  int16_t TranspStep = 0;
  std::string Description;         // the HTML between "<html>" and "</html>"
  // The lines (and runs of directives) the last parse walked, all passes
  // together: the first pass walks every line, a later one only the note
  // lines, holds, rests and settings.
  int64_t LinesWalked = 0;
  // The bytes of line text the last parse read: each line once, however
  // often it is repeated or passed over.
  int64_t TextBytesRead = 0;
  std::vector<TNoteRec> Notes;     // NoteCount records once loaded

  // Every counter and setting 0, no description, notes or bar widths.
  void CLEAR();
  // Grows the notes by count zeroed records; with count 0 or less by 50
  // when NoteCount has come within 4 of the capacity. Never beyond 32,767.
  void ALLOCATENOTES(int32_t count);
  // Replaces the exercise by the parse of the exercise text (its lines are
  // rewritten trimmed, without the "<html>" block) and sets TuneID. A note
  // line with a bad string or fret, or more than 32,767 records, ends the
  // parse: false, the notes read before it and no bars, one warning in the
  // log and the reason (naming the line) in error when given.
  bool STRINGLISTTODATA(std::vector<std::string>& lines, int32_t id, std::string* error = nullptr);
  void INITBARW();
  int32_t MAXFRET() const;
  // The settings, and with notes every record, as CR LF lines.
  std::string TUNEINFO(bool notes) const;
  // A random phrase of 8 x bars notes from the box of frets fretLow ..
  // fretLow + 3 on the strings stringLow .. stringHigh, sorted, optionally
  // shuffled and mirrored, climbing to fretTop and back to fretBottom,
  // repeats times.
  void CREATERANDOMLICK(int32_t bars, int32_t fretLow, int32_t fretTop, int32_t fretBottom,
                        int32_t stringLow, int32_t stringHigh, int32_t repeats, int32_t lineSize,
                        bool mirror, bool shuffle);

  // ---- the score's HTML and the bar-picture sizes
  // One bar's anchor and painted image ("paint:kxv.Bar:" request); empty for
  // a bar outside 0..BarCount - 1. rowBars is the bars a row of the score
  // shows (its first and last bar are marked); 0 stands for LineSize.
  std::string IMGTAG(int32_t bar, bool staff, bool tab, int32_t rowBars = 0);
  // The table of all bars, rowBars a row (0: LineSize), with the theme's
  // padding cells.
  std::string SCOREHTMLTABLE(bool staff, bool tab, int32_t rowBars = 0);
  // The bars a row of the score shows for rowBars (0: LineSize; at least 1).
  int32_t ROWBARS(int32_t rowBars = 0) const;
  // The sizes of the painted bars, kept here and in ImageCache under
  // "T" + TuneID (child "W" + bar holds the width, the node's tag the
  // height), so that a reload of the same exercise knows them unpainted.
  void SETBARIMGW(int32_t bar, int32_t width);
  int32_t GETBARIMGW(int32_t bar);
  void SETBARIMGH(int32_t height);
  int32_t GETBARIMGH();

private:
  TXMLNode* cacheNode();
  friend struct KxvTextParser;
  // Appends one record; false at 32,767 records.
  bool append(const TNoteRec& rec);
};

// The number the next random phrase takes as its TuneID; 0 at start.
extern int32_t RandomPhraseCounter;

// The current exercise, made by the speed-trainer administrator.
extern TKxvTune* THETUNE;
