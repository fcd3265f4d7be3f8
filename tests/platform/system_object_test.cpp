/*
 * Checks object handles and component ownership. A handle is a number that leads back to its
 * object through TObject::FromHandle while the object lives, and to null afterwards, also when
 * several threads make objects at once. The component tests let Noted write its name into a shared
 * log on destruction, so the log shows in which order an owner frees what it owns and what
 * SetOwner changes in that order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "platform/gui/gui_component.h"
#include "platform/system/system_object.h"

namespace {

TEST(Handles, LiveObjectsOnly) {
  auto* a = new TObject;
  TObject b;
  const uint64_t ha = a->Handle();
  EXPECT_NE(ha, 0u);
  EXPECT_EQ(a->Handle(), ha);  // the same each time
  EXPECT_GT(b.Handle(), ha);   // counted upwards
  EXPECT_EQ(TObject::FromHandle(ha), a);
  delete a;
  EXPECT_EQ(TObject::FromHandle(ha), nullptr);  // stale
  EXPECT_EQ(TObject::FromHandle(0), nullptr);
  TObject c;
  EXPECT_NE(c.Handle(), ha);  // never reused
}

TEST(Handles, ThreadsGetDistinctHandles) {
  std::vector<std::thread> threads;
  // Sized before the threads start: each thread appends to its own inner vector, so no lock is
  // needed.
  std::vector<std::vector<uint64_t>> got(4);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&got, t] {
      for (int i = 0; i < 200; ++i) {
        // Dies at the end of its turn, so the check below also covers handles of objects already
        // gone.
        TObject o;
        got[t].push_back(o.Handle());
        EXPECT_EQ(TObject::FromHandle(o.Handle()), &o);
      }
    });
  for (auto& th : threads) th.join();
  std::vector<uint64_t> all;
  for (auto& g : got) all.insert(all.end(), g.begin(), g.end());
  // Sorting puts equal handles side by side, where adjacent_find meets them.
  std::sort(all.begin(), all.end());
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
}

// Records the order in which components go.
struct Noted : TComponent {
  Noted(TComponent* owner, std::string name, std::vector<std::string>& log)
      : TComponent(owner), log_(log) {
    SetName(std::move(name));
  }
  ~Noted() override { log_.push_back(Name()); }
  std::vector<std::string>& log_;
};

TEST(Components, FreedInReverseOrderOfCreation) {
  std::vector<std::string> log;
  {
    Noted owner(nullptr, "owner", log);
    new Noted(&owner, "first", log);
    auto* second = new Noted(&owner, "second", log);
    new Noted(second, "inner", log);
    new Noted(&owner, "third", log);
    // "inner" belongs to second, so only the three direct components count.
    EXPECT_EQ(owner.ComponentCount(), 3);
    EXPECT_EQ(owner.FindComponent("second"), second);
    EXPECT_EQ(owner.FindComponent("none"), nullptr);
    EXPECT_EQ(second->Owner(), &owner);
  }
  // Each destructor notes its name before its base frees the owned components.
  EXPECT_EQ(log, (std::vector<std::string>{"owner", "third", "second", "inner", "first"}));
}

TEST(Components, FreedByHandOrMoved) {
  std::vector<std::string> log;
  TComponent a, b;
  auto* c = new Noted(&a, "c", log);
  c->SetOwner(&b);
  EXPECT_EQ(a.ComponentCount(), 0);
  EXPECT_EQ(b.Components(0), c);
  delete c;  // leaves its owner's list
  EXPECT_EQ(b.ComponentCount(), 0);
  EXPECT_EQ(b.Components(0), nullptr);
}

// An owner cycle would free a component twice: SetOwner refuses the
// component itself and anything below it, and keeps the old owner.
TEST(Components, OwnerCyclesAreRefused) {
  std::vector<std::string> log;
  {
    Noted top(nullptr, "top", log);
    auto* a = new Noted(&top, "a", log);
    auto* b = new Noted(a, "b", log);
    auto* c = new Noted(b, "c", log);
    // Tries a itself, its child and its grandchild.
    for (TComponent* below : {static_cast<TComponent*>(a), static_cast<TComponent*>(b),
                              static_cast<TComponent*>(c)}) {
      a->SetOwner(below);
      EXPECT_EQ(a->Owner(), &top);
    }
    c->SetOwner(c);
    EXPECT_EQ(c->Owner(), b);
    c->SetOwner(a);  // further up is allowed
    EXPECT_EQ(c->Owner(), a);
    EXPECT_EQ(b->ComponentCount(), 0);
  }
  // Moving c put it behind b in a's list, and the list is freed from its end: c before b.
  EXPECT_EQ(log, (std::vector<std::string>{"top", "a", "c", "b"}));
}

}  // namespace
