/*
 * Builds the instrument catalogue from XML text and answers questions about its instruments and
 * tunings. While the text is parsed, the CREATENODE overrides choose the class of each node, and
 * the later dynamic_casts depend on that choice. The getters read their values from the nodes at
 * each call, so an edit to the tree shows at once. The chosen tuning and a tuning's explicit
 * instrument are held as handles and resolved on use, with a fallback through the tree.
 * CREATEINSTRUMENTS must run before INSTRUMENTS is used, and FREEINSTRUMENTS sets it back to null.
 */
#include "instruments/cvn_instrument.h"

#include <unordered_set>

#include "data/appresources.h"
#include "data/appstrings.h"
#include "foundation/appdebug.h"
#include "foundation/apputils.h"
#include "instruments/appmusic.h"

TCvnInstruments* INSTRUMENTS = nullptr;

namespace {

// The open note of a string element of a tuning.
int32_t stringNote(TXMLNode* string) { return string->IVAL("N1 > MIDI", 0); }

// The string elements of a tuning when it has more than one, else nullptr.
TXMLNode* stringsOf(TXMLNode* tuning) {
  // A list with one string or none counts as no strings, and the callers then write the MidiMin to
  // MidiMax range instead.
  TXMLNode* strings = tuning->FINDNODE("Strings", false);
  return strings && strings->Count() > 1 ? strings : nullptr;
}

std::string noteName(int32_t note) { return GETNOTENAME(note, false, true); }

// The value of a letter or syllable name of a typed note, -1 for none.
int32_t typedNoteValue(const std::string& name) {
  static const std::pair<const char*, int32_t> kNames[] = {
      {"C", 0},  {"DO", 0}, {"D", 2},  {"RE", 2}, {"E", 4},   {"MI", 4},  {"F", 5},  {"FA", 5},
      {"G", 7},  {"SOL", 7}, {"SO", 7}, {"A", 9},  {"LA", 9}, {"B", 11}, {"SI", 11},
  };
  // Case is ignored, so "sol" and "SOL" both give 7, the semitones above C. The caller must have
  // removed octave and accidental.
  const std::string upper = UPPERCASEA(name);
  for (const auto& [text, value] : kNames)
    if (upper == text) return value;
  return -1;
}

// The foreign children of tuning lists whose message was shown in this run.
std::unordered_set<uint64_t>& reportedForeignTunings() {
  // Holds handles rather than node pointers, and lives until the program ends, so the record
  // outlasts any one catalogue.
  static std::unordered_set<uint64_t> handles;
  return handles;
}

TXMLNode* add(TXMLNode* parent, const std::string& name, const std::string& value = {}) {
  return parent->ADDNEWNODE(name, value);
}

}  // namespace

// ============================================================ TInstrumentList

TCvnInstrument* TInstrumentList::GETINSTR(int32_t index) const {
  // Must come first, since back() on an empty list is undefined. Any negative index then means the
  // last instrument, and an index past the end gives nullptr.
  if (empty()) return nullptr;
  if (index < 0) return back();
  return index < static_cast<int32_t>(size()) ? (*this)[index] : nullptr;
}

// ============================================================ TCvnInstruments

std::unique_ptr<TXMLNode> TCvnInstruments::CREATENODE(const std::string& name, TXMLNode* parent) {
  // A direct child of the catalogue becomes an instrument whatever its name. The second test
  // covers tunings that sit deeper, under a "tunings" node.
  if (parent == this) return CREATE<TCvnInstrument>(name);
  if (parent && SAMETEXTA(name, "tuning") && SAMETEXTA(parent->Name, "tunings"))
    return CREATE<TCvnInstrumentTuning>(name);
  return TXmlFile::CREATENODE(name, parent);
}

TCvnInstrument* TCvnInstruments::GETINSTRUMENT(int32_t index) const {
  return dynamic_cast<TCvnInstrument*>(GETNODE(index));
}

