/*
 * Checks a tree of drawing elements that lives in a paint box: its layout, captions, hit testing,
 * delayed actions, and the button, veil and rating form built on it. Host supplies the form, box,
 * root element and a fake clock; tests hang elements below the root with Child. Rectangles come
 * from a layout pass, so Layout or Paint must run before positions are read or pressed. Time
 * advances only when a test adds to Now, and due releases and hides take effect when CHECKREPAINT
 * is called. Plain colours are compared by pixel, pictures with text against golden files within a
 * tolerance.
 */
#include "ui/apppainter.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <QWidget>

#include "data/appstrings_common.h"
#include "foundation/apputils.h"
#include "platform/gui/gui_controls.h"
#include "platform/gui/gui_paintbox.h"
#include "tests/instruments/log_capture.h"
#include "tests/support/image_compare.h"

namespace {

// Text is anti-aliased: a little room for the font's rendering.
constexpr cvntest::ImageTolerance kTextTolerance{48, 0.01};

// The module administrator that the rating form asks.
class FakeAdmin : public TComponent, public IAppAdmin {
public:
  explicit FakeAdmin(TComponent* owner) : TComponent(owner) {}
  std::string RATINGID() override { return "item7"; }
  std::string RATINGDESC() override { return "How useful was item 7?"; }
  // Knows only its own id, so a form that asked for another one would get -1 and show different
  // stars.
  int32_t GETRATING(const std::string& id) override { return id == "item7" ? Rating : -1; }
  int32_t Rating = 3;
};

// A form with a paint box; the root painter belongs to an administrator of
// the form, gets the box's client area and paints from its paint event. The
// box's presses and releases are the root's clicks of kinds 1 and 3. The
// clock is fake.
class Host {
public:
  // Without an administrator the root belongs to the form directly, and a search through its
  // owners finds none. The callbacks below capture this, so a Host must stay where it was built.
  explicit Host(int32_t w = 200, int32_t h = 100, bool withAdmin = true) {
    SETTICKCOUNTSOURCE([this] { return Now; });
    Box = new TPaintBox(&Form);
    Box->SetParent(&Form);
    Form.SetBounds(0, 0, w, h);
    Box->SetBounds(0, 0, w, h);
    TComponent* owner = &Form;
    if (withAdmin) owner = Admin = new FakeAdmin(&Form);
    Root = new TPainter(owner);
    // A root is not showing when created; without this call it would neither paint nor be found by
    // a hit test.
    Root->SHOW();
    Box->OnPaint = [this](TObject*) {
      // Taken from the box on each paint, which is how the tree follows a resize without being
      // told.
      Root->LayoutRect = {0, 0, Box->Width(), Box->Height()};
      Root->PAINT();
    };
    Box->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int32_t x, int32_t y) {
      Results.push_back(Root->ONCLICK(x, y, 1, 0));
    };
    Box->OnMouseUp = [this](TObject*, TMouseButton, TShiftState, int32_t x, int32_t y) {
      Results.push_back(Root->ONCLICK(x, y, 3, 0));
    };
  }
  // The clock source captures this and is global, so it must be removed before the Host is gone.
  ~Host() { SETTICKCOUNTSOURCE(nullptr); }

  // Returns a copy of the box's picture, so that a test can keep it and compare it with a later
  // paint. A box without a picture gives a null image.
  QImage Paint() {
    Box->Paint();
    return Box->Picture() ? *Box->Picture() : QImage();
  }
  // Lays the tree out as a paint does.
  void Layout() {
    Root->LayoutRect = {0, 0, Box->Width(), Box->Height()};
    // Computes the rectangles without drawing, and so without creating the root's bitmap.
    Root->CALCMETRICS();
  }
  // Press and Release call the root directly and return the command; nothing is added to Results,
  // which only the box's mouse events fill.
  std::string Press(int32_t x, int32_t y) { return Root->ONCLICK(x, y, 1, 0); }
  std::string Release(int32_t x, int32_t y) { return Root->ONCLICK(x, y, 3, 0); }
  // Runs f inside a paint, when the root's bitmap exists.
  void DuringPaint(std::function<void()> f) {
    // The handler is removed after the one paint, since f usually refers to locals of the test and
    // must not run in a later paint.
    Root->OnPaintEvent = [f](TPainter*) { f(); };
    Paint();
    Root->OnPaintEvent = nullptr;
  }

  int64_t Now = 100000;
  // Owns the box, the administrator and, directly or through the administrator, the root. The
  // pointers below are therefore never deleted here.
  TForm Form;
  TPaintBox* Box = nullptr;
  FakeAdmin* Admin = nullptr;
  TPainter* Root = nullptr;
  std::vector<std::string> Results;
};

