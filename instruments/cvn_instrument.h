// CVN_INSTRUMENT: the instrument and tuning catalogue.
//
// The catalogue describes every instrument the views can show: fretted
// string instruments, the piano keyboard, wind instruments and the voice,
// each with its tunings, strings, frets, position dots, default sound and
// string looks. It is a tree of typed nodes in the instrument markup:
//
//   catalogue root (the built-in one is "StandardInstruments")
//     instrument (any name; one holding "." is the user's own)
//       ID, Name, Setup (Type, SubType, BlackWood, StringCount, FretCount,
//       StringDouble, StringCourses, DotsPosition, Fretless, DefaultPatch,
//       Staff, TuningPatch), Skins > Skin (the first one counts; Strings >
//       S<n> > S1 and S2 hold the string looks), Tunings
//         Tuning (or "tuning." + id for the user's own, with InstrID)
//           ID, Name > A, and for fretted instruments Strings > S<n> with
//           N1, N2 > MIDI and an optional Fret0; otherwise MidiMin, MidiMax,
//           Offset and Key
//
// Strings are numbered from 1, the first being the highest-sounding string
// of a guitar. The current tuning of an instrument is kept on its Tunings
// node as the tuning's handle, so a deleted tuning is never reached.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/appxmlfile.h"

class TCvnInstrument;
class TCvnInstrumentTuning;
class TResources;

// The categories of FILLLIST, one bit each, passed together as one integer.
enum TInstrumentCategory : uint32_t {
  icClear = 1u << 0,  // empty the target list first
  icAll = 1u << 1,    // take every instrument
  icStandard = 1u << 2,
  icCustom = 1u << 3,
  icPiano = 1u << 4,
  icFretboard = 1u << 5,
  icWind = 1u << 6,
  icVoice = 1u << 7,
  icNonFretboard = 1u << 8,
};
using TInstrumentCategories = uint32_t;

// A plain list of instruments of a catalogue; it owns none of them.
class TInstrumentList : public std::vector<TCvnInstrument*> {
public:
  // The entry at index (from 0), the last one for a negative index, nullptr
  // beyond the end.
  TCvnInstrument* GETINSTR(int32_t index) const;
};

// A catalogue: its children are instruments, in display order.
class TCvnInstruments : public TXmlFile {
public:
  std::string CLASSNAME() const override { return "TCvnInstruments"; }
  // A direct child is an instrument; a deeper "tuning" below a "tunings"
  // (any letter case) is a tuning.
  std::unique_ptr<TXMLNode> CREATENODE(const std::string& name, TXMLNode* parent) override;

  // The instrument at index (from 0), the last one for a negative index,
  // nullptr beyond the end.
  TCvnInstrument* GETINSTRUMENT(int32_t index) const;
  // Appends, in catalogue order, the instruments that pass the categories.
  void FILLLIST(TInstrumentList& list, TInstrumentCategories categories) const;
};

// A list of tunings: an instrument's "Tunings" node, or the user's own.
class TCvnTunings : public TXmlFile {
public:
  std::string CLASSNAME() const override { return "TCvnTunings"; }
  // Every own child is a tuning.
  std::unique_ptr<TXMLNode> CREATENODE(const std::string& name, TXMLNode* parent) override;

  // The tuning at index (from 0), the last one for a negative index,
  // nullptr beyond the end or for a child of another class.
  TCvnInstrumentTuning* GETTUNING(int32_t index) const;

  // The handle of the instrument's current tuning; 0 for none.
  uint64_t CurrentTuning = 0;
};

// One tuning.
class TCvnInstrumentTuning : public TXMLNode {
public:
  std::string CLASSNAME() const override { return "TCvnInstrumentTuning"; }

  // The open note of a string (from 1) and course member (below 1 counts as
  // 1) on a fretted instrument, 0 when missing; MidiMin on any other.
  int32_t GETTUNING(int32_t string, int32_t course);
  // The instrument set by SETMYINSTRUMENT while it lives, else the parent
  // of the parent when that is an instrument, else nullptr.
  TCvnInstrument* MYINSTRUMENT() const;
  void SETMYINSTRUMENT(const TCvnInstrument* instrument);
  // The user's own tuning: its element name holds ".".
  bool ISCUSTOM() const;

  // The tuning's name as the user reads it: a name of the catalogue in the
  // interface language, the user's own as written.
  std::string DISPLAYNAME();
  // The string names from the last string to the first, each followed by a
  // blank, then " &ndash; " (html) or " - " and the tuning's DISPLAYNAME; without
  // more than one string the MidiMin and MidiMax names joined by " - ". The
  // user's own tunings end in " *".
  std::string NOTELIST(bool html);
  // The string names from the last string to the first, joined by a blank
  // (spaced) or nothing; without more than one string MidiMin and MidiMax
  // joined by " - " (spaced) or "-". TUNINGFROMNOTELIST reads it back.
  std::string MIDINOTELIST(bool spaced);

private:
  uint64_t instrument_ = 0;  // the handle of SETMYINSTRUMENT
};

