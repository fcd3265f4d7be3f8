// The page shown over the whole main window while the user's files are
// synchronised: one row per kind of event with its count, the errors in
// red, and once the synchronisation has completed "COMPLETE", the notice of
// a downloaded new version and a link back. The page returns by itself 10 s
// after completion (30 s with a downloaded version, 60 s with errors), or
// earlier by the back link, Escape, Return or Back; returning posts 321 to
// the main window, whose handler has the central administrator end the
// synchronisation and free the page.
//
// Main thread only: the worker reaches it through its hand-overs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "shell/cvn_frames.h"

class TTimer;

class Tfr_sync_progress : public TCvnFrame {
public:
  explicit Tfr_sync_progress(TComponent* owner);
  ~Tfr_sync_progress() override;

  // The counter node "info": tag 100 once completed; one child per row
  // (name: the key, value: the caption, STemp: the content).
  TXMLNode* Info() const { return info_.get(); }
  // The automatic return's deadline (GETTICKCOUNT64 ms), 0 when none.
  int64_t Deadline = 0;
  TTimer* Timer1 = nullptr;

  bool START() override;
  void INCREMENT(const std::string& key);
  void ERROR(const std::string& text);
  // The row "HeldBack": how many files the server has not taken yet, and
  // the names given (markup, already escaped) one a line. An empty count
  // removes it.
  void HELDBACK(const std::vector<std::string>& names, size_t count);
  void COMPLETE();
  bool ERRORS();
  std::string GETFIELDCAPTION(const std::string& key);
  void BACKTOCVN();
  bool DOCMD(const std::string& command) override;
  bool ONESCAPE() override;
  bool ONENTER() override;
  bool ONBACK() override { return ONESCAPE(); }
  void ONLOADHV(std::vector<std::string>& lines) override;
  // Arms the automatic return after completion.
  void STARTTIMER(bool downloaded);
  void TIMER1TIMER();

private:
  void rebuild();
  std::unique_ptr<TXMLNode> info_;
  std::string heldBackFiles_;  // the names under the row "HeldBack"
};

// The page while it exists.
extern Tfr_sync_progress* FR_SYNC_PROGRESS;

// true: makes the page when missing (owned by the main window), fills the
// window with it, STARTs it and shows it; false: stops its timer and frees
// it.
void SHOWSYNCPROGRESS(bool show);

// Fills the synchronisation fields of CVNSERVICES (the page and SYNCDIR).
void INSTALLSYNCSERVICES();
