/*
 * An empty module page, whose two hooks only call the base, registered as "FJZ".
 */
#include "home/cvn_fjz.h"

TCvnFJZ::TCvnFJZ(TComponent* owner) : TCvnModule(owner) { SetBounds(0, 0, 800, 600); }

void TCvnFJZ::ONCREATE() { TCvnModule::ONCREATE(); }

void TCvnFJZ::ONLANGUAGE() { TCvnFrame::ONLANGUAGE(); }

void REGISTERCVNFJZ() { REGISTERMODULECLASS<TCvnFJZ>("FJZ"); }
