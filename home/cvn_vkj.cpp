/*
 * Registers an empty 800 by 600 module page under "VKJ", with its behaviour inherited.
 */
#include "home/cvn_vkj.h"

TCvnVKJ::TCvnVKJ(TComponent* owner) : TCvnModule(owner) { SetBounds(0, 0, 800, 600); }

void TCvnVKJ::ONCREATE() { TCvnModule::ONCREATE(); }

void TCvnVKJ::ONLANGUAGE() { TCvnFrame::ONLANGUAGE(); }

void REGISTERCVNVKJ() { REGISTERMODULECLASS<TCvnVKJ>("VKJ"); }
