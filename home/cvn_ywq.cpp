/*
 * Registers an empty 800 by 600 module page under "YWQ", with its behaviour inherited.
 */
#include "home/cvn_ywq.h"

TCvnYWQ::TCvnYWQ(TComponent* owner) : TCvnModule(owner) { SetBounds(0, 0, 800, 600); }

void TCvnYWQ::ONCREATE() { TCvnModule::ONCREATE(); }

void TCvnYWQ::ONLANGUAGE() { TCvnFrame::ONLANGUAGE(); }

void REGISTERCVNYWQ() { REGISTERMODULECLASS<TCvnYWQ>("YWQ"); }