void TCvnInstruments::FILLLIST(TInstrumentList& list, TInstrumentCategories categories) const {
  // Without icClear the matches are appended, so several calls can gather into one list; an
  // instrument that matches twice is then listed twice.
  if (categories & icClear) list.clear();
  for (TXMLNode* child : Children()) {
    auto* instrument = dynamic_cast<TCvnInstrument*>(child);
    if (!instrument) continue;
    // Without icAll an instrument has to pass both the origin tests and at least one kind test.
    // One that is neither custom nor standard is not stopped by the origin tests.
    if (!(categories & icAll)) {
      if (instrument->ISCUSTOM() && !(categories & icCustom)) continue;
      if (instrument->ISSTANDARD() && !(categories & icStandard)) continue;
      const bool kind = ((categories & icPiano) && instrument->ISPIANO()) ||
                        ((categories & icFretboard) && instrument->ISFRETBOARD()) ||
                        ((categories & icWind) && instrument->ISWIND()) ||
                        ((categories & icVoice) && instrument->ISVOICE()) ||
                        ((categories & icNonFretboard) && instrument->ISNONFRETBOARD());
      if (!kind) continue;
    }
    list.push_back(instrument);
  }
}

// ============================================================ TCvnTunings

std::unique_ptr<TXMLNode> TCvnTunings::CREATENODE(const std::string& name, TXMLNode* parent) {
  // The name does not matter here: each direct child of the list is made a tuning, which GETTUNING
  // relies on for its cast.
  if (parent == this) return CREATE<TCvnInstrumentTuning>(name);
  return TXmlFile::CREATENODE(name, parent);
}

TCvnInstrumentTuning* TCvnTunings::GETTUNING(int32_t index) const {
  return dynamic_cast<TCvnInstrumentTuning*>(GETNODE(index));
}

// ============================================================ TCvnInstrumentTuning

int32_t TCvnInstrumentTuning::GETTUNING(int32_t string, int32_t course) {
  TCvnInstrument* instrument = MYINSTRUMENT();
  // A tuning that belongs to no instrument is judged by its own content: having a "Strings" node
  // makes it fretted.
  const bool fretted =
      instrument ? instrument->ISFRETBOARD() : FINDNODE("Strings", false) != nullptr;
  // Without frets there is one note for the whole tuning, the low end of its range, and string and
  // course are ignored.
  if (!fretted) return IVAL("MidiMin", 0);
  // Courses count from 1, and lower values read the first. String 6 with course 0 reads "Strings >
  // S6 > N1 > MIDI".
  if (course < 1) course = 1;
  return IVAL("Strings > S" + std::to_string(string) + " > N" + std::to_string(course) + " > MIDI",
              0);
}

TCvnInstrument* TCvnInstrumentTuning::MYINSTRUMENT() const {
  // The instrument set by SETMYINSTRUMENT wins. Otherwise the way up is tuning, tuning list,
  // instrument; a tuning without a parent, or with another kind of grandparent, gives nullptr.
  if (auto* own = dynamic_cast<TCvnInstrument*>(TObject::FromHandle(instrument_))) return own;
  return Parent ? dynamic_cast<TCvnInstrument*>(Parent->Parent) : nullptr;
}

void TCvnInstrumentTuning::SETMYINSTRUMENT(const TCvnInstrument* instrument) {
  // Only the handle is kept, so the tuning does not own the instrument. Passing nullptr stores 0.
  instrument_ = instrument ? instrument->Handle() : 0;
}

// A dot anywhere in the node name marks a user's tuning; the content is not looked at.
bool TCvnInstrumentTuning::ISCUSTOM() const { return Name.find('.') != std::string::npos; }

std::string TCvnInstrumentTuning::DISPLAYNAME() {
  const std::string name = VAL("Name > A");
  // The catalogue's names are English texts of the string store; a user's
  // own name stays as the user wrote it.
  return ISCUSTOM() || name.empty() ? name : _S(name);
}

