#include "instruments/cvn_instrumentservices.h"

#include "instruments/appmusic.h"
#include "instruments/cvn_instrument.h"
#include "instruments/cvn_staff.h"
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
  CVNSTAFFINIT();
  // The note spinners name their notes here.
  SETMIDITONOTENAMEHOOK(MIDITONOTENAME);
}