// Gives both sides the same size, of which a docked child uses only the one along its direction:
// in a 200 x 100 root, a left child of 30 percent is 60 wide but still 100 high.
template <class T = TPainter>
T* Child(TComponent* parent, uint8_t alignment, TSizeMetric metric = smUndefined, int32_t v = 0) {
  auto* p = new T(parent);
  p->Alignment = alignment;
  p->WidthSize.LOAD(metric, v);
  p->HeightSize.LOAD(metric, v);
  return p;
}

// Drops the alpha byte, so that expected colours can be written as 0xRRGGBB.
QRgb Pixel(const QImage& img, int x, int y) { return img.pixel(x, y) & 0xFFFFFF; }

}  // namespace

// ------------------------------------------------------------ layout

TEST(Painter, FillChildrenShareTheFreeWidth) {
  Host host(200, 100);
  TPainter* a = Child(host.Root, alPainterFill);
  TPainter* b = Child(host.Root, alPainterFill);
  host.Layout();
  EXPECT_EQ(a->OuterRect, (TRect{0, 0, 100, 100}));
  EXPECT_EQ(b->OuterRect, (TRect{100, 0, 200, 100}));
  // DockPos tells the place in the row: 1 for the first, 2 for one in between, 3 for the last.
  EXPECT_EQ(a->DockPos, 1);
  EXPECT_EQ(b->DockPos, 3);

  // Beside a left child of 30 percent they share the remaining 140 pixels.
  TPainter* left = Child(host.Root, alPainterLeft, smPercent, 30);
  host.Layout();
  EXPECT_EQ(left->OuterRect, (TRect{0, 0, 60, 100}));
  EXPECT_EQ(a->OuterRect, (TRect{60, 0, 130, 100}));
  EXPECT_EQ(b->OuterRect, (TRect{130, 0, 200, 100}));
  EXPECT_EQ(a->DockPos, 2);  // the left child is leftmost
}

TEST(Painter, ChildAcrossTheLayersDirectionBecomesFill) {
  Host host(200, 100);
  // This child makes the layer run horizontally. The top child lies across that and 42 is no known
  // alignment, so both turn into fill children and split the remaining 150 pixels into 75 each.
  TPainter* left = Child(host.Root, alPainterLeft, smExact, 50);
  TPainter* top = Child(host.Root, alPainterTop, smExact, 20);
  TPainter* odd = Child(host.Root, 42);
  host.Layout();
  EXPECT_EQ(top->Alignment, alPainterFill);
  EXPECT_EQ(odd->Alignment, alPainterFill);
  EXPECT_EQ(left->OuterRect, (TRect{0, 0, 50, 100}));
  EXPECT_EQ(top->OuterRect, (TRect{50, 0, 125, 100}));
  EXPECT_EQ(odd->OuterRect, (TRect{125, 0, 200, 100}));
  // It stays a fill child when it is alone.
  delete left;
  host.Layout();
  // The new value was written into Alignment itself, so removing the left child does not bring the
  // old one back.
  EXPECT_EQ(top->Alignment, alPainterFill);
  EXPECT_EQ(top->OuterRect, (TRect{0, 0, 100, 100}));
}

TEST(Painter, ClockPositionAndLayers) {
  Host host(120, 70);
  TPainter* parent = Child(host.Root, alPainterFill);
  parent->InnerMargin.LOAD(smExact, 10);  // a content area of 100 x 50
  TPainter* clock = new TPainter(parent);
  // The content size of 100 x 50 decides the place: x is 100 - 20 = 80, at the right edge, and y
  // is (50 - 10) / 2 = 20, centred.
  clock->Alignment = 10;  // three o'clock
  clock->WidthSize.LOAD(smExact, 20);
  clock->HeightSize.LOAD(smExact, 10);
  TPainter* top = Child(parent, alPainterTop, smExact, 15);
  TPainter* upper = Child(parent, alPainterFill);
  upper->Layer = 1;
  host.Layout();
  // From the parent's outer corner, not from its content area.
  EXPECT_EQ(clock->LayoutRect, (TRect{80, 20, 100, 30}));
  EXPECT_EQ(top->OuterRect, (TRect{10, 10, 110, 25}));
  // A layer starts again from the full area.
  EXPECT_EQ(upper->OuterRect, (TRect{10, 10, 110, 60}));

  // With no room the clock child collapses.
  clock->WidthSize.LOAD(smExact, 0);
  host.Layout();
  EXPECT_EQ(clock->OuterRect.Right - clock->OuterRect.Left, 0);
}