std::string TCvnInstrumentTuning::NOTELIST(bool html) {
  std::string text;
  if (TXMLNode* strings = stringsOf(this)) {
    // Runs from the last string to the first. With the built-in guitar that is S6, note 40, up to
    // S1, note 64, so the low string is written first.
    for (int32_t i = strings->Count() - 1; i >= 0; --i)
      text += noteName(stringNote(strings->Items(i))) + " ";
    text += html ? " &ndash; " : " - ";
    // A user's own name may hold markup: the page shows it as text.
    text += html ? XMLENCODE_HTML(DISPLAYNAME()) : DISPLAYNAME();
  } else {
    text = noteName(IVAL("MidiMin", 0)) + " - " + noteName(IVAL("MidiMax", 0));
  }
  // The star marks a user's tuning in the HTML and the plain form alike.
  if (ISCUSTOM()) text += " *";
  return text;
}

std::string TCvnInstrumentTuning::MIDINOTELIST(bool spaced) {
  // Same string order as NOTELIST, but without the tuning's name or the star. With spaced off, the
  // note names run together with nothing between them.
  TXMLNode* strings = stringsOf(this);
  if (!strings)
    return noteName(IVAL("MidiMin", 0)) + (spaced ? " - " : "-") + noteName(IVAL("MidiMax", 0));
  std::string text;
  for (int32_t i = strings->Count() - 1; i >= 0; --i) {
    if (spaced && !text.empty()) text += " ";
    text += noteName(stringNote(strings->Items(i)));
  }
  return text;
}

// ============================================================ TCvnInstrument

std::unique_ptr<TXMLNode> TCvnInstrument::CREATENODE(const std::string& name, TXMLNode* parent) {
  // The list node needs its own class because it carries CurrentTuning. A tuning is known by its
  // name or by its parent, so a child of the list with another name becomes one too.
  if (name == "Tunings") return CREATE<TCvnTunings>(name);
  // Asked for every node read below an instrument (a drill holds one): the
  // names are compared in place.
  if (name == "Tuning" || SAMETEXTA(std::string_view(name).substr(0, 7), "tuning.") ||
      dynamic_cast<TCvnTunings*>(parent))
    return CREATE<TCvnInstrumentTuning>(name);
  return TXMLNode::CREATENODE(name, parent);
}

TCvnInstrumentTuning* TCvnInstrument::GETTUNING() {
  // The handle is resolved anew each time. If it leads to no tuning, the first one of the list is
  // used, so the result is nullptr only when that is missing as well.
  if (auto* tunings = dynamic_cast<TCvnTunings*>(FINDNODE("Tunings", false)))
    if (auto* current =
            dynamic_cast<TCvnInstrumentTuning*>(TObject::FromHandle(tunings->CurrentTuning)))
      return current;
  return GETTUNINGS(0);
}

void TCvnInstrument::SETTUNING(const TCvnInstrumentTuning* tuning) {
  // The choice lives on the "Tunings" node, not on the instrument. A null tuning stores 0, which
  // leaves GETTUNING to its fallback.
  if (auto* tunings = dynamic_cast<TCvnTunings*>(FOCN("Tunings")))
    tunings->CurrentTuning = tuning ? tuning->Handle() : 0;
}

TCvnInstrumentTuning* TCvnInstrument::GETTUNINGS(int32_t index) {
  TXMLNode* tunings = FINDNODE("Tunings", false);
  TXMLNode* child = tunings ? tunings->GETNODE(index) : nullptr;
  // An index without a node is a quiet nullptr; the message below is only for a node that exists
  // but has another class.
  if (!child) return nullptr;
  if (auto* tuning = dynamic_cast<TCvnInstrumentTuning*>(child)) return tuning;
  // Reached while the fretboard paints: one message per node, a log line
  // every time.
  const std::string text = _S("Error tuning not found: ") + child->CLASSNAME();
  _ERROR(text + " (" + VAL("Name") + ", tuning " + std::to_string(index) + ")");
  // insert() reports true only for a handle not yet in the set, which limits the dialog to once
  // per node while the log line above repeats.
  if (reportedForeignTunings().insert(child->Handle()).second)
    MESSAGEDLGEX(text, mtError, mbOK, nullptr);
  return nullptr;
}

