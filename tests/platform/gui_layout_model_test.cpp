// The one model of parent, bounds, alignment, anchors, visibility and
// stacking that every control follows, checked in a shown window: each
// construction below builds controls of every kind on a form and names the
// rectangle (in window coordinates) that each must take, whether it shows,
// and that it is the control on top at its centre (QWidget::childAt of the
// window), so a control covered by another fails.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/gui_controls.h"
#include "platform/gui/gui_grids.h"
#include "platform/gui/gui_paintbox.h"
#include "platform/gui/gui_winctrls.h"
#include "platform/html/htmlview.h"

namespace {

// A window of 400 x 300 and the controls of one construction, by name.
struct Scene {
  Scene() {
    // The window is shown before a construction adds its controls, so each of them joins a window
    // that is already visible.
    form.SetBounds(0, 0, 400, 300);
    form.Show();
  }
  // The body runs before the members are destroyed, so the form is still alive while its controls
  // are freed.
  ~Scene() {
    // Last made, first freed, as owners free their components.
    for (auto it = order.rbegin(); it != order.rend(); ++it) delete *it;
  }

  // Makes a control without an owner, which the scene frees. A null parent stands for the form.
  // For an aligned control part of the size is a placeholder: alTop and alBottom keep h, alLeft
  // and alRight keep w, alClient keeps neither. A panel added with alTop, 10 and 40 becomes 400 x
  // 40 on the empty form.
  template <class T>
  T* Add(const std::string& name, TControl* parent, TAlign align, int32_t w, int32_t h,
         int32_t x = 0, int32_t y = 0) {
    auto* c = new T(nullptr);
    c->SetName(name);
    c->SetBounds(x, y, w, h);
    c->SetParent(parent ? parent : &form);
    c->SetAlign(align);
    // A name used twice would leave the later control in the map. The list still holds both, so
    // both are freed.
    controls[name] = c;
    order.push_back(c);
    return c;
  }
  // A view as the pages make one: placed on the window, filling it.
  THtmlViewer* View(const std::string& name, TControl* parent) {
    auto* v = Add<THtmlViewer>(name, parent, alClient, 10, 10);
    v->LoadFromString("<p>" + name);
    return v;
  }
  // A name that was not added throws std::out_of_range, so a misspelt expectation fails instead of
  // making an empty entry.
  TControl* operator[](const std::string& name) { return controls.at(name); }
  // Handling events can post new ones, such as a layout request after a resize, hence more than
  // one pass.
  void Settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
  }

  TForm form;
  std::map<std::string, TControl*> controls;
  std::vector<TControl*> order;
};

// Right and Bottom lie one past the last pixel: {0, 40, 50, 270} is 50 wide and 230 high.
struct Want {
  std::string name;
  TRect rect;  // in window coordinates; ignored when hidden
  bool shown = true;
};

// The title is not copied, so its characters must live until Run returns.
struct Construction {
  const char* title;
  std::function<void(Scene&)> build;
  std::vector<Want> want;
};

// QWidget::mapTo adds up the offsets of all parents on the way, so deeply nested controls are
// compared in the same coordinates as direct children. It requires that the window is an ancestor
// of the widget.
QRect InWindow(QWidget* w, QWidget* window) {
  return QRect(w->mapTo(window, QPoint(0, 0)), w->size());
}

void Check(Scene& s, const Construction& c) {
  QWidget* window = s.form.Widget();
  for (const Want& want : c.want) {
    SCOPED_TRACE(std::string(c.title) + ": " + want.name);
    TControl* control = s[want.name];
    QWidget* w = control->Widget();
    // A failure here leaves Check, so the remaining controls of this construction are not looked
    // at. The EXPECT lines below let the loop go on.
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->isVisible(), want.shown);
    EXPECT_EQ(w->window(), window) << "the widget is not in the window";
    // A hidden control may keep any bounds, and childAt finds visible widgets, so neither is
    // tested for it.
    if (!want.shown) continue;
    // QRect is built from a corner and a size, not from two corners, hence the subtractions.
    const QRect r(want.rect.Left, want.rect.Top, want.rect.Right - want.rect.Left,
                  want.rect.Bottom - want.rect.Top);
    EXPECT_EQ(InWindow(w, window), r);
    QWidget* hit = window->childAt(r.center());
    // childAt gives the innermost widget at the point. A descendant therefore counts as a hit: a
    // panel filled by its own child passes, while one covered by a sibling fails.
    EXPECT_TRUE(hit && (hit == w || w->isAncestorOf(hit)))
        << "covered at its centre by " << (hit ? hit->metaObject()->className() : "nothing");
  }
}

