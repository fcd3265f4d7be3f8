// The Drills page of the home tab: a table of the user's drills (trainer,
// time and title); a double click on a row opens the drill's tab (in the
// background while Ctrl is held).
//
// "New drill" runs a wizard in the page's HTML view instead of the table:
// the trainer, then the instrument, then the tuning (only for an instrument
// with two or more tunings), then a form for the title and the description.
// Each choice is a "wiz:<step>@<token>" link whose token is the handle text
// of an object the last rendering offered for that step; any other token
// chooses nothing and the step is offered again. Names shown in the wizard
// are text, never markup. The choices live in the page's scratch node, which
// Escape, "Cancel" and a created drill clear.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "shell/cvn_frames.h"

class TButton;
class TCvnDrill;
class TCvnInstrument;
class TCvnInstrumentTuning;
class TListView;
class TPanel;
class TTreeView;

class TCvnHomeDrills : public TCvnFrame {
public:
  using TCvnFrame::TCvnFrame;

  TPanel* pnlTop = nullptr;    // holds Button1
  TButton* Button1 = nullptr;  // "New drill"
  TListView* LV = nullptr;
  TTreeView* TreeView1 = nullptr;  // stays empty

  // Fills the table from the administrator's drill list, in list order.
  void LOAD2();
  // Appends the drill's row; answers its index.
  int32_t ADDDRILL(TCvnDrill* drill);
  // The drill of a row; nullptr outside the rows or when it is gone.
  TCvnDrill* DRILL(int32_t row) const;
  // Opens the selected row's drill.
  void LVDBLCLICK(TObject* sender);
  // Forgets every choice and shows the wizard's first step instead of the
  // table.
  void STARTNEWDRILLWIZARD(TObject* sender);

  // The wizard's choices while they are still offered objects; nullptr
  // otherwise.
  TXMLNode* CHOSENTRAINER();
  TCvnInstrument* CHOSENINSTRUMENT();
  TCvnInstrumentTuning* CHOSENTUNING();

  void ONCREATE() override;
  // The button's and the columns' captions in the current language.
  void CAPTIONS();
  void ONLANGUAGE() override;
  // The button's strip as tall as the button in the current text size.
  void ONRESIZED() override;
  bool RELOADSYNC() override;
  // The wizard's page for the choices made so far.
  void ONLOADHV(std::vector<std::string>& lines) override;
  // "wiz:stop" and "wiz:<step>@<token>" while the wizard shows (false while
  // it does not); anything else goes to the base.
  bool DOCMD(const std::string& command) override;
  using TCvnFrame::DOCMD;
  // "wiz:stop".
  bool ONESCAPE() override;
  // The title form: an empty title is marked and the form stays; otherwise
  // the drill is made (its tab opened unless Ctrl is held), appended and
  // selected, the choices cleared, and 311 brings the table back.
  void ONFORM(TXMLNode* form) override;
  // 311: the table again, the view emptied and hidden.
  int64_t ONMESSAGE(int32_t code, int64_t value) override;

private:
  void fitStrip();
  // The scratch node emptied.
  void CLEARWIZARD();
  // The token text of an object offered for a step.
  std::string OFFER(const std::string& step, const TObject* object);
  // The object a token names when the last rendering offered it for the
  // step; nullptr otherwise.
  TXMLNode* OFFERED(const std::string& step, const std::string& token) const;

  // The handles offered by the last rendering, by step.
  std::map<std::string, std::set<uint64_t>> offered_;
};