TEST(Painter, SizeMetrics) {
  Host host(100, 100);
  TPainter* p = Child(host.Root, alPainterNone);
  // Gives the root its content area, which the last check of this test falls back on.
  host.Layout();
  struct Case {
    TSizeMetric metric;
    int32_t v, W, H, expected;
    uint8_t alignment = alPainterNone;
  };
  // Area metrics divide by the other side when docked, else take the root: 1 percent of 100 x 100
  // is 100 square pixels, so 1 for a left child and 10 without docking. Of 3 x 3 nothing remains,
  // so the default 7 applies. A plain percentage without docking uses the mean of the sides: 30
  // percent of 150 is 45. Fractions are cut, 2.5 to 2.
  const Case cases[] = {
      {smAreaPercent, 1, 100, 100, 10},          {smAreaPercent, 1, 100, 100, 1, alPainterLeft},
      {smAreaPercent, 1, 3, 3, 7},               {smAreaPermil, 100, 100, 50, 5, alPainterTop},
      {smPercent, 30, 200, 100, 60, alPainterLeft}, {smPercent, 30, 200, 100, 45},
      {smPermil, 25, 200, 100, 2, alPainterTop}, {smWidthPermil, 999, 10, 0, 9},
      {smLongsidePercent, 10, 50, 80, 8},        {smShortsidePermil, 100, 50, 80, 5},
      {smExact, -3, 1, 1, -3},                   {smZero, 9, 1, 1, 0},
      {smClient, 9, 1, 1, 7},                    {smUndefined, 9, 1, 1, 7},
      {smMysidePercent, 50, 40, 60, 20},         {smOthersidePercent, 50, 40, 60, 30},
  };
  for (const Case& c : cases) {
    p->Alignment = c.alignment;
    p->WidthSize.LOAD(c.metric, c.v);
    EXPECT_EQ(p->RESOLVESIZE(p->WidthSize, 7, c.W, c.H), c.expected)
        << int(c.metric) << " " << c.v << " " << c.W << "x" << c.H;
  }
  // The height size takes the height for its own side; any other size the
  // default.
  p->HeightSize.LOAD(smMysidePercent, 50);
  // The element recognises its own size objects, so the object itself must be passed. A separate
  // one with the same content, as below, takes half of the default 8 and gives 4.
  EXPECT_EQ(p->RESOLVESIZE(p->HeightSize, 7, 40, 60), 30);
  TSizeInfo other;
  other.LOAD(smMysidePercent, 50);
  EXPECT_EQ(p->RESOLVESIZE(other, 8, 40, 60), 4);
  // A negative reference is the parent's content area.
  p->WidthSize.LOAD(smWidthPercent, 50);
  EXPECT_EQ(p->RESOLVESIZE(p->WidthSize, 0, -1, -1), 50);
}

TEST(Painter, MarginsInsetsAndRatio) {
  Host host(200, 100);
  TPainter* p = Child(host.Root, alPainterFill);
  p->OuterMargin.LOAD(smHeightPercent, 10, 10, 10, 10);
  p->InnerMargin.LOAD(smUndefined, 5);  // no effect
  p->MinRatio = 1;
  p->MaxRatio = 1;
  host.Layout();
  // Ten percent of the height is a margin of 10 on each side, leaving 180 x 80. The ratio of 1
  // narrows that to 80 x 80, centred, so 50 more pixels go to the left and right, and OuterInsets
  // includes them.
  EXPECT_EQ(p->Box, (TRect{60, 10, 140, 90}));
  EXPECT_EQ(p->OuterInsets, (TRect{60, 10, 60, 10}));
  EXPECT_EQ(p->ContentArea, p->Box);
  EXPECT_EQ(p->CaptionArea, p->ContentArea);
}

// ------------------------------------------------------------ captions and text

TEST(Painter, CleanCaption) {
  Host host;
  TPainter* p = Child(host.Root, alPainterFill);
  // The mark "[=]" is dropped only at the start. A tab hides the rest of its line but keeps the
  // next line, and another control character also ends the visible text.
  const std::pair<const char*, const char*> cases[] = {
      {"[=]Hello", "Hello"}, {"a\tb\nc", "a\nc"}, {"x\x01yz", "x"}, {"ab[=]", "ab[=]"}, {"", ""}};
  for (const auto& [caption, clean] : cases) {
    p->SETCAPTION(caption);
    EXPECT_EQ(p->CLEANCAPTION(), clean) << caption;
  }
  // The event's text replaces the stored caption, which is empty by now. GETCAPTION returns it
  // raw, and only CLEANCAPTION strips the mark.
  p->OnCaption = [](TPainter*, std::string& text) { text = "[=]from the event"; };
  EXPECT_EQ(p->GETCAPTION(), "[=]from the event");
  EXPECT_EQ(p->CLEANCAPTION(), "from the event");
}

