// The page base: its view and loading, the form it keeps, its posted
// messages, its theme test, playing, and a page closed inside its own call.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/apputils.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/gui_controls.h"
#include "shell/cvn_frames.h"
#include "shell/cvn_modules.h"
#include "shell/cvn_tabs.h"
#include "ui/apphtml.h"
#include "ui/cvn_hv.h"

namespace {

// A page that records what the base hands it. The STOP and ONMESSAGE overrides note the call and
// then go on to TCvnFrame, so the base's own behaviour stays under test; ONLOADHV supplies the
// body instead, and ONFORM just notes the action of the form it is given.
class Page : public TCvnFrame {
public:
  using TCvnFrame::TCvnFrame;
  void ONLOADHV(std::vector<std::string>& lines) override {
    ++loads;
    for (const std::string& l : body) lines.push_back(l);
    // Runs while the page's load is still on the stack, which lets a test close the page from
    // inside its own call.
    if (onLoad) onLoad();
  }
  int64_t ONMESSAGE(int32_t code, int64_t value) override {
    messages.push_back(code);
    if (code == 301 && FHV) positions.push_back(FHV->VScrollBarPosition());
    return TCvnFrame::ONMESSAGE(code, value);
  }
  void ONFORM(TXMLNode* form) override { forms.push_back(form->VAL("action")); }
  bool STOP() override {
    // Noted before the base stops anything, so a test can tell whether the page was stopped before
    // or after it was hidden.
    stoppedVisible.push_back(Visible());
    return TCvnFrame::STOP();
  }
  std::vector<std::string> body;
  std::function<void()> onLoad;
  int loads = 0;
  std::vector<int32_t> messages;
  std::vector<int32_t> positions;
  std::vector<std::string> forms;
  std::vector<bool> stoppedVisible;
};

class PageTest : public ::testing::Test {
protected:
  void SetUp() override {
    SETPROCESSMESSAGESHOOK([] { platform::Application().ProcessMessages(); });
    form = std::make_unique<TForm>();
    form->SetBounds(0, 0, 500, 300);
    platform::Application().SetMainForm(form.get());
    form->Show();
    page = TCvnFrame::CREATE<Page>(form.get());
    Pump();  // the creation's own reload
    // The reload posted by the creation has been delivered by now; counting from zero here means
    // the tests see just the loads and messages they cause themselves.
    page->loads = 0;
    page->messages.clear();
  }
  void TearDown() override {
    // A test that closes the page itself must set this pointer to null, or it would be released a
    // second time here. The page goes before the form it was created on.
    if (page) RELEASEFRAME(page);
    platform::Application().SetMainForm(nullptr);
    form.reset();
    SETPROCESSMESSAGESHOOK(nullptr);
  }
  void Pump() {
    // One pass may not be enough, since handling a message can post another; the fixed number of
    // passes keeps the loop from running on for good.
    for (int i = 0; i < 5; ++i) platform::Application().ProcessMessages();
  }
  std::unique_ptr<TForm> form;
  Page* page = nullptr;
};

TEST_F(PageTest, LoadsTheBodyInThePageHead) {
  page->LOADHV();
  EXPECT_EQ(page->loads, 0);  // no view: nothing
  page->CREATEMYHV();
  ASSERT_NE(page->FHV, nullptr);
  EXPECT_EQ(page->FHV->MarginWidth(), 25);
  EXPECT_EQ(page->FHV->MarginHeight(), 20);
  page->body = {"<p>one</p>", "<shortcut key=\"F5\" href=\"cmd:x\">", "<p>two</p>"};
  page->LOADHV();
  EXPECT_EQ(page->loads, 1);
  // The lines stand in the document in order, one per row, between the head and the closing tags.
  // The trailing comment carries the view's font size, so the text differs when the size does. The
  // shortcut tag stays in the text and is also collected in FShortcuts, with its key in lower
  // case: F5 becomes f5.
  EXPECT_EQ(page->FHV->DocumentSource(),
            HTMLHEAD("") + "\n<p>one</p>\n<shortcut key=\"F5\" href=\"cmd:x\">\n<p>two</p>\n"
                           "</body>\n</html><!--" +
                std::to_string(page->FHV->DefFontSize()) + ".-->");
  EXPECT_EQ(page->FShortcuts, "[f5=cmd:x]");
}

TEST_F(PageTest, UnchangedLoadLoadsNothingAndReloadKeepsThePosition) {
  page->CREATEMYHV();
  page->SHOW();
  // Two hundred paragraphs are far higher than the 300 high form, so the view has room to scroll
  // to 100.
  for (int i = 0; i < 200; ++i) page->body.push_back("<p>line " + std::to_string(i) + "</p>");
  page->LOADHV();
  Pump();
  ASSERT_GT(page->FHV->VScrollBarRange(), 100);
  page->FHV->SetVScrollBarPosition(100);
  page->LOADHV();  // the same text: not loaded again, so the position stays
  EXPECT_EQ(page->FHV->VScrollBarPosition(), 100);

  page->body.push_back("<p>new</p>");
  // The reload is posted, not run at once: its message 301 arrives first and 77 after it, in the
  // order of posting. This time the text has changed and is loaded anew, yet the position must
  // come back to 100.
  page->RELOADHV(1);
  page->POSTMESSAGE(77, 0);
  Pump();
  EXPECT_EQ(page->messages, (std::vector<int32_t>{301, 77}));
  EXPECT_NE(page->FHV->DocumentSource().find("<p>new</p>"), std::string::npos);
  EXPECT_EQ(page->FHV->VScrollBarPosition(), 100);
  EXPECT_EQ(page->ONMESSAGE(999, 5), 0);  // a code no page knows
}

TEST_F(PageTest, FormSubmissionReplacesTheLastOne) {
  // Both submissions are made before the queue runs. The second replaces the whole html_form
  // record, so the fields x and y of the first are gone, while the two fields named x of the
  // second are both kept, in order.
  page->HVFORM(nullptr, "a1", "t1", "e1", "get", {{"x", "1"}, {"y", "2"}});
  page->HVFORM(nullptr, "a2", "t2", "e2", "post", {{"x", "3"}, {"x", "4"}});
  TXMLNode* f = page->TEMP()->FINDNODE("html_form", false);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->VAL("action"), "a2");
  EXPECT_EQ(f->VAL("target"), "t2");
  EXPECT_EQ(f->VAL("method"), "post");
  EXPECT_EQ(f->VAL("enctype"), "e2");
  TXMLNode* results = f->FINDNODE("results", false);
  ASSERT_EQ(results->Count(), 2);
  EXPECT_EQ(results->Items(0)->Name, "x");
  EXPECT_EQ(results->Items(0)->GETVALUE(), "3");
  EXPECT_EQ(results->Items(1)->Name, "x");
  EXPECT_EQ(results->Items(1)->GETVALUE(), "4");
  EXPECT_TRUE(page->forms.empty());  // handled when the message arrives
  Pump();
  // One message was posted for each submission, but the record is read on delivery, when it
  // already holds the second form: a2 comes twice and a1 not at all.
  EXPECT_EQ(page->forms, (std::vector<std::string>{"a2", "a2"}));
  EXPECT_TRUE(page->messages.empty());  // 302 does not reach ONMESSAGE
}

