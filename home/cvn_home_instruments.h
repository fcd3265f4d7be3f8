// CVN_HOME_INSTRUMENTS: the "Instruments" page of the home module. It lists
// every instrument with every tuning (the catalogue's, then the user's own
// marked " (C) "), shows the selected one on the instrument view and
// describes it in the HTML view, where links create and delete the user's
// own tunings and instruments. The user's own ones live in the synchronised
// user file and are saved there at once.
//
// The page holds its current instrument and the rows' tunings by handle, so
// a reload of the user file (after a synchronisation) never leaves it with a
// freed node: a user instrument that vanished is found again by its "ID".
// Deleting and rewriting act only on the user's own entries.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "instruments/cvn_instrument.h"
#include "shell/cvn_frames.h"

class TCvnUserDataSync;
class TListView;
class TPanel;
class TfrNewAxe;

class TCvnHomeInstruments : public TCvnFrame {
public:
  using TCvnFrame::TCvnFrame;
  ~TCvnHomeInstruments() override;

  // ---- the form
  TPanel* pnlAxe = nullptr;
  TListView* LV = nullptr;
  // The custom-instrument editor, made on first use and kept.
  TfrNewAxe* Editor = nullptr;

  // Every catalogue instrument, in catalogue order; filled once.
  TInstrumentList Instruments;

  // The current instrument (nullptr: none): by handle, else a user
  // instrument by its "ID", else the list's first entry.
  TCvnInstrument* CURRENT();
  void SETCURRENT(TCvnInstrument* instrument);

  // The rows: each catalogue instrument's tunings then the user's tunings
  // of it, then each user instrument with its first tuning. The row of the
  // current tuning is selected, else row 0, or with keepSelection the
  // previous index (past the end: the last row).
  void LOADLV(bool keepSelection);
  // The tuning of a row (nullptr outside the rows or when it is gone).
  TCvnInstrumentTuning* ROWTUNING(int32_t row) const;
  // The selected row's instrument and tuning become current; the view and
  // the description follow. Acts for a nullptr sender, or when not loading.
  void SELECTINSTRUMENT(TObject* sender);
  // The new-tuning form's lines.
  void WIZARD(std::vector<std::string>& lines);
  // The custom-instrument editor for a fretted current instrument.
  void NEWINSTRUMENTWIZARD();
  void WIZOK(TObject* sender);
  void WIZCANCEL(TObject* sender);
  void CLOSEWIZARD();
  void DELETEINSTRUMENT();
  void DELETETUNING();

  // ---- page hooks
  void ONCREATE() override;
  void ONDESTROY() override;
  void SHOW() override;
  void ONRESIZED() override;
  // The list's width and its columns to its names and tunings.
  void SIZELV();
  void ONLOADHV(std::vector<std::string>& lines) override;
  bool DOCMD(const std::string& command) override;
  using TCvnFrame::DOCMD;
  void ONFORM(TXMLNode* form) override;
  void UPDATEAXE(const std::string& text) override;
  bool RELOADSYNC() override;
  // The list's column captions in the current language.
  void ONLANGUAGE() override;

private:
  void LVSELECTITEM(TObject* sender, int32_t index, bool selected);
  // Whether the page has been shown once.
  bool shown_ = false;
  // Set while LOADLV fills the list: selection events wait for its end.
  bool listing_ = false;
  uint64_t current_ = 0;
  std::string currentID_;
  // The "ID" of the current instrument's current tuning when it is the
  // user's own, to find it again after a reload.
  std::string tuningID_;
};
