// Ready-made words and phrases that many pages need: button words, rating
// words, ordinal numbers and how long ago a date was.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/apputils.h"

// Each word translated; wrapped by _S_APPLYFMT when letters are given.
std::string _S_YES(const std::string& letters = std::string());
std::string _S_NO(const std::string& letters = std::string());
std::string _S_CANCEL(const std::string& letters = std::string());
std::string _S_BACK(const std::string& letters = std::string());
std::string _S_SAVE(const std::string& letters = std::string());
std::string _S_PREV(const std::string& letters = std::string());
std::string _S_NEXT(const std::string& letters = std::string());
std::string _S_SELECTLANGUAGE(const std::string& letters = std::string());

// "1.Excellent" ... "5.Terrible"; any other value the word "Ratings".
std::string _S_RATING15(int32_t rating);
// The number with its English ordinal suffix.
std::string _S_POSITION(int32_t n);
std::string _S_ORDINAL(int32_t n);
// "today", "yesterday", "{1} days ago" or "{1} months ago"; days run from
// 03:00 to 03:00; "N/A" for no real date.
std::string _S_HOWLONGAGO(TDateTime date);
