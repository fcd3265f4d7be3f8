/*
 * Keeps a tree of owned objects, in which a component stands in the list of at most one owner. The
 * constructor, the destructor and SetOwner link and unlink through insertComponent and
 * removeComponent, which change the list and the owner_ pointer together. Destroying a component
 * first deletes what it owns, then takes it off its owner's list.
 */
#include "platform/gui/gui_component.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <typeinfo>

TComponent::TComponent(TComponent* owner) {
  if (owner) owner->insertComponent(this);
}

TComponent::~TComponent() {
  // Free the owned components, the newest first.
  while (!components_.empty()) {
    TComponent* c = components_.back();
    // Unlinked before the delete, so that the child's destructor finds no owner and does not
    // search this list again.
    components_.pop_back();
    c->owner_ = nullptr;
    delete c;
  }
  if (owner_) owner_->removeComponent(this);
}

TComponent* TComponent::Components(int index) const {
  if (index < 0 || index >= ComponentCount()) return nullptr;
  return components_[static_cast<size_t>(index)];
}

TComponent* TComponent::FindComponent(const std::string& name) const {
  if (name.empty()) return nullptr;
  for (TComponent* c : components_)
    if (c->name_ == name) return c;
  return nullptr;
}

void TComponent::SetOwner(TComponent* owner) {
  if (owner == owner_) return;
  // An owner frees what it owns: the component itself, or anything it owns
  // directly or further down, as its owner would free it twice.
  for (const TComponent* o = owner; o; o = o->owner_)
    if (o == this) return;
  if (owner_) owner_->removeComponent(this);
  if (owner) owner->insertComponent(this);
}

void TComponent::insertComponent(TComponent* c) {
  components_.push_back(c);
  c->owner_ = this;
}

void TComponent::removeComponent(TComponent* c) {
  auto it = std::find(components_.begin(), components_.end(), c);
  if (it != components_.end()) components_.erase(it);
  c->owner_ = nullptr;
}

std::string TComponent::ClassName() const {
  const char* mangled = typeid(*this).name();
  int status = 0;
  char* plain = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string name = status == 0 && plain ? plain : mangled;
  // The demangler allocates its answer with malloc, so it is freed here; freeing the null of a
  // failure does nothing.
  std::free(plain);
  const size_t colon = name.rfind("::");
  return colon == std::string::npos ? name : name.substr(colon + 2);
}
