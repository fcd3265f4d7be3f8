// TObject: the root of everything a handle text may name.
//
// An object gets its handle, a 64-bit number counted from 1 and never
// reused, when it is first asked for one; the registry of live objects
// forgets it when the object is destroyed. A handle never becomes a pointer
// without that registry's check.
#pragma once

#include <cstddef>
#include <cstdint>

class TObject {
public:
  TObject() = default;
  virtual ~TObject();
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;

  // The object's handle, given at the first call.
  uint64_t Handle() const;
  // The live object of a handle; nullptr for 0, an unknown or a stale handle.
  static TObject* FromHandle(uint64_t handle);
  // The number of live objects that have a handle (for tests).
  static size_t HandleCount();

private:
  mutable uint64_t handle_ = 0;  // guarded by the registry's mutex
};
