// The central administrator on a temporary data folder, with fakes for the
// keyring, the services of the higher folders, the main window and the
// screen; the built resource pack supplies the course text.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/gui/gui_controls.h"
#include "platform/system/system_keyring.h"
#include "shell/cvn_admin.h"
#include "tests/shell/shell_log.h"
#include "tests/support/temp_dir.h"

namespace shelltest {

// A keyring in memory; Available false answers as an unreachable store.
class FakeKeyring : public platform::TKeyring {
public:
  platform::TKeyringRead Read(const std::string& user, const std::string& detail,
                              std::string& value) override;
  bool Write(const std::string& user, const std::string& detail,
             const std::string& value) override;
  bool Remove(const std::string& user, const std::string& detail) override;
  std::map<std::pair<std::string, std::string>, std::string> Entries;
  bool Available = true;
};

// The main window: keeps the posted messages it receives.
class FakeMainForm : public TForm {
public:
  void LMUSER(int64_t code, int64_t value) override { Posted.emplace_back(code, value); }
  std::vector<std::pair<int64_t, int64_t>> Posted;
};

class AdminTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // Opens "config.xml" (written first when text is given) and makes the
  // administrator.
  void Create(const std::string& configText = "");
  // Create, then START.
  void Start(const std::string& configText = "");
  void Destroy();
  // Writes a file below the data folder.
  void WriteData(const std::string& relative, const std::string& text);
  std::string ReadData(const std::string& relative) const;
  // Lets the posted messages arrive.
  void Pump();

  cvntest::TempDir tmp;
  std::string data;  // the data folder, ending in "/"
  std::unique_ptr<TestLog> log;
  FakeKeyring keyring;
  FakeMainForm* form = nullptr;
  TCvnAdmin* admin = nullptr;
  std::vector<std::string> calls;  // what the services were asked, in order
};

}  // namespace shelltest
