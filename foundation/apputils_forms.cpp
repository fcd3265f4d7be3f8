// AppUtils: object handles, monitors and windows, message dialogs, key
// state, the font-style stack, the screen-fitted font size and the
// development-build test.
#include <algorithm>
#include <cmath>

#include "foundation/apputils.h"
#include "platform/gui/gui_application.h"

// ------------------------------------------------------------ handles

std::string OBJ2STR(const TObject* object) {
  // The text carries the object's handle in decimal, not its address, and STR2OBJ turns it back
  // through TObject::FromHandle. Null is written as "0".
  return object ? std::to_string(object->Handle()) : std::string("0");
}

std::string PTR2STR(const TObject* pointer) { return OBJ2STR(pointer); }

TObject* STR2OBJ(std::string_view text) {
  // The largest 64-bit number has 20 digits, so longer text is rejected at once. Leading zeros
  // count towards that limit.
  if (text.empty() || text.size() > 20) return nullptr;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return nullptr;
    const uint64_t d = static_cast<uint64_t>(c - '0');
    // Tests for overflow before it can happen. With v = 1844674407370955161, the digit 5 still
    // fits and gives the 64-bit maximum, while 6 lowers the limit to 1844674407370955160 and the
    // text is rejected.
    if (v > (UINT64_MAX - d) / 10) return nullptr;
    v = v * 10 + d;
  }
  return TObject::FromHandle(v);
}

TObject* STR2PTR(std::string_view text) { return STR2OBJ(text); }
TObject* INT2OBJ(uint64_t number) { return TObject::FromHandle(number); }

// ------------------------------------------------------------ the object registry

std::function<void(TObject*)> OBJECTONADD;
// The three hooks may be empty and are tested before each call. OBJECTONADD runs after the object
// is listed and OBJECTONDEL before it is taken out, so APPOBJECTSCOUNT includes the object during
// both.
std::function<void(TObject*)> OBJECTONLOAD;
std::function<void(TObject*)> OBJECTONDEL;

namespace {
// The list holds plain pointers and owns no objects, so each must be taken out with APPOBJECTSDEL
// before it dies. The vector exists only while something is registered: the first add creates it
// and the last removal frees it, so every user must expect null.
std::unique_ptr<std::vector<TObject*>>& registeredObjects() {
  static std::unique_ptr<std::vector<TObject*>> list;
  return list;
}
}  // namespace

void APPOBJECTSADD(TObject* object) {
  auto& list = registeredObjects();
  if (!list) list = std::make_unique<std::vector<TObject*>>();
  list->push_back(object);
  if (OBJECTONADD) OBJECTONADD(object);
}

void APPOBJECTSLOAD(TObject* object) {
  if (OBJECTONLOAD) OBJECTONLOAD(object);
}

void APPOBJECTSDEL(TObject* object) {
  if (OBJECTONDEL) OBJECTONDEL(object);
  auto& list = registeredObjects();
  if (!list) return;
  // Only the first match is erased, so an object added twice needs two removals. An unknown object
  // changes nothing, though its hook has already run.
  auto it = std::find(list->begin(), list->end(), object);
  if (it != list->end()) list->erase(it);
  if (list->empty()) list.reset();
}

size_t APPOBJECTSCOUNT() {
  const auto& list = registeredObjects();
  return list ? list->size() : 0;
}

// ------------------------------------------------------------ monitors and windows

bool PRIMARYMONITOR(TMonitor& monitor) {
  // If no monitor is marked primary, the first in the list takes its place. False means there are
  // no monitors at all, and the output is then left untouched.
  const std::vector<TMonitor> all = platform::Monitors();
  for (const TMonitor& m : all)
    if (m.Primary) {
      monitor = m;
      return true;
    }
  if (all.empty()) return false;
  monitor = all.front();
  return true;
}

int32_t MONITORPERCENTW(int32_t percent) {
  TMonitor m;
  if (!PRIMARYMONITOR(m)) return 0;
  return R_WIDTH(m.BoundsRect) * percent / 100;
}

