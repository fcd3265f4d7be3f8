/*
 * Pins the results of small helpers for clamping, number and text conversion, durations, line
 * breaks and rectangles. Most tests are tables: a row holds an input and its expected result, and
 * a loop prints the input when a row fails. Where a parser takes a default, the table passes one
 * that no valid row yields, such as 99 or -1.0, so a refusal can't pass for a result. The locale
 * test changes process-wide state and puts it back before it ends.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <limits>
#include <locale>

#include "foundation/apputils.h"

namespace {

// The arguments are low, value, high. Raising to low comes before cutting to high: with (10, 5, 0)
// the 5 becomes 10 and then 0.
TEST(AppUtilsNumbers, Clamping) {
  EXPECT_EQ(IBETWEEN(0, 150, 100), 100);
  EXPECT_EQ(IBETWEEN(10, 5, 0), 0);  // high wins when low > high
  EXPECT_EQ(IBETWEEN(0, -3, 100), 0);
  EXPECT_EQ(IBETWEEN(0, 42, 100), 42);
  EXPECT_EQ(IMIN(3, -4), -4);
  // These two need all 64 bits. Cut to 32 bits, 1 << 40 would be 0 and 7 would win; read as
  // signed, all ones would be -1 and lose to 1.
  EXPECT_EQ(IMAX64(int64_t(1) << 40, 7), int64_t(1) << 40);
  EXPECT_EQ(IMAXQ(~uint64_t(0), 1), ~uint64_t(0));
  EXPECT_EQ(IFTHENS(false, "a", "b"), "b");
  EXPECT_EQ(IFTHENRECT(true, TRect{1, 2, 3, 4}, TRect{}), (TRect{1, 2, 3, 4}));
}

// INTTOSTR and INTTOHEX count digits without the sign, so -7 with 3 gives "-007", while ZFILL
// counts the whole width, so -5 with 3 gives "-05". Negative hex is a sign and a magnitude, not
// two's complement, and a text longer than the width is not cut.
TEST(AppUtilsNumbers, IntegerText) {
  struct Case {
    int64_t v;
    int digits;
    const char* dec;
    const char* hex;
  };
  const Case cases[] = {
      {255, 4, "0255", "00FF"},
      {-5, 2, "-05", "-05"},
      {-7, 3, "-007", "-007"},
      {0, 0, "0", "0"},
      {123456, 2, "123456", "1E240"},
      {std::numeric_limits<int64_t>::max(), 0, "9223372036854775807", "7FFFFFFFFFFFFFFF"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(INTTOSTR(c.v, c.digits), c.dec) << c.v;
    EXPECT_EQ(INTTOHEX(c.v, c.digits), c.hex) << c.v;
  }
  EXPECT_EQ(ZFILL(-5, 3), "-05");
  EXPECT_EQ(ZFILL(5, 3), "005");
  EXPECT_EQ(ZFILL(std::string("ab"), 4), "00ab");
  EXPECT_EQ(ZFILL(std::string("abcde"), 4), "abcde");
}

// A lone "+" counts as 0 but a lone "-" is refused. The lowest value has to parse although its
// magnitude is one more than the highest positive value.
TEST(AppUtilsNumbers, StrToInt64) {
  struct Case {
    const char* text;
    int64_t expected;
  };
  const Case cases[] = {
      {"-42", -42},
      {"+17", 17},
      {"12a3", 99},
      {"4+2", 99},
      {"", 99},
      {"-", 99},
      {"+", 0},
      {" 5", 99},
      {"9223372036854775807", std::numeric_limits<int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<int64_t>::min()},
      {"9223372036854775808", 99},   // overflow gives the default
      {"-9223372036854775809", 99},
      {"99999999999999999999999", 99},
  };
  for (const Case& c : cases) EXPECT_EQ(STRTOINT64(c.text, 99), c.expected) << c.text;
}

TEST(AppUtilsNumbers, Str2Float) {
  struct Case {
    const char* text;
    double expected;
  };
  const Case cases[] = {
      {"1.5", 1.5}, {"1,5", 1.5}, {"-0.25", -0.25}, {"+2", 2.0},  {"1e3", 1000.0},
      {"", -1.0},   {"abc", -1.0}, {"1.2.3", -1.0}, {"1,5,0", -1.0}, {"3.", 3.0},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(STR2FLOAT(c.text, -1.0), c.expected) << c.text;
}

// Reaches the C++ library only; C functions follow setlocale, so the test below changes both.
struct CommaPoint : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
};

TEST(AppUtilsNumbers, DecimalPointWhateverTheLocale) {
  // A locale with "," as its decimal separator must change neither writing
  // nor reading.
  const std::locale savedCpp = std::locale::global(std::locale(std::locale::classic(), new CommaPoint));
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  // setlocale returns a pointer to storage that a later call may overwrite, so the name is copied
  // before the locale changes.
  const std::string savedC = old ? old : "C";
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");  // where the machine has it
  EXPECT_DOUBLE_EQ(STR2FLOAT("2.75", 0), 2.75);
  EXPECT_DOUBLE_EQ(STR2FLOAT("2,75", 0), 2.75);
  EXPECT_EQ(INTTOSTR(-1234, 0), "-1234");
  std::setlocale(LC_NUMERIC, savedC.c_str());
  std::locale::global(savedCpp);
}

// The hex flag admits a leading $, # or x, which needs a digit after it, and letters are still
// refused: "$12" passes, "$" and "$FF" do not. A lone "-" counts as numeric.
TEST(AppUtilsNumbers, IsNumeric) {
  struct Case {
    const char* text;
    bool point, hex, expected;
  };
  const Case cases[] = {
      {"1.5", true, false, true},   {"1.5", false, false, false}, {"$FF", false, true, false},
      {"$12", false, true, true},   {"#12", false, true, true},   {"x12", false, true, true},
      {"$12", false, false, false}, {"-", false, false, true},     {"", false, false, false},
      {"$", false, true, false},    {"1.2.3", true, false, false}, {"12-", false, false, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ISNUMERIC(c.text, c.point, c.hex), c.expected) << c.text << c.point << c.hex;
}

// Hours are neither padded nor wrapped at 24. The friendly form drops the remainder instead of
// rounding: 779 seconds is "12 min", and 7530 seconds is "2:05".
TEST(AppUtilsNumbers, Durations) {
  EXPECT_EQ(FORMATHMS(3661), "1:01:01");
  EXPECT_EQ(FORMATHMS(3909), "1:05:09");
  EXPECT_EQ(FORMATHMS(59), "0:00:59");
  EXPECT_EQ(FORMATHMS(36000 * 3), "30:00:00");
  EXPECT_EQ(FORMATFRIENDLYHMS(45), "45 sec");
  EXPECT_EQ(FORMATFRIENDLYHMS(59), "59 sec");
  EXPECT_EQ(FORMATFRIENDLYHMS(60), "1 min");
  EXPECT_EQ(FORMATFRIENDLYHMS(12 * 60 + 59), "12 min");
  EXPECT_EQ(FORMATFRIENDLYHMS(3600), "1:00");
  EXPECT_EQ(FORMATFRIENDLYHMS(2 * 3600 + 5 * 60 + 30), "2:05");
}

TEST(AppUtilsNumbers, TrimAndLineBreaks) {
  EXPECT_EQ(TRIMCR("\t\r\n a b \x01"), "a b");
  EXPECT_EQ(TRIMCR("   "), "");
  // Each break becomes lb and blanks at both ends go. CR LF is one break, but in "a\r\r\nb" the
  // first CR stands alone, which makes two.
  struct Case {
    const char* text;
    const char* lb;
    const char* expected;
  };
  const Case cases[] = {
      {" a\r\nb\rc\nd ", "\r\n", "a\r\nb\r\nc\r\nd"},
      {"a\r\nb\rc\nd", "\n", "a\nb\nc\nd"},
      {"a\r\nb\rc\nd", "\r", "a\rb\rc\rd"},
      {"a\n\nb", "\r\n", "a\r\n\r\nb"},
      {"a\r\r\nb", "\n", "a\n\nb"},
  };
  for (const Case& c : cases) EXPECT_EQ(CLEANLINEBREAKSA(c.text, c.lb), c.expected) << c.text;
}

// A break ends a line and does not open another, so "a\n" is one line and "\n" is one empty line.
// In LF-only mode just one CR is dropped before the break: "a\r\r\nb" keeps "a\r".
TEST(TextLines, SplitAtEveryBreakOrAtLineFeedsOnly) {
  using Lines = std::vector<std::string>;
  struct Case {
    const char* text;
    Lines any;     // CR LF, LF and CR end lines
    Lines lfOnly;  // only LF does; a CR before it goes
  };
  const Case cases[] = {
      {"", {}, {}},
      {"a", {"a"}, {"a"}},
      {"a\n", {"a"}, {"a"}},
      {"a\r\nb\rc\nd", {"a", "b", "c", "d"}, {"a", "b\rc", "d"}},
      {"a\n\nb\n", {"a", "", "b"}, {"a", "", "b"}},
      {"\n", {""}, {""}},
      {"a\r\r\nb", {"a", "", "b"}, {"a\r", "b"}},
      {"a\r", {"a"}, {"a"}},
      {"\r\n\r\n", {"", ""}, {"", ""}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SPLITLINES(c.text), c.any) << c.text;
    EXPECT_EQ(SPLITLINES(c.text, true), c.lfOnly) << c.text;
  }
}

TEST(AppUtilsNumbers, Rectangles) {
  TRect r;
  EXPECT_TRUE(SETRECT(r, 10, 20, 30, 60));
  EXPECT_EQ(RECT2STR(r), "10,20,30,60");
  EXPECT_EQ(R_X0(r), 20);
  EXPECT_EQ(R_Y0(r), 40);
  // Width, height and area ignore the order of the edges: left 30 and right 10 still give 20.
  EXPECT_EQ(R_WIDTH(TRect{30, 0, 10, 0}), 20);
  EXPECT_EQ(R_HEIGHT(r), 40);
  EXPECT_EQ(R_AREA(TRect{0, 0, -3, 4}), 12);
  INFLATERECT(r, 2, 3);
  EXPECT_EQ(r, (TRect{8, 17, 32, 63}));
  OFFSETRECT(r, -8, 1);
  EXPECT_EQ(r, (TRect{0, 18, 24, 64}));

  TRect o;
  EXPECT_TRUE(INTERSECTRECT(o, TRect{0, 0, 10, 10}, TRect{5, 5, 20, 20}));
  EXPECT_EQ(o, (TRect{5, 5, 10, 10}));
  // Sharing only the edge x = 10 is no intersection, although PTINRECT below counts the right and
  // bottom edges as inside.
  EXPECT_FALSE(INTERSECTRECT(o, TRect{0, 0, 10, 10}, TRect{10, 0, 20, 10}));
  EXPECT_FALSE(INTERSECTRECT(o, TRect{0, 0, 10, 10}, TRect{20, 20, 30, 30}));

  const TRect box{0, 0, 10, 10};
  EXPECT_TRUE(PTINRECT(box, POINT(10, 5)));  // the right edge is inside
  EXPECT_TRUE(PTINRECT(box, POINT(0, 10)));
  EXPECT_FALSE(PTINRECT(box, POINT(11, 5)));
}

// The anchor names what stays put when a side shrinks: 12 the top, 3 the right, 6 the bottom, 9
// the left, 0 the centre. An anchor on the other axis centres, so 3 with a reduced height gives 25
// to 75; -1 acts like 6 there.
TEST(AppUtilsNumbers, MassageRect) {
  struct Case {
    TRect in;
    double minRatio, maxRatio;
    int anchor;
    TRect expected;
  };
  // 100x100, ratio 1. Too narrow for min ratio 2: height 50. Too wide for
  // max ratio 0.5: width 50.
  const Case cases[] = {
      {{0, 0, 100, 100}, 2, 10, 0, {0, 25, 100, 75}},
      {{0, 0, 100, 100}, 2, 10, 3, {0, 25, 100, 75}},
      {{0, 0, 100, 100}, 2, 10, 12, {0, 0, 100, 50}},
      {{0, 0, 100, 100}, 2, 10, 6, {0, 50, 100, 100}},
      {{0, 0, 100, 100}, 2, 10, -1, {0, 50, 100, 100}},
      {{0, 0, 100, 100}, 0.1, 0.5, 0, {25, 0, 75, 100}},
      {{0, 0, 100, 100}, 0.1, 0.5, 3, {50, 0, 100, 100}},
      {{0, 0, 100, 100}, 0.1, 0.5, 9, {0, 0, 50, 100}},
      {{0, 0, 100, 100}, 0.1, 0.5, 6, {25, 0, 75, 100}},
      {{0, 0, 100, 100}, 0.5, 2, 0, {0, 0, 100, 100}},
      {{0, 0, 100, 0}, 0.5, 2, 0, {0, 0, 100, 0}},  // no height: left alone
  };
  for (const Case& c : cases) {
    TRect r = c.in;
    MASSAGERECT(r, c.minRatio, c.maxRatio, c.anchor);
    EXPECT_EQ(r, c.expected) << RECT2STR(c.in) << " " << c.minRatio << " " << c.maxRatio << " "
                             << c.anchor << " -> " << RECT2STR(r);
  }
}

}  // namespace

namespace {
TEST(AppUtilsNumbers, TryStrToInt32) {
  struct Case {
    const char* text;
    bool ok;
    int32_t value;
  };
  const Case cases[] = {{"12", true, 12},           {"-2147483648", true, INT32_MIN},
                        {"2147483647", true, INT32_MAX}, {"2147483648", false, 0},
                        {"+7", true, 7},            {"+", false, 0},
                        {"-", false, 0},            {"", false, 0},
                        {"1a", false, 0}};
  for (const Case& c : cases) {
    int32_t v = 0;
    EXPECT_EQ(TRYSTRTOINT32(c.text, v), c.ok) << c.text;
    // The value is compared only on success, so what v holds after a refusal is left open. Unlike
    // STRTOINT64, a lone "+" is refused here.
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}
}  // namespace