TEST(Painter, FittedFontSizes) {
  Host host(300, 100);
  TPainter* big = Child<TAppPanel>(host.Root, alPainterFill);
  TPainter* small = Child<TAppPanel>(host.Root, alPainterFill);
  small->WidthSize.LOAD(smExact, 40);
  small->Alignment = alPainterRight;
  big->SETCAPTION("Large");
  small->SETCAPTION("Small");
  big->CaptionGroup = small->CaptionGroup = 3;
  // Measuring text needs the root's bitmap, so all of this has to run inside a paint.
  host.DuringPaint([&] {
    big->CaptionFontSize = 13;  // size 0: the caption font size
    EXPECT_EQ(big->TEXTSIZE("Hello", 0), big->TEXTSIZE("Hello", 13));
    big->CaptionFontSize = 0;
    // No font below size 4 is offered, even when the text cannot fit.
    EXPECT_EQ(big->MAXFONTSIZE("Hello", 2, 2), 4);
    const TRect at20 = big->TEXTSIZE("Hello", 20);
    // Measuring and fitting must agree: the room that size 20 takes yields size 20 again.
    EXPECT_EQ(big->MAXFONTSIZE("Hello", at20.Right, at20.Bottom), 20);
    // An empty text is fitted as if it were "10", so the result is still a usable size.
    EXPECT_EQ(big->MAXFONTSIZE("", 1000, 1000), big->MAXFONTSIZE("10", 1000, 1000));
    // The group takes the smaller size; alone, each keeps its own.
    const int32_t own = big->CAPTIONSIZE(false), other = small->CAPTIONSIZE(false);
    EXPECT_GT(own, other);
    EXPECT_EQ(big->CAPTIONSIZE(true), other);
    small->CaptionGroup = 4;
    EXPECT_EQ(big->CAPTIONSIZE(true), own);
    // Anchor 11: above and to the left of the point.
    const TRect t = big->TEXTSIZE("Hello", 20);
    EXPECT_EQ(big->DRAWTEXT("Hello", 20, 0xFF000000, {150, 60}, 11, true),
              (TRect{150 - t.Right, 60 - t.Bottom, 150, 60}));
    // Anchor 100 keeps the right edge at x 150 but puts the text below y 60 instead of above.
    EXPECT_EQ(big->DRAWTEXT("Hello", 20, 0xFF000000, {150, 60}, 100, true),
              (TRect{150 - t.Right, 60, 150, 60 + t.Bottom}));
    EXPECT_EQ(big->DRAWTEXT("", 20, 0xFF000000, {150, 60}, 0, true), (TRect{150, 60, 150, 60}));
    // Drawn text leaves the surface's text cache alone: it is keyed by the
    // text only, and the same text is drawn at other sizes.
    big->DRAWTEXT("Aa", 10, 0xFF000000, {10, 10}, 4, false);
    big->DRAWTEXT("Aa", 30, 0xFF000000, {10, 40}, 4, false);
    EXPECT_EQ(big->SZ()->TextCache, nullptr);
  });
  EXPECT_EQ(big->TEXTSIZE("Hello", 20), TRect{});  // no bitmap after the paint
}

TEST(Painter, CaptionDrawnWithoutItsMarks) {
  Host host(120, 40);
  TAppPanel* p = Child<TAppPanel>(host.Root, alPainterFill);
  p->CaptionFontSize = 14;
  p->SETCAPTION("[=]Hello");
  const QImage marked = host.Paint();
  p->SETCAPTION("Hello");
  // The three captions differ only in parts that must stay invisible, so the pictures are compared
  // with each other and just one with the golden file.
  EXPECT_TRUE(cvntest::SameImage(marked, host.Paint()));
  p->SETCAPTION("Hello\tsecret");
  EXPECT_TRUE(cvntest::SameImage(marked, host.Paint()));
  EXPECT_TRUE(cvntest::MatchesGolden(marked, "tests/ui/golden/painter_caption.png", kTextTolerance));
}

