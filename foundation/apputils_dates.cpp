// AppUtils: date-times, digit stamps and compact stamps.
#include <algorithm>
#include <cmath>
#include <ctime>

#include "foundation/apputils.h"

// Counts years from March, so that the leap day is the last day of a year and month lengths follow
// one formula. January and February therefore belong to the year before.
int64_t DAYSFROMCIVIL(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2;
  // Eras are blocks of 400 years, 146097 days each. Subtracting 399 makes the division round down
  // for negative years: -1 gives era -1, not 0.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // The months run from March = 0 to February = 11, and (153 * month + 2) / 5 is the number of
  // days before that month: 0 for March, 31 for April, 61 for May.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 is the day number of 1970-01-01 counted from 0000-03-01, so that date comes out as 0.
  return era * 146097 + doe - 719468;
}

namespace {

constexpr int64_t MSecsPerDay = 86400000;

// The inverse of DAYSFROMCIVIL, with the same March-based years and 400-year eras; a change to one
// must be matched in the other.
void civilFromDays(int64_t z, int32_t& year, int32_t& month, int32_t& day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Takes the leap days out before dividing by 365. Without the last term the final day of an era,
  // 146096, would give year 400 instead of 399.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int32_t>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int32_t>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int32_t>(yoe + era * 400 + (month <= 2));
}

// 1899-12-30, day 0 of the date-time count, in days since 1970-01-01.
constexpr int64_t DateDelta = -25569;

bool isLeap(int32_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int32_t daysInMonth(int32_t y, int32_t m) {
  static constexpr int32_t days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

TDateTime fromTm(const std::tm& tm, long nanos) {
  TDateTime dt = 0;
  // std::tm counts years from 1900 and months from 0. A leap second (60) is lowered to 59, because
  // TRYENCODEDATETIME would refuse it and leave dt at 0.
  TRYENCODEDATETIME(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                    tm.tm_sec > 59 ? 59 : tm.tm_sec, static_cast<int32_t>(nanos / 1000000), dt);
  return dt;
}

struct Fields {
  int32_t year, month, day, hour, minute, second, msec;
};

Fields fieldsOf(TDateTime dt) {
  if (dt == 0) dt = NOW();
  Fields f{};
  DECODEDATETIME(dt, f.year, f.month, f.day, f.hour, f.minute, f.second, f.msec);
  return f;
}

std::string d2(int32_t v) { return INTTOSTR(v, 2); }

// The separators of the digit stamps: the first and second are the whole sep
// when it is shorter than 2 characters, the third when it is shorter than 3.
std::string sepAt(std::string_view sep, size_t index) {
  // With "- :" the three indexes give "-", " " and ":", so YYYYMMDDHHMMSS writes "2024-03-15
  // 14:05:09"; with "-" the same sign stands everywhere.
  if (sep.size() < std::max<size_t>(2, index + 1)) return std::string(sep);
  return std::string(1, sep[index]);
}

}  // namespace

bool TRYENCODEDATETIME(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                       int32_t second, int32_t msec, TDateTime& result) {
  // The month is tested before daysInMonth is called, since that function indexes its table with
  // it. On a refusal result keeps its old value.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > daysInMonth(year, month))
    return false;
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
      msec < 0 || msec > 999)
    return false;
  const double days = static_cast<double>(DAYSFROMCIVIL(year, month, day) - DateDelta);
  const double time = (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + msec) / MSecsPerDay;
  // Before day 0 the fraction still counts forward within the day.
  result = days >= 0 ? days + time : days - time;
  return true;
}

void DECODEDATETIME(TDateTime value, int32_t& year, int32_t& month, int32_t& day, int32_t& hour,
                    int32_t& minute, int32_t& second, int32_t& msec) {
  double d = value * MSecsPerDay;
  // Rounds to the nearest millisecond, away from zero on both sides, as the fraction of a day is
  // seldom exact in a double.
  d += d < 0 ? -0.5 : 0.5;
  // A NaN, an infinity or a huge value becomes day 0, 1899-12-30 at midnight; converting it to
  // int64_t could be undefined.
  if (!std::isfinite(d) || std::fabs(d) > 4.0e14) d = 0;
  const int64_t t = static_cast<int64_t>(d);
  // Undoes the encoding of negative values: -1.25 is day -1 with a time of 0.25, thus 1899-12-29
  // 06:00. The time comes from the magnitude, and the division below truncates towards zero to
  // keep the day.
  const int64_t ms = (t < 0 ? -t : t) % MSecsPerDay;
  const int64_t days = t / MSecsPerDay;
  civilFromDays(days + DateDelta, year, month, day);
  hour = static_cast<int32_t>(ms / 3600000);
  minute = static_cast<int32_t>(ms / 60000 % 60);
  second = static_cast<int32_t>(ms / 1000 % 60);
  msec = static_cast<int32_t>(ms % 1000);
}

namespace {
std::mutex& nowLock() {
  static std::mutex m;
  return m;
}
std::function<TDateTime()>& nowSource() {
  static std::function<TDateTime()> f;
  return f;
}
}  // namespace

void SETNOWSOURCE(std::function<TDateTime()> source) {
  std::lock_guard<std::mutex> g(nowLock());
  nowSource() = std::move(source);
}

TDateTime NOW() {
  {
    // The source is copied under the lock and called after its release, so it may itself call NOW
    // or SETNOWSOURCE without blocking on the mutex.
    std::function<TDateTime()> source;
    {
      std::lock_guard<std::mutex> g(nowLock());
      source = nowSource();
    }
    if (source) return source();
  }
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm tm{};
  localtime_r(&ts.tv_sec, &tm);
  return fromTm(tm, ts.tv_nsec);
}

// Reads the system clock directly, so a source installed with SETNOWSOURCE has no effect here.
TDateTime NOWUTC() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm tm{};
  gmtime_r(&ts.tv_sec, &tm);
  return fromTm(tm, ts.tv_nsec);
}

