/*
 * Hands out numbers for objects and turns them back into pointers while the objects live. One
 * mutex guards the map, the counter and every object's handle_, so two threads asking first get
 * the same number.
 */
#include "platform/system/system_object.h"

#include <mutex>
#include <unordered_map>

namespace {
struct Registry {
  std::mutex lock;
  std::unordered_map<uint64_t, TObject*> live;
  uint64_t next = 1;
};
Registry& registry() {
  // Never deleted, so objects destroyed late at exit still find it.
  static Registry* r = new Registry;  // lives to the end of the process
  return *r;
}
}  // namespace

TObject::~TObject() {
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  if (handle_ != 0) r.live.erase(handle_);
}

uint64_t TObject::Handle() const {
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  if (handle_ == 0) {
    handle_ = r.next++;
    r.live.emplace(handle_, const_cast<TObject*>(this));
  }
  return handle_;
}

TObject* TObject::FromHandle(uint64_t handle) {
  if (handle == 0) return nullptr;
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  auto it = r.live.find(handle);
  // The lock ends with the return: the caller must see to it that the object is not destroyed
  // while the pointer is in use.
  return it == r.live.end() ? nullptr : it->second;
}

size_t TObject::HandleCount() {
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  return r.live.size();
}