TEST(Painter, CaptionAsShape) {
  Host host(100, 100);
  TAppButton* b = Child<TAppButton>(host.Root, alPainterFill);
  b->InnerMargin.LOAD(smExact, 0);
  // Element colours are ARGB with alpha in the top byte, so this is opaque blue, unlike a TColor,
  // whose low byte is red.
  b->BgColor = 0xFF0000FF;
  b->BorderColor = 0xFF0000FF;
  // The points name corners of the box and form a triangle below the diagonal. What follows "@"
  // plays no part in the shape.
  b->SETCAPTION("shape=top left,bottom right,bottom left@ignored");
  QImage img = host.Paint();
  EXPECT_EQ(Pixel(img, 10, 90), 0x0000FFu);  // below the diagonal
  EXPECT_EQ(Pixel(img, 90, 10), 0xFFFFFFu);  // above it
  // "." stands for "," after the first character.
  b->SETCAPTION("shape=T L.B R.B L");
  EXPECT_TRUE(cvntest::SameImage(host.Paint(), img));
  // An outline needs three points; with fewer, nothing is drawn, and the caption is not shown as
  // text either.
  for (const char* nothing : {"shape=none", "shape=top left,bottom right", "shape="}) {
    b->SETCAPTION(nothing);
    img = host.Paint();
    EXPECT_EQ(Pixel(img, 10, 90), 0xFFFFFFu) << nothing;
    EXPECT_EQ(Pixel(img, 50, 50), 0xFFFFFFu) << nothing;
  }
}

// ------------------------------------------------------------ hit testing

TEST(Painter, FindAtPrefersTheHigherLayerThenTheFirst) {
  Host host(100, 100);
  TPainter* a = Child(host.Root, alPainterFill);
  TPainter* b = Child(host.Root, alPainterFill);
  b->Layer = 1;
  TPainter* inner = Child(a, alPainterFill);
  host.Layout();
  // On layer 1 the second child gets the whole area to itself, so it covers the first child at
  // this point.
  EXPECT_EQ(host.Root->FINDAT(50, 50, true), b);
  b->Layer = 0;
  host.Layout();
  EXPECT_EQ(host.Root->FINDAT(30, 50, true), inner);  // the deeper element of the first
  a->Layer = 2;
  host.Layout();
  // The inner element is itself on layer 0; it wins because its parent's layer 2 lifts the whole
  // branch above b.
  EXPECT_EQ(host.Root->FINDAT(30, 50, true), inner);
  EXPECT_TRUE(TPainter::ISUNDER(b, inner));
  EXPECT_FALSE(TPainter::ISUNDER(inner, b));
  EXPECT_FALSE(TPainter::ISUNDER(b, nullptr));
  // No new layout is needed for this: visibility is looked at during the search, and a hidden
  // parent hides its children. b is found at x 30 because, alone on its layer, it was laid out
  // over the full width.
  a->SETVISIBLE(false);
  EXPECT_EQ(host.Root->FINDAT(30, 50, true), b);
  b->SETVISIBLE(false);
  EXPECT_EQ(host.Root->FINDAT(30, 50, true), host.Root);
  EXPECT_EQ(host.Root->FINDAT(500, 50, true), nullptr);
  host.Root->SETVISIBLE(false);
  EXPECT_EQ(host.Root->FINDAT(30, 50, true), nullptr);
}

TEST(Painter, ReleaseCountsOnlyOverThePressedElement) {
  Host host(100, 100);
  TPainter* a = Child(host.Root, alPainterFill);
  TPainter* b = Child(host.Root, alPainterFill);
  a->Command = "cmd:a";
  b->Command = "cmd:b";
  host.Root->Command = "cmd:root";
  host.Layout();
  EXPECT_EQ(host.Press(10, 10), "cmd:a");
  // The root remembers the pressed element by handle, not by pointer. That is why a freed element
  // can later be recognised as gone.
  EXPECT_EQ(host.Root->PressedElement, a->Handle());
  // A release over another element gives no command and still clears the memory of the press.
  EXPECT_EQ(host.Release(90, 10), "");
  EXPECT_EQ(host.Root->PressedElement, 0u);
  // A freed pressed element is skipped.
  host.Press(90, 10);
  delete b;
  host.Layout();
  EXPECT_EQ(host.Release(90, 10), "");
  EXPECT_EQ(host.Press(500, 500), "cmd:root");  // nothing under the point
}

TEST(Painter, MouseOfThePaintBoxReachesTheTree) {
  Host host(100, 100);
  TAppButton* b = Child<TAppButton>(host.Root, alPainterFill);
  b->Command = "cmd:go";
  // Showing the form creates the box's native widget, without which there is nothing to send mouse
  // events to.
  host.Form.Show();
  host.Layout();
  ASSERT_NE(host.Box->Widget(), nullptr);
  QTest::mousePress(host.Box->Widget(), Qt::LeftButton, {}, QPoint(50, 50));
  QTest::mouseRelease(host.Box->Widget(), Qt::LeftButton, {}, QPoint(50, 50));
  EXPECT_EQ(host.Results, (std::vector<std::string>{"cmd:go", ""}));
  // The widget paints through the tree.
  const QImage shown = host.Box->Widget()->grab().toImage();
  // The fake clock has not moved since the press, so the pressed look has not run out, although
  // the release has arrived.
  EXPECT_EQ(Pixel(shown, 50, 50), 0xFFA500u);  // pressed
}