// The five kinds of control with a widget, for the constructions that take
// each in turn.
enum Kind { kView, kPaintBox, kPanel, kGrid, kCustom };
const char* KindName(Kind k) {
  switch (k) {
    case kView: return "view";
    case kPaintBox: return "paint box";
    case kPanel: return "panel";
    case kGrid: return "grid";
    default: return "custom control";
  }
}
// Add needs its type when the program is compiled, but the tests loop over kinds at run time; this
// switch joins the two. kCustom goes through the default branch.
TControl* AddKind(Scene& s, Kind k, const std::string& name, TControl* parent, TAlign align,
                  int32_t w, int32_t h) {
  switch (k) {
    case kView: {
      auto* v = s.Add<THtmlViewer>(name, parent, align, w, h);
      v->LoadFromString("<p>x");
      return v;
    }
    case kPaintBox: return s.Add<TPaintBox>(name, parent, align, w, h);
    case kPanel: return s.Add<TPanel>(name, parent, align, w, h);
    case kGrid: return s.Add<TDrawGrid>(name, parent, align, w, h);
    default: return s.Add<TCustomControl>(name, parent, align, w, h);
  }
}

class LayoutModel : public ::testing::Test {
protected:
  // Every construction gets a window of its own, so nothing is left over from the one before. When
  // the wait for the window fails, the assertion leaves this method alone and the caller goes on
  // with its next construction.
  void Run(const Construction& c) {
    Scene s;
    c.build(s);
    s.Settle();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(s.form.Widget()));
    Check(s, c);
  }
};

TEST_F(LayoutModel, AClientAlignedViewTakesWhatItsSiblingsLeave) {
  // Top and bottom take the full width first, leaving 40 to 270 for the sides. Left takes 50,
  // right takes 60 and so starts at 400 - 60 = 340, and the view gets what is between them.
  const std::vector<Want> around = {{"top", {0, 0, 400, 40}},
                                    {"bottom", {0, 270, 400, 300}},
                                    {"left", {0, 40, 50, 270}},
                                    {"right", {340, 40, 400, 270}},
                                    {"view", {50, 40, 340, 270}}};
  const auto siblings = [](Scene& s) {
    s.Add<TPanel>("top", nullptr, alTop, 10, 40);
    s.Add<TPanel>("bottom", nullptr, alBottom, 10, 30);
    s.Add<TPaintBox>("left", nullptr, alLeft, 50, 10);
    s.Add<TPanel>("right", nullptr, alRight, 60, 10);
  };
  const Construction cases[] = {
      {"made after its siblings",
       [&](Scene& s) {
         siblings(s);
         s.View("view", nullptr);
       },
       around},
      {"made before its siblings",
       [&](Scene& s) {
         // The client control waits for the edges whatever the order of making, so the expected
         // rectangles are the same as above.
         s.View("view", nullptr);
         siblings(s);
       },
       around},
      {"a paint box at the top under a 64-pixel bar",
       [](Scene& s) {
         s.Add<TPanel>("bar", nullptr, alTop, 10, 64);
         s.Add<TPaintBox>("box", nullptr, alTop, 10, 100);
         s.View("view", nullptr);
       },
       {{"bar", {0, 0, 400, 64}}, {"box", {0, 64, 400, 164}}, {"view", {0, 164, 400, 300}}}},
      {"a top bar and a client view inside a left column",
       [](Scene& s) {
         // Alignment works inside each parent by itself: the column's children share its 150
         // pixels and do not touch the page beside it.
         auto* column = s.Add<TPanel>("column", nullptr, alLeft, 150, 10);
         s.View("page", nullptr);
         s.Add<TPanel>("user", column, alTop, 10, 100);
         s.Add<TDrawGrid>("menu", column, alClient, 10, 10);
       },
       {{"user", {0, 0, 150, 100}}, {"menu", {0, 100, 150, 300}}, {"page", {150, 0, 400, 300}}}},
  };
  for (const Construction& c : cases) Run(c);
}

