/*
 * Connects the instrument code to the shell through the function fields of CVNSERVICES, so the
 * shell can make catalogues, instruments, fretboards and keyboards by calling those fields.
 * Installing also starts the staff glyphs, string skins, note names and mouse-over setting that
 * these controls draw on. A control built for a page sends its clicks and hovers back to that page
 * through a handle looked up at each event. The matching uninstall belongs after the last window,
 * since it releases what the fretboard painting shares.
 */
#include "instruments/cvn_instrumentservices.h"

#include "instruments/appinstruments.h"
#include "instruments/appmusic.h"
#include "instruments/cvn_axe.h"
#include "instruments/cvn_axestrings.h"
#include "instruments/cvn_instrument.h"
#include "instruments/cvn_keyboard2.h"
#include "instruments/cvn_staff.h"
#include "shell/cvn_admin.h"
#include "shell/cvn_frames.h"
#include "shell/cvn_services.h"

// The comparison is exact, so "Instruments" with a capital gives nullptr just as an unknown name
// does.
std::unique_ptr<TXMLNode> NEWUSERINSTRUMENTSNODE(const std::string& name) {
  if (name == "instruments") return TXMLNode::CREATE<TCvnInstruments>(name);
  if (name == "tunings") return TXMLNode::CREATE<TCvnTunings>(name);
  return nullptr;
}

namespace {

// The page of a handle while it is whole.
TCvnFrame* livePage(uint64_t handle) { return dynamic_cast<TCvnFrame*>(TObject::FromHandle(handle)); }

}  // namespace

TControl* NEWPAGEAXE(TCvnFrame* page, TControl* parent, TXMLNode* instrument) {
  TAxe* axe = CREATEAXE(page, parent);
  // With a null node or one of another class, nothing is loaded and the fretboard stays as
  // CREATEAXE made it.
  if (auto* own = dynamic_cast<TCvnInstrument*>(instrument)) axe->LOADINSTRUMENT(own);
  // The handlers capture the handle, not the page pointer. Once the page is gone the lookup gives
  // nullptr and the event is dropped instead of reaching freed memory.
  const uint64_t self = page->Handle();
  axe->OnClick = [self](TAxe* sender, TAxeNoteInfoRec info) {
    if (TCvnFrame* p = livePage(self)) p->ONAXECLICK(sender, info);
  };
  axe->OnHover = [self](TAxe* sender, TAxeNoteInfoRec info) {
    if (TCvnFrame* p = livePage(self)) p->ONAXEHOVER(sender, info);
  };
  axe->SETHOVERMODE(hmRing);
  return axe;
}

TControl* NEWPAGEKEYBOARD(TCvnFrame* page, TControl* parent, int32_t low, int32_t high) {
  auto* keyboard = new TVKeyboard2(page);
  keyboard->SetParent(parent);
  keyboard->SETKEYLOW(low);
  keyboard->SETKEYHIGH(high);
  const uint64_t self = page->Handle();
  keyboard->OnKeyDown = [self](TObject* sender, TMouseButton button, int32_t key) {
    if (TCvnFrame* p = livePage(self)) p->ONVKEY(sender, button, key);
  };
  keyboard->OnKeyOver = [self](TObject* sender, TMouseButton button, int32_t key) {
    if (TCvnFrame* p = livePage(self)) p->ONVKEYOVER(sender, button, key);
  };
  keyboard->HoverColorBlack = 0xC00000;
  return keyboard;
}

void INSTALLINSTRUMENTSERVICES() {
  CVNSERVICES.CreateInstruments = CREATEINSTRUMENTS;
  CVNSERVICES.FreeInstruments = FREEINSTRUMENTS;
  CVNSERVICES.InstrumentNode = NEWUSERINSTRUMENTSNODE;
  CVNSERVICES.CreatePlayableInstruments = NEWPLAYABLEINSTRUMENTS;
  // A drill's "Instrument" child is a full instrument; its patch default is
  // the instrument's own.
  CVNSERVICES.NewInstrumentNode = [] { return TXMLNode::CREATE<TCvnInstrument>("Instrument"); };
  CVNSERVICES.LoadInstrument = [](TXMLNode* target, TXMLNode* instrument, TXMLNode* tuning) {
    auto* own = dynamic_cast<TCvnInstrument*>(target);
    auto* source = dynamic_cast<TCvnInstrument*>(instrument);
    // Both nodes must be instruments; otherwise the target is left untouched and the caller gets
    // false.
    if (!own || !source) return false;
    own->LOAD(source, tuning);
    return true;
  };
  CVNSERVICES.DefaultPatch = [](TXMLNode* instrument) -> int32_t {
    return instrument ? instrument->IVAL("Setup > DefaultPatch", 0) : 0;
  };
  // The fretboards and keyboards of the pages.
  CVNSERVICES.CreateAxe = NEWPAGEAXE;
  CVNSERVICES.CreateKeyboard = NEWPAGEKEYBOARD;
  CVNSTAFFINIT();
  // The fretboard's string skins and its segment pool.
  CVN_AXESTRINGS_INIT();
  // The note spinners name their notes here.
  SETMIDITONOTENAMEHOOK(MIDITONOTENAME);
  // The stand-alone keyboards' mouse-over play follows the local configuration.
  SETMOUSEOVERPLAYSOURCE([] { return CVNADMIN ? CVNADMIN->GETMOUSEOVERPLAY() : 0; });
}

void UNINSTALLINSTRUMENTSERVICES() {
  CVN_AXE_PAINT_DONE();
  CVN_AXESTRINGS_DONE();
}