int32_t MONITORPERCENTH(int32_t percent) {
  TMonitor m;
  if (!PRIMARYMONITOR(m)) return 0;
  return R_HEIGHT(m.BoundsRect) * percent / 100;
}

// The number, the primary mark and both rectangles go into the text, so a change to any of them
// gives a different signature.
std::string MONITORSIGNATURE(const TMonitor& monitor) {
  return "#" + std::to_string(monitor.MonitorNum) + (monitor.Primary ? "P" : "") + "=" +
         RECT2STR(monitor.BoundsRect) + "@" + RECT2STR(monitor.WorkareaRect);
}

std::string MONITORSSIGNATURE() {
  std::string s;
  for (const TMonitor& m : platform::Monitors()) {
    if (!s.empty()) s += ";";
    s += MONITORSIGNATURE(m);
  }
  return s;
}

// Measures how much of the rectangle lies in the monitor's work area, as a whole percentage
// rounded down. A 200 x 100 rectangle with 150 x 100 inside gives 15000 * 100 / 20000 = 75. A null
// monitor means the primary one, and an empty rectangle returns 0 before the division.
int64_t RECTVISIBLEPERCENT(const TRect& rect, const TMonitor* monitor) {
  TMonitor m;
  if (monitor)
    m = *monitor;
  else if (!PRIMARYMONITOR(m))
    return 0;
  if (platform::Monitors().empty()) return 0;
  const int64_t area = R_AREA(rect);
  if (area == 0) return 0;
  TRect overlap;
  if (!INTERSECTRECT(overlap, rect, m.WorkareaRect)) return 0;
  return R_AREA(overlap) * 100 / area;
}

// Unlike the overload with a monitor, this answers only 100 or 0: visible somewhere or not. Each
// share is rounded down before it is added, so a rectangle showing less than one percent on every
// monitor counts as not visible.
int64_t RECTVISIBLEPERCENT(const TRect& rect) {
  int64_t sum = 0;
  for (const TMonitor& m : platform::Monitors()) sum += RECTVISIBLEPERCENT(rect, &m);
  return sum > 0 ? 100 : 0;
}

int64_t FORMVISIBLEPERCENT(const TForm* form, const TMonitor* monitor) {
  return form ? RECTVISIBLEPERCENT(form->BoundsRect(), monitor) : 0;
}

int64_t FORMVISIBLEPERCENT(const TForm* form) {
  return form ? RECTVISIBLEPERCENT(form->BoundsRect()) : 0;
}

// A form with more than 97 percent on one monitor is left exactly as it is. Otherwise it moves to
// the monitor showing the largest share, or to the primary one if it overlaps none. False means
// only that there is no form or no monitor.
bool KEEPFORMINVIEW(TForm* form) {
  const std::vector<TMonitor> all = platform::Monitors();
  if (all.empty() || !form) return false;
  TMonitor best;
  PRIMARYMONITOR(best);
  int64_t bestPercent = 0;
  for (const TMonitor& m : all) {
    const int64_t p = FORMVISIBLEPERCENT(form, &m);
    if (p > 97) return true;
    if (p > bestPercent) {
      bestPercent = p;
      best = m;
    }
  }
  // The position mode and window state are changed before the bounds are read, so the calculation
  // starts from the values that hold after the change.
  form->SetPosition(poDesigned);
  form->SetWindowState(wsNormal);
  const TRect& wa = best.WorkareaRect;
  int32_t left = form->Left(), top = form->Top();
  const int32_t width = std::min(form->Width(), R_WIDTH(wa));
  const int32_t height = std::min(form->Height(), R_HEIGHT(wa));
  // In a work area from 0 to 1920, a form at 1800 with width 400 moves to 1520. The top and left
  // limits are applied last, so they take precedence.
  if (top + height > wa.Bottom) top = wa.Bottom - height;
  if (left + width > wa.Right) left = wa.Right - width;
  if (top < wa.Top) top = wa.Top;
  if (left < wa.Left) left = wa.Left;
  form->SetBounds(left, top, width, height);
  return true;
}

