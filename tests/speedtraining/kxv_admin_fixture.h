// The speed-trainer administrator on a logged-in user of the central
// administrator (temporary data folder), owned by a page that records the
// notifications it gets; the synthesiser is the recording one of the tests,
// handed to the central administrator as its own.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "shell/cvn_modules.h"
#include "speedtraining/kxv_admin.h"
#include "tests/shell/admin_fixture.h"
#include "tests/support/fake_synth.h"

namespace kxvtest {

// The speed-trainer page as the administrator sees it.
class RecordingPage : public TCvnModule {
public:
  using TCvnModule::TCvnModule;
  int64_t UPDATEUI(TObject* sender, int32_t code, int64_t value) override {
    if (code == 1101) Subs.push_back(int32_t(value));
    return 0;
  }
  void TICK() override { ++Ticks; }
  std::vector<int32_t> Subs;  // the sub-codes of 1101, in order
  int Ticks = 0;
};

class KxvAdminTest : public shelltest::AdminTest {
protected:
  void SetUp() override;
  void TearDown() override;
  // The synthesiser's font ("" none; the build's General MIDI font for
  // renders).
  virtual std::string Font() const { return std::string(); }
  // Makes the page and its administrator.
  void Open();
  // Frees them (the files are flushed).
  void Close();
  // A file of the user's folder.
  std::string UserFile(const std::string& relative) const;
  void WriteUserFile(const std::string& relative, const std::string& text);
  std::vector<int32_t> TakeSubs() {
    std::vector<int32_t> out;
    out.swap(page->Subs);
    return out;
  }

  std::unique_ptr<cvntest::FakeSynth> fake;
  RecordingPage* page = nullptr;
  TkxvAdmin* kxv = nullptr;
};

}  // namespace kxvtest
