// The main window's menu: "File", "Courses" and "Help", each item tagged;
// captions and states follow the tags.
#pragma once

#include <cstdint>
#include <string>

#include "platform/gui/gui_menus.h"

class TForm;

// The main menu while it exists; made once by CREATEMENU.
extern TMainMenu* MAINMENU;

// Makes the menu on the form (once), every item with onClick and the
// central administrator as its data, and attaches it.
void CREATEMENU(TForm* form, TNotifyEvent onClick);
// Gives every item its state again ("Export..." only when drills may be
// exported, "Instant help" checked while the option is on).
void ENABLEMENU();
// The caption of an item's tag.
std::string MENUCAPTION(int32_t tag);
// Captions every item again in the interface language of now.
void RECAPTIONMENU();
// The item of a tag in the menu; nullptr when there is none.
TMenuItem* MENUITEMBYTAG(int32_t tag);