// One instrument.
class TCvnInstrument : public TXMLNode {
public:
  std::string CLASSNAME() const override { return "TCvnInstrument"; }
  // "Tunings" is a tuning list; "Tuning", a name beginning "tuning." (any
  // letter case) and any child of a tuning list are tunings.
  std::unique_ptr<TXMLNode> CREATENODE(const std::string& name, TXMLNode* parent) override;

  // ---- tunings
  // The current tuning while it lives, else the first one.
  TCvnInstrumentTuning* GETTUNING();
  // Makes a tuning current (also one of the user's own); nullptr: none.
  void SETTUNING(const TCvnInstrumentTuning* tuning);
  // The child at index of "Tunings" (the last one for a negative index);
  // nullptr when there is none. A child of another class is reported (a
  // message once per node and run, a log line every time) and answers
  // nullptr.
  TCvnInstrumentTuning* GETTUNINGS(int32_t index);
  int32_t TUNINGCOUNT();

  // ---- kinds
  // Listed in the catalogue INSTRUMENTS, whose root is "StandardInstruments".
  bool ISSTANDARD() const;
  // The user's own: its element name holds ".".
  bool ISCUSTOM() const;
  bool ISPIANO();        // Type "Keyboard"
  bool ISFRETBOARD();    // Type "Fretboard"
  bool ISWIND();         // Type "Wind"
  bool ISVOICE();        // Type "Voice"
  bool ISNONFRETBOARD();  // neither "Fretboard" nor "Keyboard"
  bool ISARCHI();        // SubType "Archi"
  bool ISBLACKWOOD();    // BlackWood "1"
  bool FRETLESS();

  // ---- set-up
  int32_t STRINGCOUNT();
  int32_t FRETCOUNT();
  int32_t DEFAULTPATCH();
  std::string DOTSPOSITION();
  // 2 when StringDouble is "*", else StringCourses (default 1).
  int32_t STRINGCOURSES();
  // The instrument's name as the user reads it: a name of the catalogue in
  // the interface language, the user's own as written.
  std::string DISPLAYNAME();
  // The DISPLAYNAME, with " *" after it for the user's own instruments.
  std::string NAMEA();
  std::u16string NAMEW();

  // Replaces the content by the default classical guitar with frets frets.
  void DEFAULTGUITAR(int32_t frets);
  // Replaces the content by a copy of the instrument; with a tuning, the
  // copy's tunings are that tuning alone.
  void LOAD(TCvnInstrument* instrument, TXMLNode* tuning);
  // The lines of a fretless fingerboard at the fret positions: 1 pixel, and
  // at every twelfth position two lines of 1 pixel with 2 pixels between.
  void CALCFRETLESSMETRICS(int32_t boardWidth, int32_t& lineWidth, int32_t& octaveLineWidth,
                           int32_t& octaveGap) const;
  // Appends the description, one HTML line per item.
  void HTML(std::vector<std::string>& lines);
  // Builds a tuning on target from typed notes, from the last string to the
  // first; the outcome is target's attribute "error" (empty: none).
  void TUNINGFROMNOTELIST(const std::string& text, TXMLNode* target);
};

// The catalogue of the program; nullptr before CREATEINSTRUMENTS and after
// FREEINSTRUMENTS.
extern TCvnInstruments* INSTRUMENTS;

// The resource pack's two documents of the catalogue.
inline constexpr const char* INSTRUMENTSDOCUMENT = "instruments/instruments.xml";
inline constexpr const char* GUITARTUNINGSDOCUMENT = "instruments/guitar_tunings.xml";
// The line of the instruments document that the guitar tunings replace.
inline constexpr const char* GUITARTUNINGSLINE = "<GuitarTunings/>";

// Makes INSTRUMENTS unless it exists: every line of the instruments text
// that is exactly GUITARTUNINGSLINE (a CR before its LF dropped) becomes the
// guitar tunings text, and the result is parsed. A missing document or one
// that does not parse gives one error line naming it; what was read stays,
// and an empty catalogue holds the default guitar with 19 frets.
void CREATEINSTRUMENTS(const std::string& instrumentsText, const std::string& guitarTuningsText);
// CREATEINSTRUMENTS with the pack's two documents.
void CREATEINSTRUMENTSFROMPACK(TResources& resources);
void FREEINSTRUMENTS();