TEST_F(LayoutModel, ReparentingMovesTheWidgetIntoTheNewParent) {
  const Construction cases[] = {
      {"a view made on the window, then put in a panel",
       [](Scene& s) {
         auto* bar = s.Add<TPanel>("bar", nullptr, alTop, 10, 100);
         s.Add<TPanel>("rest", nullptr, alClient, 10, 10);
         auto* v = s.View("view", nullptr);
         // The view keeps its alClient and now fills the bar, 100 high. On the window "rest" stays
         // the client control and is not disturbed.
         v->SetParent(bar);
       },
       {{"view", {0, 0, 400, 100}}, {"bar", {0, 0, 400, 100}}, {"rest", {0, 100, 400, 300}}}},
      {"a paint box and a grid moved between panels",
       [](Scene& s) {
         auto* a = s.Add<TPanel>("a", nullptr, alLeft, 200, 10);
         auto* b = s.Add<TPanel>("b", nullptr, alClient, 10, 10);
         auto* box = s.Add<TPaintBox>("box", a, alTop, 10, 50);
         auto* grid = s.Add<TDrawGrid>("grid", b, alClient, 10, 10);
         // For a moment b holds both controls; the grid leaves with the next line. The box keeps
         // its height of 50 and takes the width of b, so it ends at {200, 0, 400, 50}.
         box->SetParent(b);
         grid->SetParent(a);
       },
       {{"grid", {0, 0, 200, 300}}, {"box", {200, 0, 400, 50}}}},
      {"a panel placed in a view, then the view in a panel",
       [](Scene& s) {
         auto* left = s.Add<TPanel>("left", nullptr, alLeft, 120, 10);
         s.Add<TPanel>("right", nullptr, alClient, 10, 10);
         auto* v = s.View("view", nullptr);
         s.Add<TPanel>("inner", v, alNone, 30, 30, 10, 10);
         // The inner panel moves along with the view. It is not aligned, so it keeps its place 10,
         // 10 inside the view, and the view starts at the window's corner.
         v->SetParent(left);
       },
       {{"view", {0, 0, 120, 300}}, {"inner", {10, 10, 40, 40}}, {"right", {120, 0, 400, 300}}}},
      {"an embedded form",
       [](Scene& s) {
         auto* host = s.Add<TPanel>("host", nullptr, alRight, 180, 10);
         s.Add<TPanel>("rest", nullptr, alClient, 10, 10);
         auto* inner = s.Add<TForm>("inner", host, alClient, 10, 10);
         s.Add<TPanel>("innerBar", inner, alTop, 10, 20);
         // An embedded form is shown by its own call. It is then laid out like any client control,
         // from 400 - 180 = 220 to the right edge, and aligns its own bar inside itself.
         inner->Show();
       },
       {{"inner", {220, 0, 400, 300}}, {"innerBar", {220, 0, 400, 20}}, {"rest", {0, 0, 220, 300}}}},
  };
  for (const Construction& c : cases) Run(c);
}

TEST_F(LayoutModel, HiddenControlsShowNothingAndLeaveTheirRoom) {
  for (Kind k : {kView, kPaintBox, kPanel, kGrid, kCustom}) {
    const std::string kind = KindName(k);
    Run({kind.c_str(),
         [k](Scene& s) {
           // The hidden control asked for 80 pixels at the top, yet the panel below must start at
           // 0.
           AddKind(s, k, "hidden", nullptr, alTop, 10, 80)->SetVisible(false);
           s.Add<TPanel>("below", nullptr, alClient, 10, 10);
         },
         {{"hidden", {}, false}, {"below", {0, 0, 400, 300}}}});
    // The joined title is a temporary string. It lives until this whole statement ends, so the
    // pointer is good for as long as Run uses it.
    Run({(kind + " shown again").c_str(),
         [k](Scene& s) {
           TControl* c = AddKind(s, k, "again", nullptr, alTop, 10, 80);
           s.Add<TPanel>("below", nullptr, alClient, 10, 10);
           c->SetVisible(false);
           // The hiding is carried through before the control is shown again, so the layout really
           // has to give the room back.
           s.Settle();
           c->SetVisible(true);
         },
         {{"again", {0, 0, 400, 80}}, {"below", {0, 80, 400, 300}}}});
    Run({(kind + " inside a hidden panel").c_str(),
         [k](Scene& s) {
           auto* p = s.Add<TPanel>("outer", nullptr, alClient, 10, 10);
           AddKind(s, k, "inner", p, alClient, 10, 10);
           // The child's own visibility is left alone; it has to vanish because its parent does.
           p->SetVisible(false);
         },
         {{"outer", {}, false}, {"inner", {}, false}}});
  }
}

