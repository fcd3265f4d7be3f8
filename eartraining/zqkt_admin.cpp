/*
 * Holds the application's settings and connects the page, the synth and the timer. Values live as
 * named nodes in the data file, are limited to their range when read, and reach the trainers
 * through GETINT. ONCREATE publishes the instance in ZQKTADMIN and starts the timer, whose ticks
 * pump the synth's callbacks, and ONDESTROY undoes this.
 */
#include "eartraining/zqkt_admin.h"

#include "audio/appbassaudioclip.h"
#include "audio/appbassmidi.h"
#include "eartraining/et_clip_player.h"
#include "foundation/apputils.h"
#include "shell/cvn_frames.h"

TzqktAdmin* ZQKTADMIN = nullptr;

namespace {
// Falls back to the shared synth when the admin has none of this type. The result can still be
// null, so callers test it.
TBassSynth2* moduleSynth(TAppAdmin* admin) {
  if (auto* synth = dynamic_cast<TBassSynth2*>(admin->GETSYNTH())) return synth;
  return THESYNTH;
}
}  // namespace

void INITZQKTADMIN(TCvnFrame* page) {
  if (ZQKTADMIN) return;
  TAppAdmin::CREATE<TzqktAdmin>(page);
}

TzqktAdmin::~TzqktAdmin() {
  // Freed with its page: the destruction runs while this class is whole.
  DESTROY();
  // Compared with this, so that destroying an old instance does not clear the pointer to a newer
  // one.
  if (ZQKTADMIN == this) ZQKTADMIN = nullptr;
}

// ------------------------------------------------------------ settings

TZqktModule TzqktAdmin::GETACTIVEMODULE() {
  TXMLNode* node = GETDATA()->FINDCHILD("active_module");
  const std::string code = node ? node->GETVALUE() : std::string();
  for (int32_t m = 0; m < ZQKT_MODULECOUNT; ++m)
    if (code == CZQKTMODULECODE[m]) return static_cast<TZqktModule>(m);
  return ZQKT_Course;
}

void TzqktAdmin::SETACTIVEMODULE(TZqktModule module) {
  // An out-of-range module is stored as ZQKT_None, which keeps the table lookup below in bounds.
  const int32_t m = module >= 0 && module < ZQKT_MODULECOUNT ? module : ZQKT_None;
  TXmlDataFile* data = GETDATA();
  const bool autoSave = data->AutoSave;
  data->AutoSave = false;
  data->FOCN("active_module")->SETVALUE(CZQKTMODULECODE[m]);
  data->AutoSave = autoSave;
  data->SAVE("\t");
}

int32_t TzqktAdmin::readInt(const std::string& name, int32_t def, int32_t low, int32_t high) {
  TXMLNode* node = GETDATA()->FINDCHILD(name);
  int32_t v = def;
  // A failed parse may have touched v, so the default is put back before the range is applied.
  if (node && !TRYSTRTOINT32(node->GETVALUE(), v)) v = def;
  return v < low ? low : v > high ? high : v;
}

int32_t TzqktAdmin::GETVOLQ() { return readInt("vol_q", 65, 0, 100); }
int32_t TzqktAdmin::GETVOLA() { return readInt("vol_a", 65, 0, 100); }
int32_t TzqktAdmin::GETBALNOC() { return readInt("bal_noc", 15, -50, 50); }

void TzqktAdmin::storeDeferred(const std::string& name, int32_t v) {
  TXmlDataFile* data = GETDATA();
  // The file would save itself at every change: the change is kept in
  // memory and the timer saves once, 500 ms after the first unsaved one.
  const bool autoSave = data->AutoSave;
  data->AutoSave = false;
  data->FOCN(name)->SETIVALUE(v);
  data->AutoSave = autoSave;
  if (fSaveDue == 0) fSaveDue = static_cast<uint64_t>(GETTICKCOUNT64() + SAVEDELAY);
}

void TzqktAdmin::SETVOLQ(int32_t v) { storeDeferred("vol_q", v); }

void TzqktAdmin::SETVOLA(int32_t v) {
  storeDeferred("vol_a", v);
  // The player gets the new volume at once, while the file is written later.
  if (CLIPPLAYER) CLIPPLAYER->SETVOL100(v);
}

void TzqktAdmin::SETBALNOC(int32_t v) {
  storeDeferred("bal_noc", v);
  if (OnUpdateUI) OnUpdateUI(this, 2127, 1103);
}

// The balance lowers one side and leaves the other alone. Volume 65 gives 65 * 127 / 100 = 82;
// with balance 15 the chord drops to 82 - 12 = 70 and the note stays at 82.
int64_t TzqktAdmin::GETINT(int32_t code) {
  if (code != 1101 && code != 1102) return 0;
  const int32_t q = GETVOLQ();
  const int32_t b = GETBALNOC();
  int32_t v = q * 127 / 100;
  if (code == 1102 && b > 0) v = v - v * b / 100;
  if (code == 1101 && b < 0) v = v + b * v / 100;
  return v;
}

// ------------------------------------------------------------ overrides

void TzqktAdmin::ONSYNTH(TObject* sender, int64_t a, int64_t b, int64_t c,
                         const std::string& text) {
  // The trainers' markers are no commands.
  if (text.find("zqkt:") != std::string::npos) ONCMD(text);
}

void TzqktAdmin::ONCREATE() {
  // Set before the inherited ONCREATE, so code that runs from there already finds the instance.
  ZQKTADMIN = this;
  TCvnAppAdmin::ONCREATE();
  if (auto* page = dynamic_cast<TCvnFrame*>(Owner())) {
    // The callback keeps a handle, not a pointer, and looks the page up at each call, so a page
    // already freed yields 0.
    const uint64_t handle = page->Handle();
    OnUpdateUI = [handle](TObject* sender, int32_t code, int64_t value) -> int64_t {
      auto* p = dynamic_cast<TCvnFrame*>(TObject::FromHandle(handle));
      return p ? p->UPDATEUI(sender, code, value) : 0;
    };
  }
  CREATETIMER(100);
  // No profile is loaded: the holder stays empty.
  CREATESFP(std::string());
}

void TzqktAdmin::ONDESTROY() {
  // The synth falls silent before the inherited teardown runs.
  if (TBassSynth2* synth = moduleSynth(this)) synth->STOP();
  if (ZQKTADMIN == this) ZQKTADMIN = nullptr;
  TCvnAppAdmin::ONDESTROY();
}

void TzqktAdmin::ONTIMER(TObject* sender) {
  TCvnAppAdmin::ONTIMER(sender);
  if (TBassSynth2* synth = moduleSynth(this)) synth->CALLBACKPUMP();
  if (CVNZQKT) CVNZQKT->TICK();
}