int32_t TCvnInstrument::TUNINGCOUNT() {
  TXMLNode* tunings = FINDNODE("Tunings", false);
  // Counts all children, also those of a foreign class for which GETTUNINGS returns nullptr, so a
  // loop up to this count must still check each result.
  return tunings ? tunings->Count() : 0;
}

bool TCvnInstrument::ISSTANDARD() const {
  // Holds only for direct children of the global catalogue. A copy kept elsewhere is not standard,
  // nor is any instrument while CREATEINSTRUMENTS is still building.
  return INSTRUMENTS && Parent == INSTRUMENTS && INSTRUMENTS->Name == "StandardInstruments";
}

bool TCvnInstrument::ISCUSTOM() const { return Name.find('.') != std::string::npos; }
bool TCvnInstrument::ISPIANO() { return VAL("Setup > Type") == "Keyboard"; }
bool TCvnInstrument::ISFRETBOARD() { return VAL("Setup > Type") == "Fretboard"; }
bool TCvnInstrument::ISWIND() { return VAL("Setup > Type") == "Wind"; }
bool TCvnInstrument::ISVOICE() { return VAL("Setup > Type") == "Voice"; }

bool TCvnInstrument::ISNONFRETBOARD() {
  // Defined by exclusion, so an instrument with a missing or unknown type counts as well, though
  // ISWIND and ISVOICE both deny it.
  const std::string type = VAL("Setup > Type");
  return type != "Fretboard" && type != "Keyboard";
}

bool TCvnInstrument::ISARCHI() { return VAL("Setup > SubType") == "Archi"; }
bool TCvnInstrument::ISBLACKWOOD() { return VAL("Setup > BlackWood") == "1"; }
bool TCvnInstrument::FRETLESS() { return BVAL("Setup > Fretless", false); }
int32_t TCvnInstrument::STRINGCOUNT() { return IVAL("Setup > StringCount", 0); }
int32_t TCvnInstrument::FRETCOUNT() { return IVAL("Setup > FretCount", 0); }
int32_t TCvnInstrument::DEFAULTPATCH() { return IVAL("Setup > DefaultPatch", 0); }
std::string TCvnInstrument::DOTSPOSITION() { return VAL("Setup > DotsPosition"); }

int32_t TCvnInstrument::STRINGCOURSES() {
  // The star takes precedence over "StringCourses"; with neither present a string has one course.
  if (VAL("Setup > StringDouble") == "*") return 2;
  return IVAL("Setup > StringCourses", 1);
}

std::string TCvnInstrument::DISPLAYNAME() {
  const std::string name = VAL("Name");
  // The catalogue's names are English texts of the string store.
  return ISCUSTOM() || name.empty() ? name : _S(name);
}

std::string TCvnInstrument::NAMEA() { return DISPLAYNAME() + (ISCUSTOM() ? " *" : ""); }
std::u16string TCvnInstrument::NAMEW() { return UTF8TOWIDE(NAMEA()); }

