/*
 * Registers a module under "QDW" whose handlers only forward to its base classes.
 */
#include "home/cvn_qdw.h"

TCvnQDW::TCvnQDW(TComponent* owner) : TCvnModule(owner) { SetBounds(0, 0, 800, 600); }

void TCvnQDW::ONCREATE() { TCvnModule::ONCREATE(); }

void TCvnQDW::ONLANGUAGE() { TCvnFrame::ONLANGUAGE(); }

void REGISTERCVNQDW() { REGISTERMODULECLASS<TCvnQDW>("QDW"); }
