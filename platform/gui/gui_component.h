// TComponent: an object that belongs to an owner. An owner frees its
// components in reverse order of their creation.
#pragma once

#include <string>
#include <vector>

#include "platform/system/system_object.h"

enum TComponentStateFlag : uint32_t { csLoading = 1u << 0 };

class TComponent : public TObject {
public:
  explicit TComponent(TComponent* owner = nullptr);
  ~TComponent() override;

  TComponent* Owner() const { return owner_; }
  const std::string& Name() const { return name_; }
  void SetName(const std::string& name) { name_ = name; }
  int Tag = 0;

  int ComponentCount() const { return static_cast<int>(components_.size()); }
  TComponent* Components(int index) const;
  // The first owned component with the given name (exact), or nullptr.
  TComponent* FindComponent(const std::string& name) const;

  // The name of the object's class, without namespaces ("TCvnModule").
  virtual std::string ClassName() const;

  // Moves the component to another owner (nullptr: no owner). The
  // component itself and the components it owns, at any depth, are refused
  // as its owner (nothing changes).
  void SetOwner(TComponent* owner);

  // The component's state: csLoading while it is being loaded from a form
  // resource, from BeginLoading until LOADED.
  uint32_t ComponentState() const { return state_; }
  void BeginLoading() { state_ |= csLoading; }
  // Called once the loading is done; the base ends csLoading. Overrides
  // call the base first.
  virtual void LOADED() { state_ &= ~static_cast<uint32_t>(csLoading); }

private:
  void insertComponent(TComponent* c);
  void removeComponent(TComponent* c);

  TComponent* owner_ = nullptr;
  std::string name_;
  std::vector<TComponent*> components_;
  uint32_t state_ = 0;
};
