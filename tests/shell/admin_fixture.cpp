/*
 * Builds the surroundings in which the administrator's tests run and takes them down again. SetUp
 * points the global folders, keyring, monitor, text measurer and services at fakes, and the
 * service fakes note their calls in one shared list. Create then opens the settings and makes the
 * administrator on the fake main form, and Start also runs it. TearDown goes the other way,
 * because the administrator uses the form and the globals hold callbacks into the fixture.
 */
#include "tests/shell/admin_fixture.h"

#include "data/cvn_global.h"
#include "foundation/apputils.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/gui_cursor.h"
#include "platform/gui/gui_screen.h"
#include "shell/cvn_modules.h"
#include "shell/cvn_services.h"

namespace shelltest {

platform::TKeyringRead FakeKeyring::Read(const std::string& user, const std::string& detail,
                                         std::string& value) {
  // Cleared first, so a failed read never leaves the caller an older value.
  value.clear();
  if (!Available) return platform::TKeyringRead::Unavailable;
  auto it = Entries.find({user, detail});
  if (it == Entries.end()) return platform::TKeyringRead::Missing;
  value = it->second;
  return platform::TKeyringRead::Found;
}

bool FakeKeyring::Write(const std::string& user, const std::string& detail,
                        const std::string& value) {
  if (!Available) return false;
  Entries[{user, detail}] = value;
  return true;
}

bool FakeKeyring::Remove(const std::string& user, const std::string& detail) {
  if (!Available) return false;
  // Removing an entry that is not there also succeeds; only an unreachable store fails.
  Entries.erase({user, detail});
  return true;
}

void AdminTest::SetUp() {
  data = tmp.Sub("data");
  DIRDATA = data;
  DIRUSERS = tmp.Sub("data/users");
  log = std::make_unique<TestLog>(tmp.Sub("logs"));
  SETEXEFILE(std::string(CVN_BINARY_DIR) + "/portable/bin/cvn3");
  APPSTARTING(true);
  platform::SetKeyringForTests(&keyring);
  TMonitor m;
  m.Primary = true;
  m.BoundsRect = {0, 0, 1920, 1080};
  m.WorkareaRect = m.BoundsRect;
  platform::SetFakeMonitors({m});
  // The width depends on the size alone, so layouts do not vary with the installed fonts.
  platform::SetTextMeasurerForTests(
      [](const std::string&, int32_t size, const std::string&) { return 2 * size; });
  CVNSERVICES = {};
  CVNSERVICES.OpenSound = [this](const TCvnSoundSetup& s, int32_t device) {
    calls.push_back("OpenSound " + std::to_string(s.UpdateThreads) + "," +
                    (s.FollowDefaultDevice ? "on" : "off") + "," + std::to_string(s.UpdatePeriodMs) +
                    "," + std::to_string(s.GlobalStreamVolume) + "," +
                    std::to_string(s.DeviceBufferMs) + " " + std::to_string(device));
    return true;
  };
  CVNSERVICES.SetSoundDevice = [this](int32_t device) {
    calls.push_back("SetSoundDevice " + std::to_string(device));
    return true;
  };
  CVNSERVICES.CreateSynth = [this](TComponent* owner, const std::string& font) {
    // A longer name that begins with "@" is noted as "@" alone, so the expected call does not
    // depend on the rest.
    calls.push_back(std::string("CreateSynth ") + (font.size() > 1 && font[0] == '@' ? "@" : font));
    return new TComponent(owner);
  };
  CVNSERVICES.CreateApi = [this](TComponent* owner) {
    calls.push_back("CreateApi");
    return new TComponent(owner);
  };
  CVNSERVICES.CreateInstruments = [this](const std::string& a, const std::string& b) {
    calls.push_back("CreateInstruments");
  };
  CVNSERVICES.FreeInstruments = [this]() { calls.push_back("FreeInstruments"); };
  form = new FakeMainForm();
  platform::Application().SetMainForm(form);
}

void AdminTest::TearDown() {
  Destroy();
  platform::Application().SetMainForm(nullptr);
  platform::Application().OnDeactivate = nullptr;
  delete form;
  form = nullptr;
  // Create released this pointer from its owner; wrapping it again frees it the way its pointer
  // type does.
  if (CVNINIT) TXmlFilePtr<TCvnDataLocal>(CVNINIT).reset();
  CVNINIT = nullptr;
  CLEARMODULECLASSES();
  // The service fakes capture this fixture and must not outlive it.
  CVNSERVICES = {};
  platform::SetKeyringForTests(nullptr);
  platform::SetFakeMonitors({});
  platform::SetTextMeasurerForTests(nullptr);
  platform::SetScreenCursor(crDefault);
  SETEXEFILE("");
  log.reset();
}

void AdminTest::Create(const std::string& configText) {
  if (!configText.empty()) WriteData("config.xml", configText);
  CVNINIT = TCvnDataLocal::OPEN(form).release();
  admin = new TCvnAdmin(form);
}

void AdminTest::Start(const std::string& configText) {
  Create(configText);
  admin->START();
}

// A test may call this before TearDown does; the second call finds no administrator and returns.
// The update hook is cleared first because it may capture locals of a test that has ended.
void AdminTest::Destroy() {
  if (!admin) return;
  // The pages go before the administrator, as the main window's do.
  admin->FOnUpdateUI = nullptr;
  admin->CLOSEUSERTABS(true);
  delete admin;
  admin = nullptr;
}

void AdminTest::WriteData(const std::string& relative, const std::string& text) {
  tmp.Write("data/" + relative, text);
}

std::string AdminTest::ReadData(const std::string& relative) const {
  return cvntest::ReadBytes(data + relative);
}

void AdminTest::Pump() {
  // Several rounds, so that a message posted during one round can still arrive in a later one.
  for (int i = 0; i < 5; ++i) platform::Application().ProcessMessages();
}

}  // namespace shelltest