TDateTime UNIXTODATETIME(int64_t seconds) {
  return static_cast<double>(seconds) / 86400.0 - static_cast<double>(DateDelta);
}

int64_t DATETIMETOUNIX(TDateTime value) {
  // floor after adding a half rounds to the nearest second before 1970 too, where a plain cast
  // would truncate towards zero.
  return static_cast<int64_t>(std::floor((value + static_cast<double>(DateDelta)) * 86400.0 + 0.5));
}

// The three ranges, 0 to 9, 10 to 35 and 36 to 61, must stay in the order of STAMPALPHABET, or
// STAMPCHAR would no longer reverse them.
int32_t STAMPCHARINDEX(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  if (c >= 'a' && c <= 'z') return c - 'a' + 36;
  return -1;
}

char STAMPCHAR(int32_t value) {
  if (value < 0 || value >= static_cast<int32_t>(STAMPALPHABET.size())) return '?';
  return STAMPALPHABET[static_cast<size_t>(value)];
}

std::string YYYYMMDD(std::string_view sep, TDateTime dt) {
  const Fields f = fieldsOf(dt);
  const std::string s1 = sepAt(sep, 0);
  return INTTOSTR(f.year, 4) + s1 + d2(f.month) + s1 + d2(f.day);
}

std::string YYYYMMDDHH(std::string_view sep, TDateTime dt) {
  // Fixes "now" once, so that the date and the hour come from the same moment; two readings could
  // fall on either side of midnight.
  if (dt == 0) dt = NOW();
  return YYYYMMDD(sep, dt) + sepAt(sep, 1) + d2(fieldsOf(dt).hour);
}

std::string YYYYMMDDHHMM(std::string_view sep, TDateTime dt) {
  if (dt == 0) dt = NOW();
  const Fields f = fieldsOf(dt);
  return YYYYMMDD(sep, dt) + sepAt(sep, 1) + d2(f.hour) + sepAt(sep, 2) + d2(f.minute);
}

std::string YYYYMMDDHHMMSS(std::string_view sep, TDateTime dt) {
  if (dt == 0) dt = NOW();
  return YYYYMMDDHHMM(sep, dt) + sepAt(sep, 2) + d2(fieldsOf(dt).second);
}

std::string HHMMSSMMM(std::string_view sep, TDateTime dt) {
  const Fields f = fieldsOf(dt);
  const std::string s(sep);
  return d2(f.hour) + s + d2(f.minute) + s + d2(f.second) + s + INTTOSTR(f.msec, 3);
}

std::string YYYYAB(std::string_view sep, TDateTime dt) {
  const Fields f = fieldsOf(dt);
  const std::string s(sep);
  // 2024-03-15 with an empty sep gives "20243F", F being index 15.
  return std::to_string(f.year) + s + STAMPCHAR(f.month) + s + STAMPCHAR(f.day);
}