void TCvnInstrument::DEFAULTGUITAR(int32_t frets) {
  // Empties the node first, so it can be called on an instrument that already has content. The
  // nodes added below are the ones the getters of this class read.
  CLEARDATA(false);
  add(this, "ID", "Guitar_Classical");
  add(this, "Name", "Guitar (classical)");
  TXMLNode* setup = add(this, "Setup");
  add(setup, "Type", "Fretboard");
  add(setup, "StringCount", "6");
  add(setup, "FretCount", "19");
  add(setup, "DotsPosition", "3,5,7,9,12,15,17,19,21,24");
  add(setup, "DefaultPatch", "24");
  add(setup, "Staff", "Treble8");
  add(setup, "TuningPatch", "24");

  TXMLNode* skin = add(add(this, "Skins"), "Skin");
  add(skin, "ID", "Default");
  add(add(skin, "Name"), "A", "Default");
  add(skin, "Fretboard", "Rosewood");
  add(skin, "Fret", "Default");
  add(skin, "Nut", "Default");
  TXMLNode* dots = add(skin, "Dots");
  TXMLNode* board = add(dots, "Fretboard");
  add(board, "Shape", "Round");
  add(board, "Color", "White");
  add(board, "Visible", "1");
  TXMLNode* side = add(dots, "Side");
  add(side, "BgColor", "Round");
  add(side, "FgColor", "White");
  add(side, "Visible", "1");
  TXMLNode* looks = add(skin, "Strings");
  static const char* const kLooks[] = {"Nylon1", "Nylon2", "Nylon3", "Wound3", "Wound4", "Wound5"};
  // The looks run from S1 to S6: s = 0 gives S1 "Nylon1" and s = 5 gives S6 "Wound5".
  for (int32_t s = 0; s < 6; ++s) add(add(looks, "S" + std::to_string(s + 1)), "S1", kLooks[s]);

  TXMLNode* tuning = add(add(this, "Tunings"), "Tuning");
  tuning->SETATTRIBUTE("Comments", "Standard");
  add(tuning, "ID", "Standard");
  add(add(tuning, "Name"), "A", "Standard");
  TXMLNode* strings = add(tuning, "Strings");
  // MIDI notes from S1 to S6, highest first: 64 is E4 and 40 is E2.
  static const int32_t kNotes[] = {64, 59, 55, 50, 45, 40};
  for (int32_t s = 0; s < 6; ++s) {
    TXMLNode* member = add(add(strings, "S" + std::to_string(s + 1)), "N1");
    add(member, "MIDI", std::to_string(kNotes[s]));
    if (s == 0) add(member, "Acc");
  }
  // Replaces the "19" written above with the count the caller asked for.
  FOCN("Setup > FretCount")->SETIVALUE(frets);
}

void TCvnInstrument::LOAD(TCvnInstrument* instrument, TXMLNode* tuning) {
  if (!instrument) return;
  // The tuning may lie inside this node, which the copy replaces.
  std::unique_ptr<TXMLNode> keptTuning;
  if (tuning) {
    // A detached copy that outlives the COPYFROM below. Content and attributes are copied in
    // separate calls, here and again at the end.
    keptTuning = CREATE(tuning->Name);
    keptTuning->COPYFROM(tuning);
    keptTuning->COPYATTRIBUTES(tuning, true);
  }
  // Loading an instrument into itself skips the copy, and then only its tunings are replaced.
  if (instrument != this) COPYFROM(instrument);
  // Without a given tuning the copied list stays whole.
  if (!keptTuning) return;
  TXMLNode* tunings = FOCN("Tunings");
  // The kept tuning becomes the only one of the list, so GETTUNINGS(0) finds it.
  tunings->CLEARDATA(false);
  TXMLNode* copy = tunings->ADDNEWNODE("Tuning");
  copy->COPYFROM(keptTuning.get());
  copy->COPYATTRIBUTES(keptTuning.get(), true);
}

void TCvnInstrument::CALCFRETLESSMETRICS(int32_t boardWidth, int32_t& lineWidth,
                                         int32_t& octaveLineWidth, int32_t& octaveGap) const {
  lineWidth = 1;
  octaveLineWidth = 1;
  octaveGap = 2;
}