TEST_F(PageTest, ThemeColourDarkness) {
  struct Case {
    TColor colour;
    bool dark;
  };
  // A dark theme colour asks for white text and a light one for black. The colour is written
  // straight to the field, so the answers are worked out from it on each call.
  for (const Case c : {Case{0, true}, Case{0xFFFFFF, false}, Case{0xD0E0FF, false},
                       Case{0x996600, true}}) {
    page->FThemeColor = c.colour;
    EXPECT_EQ(page->ISTHEMECOLORDARK(), c.dark) << c.colour;
    EXPECT_EQ(page->THEMEFONTCOLOR(), c.dark ? 0xFFFFFFu : 0u) << c.colour;
    EXPECT_EQ(page->THEMESTATICFONTCOLOR(), page->THEMEFONTCOLOR());
  }
}

TEST_F(PageTest, PlayingAndHiding) {
  // START and STOP answer whether they changed anything: the second START is false because the
  // page plays already, and the last STOP is false because HIDE has stopped it.
  EXPECT_TRUE(page->START());
  EXPECT_FALSE(page->START());
  EXPECT_TRUE(page->PLAYING());
  page->SHOW();
  // Drops whatever SHOW may have recorded, so that the first entry comes from HIDE.
  page->stoppedVisible.clear();
  page->HIDE();
  EXPECT_FALSE(page->PLAYING());
  ASSERT_FALSE(page->stoppedVisible.empty());
  EXPECT_TRUE(page->stoppedVisible.front());  // stopped while still visible
  EXPECT_FALSE(page->Visible());
  EXPECT_FALSE(page->STOP());
}

TEST_F(PageTest, FindFrameAfterTheRecordWent) {
  auto* module = TCvnFrame::CREATE<TCvnModule>(form.get());
  auto tab = TXMLNode::CREATE<TTabInfo>("KXV");
  module->LINKTOTAB(tab.get());
  EXPECT_EQ(FINDFRAME(tab.get()), module);
  // Taken while the record lives, because the lookup after its end can use nothing but the number.
  // The module outlives its record here and is released by hand.
  const uint64_t handle = tab->Handle();
  EXPECT_EQ(FINDFRAME(handle), module);
  tab.reset();
  EXPECT_EQ(FINDFRAME(handle), nullptr);  // not a live record any more
  RELEASEFRAME(module);
}