// The walk starts with the control itself, so a form passes without any parent. A null control
// gives false.
bool ISVALIDPARENT(const TControl* control) {
  for (const TControl* c = control; c; c = c->Parent())
    if (dynamic_cast<const TForm*>(c)) return true;
  return false;
}

// Adds up the Left values from the control up to, but not including, stop. A 50 wide control at
// 10, in a panel at 20, in a stop 200 wide, gives left = 30 and right = 200 - (50 + 30) = 120. If
// stop is not among the ancestors, the topmost one supplies the outer width. A control reaching
// past the edge gets right = 0.
void CALCMARGINS(const TControl* control, const TControl* stop, int32_t& left, int32_t& right) {
  left = 0;
  right = 0;
  if (!control) return;
  const TControl* top = control;
  bool stopFound = false;
  for (const TControl* c = control; c; c = c->Parent()) {
    if (c == stop) {
      stopFound = true;
      break;
    }
    left += c->Left();
    top = c;
  }
  const int32_t outer = stopFound ? stop->Width() : top->Width();
  const int32_t r = outer - (control->Width() + left);
  right = r > 0 ? r : 0;
}

// ------------------------------------------------------------ dialogs and input

int32_t MESSAGEDLGEX(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons,
                     TForm* parent, int32_t) {
  TMessageDialog dialog(text, type, buttons);
  dialog.SetStayOnTop(true);
  // The dialog is centred over the given form, else over the main form, else on the first monitor.
  // With none of these it keeps the position it was created with.
  if (!parent) parent = platform::Application().MainForm();
  if (parent) {
    dialog.SetPosition(parent->Left() + (parent->Width() - dialog.Width()) / 2,
                       parent->Top() + (parent->Height() - dialog.Height()) / 2);
  } else {
    const std::vector<TMonitor> all = platform::Monitors();
    if (!all.empty()) {
      const TRect& b = all.front().BoundsRect;
      dialog.SetPosition(b.Left + (R_WIDTH(b) - dialog.Width()) / 2,
                         b.Top + (R_HEIGHT(b) - dialog.Height()) / 2);
    }
  }
  return dialog.ShowModal();
}

bool CONFIRM(const std::string& text, TForm* parent) {
  // Every result other than mrYes counts as a refusal, so closing the dialog without an answer
  // does not confirm.
  return MESSAGEDLGEX(text, mtConfirmation, mbYes | mbNo, parent) == mrYes;
}

std::string BOXTEXT(const std::string& english, const std::vector<std::string>& inserts) {
  std::string text = platform::DialogWord(english);
  for (size_t i = 0; i < inserts.size() && i < 5; ++i) {
    const std::string tag = "{" + std::to_string(i + 1) + "}";
    // The search resumes behind the inserted text; an insert containing its own tag would
    // otherwise be replaced forever. Tags with higher numbers inside an insert are still filled in
    // by the later rounds.
    for (size_t at = text.find(tag); at != std::string::npos;
         at = text.find(tag, at + inserts[i].size()))
      text.replace(at, tag.size(), inserts[i]);
  }
  return text;
}

bool SHIFTPRESSED() { return platform::KeyboardModifiers().Shift; }
bool ALTPRESSED() { return platform::KeyboardModifiers().Alt; }
bool CTRLPRESSED() { return platform::KeyboardModifiers().Ctrl; }
bool METAPRESSED() { return platform::KeyboardModifiers().Meta; }
void SETMOUSEPOS(int32_t x, int32_t y, const std::string&) { platform::SetMousePos(x, y); }

// ------------------------------------------------------------ the font-style stack

namespace {
// Two bytes per push: the size before it and the style (1 + 2 bold + 4
// italic + 8 underline).
std::string FontStack;
// The canvas of the latest FONTON, used when FONTOFF is called with null. It is not owned, so it
// must still exist at that point.
TCanvas* FontCanvas = nullptr;
}  // namespace