void TCvnInstrument::HTML(std::vector<std::string>& lines) {
  // Lines are appended and the vector is not cleared. A user's name may hold markup, hence the
  // encoding.
  lines.push_back("<h3>" + _S("Instrument:") + " " + XMLENCODE_HTML(DISPLAYNAME()) + "</h3>");
  TCvnInstrumentTuning* tuning = GETTUNING();
  // NOTELIST(true) has already encoded the name and holds an entity for the dash; encoding it
  // again would show that entity as text.
  const std::string notes = tuning ? tuning->NOTELIST(true) : std::string();
  const bool fretted = ISFRETBOARD();
  if (fretted) {
    lines.push_back("<p>" + _S("TUNING:") + " " + notes);
    lines.push_back("<p>" + _S("STRINGS:") + " " + std::to_string(STRINGCOUNT()));
    lines.push_back("<p>" + _S("FRETS:") + " " + std::to_string(FRETCOUNT()));
  } else {
    lines.push_back("<p>" + _S("RANGE:") + " " + notes);
  }
  auto link = [&](const char* opening, const char* label) {
    lines.push_back(std::string(opening) + _S(label) + "</a>");
  };
  // The links follow what can be edited: new tunings are offered for fretted instruments that are
  // not custom, deletion only for custom tunings and instruments.
  if (fretted && !ISCUSTOM())
    link("<p><a href=CMD_NEW_TUNING:>", "Create a new tuning for this instrument");
  if (fretted && tuning && tuning->ISCUSTOM())
    link("<p><a href=CMD_DEL_TUNING:>", "Delete this custom tuning");
  if (ISCUSTOM()) {
    link("<p><a href=CMD_DEL_INSTRU:>", "Delete this custom instrument");
    link("<p><a href=CMD_MOD_INSTRU:>", "Modify this custom instrument");
  }
  link("<p><a href=CMD_NEW_INSTRU:>", "Create a new custom instrument.");
}

void TCvnInstrument::TUNINGFROMNOTELIST(const std::string& text, TXMLNode* target) {
  if (!target) return;
  target->CLEARDATA(false);
  // The "error" attribute is the only result the caller gets: empty means that all notes were read
  // and their number fits.
  target->SETATTRIBUTE("error", "");
  TXMLNode* strings = target->FOCN("Strings");
  int32_t count = 0;
  // Reads one token as the next note: false when it is not one, the error
  // then standing on the target.
  auto readNote = [&](std::string token) {
    // Set before any test, so each early return leaves it standing; only a note that was stored
    // clears it. The number is the token's position, counted from 1.
    target->SETATTRIBUTE("error", BOXTEXT("Invalid note #{1}", {std::to_string(count + 1)}));
    // A note needs a name and one closing digit, so octaves run from 0 to 9.
    if (token.size() < 2 || token.back() < '0' || token.back() > '9') return false;
    const int32_t octave = token.back() - '0';
    token.pop_back();
    int32_t accidental = 0;
    if (!token.empty() && token.back() == '#') {
      token.pop_back();
      accidental = 1;
    } else if (!token.empty() && token.back() == 'b') {
      token.pop_back();
      accidental = -1;
    }
    const int32_t value = typedNoteValue(token);
    if (value < 0) return false;
    // Octave 0 starts at note 12. E2 gives 2 * 12 + 4 + 12 = 40, and G9 gives 127, the highest
    // that passes; G#9 would be 128.
    const int32_t note = octave * 12 + value + 12 + accidental;
    if (note > 127) return false;  // no MIDI note
    // Each note goes in at the front and all strings are then renumbered, so the last one typed is
    // S1. Typing "E2 A2 D3 G3 B3 E4" makes E4 the first string and E2 the sixth.
    TXMLNode* string = strings->ADDNEWNODE("S", std::string(), 0);
    for (int32_t i = 0; i < strings->Count(); ++i)
      strings->Items(i)->Name = "S" + std::to_string(i + 1);
    strings->MARKEDITED();
    string->FOCN("N1 > MIDI")->SETIVALUE(note);
    ++count;
    target->SETATTRIBUTE("error", "");
    return true;
  };
  std::string token;
  // Runs one step past the text, so the last token is read without a blank after it. The unsigned
  // cast keeps bytes above 127 in the token, where a signed char would be negative and pass for a
  // blank.
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && static_cast<unsigned char>(text[i]) > 32) {
      token += text[i];
      continue;
    }
    // Stops at the first bad token and leaves the strings read so far in the target. An empty
    // token fails too, so empty text is an invalid note.
    if (!readNote(token)) return;
    token.clear();
  }
  const int32_t needed = STRINGCOUNT();
  // The strings stay in the target even when their number is wrong; only the attribute tells.
  if (count != needed)
    target->SETATTRIBUTE("error", BOXTEXT("You specified {1} strings, but {2} strings are needed.",
                                          {std::to_string(count), std::to_string(needed)}));
}

