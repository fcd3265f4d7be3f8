/*
 * Builds short phrases from translated words: button labels, ratings, ordinals and the age of a
 * date. The words go through _S and so follow the current interface language, while the ordinal
 * suffixes and "N/A" are fixed English.
 */
#include "data/appstrings_common.h"

#include <cmath>

#include "data/apppages.h"
#include "data/appstrings.h"

namespace {

std::string word(const char* english, const std::string& letters) {
  std::string s = _S(english, 0);
  if (!letters.empty()) _S_APPLYFMT(s, letters);
  return s;
}

// Days are counted from 03:00 to 03:00.
int64_t dayNumber(TDateTime moment) { return static_cast<int64_t>(std::trunc(moment - 0.125)); }

}  // namespace

std::string _S_YES(const std::string& letters) { return word("Yes", letters); }
std::string _S_NO(const std::string& letters) { return word("No", letters); }
std::string _S_CANCEL(const std::string& letters) { return word("Cancel", letters); }
std::string _S_BACK(const std::string& letters) { return word("Back", letters); }
std::string _S_SAVE(const std::string& letters) { return word("Save", letters); }
std::string _S_PREV(const std::string& letters) { return word("Previous", letters); }
std::string _S_NEXT(const std::string& letters) { return word("Next", letters); }
std::string _S_SELECTLANGUAGE(const std::string& letters) { return word("Select language", letters); }

std::string _S_RATING15(int32_t rating) {
  static const char* const WORDS[] = {"Excellent", "Good", "So-so", "Bad", "Terrible"};
  if (rating < 1 || rating > 5) return _S("Ratings");
  return std::to_string(rating) + "." + _S(WORDS[rating - 1]);
}

std::string _S_POSITION(int32_t n) {
  const std::string s = std::to_string(n);
  // A tens digit of 1 overrides the last digit: 11 and 112 take "th", while 21 goes on to "st".
  if (s.size() >= 2 && s[s.size() - 2] == '1') return s + "th";
  switch (s.back()) {
    case '1': return s + "st";
    case '2': return s + "nd";
    case '3': return s + "rd";
    default: return s + "th";
  }
}

std::string _S_ORDINAL(int32_t n) { return _S_POSITION(n); }

std::string _S_HOWLONGAGO(TDateTime date) {
  const int64_t day = dayNumber(date);
  // A date of 0 gives day 0 and ends here, before any count of days is made from it.
  if (day <= 100) return "N/A";
  const int64_t d = dayNumber(NOW()) - day;
  // A date after today is shown as today, not as a negative count of days.
  if (d <= 0) return _S("today");
  if (d == 1) return _S("yesterday");
  if (d < 60) return _S("{1} days ago", TSInserts{d});
  // Whole division by months of 30 days: 59 days are still told in days, 60 and 89 both give 2, so
  // a count of 1 month does not occur.
  return _S("{1} months ago", TSInserts{d / 30});
}
