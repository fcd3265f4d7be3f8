// Raises a counter (a page's loading count, a busy flag) for the length of
// a scope.
#pragma once

#include <cstdint>

class TRaised {
public:
  explicit TRaised(int32_t& counter) : counter_(counter) { ++counter_; }
  ~TRaised() { --counter_; }
  TRaised(const TRaised&) = delete;
  TRaised& operator=(const TRaised&) = delete;

private:
  int32_t& counter_;
};
