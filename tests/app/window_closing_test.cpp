// Pages closed or replaced from inside their own calls, in the whole
// window: every command that closes or replaces a page (logging out,
// switching the user, closing the tab, opening a tab, the translator),
// given by a link of each module page. The page goes once, the program
// goes on with the next page, and nothing touches a freed page (the
// sanitizer build reports any such use).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMetaObject>

#include <functional>
#include <memory>
#include <string>

#include "eartraining/cvn_zqkt.h"
#include "foundation/appxml.h"
#include "home/cvn_home.h"
#include "home/cvn_translator.h"
#include "platform/gui/gui_input.h"
#include "shell/cvn_admin.h"
#include "shell/cvn_modules.h"
#include "shell/cvn_tabs.h"
#include "speedtraining/cvn_kxv.h"
#include "tests/app/program_window.h"
#include "ui/appdrawgrid.h"
#include "ui/cvn_classes.h"
#include "ui/cvn_hv.h"

namespace {

using apptest::ProgramWindow;

enum class PageKind { Home, SpeedTrainer, EarTrainer, Translator };
enum class Closing { Logout, SwitchUser, CloseTab, OpenOwnTab, OpenTranslator };

struct Case {
  PageKind page;
  Closing closing;
};

std::string PageName(PageKind kind) {
  switch (kind) {
    case PageKind::Home: return "Home";
    case PageKind::SpeedTrainer: return "SpeedTrainer";
    case PageKind::EarTrainer: return "EarTrainer";
    case PageKind::Translator: return "Translator";
  }
  return {};
}

std::string ClosingName(Closing closing) {
  switch (closing) {
    case Closing::Logout: return "Logout";
    case Closing::SwitchUser: return "SwitchUser";
    case Closing::CloseTab: return "CloseTab";
    case Closing::OpenOwnTab: return "OpenOwnTab";
    case Closing::OpenTranslator: return "OpenTranslator";
  }
  return {};
}

class ClosingFromALink : public ProgramWindow, public ::testing::WithParamInterface<Case> {
protected:
  TCvnFrame* OpenPage(PageKind kind) {
    switch (kind) {
      case PageKind::Home: return Home();
      case PageKind::SpeedTrainer: return OpenCourse<TCvnKXV>(1);
      case PageKind::EarTrainer: return OpenCourse<TCvnZQKT>(0);
      case PageKind::Translator: {
        CVNADMIN->DOCMD("cmd:translator");
        TCvnFrame* page = nullptr;
        EXPECT_TRUE(WaitFor([&] {
          page = Page<TCvnTtranslator>();
          return page && page->Showing();
        })) << "the translator did not open";
        Settle(300);
        return page;
      }
    }
    return nullptr;
  }

  // The page's view is given the address as a click on one of its links
  // gives it.
  static void FollowLink(TCvnFrame* page, const std::string& url) {
    ASSERT_NE(page->FHV, nullptr);
    ASSERT_TRUE(page->FHV->OnHotSpotClick);
    bool handled = false;
    page->FHV->OnHotSpotClick(page->FHV, url, handled);
  }

  // The work runs while the page's own reload, asked by its link, lets
  // waiting messages run: inside the page's own call.
  static void RunInsideOwnCall(TCvnFrame* page, std::function<void()> work) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
    FollowLink(page, "cmd:LoadHV");
  }
};

TEST_P(ClosingFromALink, ThePageGoesOnceAndTheProgramGoesOn) {
  const Case c = GetParam();
  TCvnFrame* page = OpenPage(c.page);
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(page->Showing());
  const uint64_t handle = page->Handle();
  const bool isHome = c.page == PageKind::Home;
  TTabInfo* tab = isHome ? nullptr : dynamic_cast<TCvnModule*>(page)->GETTABINFO();
  const std::string tabName = isHome ? std::string("Home") : tab->Name;
  const auto second = TXMLNode::CREATE("second");
  second->FOCN("kn")->SETVALUE("second");

  bool closes = false;  // the page is to be freed
  switch (c.closing) {
    case Closing::Logout:
      FollowLink(page, "cmd:login.unreg");
      closes = !isHome;
      break;
    case Closing::SwitchUser:
      RunInsideOwnCall(page, [&] { CVNADMIN->LOGIN(second.get()); });
      closes = !isHome;
      break;
    case Closing::CloseTab:
      // The shortcut's close of the current tab (the home tab stays).
      RunInsideOwnCall(page, [&] {
        bool handled = false;
        CVNADMIN->FORMSHORTCUT('W', ssCtrl, handled);
      });
      closes = !isHome;
      break;
    case Closing::OpenOwnTab:
      if (isHome)
        FollowLink(page, "cvn:home_account");
      else
        FollowLink(page, "cvn:open_tab=" + tabName);
      break;
    case Closing::OpenTranslator:
      FollowLink(page, "cmd:translator");
      break;
  }
  Settle(300);

  if (closes) {
    EXPECT_TRUE(WaitFor([&] { return TObject::FromHandle(handle) == nullptr; }))
        << "the page was not freed";
    for (TCvnFrame* f : FRAMES) {
      EXPECT_NE(f->Handle(), handle);
    }
  } else {
    EXPECT_EQ(TObject::FromHandle(handle), page) << "the page went though nothing closed it";
  }
  if (c.closing == Closing::SwitchUser) {
    EXPECT_EQ(CVNADMIN->USERKN(), "second");
  }
  if (c.closing == Closing::OpenTranslator) {
    EXPECT_TRUE(WaitFor([&] { return Page<TCvnTtranslator>() != nullptr; }));
  }
  // The program goes on: a page of a live tab shows, and the home tab
  // takes a click.
  ASSERT_TRUE(WaitFor([] {
    if (!CVNADMIN || CVNADMIN->ISBUSY()) return false;
    TTabInfo* current = CVNADMIN->CURRENTTAB();
    return current && current->MODULE() && current->MODULE()->Showing();
  })) << "no page shows after the close";
  Click(CentreOf(Home()->DG_MainMenu));
  Settle(200);
  EXPECT_NE(HOME, nullptr);
}

std::vector<Case> AllCases() {
  std::vector<Case> cases;
  for (PageKind page :
       {PageKind::Home, PageKind::SpeedTrainer, PageKind::EarTrainer, PageKind::Translator})
    for (Closing closing : {Closing::Logout, Closing::SwitchUser, Closing::CloseTab,
                            Closing::OpenOwnTab, Closing::OpenTranslator})
      cases.push_back({page, closing});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryPageAndCommand, ClosingFromALink, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return PageName(info.param.page) + "_" +
                                  ClosingName(info.param.closing);
                         });

}  // namespace
