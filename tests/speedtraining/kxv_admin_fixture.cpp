/*
 * Sets up and tears down one administrator per test. The factory reads fake when it is called, so
 * fake is made before Start; the page and its administrator come last. Teardown runs backwards:
 * page, base fixture, then the fake.
 */
#include "tests/speedtraining/kxv_admin_fixture.h"

#include <fstream>

#include "audio/appbassmidi.h"
#include "shell/cvn_admin.h"
#include "shell/cvn_services.h"
#include "tests/support/temp_dir.h"

namespace kxvtest {

void KxvAdminTest::SetUp() {
  AdminTest::SetUp();
  fake = std::make_unique<cvntest::FakeSynth>(Font());
  CVNSERVICES.CreateSynth = [this](TComponent* owner, const std::string&) {
    return static_cast<TComponent*>(fake->HandOver(owner));
  };
  Start();
  Open();
}

void KxvAdminTest::TearDown() {
  Close();
  AdminTest::TearDown();
  fake.reset();
}

void KxvAdminTest::Open() {
  page = TCvnFrame::CREATE<RecordingPage>(form);
  INITKXVADMIN(page);
  kxv = KXVADMIN;
  ASSERT_NE(kxv, nullptr);
  ASSERT_EQ(kxv->Owner(), page);
}

void KxvAdminTest::Close() {
  if (!page) return;
  // Cleared before the release so that a timer tick cannot reach a freed page.
  CVNKXV = nullptr;
  RELEASEFRAME(page);
  page = nullptr;
  kxv = nullptr;
}

std::string KxvAdminTest::UserFile(const std::string& relative) const {
  return admin->DIRUSER() + relative;
}

void KxvAdminTest::WriteUserFile(const std::string& relative, const std::string& text) {
  std::ofstream(UserFile(relative), std::ios::binary) << text;
}

}  // namespace kxvtest
