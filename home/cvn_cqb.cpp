/*
 * An empty module page, whose two hooks only call the base, registered as "CQB".
 */
#include "home/cvn_cqb.h"

TCvnCQB::TCvnCQB(TComponent* owner) : TCvnModule(owner) { SetBounds(0, 0, 800, 600); }

void TCvnCQB::ONCREATE() { TCvnModule::ONCREATE(); }

void TCvnCQB::ONLANGUAGE() { TCvnFrame::ONLANGUAGE(); }

void REGISTERCVNCQB() { REGISTERMODULECLASS<TCvnCQB>("CQB"); }