TEST_F(LayoutModel, NestedPanelsPlaceTheirChildrenThreeDeep) {
  Run({"three panels deep, with border spacing",
       [](Scene& s) {
         auto* p1 = s.Add<TPanel>("p1", nullptr, alClient, 10, 10);
         // Ten pixels on each side turn the form's 400 x 300 into {10, 10, 390, 290}, and
         // everything inside starts from there.
         p1->SetBorderSpacing({.Around = 10});
         auto* p2 = s.Add<TPanel>("p2", p1, alLeft, 200, 10);
         s.Add<TPanel>("beside", p1, alClient, 10, 10);
         // Within p2, which spans 10 to 290, the last 100 pixels begin at 190. The view fills them
         // and so stands three panels deep.
         auto* p3 = s.Add<TPanel>("p3", p2, alBottom, 10, 100);
         s.View("deep", p3);
         s.Add<TPaintBox>("top", p2, alTop, 10, 30);
       },
       {{"p1", {10, 10, 390, 290}},
        {"beside", {210, 10, 390, 290}},
        {"deep", {10, 190, 210, 290}},
        {"top", {10, 10, 210, 40}}}});
}

TEST_F(LayoutModel, AParentsResizeAndAFontChangePlaceTheChildrenAgain) {
  Run({"the window resized",
       [](Scene& s) {
         s.Add<TPanel>("bar", nullptr, alTop, 10, 64);
         s.Add<TPanel>("side", nullptr, alRight, 100, 10);
         s.View("view", nullptr);
         // The children are in place before the window grows. The bar keeps its height of 64 and
         // the side panel its width of 100, which now starts at 500.
         s.form.SetBounds(0, 0, 600, 500);
       },
       {{"bar", {0, 0, 600, 64}}, {"side", {500, 64, 600, 500}}, {"view", {0, 64, 500, 500}}}});
  Run({"a bar that grows with its font",
       [](Scene& s) {
         auto* bar = s.Add<TPanel>("bar", nullptr, alTop, 10, 30);
         // As the pages' font-size rules do: the bar fits its new text size.
         bar->SetFontSize(30);
         // The new text size of 30 gives a height of 60 in place of the 30 asked for at first, so
         // the view begins at 60.
         bar->SetHeight(bar->FontSize() * 2);
         s.View("view", nullptr);
       },
       {{"bar", {0, 0, 400, 60}}, {"view", {0, 60, 400, 300}}}});
}

TEST_F(LayoutModel, SiblingsOfOneEdgeFollowTheParentsOrder) {
  // The first control made lies nearest its edge: a before b from the top, z1 below z2 at the
  // bottom, r1 outside r2. Top and bottom are placed before the sides, even though r1 and r2 are
  // made before z1 and z2, so the sides run from 50 to 240.
  Run({"made in order",
       [](Scene& s) {
         s.Add<TPanel>("a", nullptr, alTop, 10, 20);
         s.Add<TPanel>("b", nullptr, alTop, 10, 30);
         s.Add<TPanel>("r1", nullptr, alRight, 40, 10);
         s.Add<TPanel>("r2", nullptr, alRight, 50, 10);
         s.Add<TPanel>("z1", nullptr, alBottom, 10, 25);
         s.Add<TPanel>("z2", nullptr, alBottom, 10, 35);
       },
       {{"a", {0, 0, 400, 20}},
        {"b", {0, 20, 400, 50}},
        {"r1", {360, 50, 400, 240}},
        {"r2", {310, 50, 360, 240}},
        {"z1", {0, 275, 400, 300}},
        {"z2", {0, 240, 400, 275}}}});
  Run({"one sent to the back comes first",
       [](Scene& s) {
         s.Add<TPanel>("a", nullptr, alTop, 10, 20);
         // Going to the back means going first in the parent's order, and that order also decides
         // who gets the edge: b takes 0 to 30 and a follows at 30.
         s.Add<TPanel>("b", nullptr, alTop, 10, 30)->SendToBack();
       },
       {{"b", {0, 0, 400, 30}}, {"a", {0, 30, 400, 50}}}});
}

