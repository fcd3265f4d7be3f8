#include <gtest/gtest.h>

#include "foundation/apputils.h"

namespace {

TEST(WideText, RoundTrip) {
  for (const char* s : {"", "plain", "Größe €", "\xF0\x9F\x8E\xB8 guitar", "日本語"})
    EXPECT_EQ(WIDETOUTF8(UTF8TOWIDE(s)), s);
  EXPECT_EQ(UTF8TOWIDE("\xF0\x9F\x8E\xB8").size(), 2u);  // a surrogate pair
}

TEST(WideText, Malformed) {
  EXPECT_EQ(WIDETOUTF8(UTF8TOWIDE("a\xC3" "b")), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(WIDETOUTF8(UTF8TOWIDE("\xC0\xAF")), "\xEF\xBF\xBD");  // overlong
  EXPECT_EQ(WIDETOUTF8(std::u16string(1, char16_t(0xDC00))), "\xEF\xBF\xBD");
  EXPECT_EQ(WIDETOUTF8(u"x\xD800"), "x\xEF\xBF\xBD");
}

TEST(WideText, Characters) {
  EXPECT_EQ(UTF8LENGTH("Größe"), 5u);
  EXPECT_EQ(UTF8COPY("Größe", 3), "Grö");
  EXPECT_EQ(UTF8COPY("ab", 5), "ab");
}

}  // namespace