// ------------------------------------------------------------ painting and timing

TEST(Painter, PaintFollowsTheBoxSize) {
  Host host(80, 40);
  TAppPanel* p = Child<TAppPanel>(host.Root, alPainterFill);
  p->BgColor = 0xFF00FF00;
  // The first paint of a new root shows it.
  QImage img = host.Paint();
  // The fill lies inside the 1-pixel border's place.
  EXPECT_EQ(Pixel(img, 78, 38), 0x00FF00u);
  EXPECT_EQ(Pixel(img, 79, 39), 0xFFFFFFu);
  host.Box->SetBounds(0, 0, 120, 60);
  img = host.Paint();
  ASSERT_EQ(img.width(), 120);
  EXPECT_EQ(Pixel(img, 118, 58), 0x00FF00u);
  // Neither the paints nor the resize may ask for another paint; a paint that did so would repeat
  // without end.
  EXPECT_EQ(host.Box->Invalidations(), 0);
  // A root without a paint box paints nothing.
  TComponent loose;
  TPainter orphan(&loose);
  orphan.SHOW();
  // Has a size and is showing, so only the absence of a paint box can explain the absent bitmap.
  orphan.LayoutRect = {0, 0, 10, 10};
  orphan.PAINT();
  EXPECT_EQ(orphan.BMP(), nullptr);
}

TEST(Painter, InvalidateAndTimedHide) {
  Host host(100, 100);
  TPainter* p = Child(host.Root, alPainterFill);
  // The setup may already have invalidated the box, so only the difference is checked.
  const int32_t before = host.Box->Invalidations();
  p->SETENABLED(false);
  EXPECT_EQ(host.Box->Invalidations(), before + 1);
  EXPECT_TRUE(host.Root->NeedsRepaint);
  host.Paint();
  EXPECT_FALSE(host.Root->NeedsRepaint);

  // Due at 890 ms: the look at 800 leaves the element visible, and the one at 900 hides it.
  p->WILLHIDE(890);
  host.Now += 800;
  host.Root->CHECKREPAINT();
  EXPECT_TRUE(p->Visible);
  host.Now += 100;
  host.Root->CHECKREPAINT();
  EXPECT_FALSE(p->Visible);

  // A later call replaces the pending one; a freed target is skipped.
  p->SHOW();
  TPainter* q = Child(host.Root, alPainterFill);
  // The root holds a single pending action, so the second call displaces the first and p is still
  // visible at 150 ms. q is freed before its 200 ms are over; the look at 250 then just clears
  // ActionDue.
  p->WILLHIDE(100);
  q->WILLHIDE(200);
  host.Now += 150;
  host.Root->CHECKREPAINT();
  EXPECT_TRUE(p->Visible);
  delete q;
  host.Now += 100;
  host.Root->CHECKREPAINT();
  EXPECT_EQ(host.Root->ActionDue, 0);
  EXPECT_TRUE(p->Visible);
}

TEST(Painter, ShowHideAndBack) {
  Host host;
  TPainter* a = Child(host.Root, alPainterFill);
  TPainter* b = Child(host.Root, alPainterFill);
  // The result says whether the element's visibility changed, which it did not for b. Its sibling
  // a is hidden all the same.
  EXPECT_FALSE(host.Root->SHOW(b));  // already showing
  EXPECT_FALSE(a->Visible);
  EXPECT_TRUE(b->Visible);
  EXPECT_TRUE(b->HIDE());
  EXPECT_FALSE(b->HIDE());
  EXPECT_TRUE(b->SHOW());
  EXPECT_FALSE(host.Root->BACK());
  TComponent loose;
  TPainter root(&loose);
  EXPECT_FALSE(root.SHOWING());
  // Without a form or paint box to measure, the size falls back to 100 x 100.
  EXPECT_EQ(root.AUTOSIZE(), (TRect{0, 0, 100, 100}));
  EXPECT_EQ(root.GETWEIGHT(), 1);
}

// ------------------------------------------------------------ buttons