TEST_F(LayoutModel, TheLastControlLiesOnTopAndBringToFrontRaisesOne) {
  Run({"overlapping controls",
       [](Scene& s) {
         s.Add<TPanel>("under", nullptr, alNone, 200, 200, 0, 0);
         s.Add<TPaintBox>("box", nullptr, alNone, 100, 100, 50, 50);
         s.Add<TPanel>("raised", nullptr, alNone, 60, 60, 300, 200);
         s.Add<TPaintBox>("over", nullptr, alNone, 80, 80, 290, 190);
         // "over" is made last and spans 290 to 370 by 190 to 270, which covers all of "raised".
         // Without this call the check at its centre would find "over".
         s["raised"]->BringToFront();
       },
       {{"box", {50, 50, 150, 150}}, {"raised", {300, 200, 360, 260}}}});
}

TEST_F(LayoutModel, AnchoredControlsFollowTheEdgesTheyKeep) {
  Run({"right, bottom and all four",
       [](Scene& s) {
         s.Add<TPanel>("right", nullptr, alNone, 40, 30, 350, 10)->SetAnchors(akTop | akRight);
         s.Add<TPanel>("corner", nullptr, alNone, 40, 30, 350, 260)->SetAnchors(akRight | akBottom);
         s.Add<TPaintBox>("fill", nullptr, alNone, 300, 200, 10, 50)
             ->SetAnchors(akLeft | akTop | akRight | akBottom);
         // The window grows by 100 and 50. "right" moves 100 to the right, "corner" moves both
         // ways, and "fill", held at all four edges, keeps its corner and grows from 300 x 200 to
         // 400 x 250.
         s.form.SetBounds(0, 0, 500, 350);
       },
       {{"right", {450, 10, 490, 40}},
        {"corner", {450, 310, 490, 340}},
        {"fill", {10, 50, 410, 300}}}});
}

// Freed parents leave their children's widgets alone, and a freed child's
// widget leaves the parent's.
TEST_F(LayoutModel, FreeingAParentOrAChildKeepsTheOthersWidgets) {
  TForm form;
  form.SetBounds(0, 0, 200, 200);
  auto panel = std::make_unique<TPanel>();
  panel->SetParent(&form);
  panel->SetAlign(alClient);
  auto view = std::make_unique<THtmlViewer>();
  view->SetParent(panel.get());
  view->SetAlign(alClient);
  auto box = std::make_unique<TPaintBox>();
  box->SetParent(view.get());
  form.Show();
  // The view outlives its parent. Its widget must be taken out first, because Qt deletes the child
  // widgets of a widget that is destroyed.
  panel.reset();
  ASSERT_NE(view->Widget(), nullptr);
  EXPECT_EQ(view->Parent(), nullptr);
  // A widget without a parent would be a window of its own if it stayed visible.
  EXPECT_FALSE(view->Widget()->isVisible());
  EXPECT_EQ(view->Widget()->parentWidget(), nullptr);
  // The new parent brings the widget back, and the alignment set earlier applies again: the view
  // fills the form's width of 200.
  view->SetParent(&form);
  EXPECT_TRUE(view->Widget()->isVisible());
  EXPECT_EQ(view->Width(), 200);
  // The same one level down, with a view as the parent that goes and a paint box as the child that
  // stays.
  view.reset();
  EXPECT_EQ(box->Parent(), nullptr);
  EXPECT_FALSE(box->Widget()->isVisible());
}

}  // namespace
