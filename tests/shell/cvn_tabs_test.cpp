// Tab records and pages: each holds the other's handle only.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "shell/cvn_frames.h"
#include "shell/cvn_loading.h"
#include "shell/cvn_modules.h"
#include "shell/cvn_tabs.h"

namespace {

// Checks that tab records and pages drop their links when either is destroyed, that bad records
// leave their tree, that frame hooks run in order, and that the loading count stops at zero. Tests
// hold records through smart pointers or a parent node, while pages are created with a component
// as owner. Saved handles let a test ask about an object after it is gone without touching freed
// memory.
TEST(TabInfo, RecordAndPageForgetEachOtherWhenOneGoes) {
  auto owner = std::make_unique<TComponent>();
  auto tab = TXMLNode::CREATE<TTabInfo>("KXV");
  const uint64_t handle = tab->Handle();
  TCvnModule* page = TCvnFrame::CREATE<TCvnModule>(owner.get());
  page->LINKTOTAB(tab.get());
  EXPECT_EQ(tab->MODULE(), page);
  EXPECT_EQ(page->GETTABINFO(), tab.get());
  EXPECT_EQ(FINDFRAME(tab.get()), page);
  EXPECT_TRUE(TABINFOOK(handle));

  tab.reset();
  EXPECT_FALSE(TABINFOOK(handle));
  EXPECT_EQ(page->GETTABINFO(), nullptr);
  EXPECT_EQ(page->TABCAPTION(), "");
  // A new record, wherever it lies, is not the old one.
  auto other = TXMLNode::CREATE<TTabInfo>("KXV");
  EXPECT_NE(other->Handle(), handle);
  EXPECT_EQ(page->GETTABINFO(), nullptr);

  page->LINKTOTAB(other.get());
  delete page;
  EXPECT_EQ(other->MODULE(), nullptr);
  // FRAMES is shared by the whole program, so a frame left over from an earlier test would fail
  // this too.
  EXPECT_TRUE(FRAMES.empty());
}

TEST(TabInfo, DestroyNotificationThatThrowsIsSwallowed) {
  int called = 0;
  {
    auto tab = TXMLNode::CREATE<TTabInfo>("x");
    tab->OnDestroyNotify = [&](TTabInfo* sender) {
      ++called;
      // Destructors are noexcept by default, so an exception leaving one would end the program;
      // the count proves the handler did run.
      throw std::runtime_error("notify");
    };
  }
  EXPECT_EQ(called, 1);
}

TEST(TabInfo, BadRecordsDeleteThemselves) {
  auto tabs = TXMLNode::CREATE("tabs");
  auto* good = dynamic_cast<TTabInfo*>(tabs->ADDNODE(TXMLNode::CREATE<TTabInfo>("Home")));
  auto* bad = dynamic_cast<TTabInfo*>(tabs->ADDNODE(TXMLNode::CREATE<TTabInfo>("DRILL:x")));
  ASSERT_TRUE(good && bad);
  EXPECT_TRUE(good->ISHOME());
  EXPECT_FALSE(bad->ISHOME());
  bad->BADTAB();
  EXPECT_FALSE(good->DELETEIFBAD());
  // This call frees the record, so bad dangles from here on; the count drops from 2 to 1.
  EXPECT_TRUE(bad->DELETEIFBAD());
  EXPECT_EQ(tabs->Count(), 1);
}

class Recorder : public TCvnFrame {
public:
  using TCvnFrame::TCvnFrame;
  void ONCREATE() override { seen.push_back("create"); }
  void ONTHEME() override { seen.push_back("theme"); }
  void ONLANGUAGE() override { seen.push_back("language"); }
  void ONACTIVATE() override { seen.push_back("activate"); }
  void ONDEACTIVATE() override {
    seen.push_back("deactivate");
    // Unlike the other hooks, this one passes on to the base, so the base's own deactivation still
    // runs.
    TCvnFrame::ONDEACTIVATE();
  }
  std::vector<std::string> seen;
};

TEST(CvnFrame, CreationHooksShowHideAndPlaying) {
  auto owner = std::make_unique<TComponent>();
  auto* page = TCvnFrame::CREATE<Recorder>(owner.get());
  // Virtual calls from a base constructor would not reach Recorder, so CREATE must run these hooks
  // once construction is complete.
  EXPECT_EQ(page->seen, (std::vector<std::string>{"create", "theme", "language"}));
  EXPECT_EQ(page->Name(), "ecorder_" + std::to_string(page->Handle()));  // class name less its first letter
  EXPECT_FALSE(page->Visible());
  EXPECT_EQ(page->FLanguage, "eng");
  page->seen.clear();
  page->SHOW();
  // A repeated SHOW adds no second "activate".
  page->SHOW();
  EXPECT_TRUE(page->START());
  EXPECT_FALSE(page->START());
  EXPECT_TRUE(page->PLAYING());
  page->HIDE();
  EXPECT_FALSE(page->PLAYING());
  // HIDE has already ended playing, so STOP has nothing to change and returns false.
  EXPECT_FALSE(page->STOP());
  EXPECT_EQ(page->seen, (std::vector<std::string>{"activate", "deactivate"}));
  EXPECT_EQ(page->TEMP()->Name, "temp");
  EXPECT_EQ(page->ADMIN(), nullptr);
}

TEST(CvnLoading, CountNeverBelowZero) {
  // The argument is a change and the result the new count: -1 at 0 stays 0, and 0 just reads it.
  EXPECT_EQ(CVNLOADING(-1), 0);
  EXPECT_EQ(CVNLOADING(1), 1);
  EXPECT_EQ(CVNLOADING(0), 1);
  EXPECT_EQ(CVNLOADING(-1), 0);
}

}  // namespace