// ============================================================ the catalogue

void CREATEINSTRUMENTS(const std::string& instrumentsText, const std::string& guitarTuningsText) {
  // A catalogue that exists is kept, and the new texts are ignored until FREEINSTRUMENTS has run.
  if (INSTRUMENTS) return;
  auto* catalogue = new TCvnInstruments();
  catalogue->Name = "instruments";

  std::string tunings = guitarTuningsText;
  std::string error;
  if (tunings.empty()) {
    // The tunings are parsed on their own first. Otherwise an error in them would be copied into
    // the instruments text and make the whole catalogue fail; now only the shared tunings are
    // lost.
    _ERROR(std::string("Instrument catalogue: ") + GUITARTUNINGSDOCUMENT + " is missing or empty");
  } else if (TXMLNode check; !check.SETSOURCE(tunings, error)) {
    _ERROR(std::string("Instrument catalogue: ") + GUITARTUNINGSDOCUMENT +
           " does not parse: " + error);
    tunings.clear();
  }

  std::string text;
  // Room for about four insertions of the tunings; more of them only cost a reallocation.
  text.reserve(instrumentsText.size() + tunings.size() * 4);
  size_t start = 0;
  while (start < instrumentsText.size()) {
    size_t end = instrumentsText.find('\n', start);
    if (end == std::string::npos) end = instrumentsText.size();
    std::string_view line(instrumentsText.data() + start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // The placeholder must fill the whole line, apart from a carriage return; an indented one is
    // copied as ordinary text. It may occur many times, and each time the full tunings go in, or
    // nothing if they were dropped.
    if (line == GUITARTUNINGSLINE) {
      text += tunings;
      if (!tunings.empty() && tunings.back() != '\n') text += '\n';
    } else {
      text.append(line);
      text += '\n';
    }
    // Steps over the newline. For a last line without one, start becomes the size plus 1, which
    // ends the loop.
    start = end + 1;
  }

  if (instrumentsText.empty()) {
    _ERROR(std::string("Instrument catalogue: ") + INSTRUMENTSDOCUMENT + " is missing or empty");
  } else if (!catalogue->SETSOURCE(text, error)) {
    _ERROR(std::string("Instrument catalogue: ") + INSTRUMENTSDOCUMENT + " does not parse: " +
           error);
  }

  // Asked after every outcome above, so empty text, a parse error and a document whose first node
  // is no instrument all end in the same fallback.
  if (!catalogue->GETINSTRUMENT(0)) {
    // Nothing usable was read: the built-in guitar stands in.
    catalogue->CLEARDATA(false);
    // ISSTANDARD compares this name, so the built-in guitar counts as standard once the catalogue
    // is published.
    catalogue->Name = "StandardInstruments";
    if (auto* guitar = dynamic_cast<TCvnInstrument*>(catalogue->ADDNEWNODE("Instrument")))
      guitar->DEFAULTGUITAR(19);
  }
  // Published last, so INSTRUMENTS never points to a half-built catalogue.
  INSTRUMENTS = catalogue;
}

void CREATEINSTRUMENTSFROMPACK(TResources& resources) {
  // CREATEINSTRUMENTS tests this too, but only after both texts would have been fetched from the
  // resources.
  if (INSTRUMENTS) return;
  CREATEINSTRUMENTS(resources.GETSTRINGA(INSTRUMENTSDOCUMENT),
                    resources.GETSTRINGA(GUITARTUNINGSDOCUMENT));
}

void FREEINSTRUMENTS() {
  TCvnInstruments* catalogue = INSTRUMENTS;
  // Cleared before the nodes go, so code that runs during their destruction finds no catalogue
  // instead of a dying one. A second call does nothing.
  INSTRUMENTS = nullptr;
  if (catalogue) catalogue->FREE();
}
