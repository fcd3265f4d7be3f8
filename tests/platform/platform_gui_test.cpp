// Posted messages, the screen cursor, the order of controls, class names,
// the deactivation event, and the keyring without a session bus.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/gui/gui_application.h"
#include "platform/gui/gui_cursor.h"
#include "platform/gui/gui_messages.h"
#include "platform/gui/gui_winctrls.h"
#include "platform/system/system_keyring.h"
#include "tests/support/temp_dir.h"

namespace {

// Records each message as code * 10 + value, so code 1 with value 1 becomes 11, and its follow-up
// with code 3 becomes 31. The list belongs to the test and must outlive the receiver.
class Receiver : public TPanel {
public:
  explicit Receiver(std::vector<int64_t>& seen) : seen_(seen) {}
  void LMUSER(int64_t code, int64_t value) override {
    seen_.push_back(code * 10 + value);
    // One posted while handling waits for a later pass.
    if (code == 1) platform::PostUserMessage(this, 3, value);
  }

private:
  std::vector<int64_t>& seen_;
};

// One pass is not enough: a message posted by a handler is delivered only in a pass after the one
// that ran the handler.
void pump() {
  for (int i = 0; i < 5; ++i) platform::Application().ProcessMessages();
}

TEST(PostedMessages, ArriveLaterInOrderAndNotAfterTheControlWent) {
  std::vector<int64_t> seen;
  auto target = std::make_unique<Receiver>(seen);
  platform::PostUserMessage(target.get(), 1, 1);
  platform::PostUserMessage(target.get(), 2, 2);
  EXPECT_TRUE(seen.empty());
  pump();
  // Message 2 was queued before the handler of message 1 posted its own, so 22 comes ahead of 31.
  EXPECT_EQ(seen, (std::vector<int64_t>{11, 22, 31}));
  platform::PostUserMessage(target.get(), 4, 4);
  // The control goes while message 4 is still queued; delivering it would add a fourth entry.
  target.reset();
  pump();
  EXPECT_EQ(seen.size(), 3u);
  EXPECT_EQ(LM_USER, 1024u);
}

TEST(ScreenCursor, SetAndRestored) {
  EXPECT_EQ(platform::ScreenCursor(), crDefault);
  platform::SetScreenCursor(crHourGlass);
  EXPECT_EQ(platform::ScreenCursor(), crHourGlass);
  platform::SetScreenCursor(crHandPoint);
  // One crDefault undoes two settings, so the cursor is a single value and not a stack.
  platform::SetScreenCursor(crDefault);
  EXPECT_EQ(platform::ScreenCursor(), crDefault);
}

TEST(Controls, VisibilityOrderAndClassName) {
  TPanel parent;
  auto* a = new TPanel(&parent);
  auto* b = new TFrame(&parent);
  a->SetParent(&parent);
  b->SetParent(&parent);
  EXPECT_TRUE(a->Visible());
  b->SetVisible(false);
  EXPECT_FALSE(b->Visible());
  b->Show();
  EXPECT_TRUE(b->Visible());
  // The highest index is the front: a moves from 0 to 1 here, and SendToBack returns it to 0.
  a->BringToFront();
  EXPECT_EQ(parent.Controls(1), a);
  a->SendToBack();
  EXPECT_EQ(parent.Controls(0), a);
  EXPECT_EQ(a->ClassName(), "TPanel");
  EXPECT_EQ(b->ClassName(), "TFrame");
  EXPECT_EQ(parent.ClassName(), "TPanel");
}

TEST(Controls, AControlOutlivingItsFormLosesItsParent) {
  // Both are declared outside the inner block so that the form is destroyed first and has to clear
  // their parent pointers.
  TPanel panel;
  TControl plain;
  {
    TForm form;
    panel.SetParent(&form);
    plain.SetParent(&form);
    EXPECT_EQ(panel.Parent(), &form);
    auto* early = new TControl;
    early->SetParent(&form);
    delete early;  // leaves the form's list
  }
  EXPECT_EQ(panel.Parent(), nullptr);
  EXPECT_EQ(plain.Parent(), nullptr);
  TPanel outer;
  plain.SetParent(&outer);  // a windowed parent after a plain one
  EXPECT_EQ(plain.Parent(), &outer);
}

TEST(Application, DeactivationHandler) {
  int called = 0;
  // With no handler set the call does nothing, which is why the count ends at 1.
  platform::Application().Deactivated();
  platform::Application().OnDeactivate = [&]() { ++called; };
  platform::Application().Deactivated();
  // The application object outlives this test, and the handler refers to the local counter, so it
  // must be cleared before returning.
  platform::Application().OnDeactivate = nullptr;
  EXPECT_EQ(called, 1);
}

TEST(Keyring, WithoutASessionBusUnavailable) {
  cvntest::TempDir runtime;
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  // Copied because the pointer from getenv may not survive the environment changes below.
  const std::string savedAddress = address ? address : "";
  const char* rt = std::getenv("XDG_RUNTIME_DIR");
  const std::string savedRuntime = rt ? rt : "";
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  // An empty folder, so that no bus socket is found there once the address is unset.
  setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
  std::string value = "x";
  EXPECT_EQ(platform::Keyring().Read("u", "name", value), platform::TKeyringRead::Unavailable);
  EXPECT_EQ(value, "");
  EXPECT_FALSE(platform::Keyring().Write("u", "name", "v"));
  EXPECT_FALSE(platform::Keyring().Remove("u", "name"));
  if (!savedAddress.empty()) setenv("DBUS_SESSION_BUS_ADDRESS", savedAddress.c_str(), 1);
  if (!savedRuntime.empty())
    setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
  else
    unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