std::string YYYYABABC(std::string_view sep, TDateTime dt) {
  if (dt == 0) dt = NOW();
  const Fields f = fieldsOf(dt);
  const std::string s(sep);
  // Minutes and seconds reach 59, written "x", so these stamps depend on letter case.
  return YYYYAB(sep, dt) + s + STAMPCHAR(f.hour) + s + STAMPCHAR(f.minute) + s +
         STAMPCHAR(f.second);
}

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// One numeric field of a stamp: skips non-digits, then converts width
// characters; fallback when too few remain (nothing consumed) or they are
// no number.
int32_t takeField(std::string_view& rest, size_t width, int32_t fallback) {
  size_t i = 0;
  while (i < rest.size() && !isDigit(rest[i])) ++i;
  rest.remove_prefix(i);
  if (rest.size() < width) return fallback;
  // INT64_MIN serves as the mark for unreadable text, since a field this short cannot hold that
  // value.
  const int64_t v = STRTOINT64(rest.substr(0, width), INT64_MIN);
  rest.remove_prefix(width);
  if (v == INT64_MIN) return fallback;
  return static_cast<int32_t>(v);
}

bool allInAlphabet(std::string_view s) {
  for (char c : s)
    if (STAMPCHARINDEX(c) < 0) return false;
  return true;
}

}  // namespace

TDateTime YMD2DATETIME(std::string_view text, TDateTime def) {
  if (text.size() <= 3) return def;
  if (!isDigit(text[0])) text.remove_prefix(1);
  std::string_view rest = text;
  const int32_t year = takeField(rest, 4, 0);
  if (year == 0) return def;

  int32_t month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
  // The length left after the year picks the form: 2 is a compact date, 5 a compact date and time.
  // "2024-0315" also leaves 5, but "-" is outside the alphabet, so it is read as digits.
  if ((rest.size() == 2 || rest.size() == 5) && allInAlphabet(rest.substr(0, 2))) {
    month = STAMPCHARINDEX(rest[0]);
    day = STAMPCHARINDEX(rest[1]);
    if (rest.size() == 5 && allInAlphabet(rest)) {
      hour = STAMPCHARINDEX(rest[2]);
      minute = STAMPCHARINDEX(rest[3]);
      second = STAMPCHARINDEX(rest[4]);
    }
  } else {
    // Missing parts default to the first month and day, so "2024" alone means 1 January at
    // midnight.
    month = takeField(rest, 2, 1);
    day = takeField(rest, 2, 1);
    // Three characters after a digit date are a compact time: "20240315E59" is 14:05:09.
    if (rest.size() == 3) {
      if (allInAlphabet(rest)) {
        hour = STAMPCHARINDEX(rest[0]);
        minute = STAMPCHARINDEX(rest[1]);
        second = STAMPCHARINDEX(rest[2]);
      }
    } else {
      hour = takeField(rest, 2, 0);
      minute = takeField(rest, 2, 0);
      second = takeField(rest, 2, 0);
      msec = takeField(rest, 3, 0);
    }
  }
  TDateTime result = 0;
  // Alphabet indexes run up to 61 and are not checked above; this call refuses those that fit no
  // month, day or time, and def is returned.
  if (!TRYENCODEDATETIME(year, month, day, hour, minute, second, msec, result)) return def;
  return result;
}

std::string TIMESTAMPABC2MMDD(std::string_view text) {
  const size_t eq = text.find('=');
  // n is the 1-based position of "=" minus 1, i.e. its 0-based index.
  size_t n = eq == std::string_view::npos ? text.size() : eq;
  if (eq == std::string_view::npos || n < 3) n = text.size();
  text = text.substr(0, n);

  std::string out;
  int digits = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // The year ends at the fourth digit, and the length of the remainder decides how it is
    // expanded. Characters before that point, such as a prefix letter, are copied as they are.
    if (digits == 4) {
      const std::string_view r = text.substr(i);
      // An index is written in two digits; a character outside the
      // alphabet gives "-1".
      auto idx = [&](size_t k) { return ZFILL(std::to_string(STAMPCHARINDEX(r[k])), 2); };
      if (r.size() == 2 || r.size() == 5) {
        out += idx(0) + idx(1);
        if (r.size() == 5) out += idx(2) + idx(3) + idx(4);
      } else if (r.size() == 7) {
        out += std::string(r.substr(0, 4)) + idx(4) + idx(5) + idx(6);
      } else {
        out += r;
      }
      return out;
    }
    if (isDigit(text[i])) ++digits;
    out += text[i];
  }
  return out;
}