// Releases a page when its message arrives, as a tab closed from a link
// would.
class Closer : public TControl {
public:
  // Any message releases the target, whatever its arguments are.
  void LMUSER(int64_t, int64_t) override { RELEASEFRAME(target); }
  TCvnFrame* target = nullptr;
};

TEST_F(PageTest, PageClosedInsideItsOwnLoad) {
  page->CREATEMYHV();
  page->SHOW();
  page->body = {"<p>x</p>"};
  Closer closer;
  closer.target = page;
  // The page and its view will be freed during the load, so their pointers can't be used
  // afterwards. A handle can: FromHandle answers null once the object is gone.
  const uint64_t handle = page->Handle();
  const uint64_t view = page->FHV->Handle();
  bool stillThere = false, outOfFrames = false;
  page->onLoad = [&] {
    // Posting and then running the queue delivers the message at once, with LOADHV still on the
    // stack below it.
    platform::PostUserMessage(&closer, 1, 0);
    platform::Application().ProcessMessages();
    // Released inside its own call: hidden and out of FRAMES, not yet freed.
    stillThere = TObject::FromHandle(handle) == page;
    // This page is the fixture's one frame, so FRAMES must be empty as soon as it is taken out.
    outOfFrames = FRAMES.empty() && !page->Visible() && page->RELEASED();
  };
  page->LOADHV();
  EXPECT_TRUE(stillThere);
  EXPECT_TRUE(outOfFrames);
  EXPECT_EQ(TObject::FromHandle(handle), nullptr);  // freed when the call returned
  EXPECT_EQ(TObject::FromHandle(view), nullptr);
  // Already freed: without this TearDown would release it again.
  page = nullptr;
  Pump();
}

TEST_F(PageTest, ModulePageClosedInsideItsOwnMessage) {
  class Module : public TCvnModule {
  public:
    using TCvnModule::TCvnModule;
    int64_t ONMESSAGE(int32_t code, int64_t value) override {
      if (code == 40) {
        // From here on the page is closed but must stay allocated until this call has returned,
        // because the lines below still write to its fields and post to it.
        RELEASEFRAME(this);
        // The page goes on with its own work after it was closed.
        FLoading += 1;
        RELOADHV(1);
      }
      return TCvnFrame::ONMESSAGE(code, value);
    }
  };
  auto tab = TXMLNode::CREATE<TTabInfo>("KXV");
  auto* module = TCvnModule::CREATEMODULE<Module>(tab.get());
  const uint64_t handle = module->Handle();
  EXPECT_EQ(tab->MODULE(), module);
  module->POSTMESSAGE(40);
  Pump();
  EXPECT_EQ(TObject::FromHandle(handle), nullptr);
  // The tab's record outlives its module, so its link has to be cleared or it would point to freed
  // memory.
  EXPECT_EQ(tab->MODULE(), nullptr);
  EXPECT_EQ(FINDFRAME(tab.get()), nullptr);
}

// A page whose destruction runs its stop callback, which makes another own
// call and asks again for the page to be closed: freed
// once, whether it was closed at once or inside one of its calls.
TEST_F(PageTest, ADestructionThatCallsThePageAgainFreesItOnce) {
  class Module : public TCvnModule {
  public:
    using TCvnModule::TCvnModule;
    void ONDESTROY() override {
      ++*destroyed;
      {
        // The end of this block ends an own call, which is the moment a page closed inside its own
        // call is freed. As the destruction is already running, it must not start a second one.
        TOwnCall call(this);  // an own call from inside the destruction
        ++*calls;
      }
      RELEASEFRAME(this);  // and a second close
      TCvnModule::ONDESTROY();
    }
    int64_t ONMESSAGE(int32_t code, int64_t value) override {
      if (code == 40) RELEASEFRAME(this);
      return TCvnFrame::ONMESSAGE(code, value);
    }
    int* destroyed = nullptr;
    int* calls = nullptr;
  };
  // In the first round message 40 makes the module release itself inside ONMESSAGE, so the freeing
  // waits for that call to return; in the second no own call is running when it is released.
  for (const bool insideOwnCall : {true, false}) {
    SCOPED_TRACE(insideOwnCall ? "closed inside its own message" : "closed from outside");
    int destroyed = 0, calls = 0;
    auto tab = TXMLNode::CREATE<TTabInfo>("KXV");
    auto* module = TCvnModule::CREATEMODULE<Module>(tab.get());
    // The counters live in the test, since the module is gone by the time they are read.
    module->destroyed = &destroyed;
    module->calls = &calls;
    const uint64_t handle = module->Handle();
    if (insideOwnCall)
      module->LMUSERSENT(40, 0);
    else
      RELEASEFRAME(module);
    Pump();
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(TObject::FromHandle(handle), nullptr);
    EXPECT_EQ(tab->MODULE(), nullptr);
  }
}

}  // namespace