TEST(PainterButton, PressesTooFastAreIgnored) {
  Host host(100, 100);
  TAppButton* b = Child<TAppButton>(host.Root, alPainterFill);
  b->Command = "cmd:b";
  host.Layout();
  EXPECT_EQ(host.Press(50, 50), "cmd:b");
  EXPECT_TRUE(b->PRESSED());
  // At 50 ms after the accepted press a new one is refused; at 120 ms it counts again.
  host.Now += 50;
  EXPECT_EQ(host.Press(50, 50), "");
  host.Now += 70;
  EXPECT_EQ(host.Press(50, 50), "cmd:b");
  EXPECT_EQ(host.Release(50, 50), "");
  // Disabled: nothing.
  host.Now += 500;
  b->SETENABLED(false);
  EXPECT_EQ(host.Press(50, 50), "");
}

TEST(PainterButton, PressedLookAndRelease) {
  Host host(120, 50);
  TAppButton* b = Child<TAppButton>(host.Root, alPainterFill);
  b->SETCAPTION("Play");
  b->Command = "cmd:play";
  const QImage normal = host.Paint();
  EXPECT_TRUE(cvntest::MatchesGolden(normal, "tests/ui/golden/painter_button.png", kTextTolerance));
  EXPECT_EQ(host.Press(60, 25), "cmd:play");
  const QImage pressed = host.Paint();
  EXPECT_TRUE(
      cvntest::MatchesGolden(pressed, "tests/ui/golden/painter_button_pressed.png", kTextTolerance));
  // The point is left of the caption, so it shows the plain colour of the pressed face.
  EXPECT_EQ(Pixel(pressed, 20, 25), 0xFFA500u);
  // Released by the timer's look at 80 ms.
  host.Now += 79;
  host.Root->CHECKREPAINT();
  EXPECT_TRUE(b->PRESSED());
  host.Now += 1;
  host.Root->CHECKREPAINT();
  EXPECT_FALSE(b->PRESSED());
  EXPECT_TRUE(cvntest::SameImage(host.Paint(), normal));
  // No pressed duration: the command without a pressed look.
  b->PressedDuration = 0;
  // Moves past the interval in which a further press would be ignored.
  host.Now += 200;
  EXPECT_EQ(host.Press(60, 25), "cmd:play");
  EXPECT_FALSE(b->PRESSED());
  EXPECT_TRUE(cvntest::SameImage(host.Paint(), normal));
}

TEST(PainterButton, PressReleasesItsGroup) {
  Host host(300, 100);
  TAppButton* a = Child<TAppButton>(host.Root, alPainterFill);
  TAppButton* b = Child<TAppButton>(host.Root, alPainterFill);
  TAppButton* other = Child<TAppButton>(host.Root, alPainterFill);
  a->ButtonGroup = b->ButtonGroup = 1;
  other->ButtonGroup = 2;
  host.Layout();
  // Each button is 100 wide, so x 50, 150 and 250 hit a, b and other. The presses on a and other
  // happen at the same moment and both count, as the limit on fast presses does not reach across
  // to another button.
  host.Press(50, 50);
  host.Press(250, 50);
  EXPECT_TRUE(a->PRESSED());
  EXPECT_TRUE(other->PRESSED());
  host.Now += 10;
  host.Press(150, 50);
  EXPECT_FALSE(a->PRESSED());  // at once
  EXPECT_TRUE(b->PRESSED());
  EXPECT_TRUE(other->PRESSED());
  // Now 80 ms have passed since other was pressed but only 70 since b was, so just the first is
  // released.
  host.Now += 70;
  host.Root->CHECKREPAINT();
  EXPECT_FALSE(other->PRESSED());
  EXPECT_TRUE(b->PRESSED());
  // With false the call respects the pressed duration, which is not over yet. With true it
  // releases at once, and a repeat returns false because nothing is left to release.
  EXPECT_FALSE(b->UNCLICK(false));
  EXPECT_TRUE(b->UNCLICK(true));
  EXPECT_FALSE(b->UNCLICK(true));
}

// ------------------------------------------------------------ the veil