// Saves the current font and then changes it; each call needs a matching FONTOFF. All canvases
// share one stack, so calls must be nested strictly, last in, first out.
void FONTON(TCanvas* canvas, int32_t size, int32_t bold, int32_t italic, int32_t underline) {
  if (!canvas) return;
  TFont& f = canvas->Font;
  // Bold with underline, for example, is stored as 1 + 2 + 8 = 11.
  const uint8_t style = static_cast<uint8_t>(1 + ((f.Style & fsBold) ? 2 : 0) +
                                             ((f.Style & fsItalic) ? 4 : 0) +
                                             ((f.Style & fsUnderline) ? 8 : 0));
  // The size is kept in a single byte, so only sizes from 0 to 255 come back unchanged. FONTOFF
  // relies on size coming first and style second.
  FontStack += static_cast<char>(static_cast<uint8_t>(f.Size));
  FontStack += static_cast<char>(style);
  FontCanvas = canvas;
  // Values from 50 up are percentages of the size saved by the outermost FONTON, not of the
  // current one, so nested percentages don't multiply. With 10 at the bottom of the stack, 150
  // gives 15 at any depth. Values from 1 to 49 are sizes, and 0 or less keeps the size.
  if (size >= 50)
    f.Size = static_cast<uint8_t>(FontStack[0]) * size / 100;
  else if (size > 0)
    f.Size = size;
  // Positive switches the style on, negative switches it off, and 0 leaves it as it is.
  auto apply = [&f](int32_t how, uint8_t flag) {
    if (how > 0) f.Style |= flag;
    if (how < 0) f.Style &= static_cast<uint8_t>(~flag);
  };
  apply(bold, fsBold);
  apply(italic, fsItalic);
  apply(underline, fsUnderline);
}

void FONTOFF(TCanvas* canvas) {
  // A surplus FONTOFF without a saved entry is ignored.
  if (FontStack.size() < 2) return;
  if (!canvas) canvas = FontCanvas;
  const uint8_t size = static_cast<uint8_t>(FontStack[FontStack.size() - 2]);
  const uint8_t style = static_cast<uint8_t>(FontStack.back());
  FontStack.resize(FontStack.size() - 2);
  if (!canvas) return;
  canvas->Font.Size = size;
  canvas->Font.Style = static_cast<TFontStyles>(((style & 2) ? fsBold : 0) |
                                                ((style & 4) ? fsItalic : 0) |
                                                ((style & 8) ? fsUnderline : 0));
}

// ------------------------------------------------------------ fitting a font to the screen

double ADJUSTEDFONTSIZE(int32_t lines, const std::string& fontName, const std::string& sample) {
  // Looks for the font size at which the given number of text lines fills the height of the
  // tallest monitor. The result may be fractional, and 11 is returned whenever the input or a
  // measurement is unusable.
  constexpr double Fallback = 11.0;
  if (lines <= 0) return Fallback;
  int32_t H = 0;
  for (const TMonitor& m : platform::Monitors()) H = std::max(H, R_HEIGHT(m.BoundsRect));
  // The lower limit also covers the case of no monitors, where H would still be 0.
  H = std::max(H, 600);
  const int32_t h11 = platform::TextHeightOf(fontName, 11, sample);
  if (h11 <= 0) return Fallback;

  int steps = 0;
  bool failed = false;
  // Returns how many whole lines fit at a size. On failure it returns the wanted number, which
  // ends either search loop, and the flag then selects the fallback. The step limit is shared by
  // both loops.
  auto count = [&](int32_t size) -> int32_t {
    if (++steps > 500 || size <= 0) {
      failed = true;
      return lines;
    }
    const int32_t h = platform::TextHeightOf(fontName, size, sample);
    if (h <= 0) {
      failed = true;
      return lines;
    }
    return H / h;
  };
  // The first guess assumes that text height grows in proportion to size. With H = 1080, a height
  // of 18 at size 11 and 50 lines, it is 13.2, rounded to 13. The loops then correct it: s1 grows
  // until no more than the wanted lines fit, and s2 shrinks from there until at least that many
  // do.
  int32_t s1 = static_cast<int32_t>(std::nearbyint(double(H) * 11.0 / h11 / lines));
  int32_t c1 = count(s1);
  while (!failed && c1 > lines) c1 = count(++s1);
  int32_t s2 = s1, c2 = c1;
  while (!failed && c2 < lines) c2 = count(--s2);
  if (failed) return Fallback;
  if (c2 == lines) return s2;
  if (c1 == lines) return s1;
  // No whole size fits exactly, so the result is interpolated between the two neighbours. If size
  // 14 gives 49 lines and size 13 gives 51, then 50 lines give (13 * 1 + 14 * 1) / 2 = 13.5.
  if (c1 < c2) return (double(s2) * (lines - c1) + double(s1) * (c2 - lines)) / (c2 - c1);
  return (s1 + s2) / 2.0;
}

