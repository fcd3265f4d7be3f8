// The program's embedded resources: a table generated at build time from
// resources/embedded/, closed by an entry with a null name.
#pragma once

#include <cstddef>

struct TEmbeddedResource {
  const char* Name;
  const unsigned char* Bytes;
  size_t Size;
};

const TEmbeddedResource* EMBEDDEDRESOURCES();
