// The desktop keyring, inside a private session bus with a throw-away,
// unlocked keyring daemon (keyring_session.sh starts both).
#include <gtest/gtest.h>

#include "platform/system/system_keyring.h"

namespace {

using platform::Keyring;
using platform::TKeyringRead;

// Each step makes its own Keyring object, so a value written by one has to be found by another.
// The steps build on each other: u8's entry stays in place throughout to show that replacing and
// removing u7's leaves it alone.
TEST(KeyringSession, StoresReadsReplacesAndRemoves) {
  std::string value = "stale";
  EXPECT_EQ(Keyring().Read("u7", "name", value), TKeyringRead::Missing);
  // The stale text must be cleared on a miss, not left for the caller.
  EXPECT_EQ(value, "");
  ASSERT_TRUE(Keyring().Write("u7", "name", "Ada Lovelace"));
  ASSERT_TRUE(Keyring().Write("u8", "name", "Other"));
  EXPECT_EQ(Keyring().Read("u7", "name", value), TKeyringRead::Found);
  EXPECT_EQ(value, "Ada Lovelace");
  EXPECT_EQ(Keyring().Read("u7", "email", value), TKeyringRead::Missing);

  ASSERT_TRUE(Keyring().Write("u7", "name", "Ada"));
  EXPECT_EQ(Keyring().Read("u7", "name", value), TKeyringRead::Found);
  EXPECT_EQ(value, "Ada");

  EXPECT_TRUE(Keyring().Remove("u7", "name"));
  EXPECT_EQ(Keyring().Read("u7", "name", value), TKeyringRead::Missing);
  EXPECT_TRUE(Keyring().Remove("u7", "name"));  // gone already
  EXPECT_EQ(Keyring().Read("u8", "name", value), TKeyringRead::Found);
  EXPECT_EQ(value, "Other");
}

}  // namespace
