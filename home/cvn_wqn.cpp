/*
 * Registers an empty 800 by 600 module page under "WQN", with its behaviour inherited.
 */
#include "home/cvn_wqn.h"

TCvnWQN::TCvnWQN(TComponent* owner) : TCvnModule(owner) { SetBounds(0, 0, 800, 600); }

void TCvnWQN::ONCREATE() { TCvnModule::ONCREATE(); }

void TCvnWQN::ONLANGUAGE() { TCvnFrame::ONLANGUAGE(); }

void REGISTERCVNWQN() { REGISTERMODULECLASS<TCvnWQN>("WQN"); }