// ------------------------------------------------------------ logging and development

void LOGMESSAGE(const std::string&) {}
void LOGEXCEPTION(const std::string&, int32_t) {}

namespace {
// Negative means not looked up yet, 0 no and 1 yes.
int32_t InIdeCache = -1;
}

// A negative value discards the cached answer, so the next INIDE call searches the disk again.
void SETINIDEFORTESTS(int32_t value) { InIdeCache = value; }

// Looks for a marker file named after the program, without its extension, in the program's folder
// and up to four folders above. For "/p/bin/app" these are "/p/bin/app.devbuild",
// "/p/app.devbuild" and "/app.devbuild". The answer is cached, so a marker added or removed later
// goes unnoticed.
bool INIDE() {
  if (InIdeCache < 0) {
    const std::string project = EXTRACTFILENAME_W(EXEFILE(), true) + ".devbuild";
    std::string dir = EXEDIR();
    bool found = false;
    for (int level = 0; level <= 4 && !dir.empty() && !found; ++level) {
      found = FILEEXISTS_W(dir + project);
      dir = PARENTDIR(dir, 1);
    }
    InIdeCache = found ? 1 : 0;
  }
  return InIdeCache == 1;
}

// ------------------------------------------------------------ byte-wise string list

int32_t TAsciiStrings::DOCOMPARETEXT(std::string_view a, std::string_view b) {
  // Compares bytes as unsigned values, without case folding or locale, so "Z" sorts before "a" and
  // non-ASCII UTF-8 text after all ASCII. Any result is reduced to -1, 0 or 1.
  const int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int32_t TAsciiStrings::Add(const std::string& s) {
  if (!Sorted) {
    Strings.push_back(s);
    return Count() - 1;
  }
  int32_t index = 0;
  // The return value is ignored because duplicates are allowed; only the insertion point matters.
  // A new string lands in front of its equals.
  Find(s, index);
  Strings.insert(Strings.begin() + index, s);
  return index;
}

int32_t TAsciiStrings::IndexOf(std::string_view s) const {
  if (Sorted) {
    int32_t index = 0;
    return Find(s, index) ? index : -1;
  }
  for (int32_t i = 0; i < Count(); ++i)
    if (DOCOMPARETEXT(Strings[static_cast<size_t>(i)], s) == 0) return i;
  return -1;
}

// Binary search that needs Strings in DOCOMPARETEXT order. After a hit it continues to the left,
// so index is the first of several equals: for "b" in a, b, b, c, mid 1 hits, mid 0 is too small,
// and lo ends at 1. Without a hit, index is where the string belongs, which may be Count().
bool TAsciiStrings::Find(std::string_view s, int32_t& index) const {
  int32_t lo = 0, hi = Count() - 1;
  bool found = false;
  while (lo <= hi) {
    const int32_t mid = (lo + hi) / 2;
    const int32_t c = DOCOMPARETEXT(Strings[static_cast<size_t>(mid)], s);
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
      if (c == 0) found = true;
    }
  }
  index = lo;
  return found;
}

// Orders the strings but leaves Sorted alone. Call this before setting Sorted on a list filled in
// any order, since Add and IndexOf then rely on Find.
void TAsciiStrings::Sort() {
  std::stable_sort(Strings.begin(), Strings.end(), [](const std::string& a, const std::string& b) {
    return DOCOMPARETEXT(a, b) < 0;
  });
}
