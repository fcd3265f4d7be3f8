// ZQKT_ADMIN: the administrator of the ear-training module. It keeps the
// module's four settings in its local data file (the page mode, the
// question and answer-sound volumes and the note/chord balance), derives
// the velocities the note-on-chord trainer plays with, and runs the
// module's 100 ms timer: deferred saves, the synthesiser's callback pump
// and the page's tick. Synthesiser callback strings reach the command
// handling only when they carry a "zqkt:" command. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "eartraining/zqkt_global.h"
#include "shell/appadmin.h"

class TCvnFrame;

class TzqktAdmin : public TCvnAppAdmin {
public:
  explicit TzqktAdmin(TComponent* owner) : TCvnAppAdmin(owner) {}
  ~TzqktAdmin() override;

  // ---- settings
  // The first mode whose code equals "active_module" exactly; a missing or
  // empty value is ZQKT_None, any other text ZQKT_Course.
  TZqktModule GETACTIVEMODULE();
  // Stored and saved at once.
  void SETACTIVEMODULE(TZqktModule module);
  // 0..100, default 65.
  int32_t GETVOLQ();
  int32_t GETVOLA();
  // -50..50, default 15.
  int32_t GETBALNOC();
  // Stored as given; the file is saved 500 ms after the first unsaved change.
  void SETVOLQ(int32_t v);
  // ... and the note samples take the volume.
  void SETVOLA(int32_t v);
  // ... and the page hears (self, 2127, 1103).
  void SETBALNOC(int32_t v);
  // 1101 the note's velocity, 1102 the chord's (0..127); 0 for other codes.
  int64_t GETINT(int32_t code) override;

  // ---- overrides
  void ONSYNTH(TObject* sender, int64_t a, int64_t b, int64_t c, const std::string& text) override;
  std::string GETRESOLVECALC(const std::string& name) override { return std::string(); }
  void ONBACK(bool& handled) override { handled = ONESCAPE(); }
  void ONLOADHV(const std::string& page, std::vector<std::string>& lines) override {
    ONCOURSEPAGE(lines);
  }
  bool ISPLAYING() override { return false; }
  void ONCREATE() override;
  void ONDESTROY() override;
  bool START() override { return false; }
  bool STOP() override { return false; }
  void ONTIMER(TObject* sender) override;
  bool ONESCAPE() { return STOP(); }

  // The delay of the settings' deferred save, in milliseconds.
  static constexpr int64_t SAVEDELAY = 500;

private:
  int32_t readInt(const std::string& name, int32_t def, int32_t low, int32_t high);
  void storeDeferred(const std::string& name, int32_t v);
};

// The one administrator while the page lives.
extern TzqktAdmin* ZQKTADMIN;

// Makes the administrator, owned by the page, unless there is one.
void INITZQKTADMIN(TCvnFrame* page);
