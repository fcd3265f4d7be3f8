#include "shell/cvn_loading.h"

namespace {
int32_t loadingCount = 0;
}

int32_t CVNLOADING(int32_t delta) {
  loadingCount += delta;
  if (loadingCount < 0) loadingCount = 0;
  return loadingCount;
}