TEST(PainterVeil, ClosesOnAPressAndOnBack) {
  Host host(200, 100);
  TAppPanel* under = Child<TAppPanel>(host.Root, alPainterFill);
  under->BgColor = 0xFFFF0000;
  under->CaptionFontSize = 20;
  under->SETCAPTION("Below");
  TAppVeil* veil = Child<TAppVeil>(host.Root, alPainterFill);
  // Its own layer gives the veil the whole area above the panel, instead of a share beside it.
  veil->Layer = 1;
  host.Layout();
  // A veil starts out hidden, so this press passes it and lands on the panel, which has no
  // command.
  EXPECT_EQ(host.Press(100, 50), "");  // hidden
  veil->SHOW();
  host.Layout();
  EXPECT_TRUE(
      cvntest::MatchesGolden(host.Paint(), "tests/ui/golden/painter_veil.png", kTextTolerance));
  host.Now += 500;
  EXPECT_EQ(host.Press(100, 50), "cmd:veil_off");
  EXPECT_FALSE(veil->Visible);
  EXPECT_EQ(host.Release(100, 50), "");  // only a press closes it
  host.Now += 500;
  EXPECT_EQ(host.Press(100, 50), "");
  veil->SHOW();
  // The result tells whether something was closed, so the second call, with no veil left, returns
  // false.
  EXPECT_TRUE(host.Root->BACK());
  EXPECT_FALSE(veil->Visible);
  EXPECT_FALSE(host.Root->BACK());
  veil->ClosesOnClick = false;
  veil->SHOW();
  host.Layout();
  // The veil takes the press and stays open without giving a command.
  EXPECT_EQ(host.Press(100, 50), "");
  EXPECT_TRUE(veil->Visible);
}

// ------------------------------------------------------------ the rating form

TEST(PainterRating, OptionsFromTheAdministrator) {
  Host host(480, 240);
  TAppVeil* veil = Child<TAppVeil>(host.Root, alPainterFill);
  TAppPanel* other = Child<TAppPanel>(veil, alPainterFill);
  auto* form = new TAPPRATINGFORM(veil);
  // Showing the form also brings up the veil that holds it and hides the veil's other children.
  EXPECT_TRUE(form->SHOW("Item 7"));
  EXPECT_TRUE(veil->Visible);
  EXPECT_FALSE(other->Visible);  // only the form shows
  EXPECT_EQ(form->Title->GETCAPTION(), "Item 7");
  EXPECT_EQ(form->Description->GETCAPTION(), "How useful was item 7?");
  // For a rating of 3, options 1 to 3 have state 2, and 4 and 5, beyond the rating, have state 1.
  // Option 0 stands apart with state 0.
  const int32_t stars[] = {0, 2, 2, 2, 1, 1};
  for (int32_t n = 0; n < 6; ++n) {
    EXPECT_EQ(form->Options[n]->StarState, stars[n]) << n;
    EXPECT_EQ(form->Options[n]->Command, "cmd:rating.item7=" + std::to_string(n));
    EXPECT_EQ(form->Options[n]->GETCAPTION(), _S_RATING15(n));
  }
  EXPECT_TRUE(cvntest::MatchesGolden(host.Paint(), "tests/ui/golden/painter_rating.png",
                                     kTextTolerance));
  // Valid because the paint above laid the form out; the press then goes to the middle of the last
  // option.
  const TRect& box = form->Options[5]->Box;
  EXPECT_EQ(host.Press((box.Left + box.Right) / 2, (box.Top + box.Bottom) / 2),
            "cmd:rating.item7=5");

  host.Admin->Rating = 0;
  // The rating is read again on each SHOW, so the changed value takes effect without a new form.
  // At 0 no option counts as reached.
  form->SHOW("Item 7");
  for (int32_t n = 1; n < 6; ++n) EXPECT_EQ(form->Options[n]->StarState, 1) << n;
}

TEST(PainterRating, WithoutAnAdministrator) {
  cvntest::LogCapture log;
  // With no administrator the form falls back to the id "rating" and the description "Rating",
  // marks no option as reached and logs one warning.
  Host host(480, 240, false);
  auto* form = new TAPPRATINGFORM(host.Root);
  form->SHOW("Item");
  EXPECT_EQ(form->Description->GETCAPTION(), "Rating");
  EXPECT_EQ(form->Options[2]->Command, "cmd:rating.rating=2");
  EXPECT_EQ(form->Options[2]->StarState, 1);
  EXPECT_EQ(log.Count("WARNING: "), 1);
}

TEST(PainterRating, AdministratorAmongTheOwners) {
  TForm form;
  FakeAdmin* admin = new FakeAdmin(&form);
  TComponent* holder = new TComponent(&form);
  TComponent* inner = new TComponent(holder);
  // The search climbs the owners from inner to the form. The form is no administrator itself, so
  // the one among its components is taken.
  EXPECT_EQ(MYADMIN2(inner), admin);  // a form's administrator
  EXPECT_EQ(MYADMIN2(admin), admin);
  EXPECT_EQ(MYADMIN2(nullptr), nullptr);
  TComponent plain;
  TComponent* c = new TComponent(&plain);
  // The chain ends at a plain component without an administrator, which gives null rather than a
  // failure.
  EXPECT_EQ(MYADMIN2(c), nullptr);
  FakeAdmin* owner = new FakeAdmin(&plain);
  TComponent* d = new TComponent(owner);
  EXPECT_EQ(MYADMIN2(d), owner);
}
