#include "instruments/cvn_instrumentservices.h"

#include "instruments/appinstruments.h"
#include "instruments/appmusic.h"
#include "instruments/cvn_axe.h"
#include "instruments/cvn_axestrings.h"
#include "instruments/cvn_instrument.h"
#include "instruments/cvn_keyboard2.h"
#include "instruments/cvn_staff.h"
#include "shell/cvn_admin.h"
#include "shell/cvn_services.h"

std::unique_ptr<TXMLNode> NEWUSERINSTRUMENTSNODE(const std::string& name) {
  if (name == "instruments") return TXMLNode::CREATE<TCvnInstruments>(name);
  if (name == "tunings") return TXMLNode::CREATE<TCvnTunings>(name);
  return nullptr;
}

void INSTALLINSTRUMENTSERVICES() {
  CVNSERVICES.CreateInstruments = CREATEINSTRUMENTS;
  CVNSERVICES.FreeInstruments = FREEINSTRUMENTS;
  CVNSERVICES.InstrumentNode = NEWUSERINSTRUMENTSNODE;
  CVNSERVICES.CreatePlayableInstruments = NEWPLAYABLEINSTRUMENTS;
  // A drill's "Instrument" child is a full instrument; its patch default is
  // the instrument's own.
  CVNSERVICES.NewInstrumentNode = [] { return TXMLNode::CREATE<TCvnInstrument>("Instrument"); };
  CVNSERVICES.DefaultPatch = [](TXMLNode* instrument) -> int32_t {
    return instrument ? instrument->IVAL("Setup > DefaultPatch", 0) : 0;
  };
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
