/*
 * Checks conversion between UTF-8 and UTF-16, counting and cutting by character, and the escaping
 * of text for display. Malformed input must not fail: conversion puts U+FFFD in its place, while
 * READABLETEXT shows the offending bytes as %XX.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/apputils.h"

namespace {

TEST(WideText, RoundTrip) {
  for (const char* s : {"", "plain", "Größe €", "\xF0\x9F\x8E\xB8 guitar", "日本語"})
    EXPECT_EQ(WIDETOUTF8(UTF8TOWIDE(s)), s);
  EXPECT_EQ(UTF8TOWIDE("\xF0\x9F\x8E\xB8").size(), 2u);  // a surrogate pair
}

TEST(WideText, Malformed) {
  // The literal is split because "\xC3b" would be read as one longer hex escape.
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

TEST(WideText, ReadableTextEscapesControlsAndCuts) {
  const std::string nul(1, '\0');
  struct Case {
    std::string text;
    size_t bound;
    std::string readable;
  };
  // The bound counts characters of output, not bytes, and "..." comes on top of it. An escape goes
  // in whole or not at all: "a" and "%01" need 4, so a bound of 3 leaves "a...".
  for (const Case& c : std::vector<Case>{
           {"plain", 10, "plain"},
           {"a" + nul + "b", 10, "a%00b"},
           {"\t\r\n\x01\x1F\x7F", 30, "%09%0D%0A%01%1F%7F"},
           {"\xC2\x85", 10, "%C2%85"},                // U+0085, a control of its own
           {"Gr\xC3\xB6\xC3\x9F" "e 100%", 20, "Gr\xC3\xB6\xC3\x9F" "e 100%"},
           {"\xEF\xBF\xBD", 5, "\xEF\xBF\xBD"},      // U+FFFD itself stays
           {"a\xFF" "b", 10, "a%FFb"},                  // not UTF-8
           {"\xC0\xAF", 10, "%C0%AF"},                 // overlong
           {"\xE2\x82", 10, "%E2%82"},                 // cut short
           {"abcdef", 3, "abc..."},
           {"a\x01", 3, "a..."},                        // "%01" would pass the bound
           {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", 2, "\xE6\x97\xA5\xE6\x9C\xAC..."},
           {"", 5, ""}}) {
    EXPECT_EQ(READABLETEXT(c.text, c.bound), c.readable) << c.text;
    EXPECT_EQ(ISREADABLETEXT(c.text, c.bound), c.readable == c.text) << c.text;
  }
}

}  // namespace
