// The fretboard view painted offscreen and driven by mouse events: pictures
// of whole boards, pixels of the frets, nut and woods, the note events of
// hover, press and release, the long press, the red square, the fret range
// and the change-instrument button.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QTest>
#include <QWidget>

#include <memory>
#include <utility>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/appresources.h"
#include "foundation/apputils.h"
#include "instruments/cvn_axe.h"
#include "instruments/cvn_instrument.h"
#include "platform/gui/gui_controls.h"
#include "platform/gui/gui_screen.h"
#include "platform/gui/gui_timer.h"
#include "tests/instruments/log_capture.h"
#include "tests/support/image_compare.h"

namespace {

// Text is drawn in the machine's fonts: up to 2 % of the pixels may differ.
const cvntest::ImageTolerance kText{0, 0.02};

struct Rgb {
  int r, g, b, a;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};
std::ostream& operator<<(std::ostream& o, const Rgb& c) {
  return o << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}
Rgb at(const QImage& img, int x, int y) {
  const QRgb p = img.pixel(x, y);
  return {qRed(p), qGreen(p), qBlue(p), qAlpha(p)};
}

// Holds one view on a shown form, with the clock, the timers and the mouse pointer all under the
// test's control. The records of OnClick and OnHover are collected in two vectors for the tests to
// compare.
class AxePaint : public ::testing::Test {
protected:
  // The pack has to be open before the instruments are built from it. AxeEvents inherits this
  // function, so the data is loaded and freed once for each of the two suites.
  static void SetUpTestSuite() {
    CVN_AXESTRINGS_INIT();
    const std::string share = std::string(CVN_BINARY_DIR) + "/portable/share/corvalen3/";
    RESOURCES = new TResources(nullptr, share + "common.dbx");
    CREATEINSTRUMENTSFROMPACK(*RESOURCES);
    LOADAXEWOODS();
  }
  // The instruments go before the pack they were built from, and the pointer is cleared so that no
  // freed pack stays reachable between the suites.
  static void TearDownTestSuite() {
    FREEINSTRUMENTS();
    delete RESOURCES;
    RESOURCES = nullptr;
  }
  // The result belongs to INSTRUMENTS and must not be freed; an unknown id gives null, which
  // callers assert against before use.
  static TCvnInstrument* byId(const std::string& id) {
    for (TXMLNode* child : INSTRUMENTS->Children())
      if (child->VAL("ID") == id) return dynamic_cast<TCvnInstrument*>(child);
    return nullptr;
  }

  void SetUp() override {
    // This clock and the timers run apart: assigning now fires no timer, and TTimer::ADVANCE
    // leaves now as it is. A test that needs both has to move both.
    SETTICKCOUNTSOURCE([this] { return now; });
    platform::SetCursorPosForTests([this](TPoint& p) {
      p = pointer;
      return true;
    });
    TTimer::SETMANUALMODE(true);
    form.SetBounds(0, 0, 800, 200);
    form.Show();
    axe = new TAxe(&form);
    axe->SetParent(&form);
    axe->SetBounds(0, 0, 800, 200);
    axe->OnClick = [this](TAxe*, TAxeNoteInfoRec r) { clicks.push_back(r); };
    axe->OnHover = [this](TAxe*, TAxeNoteInfoRec r) { hovers.push_back(r); };
  }
  void TearDown() override {
    // The view goes while the form and the instrument still exist. The cursor and tick hooks
    // capture this fixture, so they are removed before it is destroyed.
    delete axe;
    TTimer::SETMANUALMODE(false);
    platform::SetCursorPosForTests(nullptr);
    SETTICKCOUNTSOURCE(nullptr);
  }

  void guitar(const std::string& wood = "rosewood01") {
    instrument = TXMLNode::CREATE<TCvnInstrument>("Instrument");
    instrument->DEFAULTGUITAR(22);
    // The fret count and the dots are written before LOADINSTRUMENT, so the view takes them in
    // with the load. A change to the instrument made later needs another load, as the odd-tuning
    // test does.
    instrument->FOCN("Setup > FretCount")->SETVALUE("22");
    instrument->FOCN("Setup > DotsPosition")->SETVALUE("3,5,7,9,12,15,17,19,21");
    axe->WoodName = wood;
    axe->LOADINSTRUMENT(instrument.get());
  }
  // The marks, fingering and bend of the guitar pictures.
  void decorate() {
    axe->SETDOTS(fdRoundAuto);
    axe->SETMARKS("", "P3.5FcDredP2.7FtDyellowP4.9FxP1.12F?P5.3FtEDlimeP6.15FcDwhite"
                      "[FV=2,E=1,F1S=6,F1F=1,F1P=6,F2S=3,F2F=2,F3S=5,F3F=3,F4S=4,F4F=3]V150@3.7");
  }
  QImage picture() {
    QImage img(axe->Width(), axe->Height(), QImage::Format_ARGB32);
    axe->PaintTo(img);
    return img;
  }
  // Paints the fretboard into the view's own bitmap and returns it in a fixed pixel format.
  // picture() goes through PaintTo instead and therefore also runs the outer paint with its
  // OnPaint handler.
  QImage board() {
    axe->PAINTFRETBOARD(true);
    return axe->Bitmap->Image().convertToFormat(QImage::Format_ARGB32);
  }
  QWidget* widget() { return axe->Widget(); }
  QPoint q(int x, int y) { return QPoint(x, y); }
  QPoint note(int s, int f) { return QPoint(axe->NOTEX(f), axe->GETSTRINGY(s, f)); }
  // The Qt event and the reported pointer have to agree: the hover check asks for the cursor
  // position by itself and would end the hover if the pointer were still parked off the view. The
  // pointer is in screen coordinates, hence the conversion.
  void moveTo(int s, int f) {
    QTest::mouseMove(widget(), note(s, f));
    pointer = axe->ClientToScreen(TPoint{note(s, f).x(), note(s, f).y()});
  }

  TForm form;
  TAxe* axe = nullptr;
  std::unique_ptr<TCvnInstrument> instrument;
  std::vector<TAxeNoteInfoRec> clicks, hovers;
  int64_t now = 1000;
  TPoint pointer{-30000, -30000};
};

// ------------------------------------------------------------ pictures

TEST_F(AxePaint, WithoutAnInstrumentANoticeAndNoMouse) {
  const QImage img = picture();
  EXPECT_EQ(at(img, 5, 5), (Rgb{0xF0, 0xF0, 0xF0, 255}));
  EXPECT_EQ(at(img, 790, 190), (Rgb{0xF0, 0xF0, 0xF0, 255}));
  // Fonts differ between machines, so the dark pixels in the notice's area are counted instead of
  // compared with a picture.
  int dark = 0;
  for (int y = 30; y < 50; ++y)
    for (int x = 100; x < 300; ++x) dark += qGray(img.pixel(x, y)) < 100;
  EXPECT_GT(dark, 50);  // the notice's text
  // The hover mode is switched on first, so the silence below is due to the missing instrument and
  // not to a disabled hover.
  axe->HoverMode = hmRing;
  QTest::mouseMove(widget(), q(300, 100));
  QTest::mousePress(widget(), Qt::LeftButton, Qt::NoModifier, q(300, 100));
  QTest::mouseRelease(widget(), Qt::LeftButton, Qt::NoModifier, q(300, 100));
  EXPECT_TRUE(clicks.empty());
  EXPECT_TRUE(hovers.empty());
}

TEST_F(AxePaint, GuitarPictures) {
  for (const char* wood : {"rosewood01", "maple01"}) {
    guitar(wood);
    decorate();
    EXPECT_TRUE(cvntest::MatchesGolden(picture(), std::string("tests/instruments/golden/axe_guitar_") + wood + ".png",
                                       kText))
        << wood;
  }
}

TEST_F(AxePaint, ShippedBoards) {
  TCvnInstrument* bass = byId("Bass_Fretless");
  ASSERT_NE(bass, nullptr);
  axe->LOADINSTRUMENT(bass);
  // P2.5 puts a mark on string 2 at fret 5, which GETMARK(2, 5) reads back below.
  axe->SETMARKS("", "P1.12FcP2.5FcP3.24FcP4.0Fc");
  EXPECT_TRUE(cvntest::MatchesGolden(picture(), "tests/instruments/golden/axe_fretless_bass.png", kText));
  const QImage img = board();
  // Halfway between two strings, so that the samples hit the board or a line and not a string.
  const int y = (axe->GETSTRINGY0(1) + axe->GETSTRINGY0(2)) / 2;
  // On this fretless board lines are drawn at frets 12 and 24 but not at 7. The samples at x - 1
  // and x + 2 already show plain board, which keeps each line to two pixels at most.
  for (int f : {12, 24}) {
    const int x = axe->FRETLINE(f);
    EXPECT_EQ(at(img, x - 1, y), (Rgb{200, 200, 200, 255})) << f;
    EXPECT_EQ(at(img, x + 2, y), (Rgb{200, 200, 200, 255})) << f;
    EXPECT_NE(at(img, x, y), (Rgb{200, 200, 200, 255})) << f;
  }
  EXPECT_EQ(at(img, axe->FRETLINE(7), y), (Rgb{200, 200, 200, 255}));
  // Without frets the finger belongs on the line itself, so the mark's x is the line and not a
  // place between two lines.
  EXPECT_EQ(axe->MarkInfo->GETMARK(2, 5)->X, axe->FRETLINE(5));  // marks on the lines

  TCvnInstrument* banjo = byId("Banjo_5");
  ASSERT_NE(banjo, nullptr);
  axe->LOADINSTRUMENT(banjo);
  axe->SETMARKS("", "P5.7FcP1.2Fc");
  EXPECT_TRUE(cvntest::MatchesGolden(picture(), "tests/instruments/golden/axe_banjo5.png", kText));
}

TEST_F(AxePaint, FretsNutAndWoods) {
  guitar();
  QImage img = board();
  const int y = (axe->GETSTRINGY0(3) + axe->GETSTRINGY0(4)) / 2;
  const int x = axe->FRETLINE(5) - 2;
  // Six columns across one fret, from two pixels left of its line to three right of it: a bright
  // edge, four of the body and a dark edge.
  const int greys[6] = {220, 180, 180, 180, 180, 120};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(at(img, x + i, y), (Rgb{greys[i], greys[i], greys[i], 255})) << i;
  // The columns below are absolute, 19 to 29, which is five to each side of 24; if the nut moved,
  // they would all sample the wrong place.
  ASSERT_EQ(axe->NUTX(), 24);
  EXPECT_EQ(at(img, 19, y), (Rgb{240, 242, 245, 255}));
  for (int i = 20; i <= 27; ++i) EXPECT_EQ(at(img, i, y), (Rgb{220, 222, 225, 255})) << i;
  EXPECT_EQ(at(img, 28, y), (Rgb{190, 202, 200, 255}));
  EXPECT_EQ(at(img, 29, y), (Rgb{180, 182, 185, 255}));

  // Rosewood: straw binding and antique-white dots; maple: neither binding nor light dots.
  axe->SETDOTS(fdRoundAuto);
  img = board();
  const int cy = (axe->GETSTRINGY0(1) + axe->GETSTRINGY0(6)) / 2;
  // Fret 2 carries no dot, so the top edge of its cell shows the binding alone.
  const int bx = axe->CELLMIDDLE(2);
  EXPECT_EQ(at(img, bx, axe->BoardRect.Top), (Rgb{0xE4, 0xD9, 0x6F, 255}));
  EXPECT_EQ(at(img, axe->CELLMIDDLE(5), cy), (Rgb{0xFA, 0xEB, 0xD7, 255}));
  axe->WoodName = "maple01";
  // The wood is changed by a plain assignment, so the metrics are computed again before the board
  // is painted with it.
  axe->CALCMETRICS();
  img = board();
  EXPECT_NE(at(img, bx, axe->BoardRect.Top), (Rgb{0xE4, 0xD9, 0x6F, 255}));
  EXPECT_EQ(at(img, axe->CELLMIDDLE(5), cy), (Rgb{0x2F, 0x4F, 0x4F, 255}));

  // A black-wood entry: near-black, no string shadows.
  TCvnInstrument* fiddle = byId("Fiddle");
  ASSERT_NE(fiddle, nullptr);
  // The view asks for rosewood, yet the board comes out near-black: the instrument's own entry
  // decides here.
  axe->WoodName = "rosewood01";
  axe->LOADINSTRUMENT(fiddle);
  img = board();
  const TStringMetrics* s1 = axe->StringsMetrics->GETSTRINGMETRICS(1);
  const int sx = (axe->NUTX() + axe->FRETLINE(3)) / 2;
  EXPECT_EQ(at(img, 400, (axe->GETSTRINGY0(1) + axe->GETSTRINGY0(2)) / 2), (Rgb{8, 8, 8, 255}));
  const int below = s1->Bottom + 3;  // where a shadow would fall
  EXPECT_EQ(at(img, sx, below), (Rgb{8, 8, 8, 255}));
}

TEST_F(AxePaint, MissingWoodLeavesTheBoardWhiteAndWarnsOnce) {
  cvntest::LogCapture log;
  EXPECT_EQ(TEXTURELOAD("", "resources:img/wood/nosuch.jpg"), nullptr);
  // The second try returns null again but logs nothing more, so the count stays at 1.
  EXPECT_EQ(TEXTURELOAD("", "resources:img/wood/nosuch.jpg"), nullptr);
  EXPECT_EQ(log.Count("nosuch"), 1);
  // Wood names are found whatever their case.
  EXPECT_NE(TEXTUREGET("ROSEWOOD01"), nullptr);
  EXPECT_EQ(TEXTUREGET("rosewood01")->Width(), 512);
  EXPECT_EQ(TEXTUREGET("maple02")->Height(), 128);
  guitar("nosuch");
  const QImage img = board();
  EXPECT_EQ(at(img, 400, (axe->GETSTRINGY0(3) + axe->GETSTRINGY0(4)) / 2), (Rgb{255, 255, 255, 255}));
}

TEST_F(AxePaint, MarkBoxesAndTheHoverRing) {
  guitar();
  axe->SetBounds(0, 0, 800, 100);
  axe->CALCMETRICS();
  TAxeScanLines sl(axe->Bitmap.get());
  sl.CALCMETRICS(axe);
  EXPECT_EQ(sl.MarkBoxWidth, 14);
  EXPECT_EQ(sl.MarkBoxHeight, 14);
  EXPECT_EQ(sl.MarkFontSize, 11);
  // The scan lines work on the view's bitmap, so their update is ended before board() paints into
  // it again.
  sl.ENDUPDATE();

  EXPECT_TRUE(TAxe::HOVERRINGMASK().starts_with("Mask=31x31@15x15:"));
  axe->SetBounds(0, 0, 800, 200);
  axe->HoverMode = hmRing;
  axe->CALCMETRICS();
  // Sets the hover position directly, without a mouse event. The ring's mask is 31 pixels wide
  // with its centre at 15, so the pixel 14 to the right of the note lies on the ring and is red.
  axe->HOVERSET(TStrgFret{3, 5});
  QImage img = board();
  EXPECT_TRUE(axe->HoverPainted);
  const TPoint c{axe->NOTEX(5), axe->GETSTRINGY(3, 5)};
  EXPECT_EQ(at(img, c.X + 14, c.Y), (Rgb{255, 0, 0, 255}));
  // With the change-instrument button on, the ring is left out although the hover position is
  // still set.
  axe->ChangeInstrMode = 1;
  img = board();
  EXPECT_FALSE(axe->HoverPainted);
  EXPECT_NE(at(img, c.X + 14, c.Y), (Rgb{255, 0, 0, 255}));
}

TEST_F(AxePaint, BorderShadowColours) {
  // The result holds three bytes per step. One step alone is the midpoint of the two colours:
  // 0x10, 0x20 and 0x30 against black give 0x08, 0x10 and 0x18. The length is passed explicitly
  // because the text is raw bytes.
  EXPECT_EQ(TAxe::CALCBORDERSHADOW(0xFF000000, 0xFF102030, 1), std::string("\x08\x10\x18", 3));
  const std::string g = TAxe::CALCBORDERSHADOW(0xFF606060, 0xFFFFFFFF, 3);
  ASSERT_EQ(g.size(), 9u);
  EXPECT_EQ(static_cast<uint8_t>(g[0]), 0x60);
  // With three steps the ends are the two colours themselves and the middle lies halfway: 0x60 +
  // 0x9F / 2 = 0xAF. Index 3 is the first byte of the second step, index 8 the last byte of the
  // third.
  EXPECT_EQ(static_cast<uint8_t>(g[3]), 0x60 + (0xFF - 0x60) / 2);
  EXPECT_EQ(static_cast<uint8_t>(g[8]), 0xFF);
}

// ------------------------------------------------------------ events

class AxeEvents : public AxePaint {
protected:
  // The base set-up comes first because guitar() loads into the view created there.
  void SetUp() override {
    AxePaint::SetUp();
    guitar();
    axe->HoverMode = hmRing;
  }
};

TEST_F(AxeEvents, HoverPressAndReleaseRecords) {
  moveTo(3, 5);
  ASSERT_EQ(hovers.size(), 1u);
  EXPECT_EQ(hovers[0].Source, acsMouseOver);
  EXPECT_EQ(hovers[0].StringNo, 3);
  EXPECT_EQ(hovers[0].Fret, 5);
  // String 3 is tuned to 55, so fret 5 gives 60, a C, which is degree 0.
  EXPECT_EQ(hovers[0].Midi, 60);
  EXPECT_EQ(hovers[0].MidiSounding, 60);
  EXPECT_EQ(hovers[0].Degree, 0);
  EXPECT_TRUE(hovers[0].Below);  // at the string's own y
  now = 2000;
  QTest::mousePress(widget(), Qt::RightButton, Qt::NoModifier, note(3, 5));
  ASSERT_EQ(clicks.size(), 1u);
  const TAxeNoteInfoRec press = clicks[0];
  EXPECT_EQ(press.Source, acsMouseRight);
  EXPECT_EQ(press.Button, 1);
  EXPECT_EQ(press.StringNo, 3);
  EXPECT_EQ(press.Fret, 5);
  EXPECT_EQ(press.Midi, 60);
  EXPECT_EQ(press.MidiShown, 60);
  EXPECT_EQ(press.MidiSounding, 60);
  EXPECT_EQ(press.Tick, 2000);
  EXPECT_TRUE(press.Sharp);
  now = 2100;
  // A release arrives through OnClick as well. It is told apart by its source, while the string
  // and the button are those of the press.
  QTest::mouseRelease(widget(), Qt::RightButton, Qt::NoModifier, note(3, 5));
  ASSERT_EQ(clicks.size(), 2u);
  EXPECT_EQ(clicks[1].Source, acsMouseOff);
  EXPECT_EQ(clicks[1].StringNo, 3);
  EXPECT_EQ(clicks[1].Button, 1);
  EXPECT_EQ(clicks[1].Tick, 2100);
}

TEST_F(AxeEvents, APressWithoutAMoveRaisesNoClickButItsReleaseReportsTheLastPress) {
  moveTo(2, 3);
  QTest::mousePress(widget(), Qt::LeftButton, Qt::NoModifier, note(2, 3));
  QTest::mouseRelease(widget(), Qt::LeftButton, Qt::NoModifier, note(2, 3));
  clicks.clear();
  // A press takes its position from the hover, not from its own coordinates. With no hover string
  // there is nothing to report, and the release at string 4 still names string 2, fret 3 from the
  // last reported press.
  axe->HoverMode = hmNone;
  axe->HoverString = -1;
  QTest::mousePress(widget(), Qt::LeftButton, Qt::NoModifier, note(4, 7));
  EXPECT_TRUE(clicks.empty());
  QTest::mouseRelease(widget(), Qt::LeftButton, Qt::NoModifier, note(4, 7));
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0].Source, acsMouseOff);
  EXPECT_EQ(clicks[0].StringNo, 2);
  EXPECT_EQ(clicks[0].Fret, 3);
}

TEST_F(AxeEvents, MovingAcrossStringsAndLeaving) {
  moveTo(3, 5);
  hovers.clear();
  moveTo(2, 5);
  ASSERT_EQ(hovers.size(), 1u);
  EXPECT_EQ(hovers[0].Direction, 4);
  EXPECT_TRUE(hovers[0].Sharp);
  EXPECT_EQ(hovers[0].StringNo, 2);
  picture();  // the ring is painted
  hovers.clear();
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(widget(), &leave);
  pointer = {-30000, -30000};
  // Both the leave event and the polling can notice that the mouse is gone; one record with string
  // 0 shows that the end of a hover is not reported twice.
  TTimer::ADVANCE(700);  // the mouse-leave manager polls too
  ASSERT_EQ(hovers.size(), 1u);
  EXPECT_EQ(hovers[0].StringNo, 0);
  EXPECT_EQ(hovers[0].Source, acsMouseOver);
}

TEST_F(AxeEvents, LongPress) {
  axe->PopupLeftEnabled = true;
  axe->PopupDelayLeft = 600;
  moveTo(3, 5);
  QTest::mousePress(widget(), Qt::LeftButton, Qt::NoModifier, note(3, 5));
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0].Source, acsMouseLeft);
  // One millisecond short of the delay nothing may happen yet; the next step completes the 600 and
  // sends the popup as a second click record.
  TTimer::ADVANCE(599);
  EXPECT_EQ(clicks.size(), 1u);
  TTimer::ADVANCE(1);
  ASSERT_EQ(clicks.size(), 2u);
  EXPECT_EQ(clicks[1].Source, acsPopupLeft);
  EXPECT_EQ(clicks[1].Tick, 1);
  EXPECT_EQ(clicks[1].StringNo, 3);
  QTest::mouseRelease(widget(), Qt::LeftButton, Qt::NoModifier, note(3, 5));
  clicks.clear();

  // A release cancels it, and so does a move to another position.
  QTest::mousePress(widget(), Qt::LeftButton, Qt::NoModifier, note(3, 5));
  QTest::mouseRelease(widget(), Qt::LeftButton, Qt::NoModifier, note(3, 5));
  TTimer::ADVANCE(1000);
  // These two are the press and the release; a popup would make three.
  EXPECT_EQ(clicks.size(), 2u);
  clicks.clear();
  QTest::mousePress(widget(), Qt::LeftButton, Qt::NoModifier, note(3, 5));
  QTest::mouseMove(widget(), note(4, 5));
  TTimer::ADVANCE(1000);
  // The press alone: moving to string 4 has called off the popup, although the button is still
  // down.
  EXPECT_EQ(clicks.size(), 1u);
  QTest::mouseRelease(widget(), Qt::LeftButton, Qt::NoModifier, note(4, 5));
}

TEST_F(AxeEvents, LongPressGoesToTheLastViewAndAFreedViewDoesNothing) {
  auto* second = new TAxe(&form);
  second->SetParent(&form);
  second->SetBounds(0, 0, 800, 200);
  second->LOADINSTRUMENT(instrument.get());
  std::vector<TAxeNoteInfoRec> secondClicks;
  second->OnClick = [&](TAxe*, TAxeNoteInfoRec r) { secondClicks.push_back(r); };
  for (TAxe* v : {axe, second}) {
    v->PopupLeftEnabled = true;
    // The hover position is written by hand because a press needs one; the coordinates 10, 10
    // passed to MYMOUSEDOWN do not choose the note.
    v->HoverString = 3;
    v->HoverFret = 5;
    v->MYMOUSEDOWN(v, mbLeft, 0, 10, 10);
  }
  TTimer::ADVANCE(600);
  // The second view's press takes the waiting long press over from the first, so one popup comes
  // and it goes to the second view.
  EXPECT_EQ(clicks.size(), 1u);  // the press only
  ASSERT_EQ(secondClicks.size(), 2u);
  EXPECT_EQ(secondClicks[1].Source, acsPopupLeft);

  second->MYMOUSEDOWN(second, mbLeft, 0, 10, 10);
  delete second;
  TTimer::ADVANCE(1000);
  // Two earlier records and this last press. The view was deleted while its long press was
  // waiting, and the timer then raised nothing.
  EXPECT_EQ(secondClicks.size(), 3u);
}

// ------------------------------------------------------------ red square and fret range

TEST_F(AxeEvents, RedSquareKeepsItsMinimumAndItsCursors) {
  axe->RedSquareEnabled = true;
  axe->RedSquareMinRun = 0;  // the area alone decides here
  axe->Params.RedSquareDisplay = rsRedLine;
  axe->Params.RedSquareTopString = 1;
  // Strings 1 to 2 and frets 3 to 5 make 2 x 3 = 6 positions, exactly the minimum, so any
  // shrinking must be refused.
  axe->Params.RedSquareBottomString = 2;
  axe->Params.RedSquareLowFret = 3;
  axe->Params.RedSquareHighFret = 5;
  picture();
  // Read after a paint, so that the rectangle belongs to the strings and frets set above.
  const TRect sq = axe->RedSquareRect;
  // Corners: north-west and south-east, north-east and south-west.
  QTest::mouseMove(widget(), q(sq.Left, sq.Top));
  EXPECT_EQ(axe->Cursor(), crSizeNWSE);
  QTest::mouseMove(widget(), q(sq.Right, sq.Top));
  EXPECT_EQ(axe->Cursor(), crSizeNESW);
  QTest::mouseMove(widget(), q(sq.Right, sq.Bottom));
  EXPECT_EQ(axe->Cursor(), crSizeNWSE);
  // Dragging the bottom edge up to string 1 would leave 1 x 3 = 3 < 6.
  const int midX = (sq.Left + sq.Right) / 2;
  QTest::mousePress(widget(), Qt::LeftButton, Qt::NoModifier, q(midX, sq.Bottom));
  EXPECT_TRUE(axe->Params.RedSquareDragging);
  QTest::mouseMove(widget(), q(midX, axe->GETSTRINGY0(1) + 2));
  EXPECT_EQ(axe->Params.RedSquareBottomString, 2);
  QTest::mouseMove(widget(), q(midX, axe->GETSTRINGY0(4) + 2));
  // Growing is allowed: strings 1 to 4 by three frets make 12. The refused step before it did not
  // end the drag.
  EXPECT_EQ(axe->Params.RedSquareBottomString, 4);
  QTest::mouseRelease(widget(), Qt::LeftButton, Qt::NoModifier, q(midX, axe->GETSTRINGY0(4) + 2));
  EXPECT_FALSE(axe->Params.RedSquareDragging);
  EXPECT_EQ(axe->Cursor(), crDefault);
}

TEST_F(AxeEvents, RedSquareSettersClampAndNotify) {
  int changes = 0;
  axe->OnRedSquareChange = [&](TObject*) { ++changes; };
  axe->SETREDSQUARESTRGTOP(20);
  EXPECT_EQ(axe->Params.RedSquareTopString, 6);
  // A negative string is ignored and the 6 stays, whereas a negative fret further down is clamped
  // to 0.
  axe->SETREDSQUARESTRGTOP(-1);
  EXPECT_EQ(axe->Params.RedSquareTopString, 6);
  axe->SETREDSQUARESTRGTOP(1);
  axe->SETREDSQUAREFRETHI(40);
  EXPECT_EQ(axe->Params.RedSquareHighFret, 22);  // already 22: no change
  axe->SETREDSQUAREFRETLO(-3);
  EXPECT_EQ(axe->Params.RedSquareLowFret, 0);
  // Five calls but two notices: a call that leaves the square as it is raises none.
  EXPECT_EQ(changes, 2);
  // The square now spans all six strings from the nut to fret 22: the low string open is 40, and
  // the high string, tuned to 64, reaches 86.
  EXPECT_EQ(axe->REDSQUAREMIDIMIN(), 40);
  EXPECT_EQ(axe->REDSQUAREMIDIMAX(), 64 + 22);
}

TEST_F(AxeEvents, OddTuningsStayInsideTheNoteTable) {
  instrument->GETTUNING()->FOCN("Strings > S1 > N1 > MIDI")->SETVALUE("200");
  axe->LOADINSTRUMENT(instrument.get());
  ASSERT_EQ(axe->SF2MIDI(1, 22), 222);
  int32_t first = 0, last = 0;
  const int32_t run = axe->REDSQUARECALCMAXRANGE(1, 0, 6, 22, first, last);
  EXPECT_GT(run, 0);
  // String 1 now sounds up to 222, yet the range search stays within its limit of 149 and still
  // finds a run.
  EXPECT_LE(last, 149);
}

TEST_F(AxeEvents, FretRangeValidationAndDrag) {
  axe->FretRangeMode = 1;
  axe->FretRangeMinWidth = 3;
  axe->FretRangeLow = 0;
  axe->FretRangeHigh = 6;
  axe->SETFRETRANGEFRETLO(5);
  EXPECT_EQ(axe->FretRangeLow, 5);
  // A low end of 5 would leave 6 - 5 = 1 fret, below the minimum width of 3, so the high end is
  // pushed to 5 + 3 = 8.
  EXPECT_EQ(axe->FretRangeHigh, 8);

  axe->FretRangeCanDragFlag = true;
  picture();
  // Read after the paint above, with dragging already allowed, so that the handle lies where the
  // new range ends.
  const TRect h = axe->FretRangeHighHandle;
  const QPoint grip((h.Left + h.Right) / 2, (h.Top + h.Bottom) / 2);
  QTest::mouseMove(widget(), grip);
  EXPECT_EQ(axe->Cursor(), crHSplit);
  int changes = 0;
  axe->OnFretRangeChange = [&](TObject*) { ++changes; };
  QTest::mousePress(widget(), Qt::LeftButton, Qt::NoModifier, grip);
  EXPECT_EQ(axe->FretRangeDragging, 1);
  QTest::mouseMove(widget(), q(axe->GETFRETAREAEDGE(11) + 2, grip.y()));
  EXPECT_EQ(axe->FretRangeHigh, 11);
  EXPECT_EQ(changes, 1);
  QTest::mouseRelease(widget(), Qt::LeftButton, Qt::NoModifier, q(axe->GETFRETAREAEDGE(11) + 2, grip.y()));
  EXPECT_EQ(axe->FretRangeDragging, 0);
}

TEST_F(AxeEvents, ChangeInstrumentButtonStatesAndGuard) {
  axe->ChangeInstrMode = 1;
  axe->CALCMETRICS();
  const TRect r = axe->ChangeInstrRect;
  ASSERT_LT(r.Left, r.Right);
  EXPECT_EQ(r.Right, 800 - 20);
  const QPoint in((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  QTest::mouseMove(widget(), in);
  // The state is 1 with the mouse elsewhere, 2 with it over the button and 3 while pressed.
  EXPECT_EQ(axe->ChangeInstrState, 2);
  QTest::mousePress(widget(), Qt::LeftButton, Qt::NoModifier, in);
  EXPECT_EQ(axe->ChangeInstrState, 3);
  EXPECT_TRUE(clicks.empty());  // the button took the press
  QTest::mouseRelease(widget(), Qt::LeftButton, Qt::NoModifier, in);
  EXPECT_EQ(axe->ChangeInstrState, 2);
  EXPECT_EQ(axe->ChangeInstrGuard, now + 1500);  // opened
  // Within the guard time a press neither presses nor opens.
  now += 1000;
  QTest::mousePress(widget(), Qt::LeftButton, Qt::NoModifier, in);
  EXPECT_EQ(axe->ChangeInstrState, 2);
  QTest::mouseRelease(widget(), Qt::LeftButton, Qt::NoModifier, in);
  // The guard still ends at 2500. Had this release opened the list again, it would have moved to
  // 2000 + 1500 = 3500.
  EXPECT_EQ(axe->ChangeInstrGuard, now - 1000 + 1500);
  QTest::mouseMove(widget(), q(10, 10));
  EXPECT_EQ(axe->ChangeInstrState, 1);
}


// ------------------------------------------------------------ guards

// A library's exception inside a paint or a mouse step loses that paint or
// move only: the painting flag is cleared, the place is logged, and the
// view paints and follows the mouse as before.
TEST_F(AxeEvents, APaintThatThrowsIsLostAndTheViewPaintsAgain) {
  cvntest::LogCapture log;
  int paints = 0;
  bool fail = true;
  axe->OnPaint = [&](TObject*) {
    ++paints;
    // The exchange clears the flag before the throw, so one paint fails and the following ones
    // succeed.
    if (std::exchange(fail, false)) throw std::runtime_error("a paint fails");
  };
  picture();
  EXPECT_EQ(paints, 1);
  EXPECT_FALSE(axe->Painting);
  EXPECT_EQ(log.Count("EXCEPTION: Exception TAxe.Paint, Step: 3"), 1) << log.Text();
  moveTo(4, 6);
  EXPECT_EQ(hovers.size(), 1u) << "the hover stopped after the paint";
  picture();
  // A lower bound, because the hover in between may cause paints of its own.
  EXPECT_GE(paints, 2);
  EXPECT_TRUE(axe->HoverPainted);
}

TEST_F(AxeEvents, ALayerThatThrowsEndsThatPictureOnly) {
  const QImage whole = picture();
  cvntest::LogCapture log;
  SETAXEPAINTFAULT([] { throw std::bad_alloc(); });
  picture();
  // Removed before the next paint, which would otherwise fail as well.
  SETAXEPAINTFAULT(nullptr);
  EXPECT_FALSE(axe->Painting);
  // The surface pointer is cleared although the paint ended early, so nothing is left pointing at
  // a surface that is no longer in use.
  EXPECT_EQ(axe->Surface, nullptr);
  EXPECT_EQ(log.Count("EXCEPTION: Exception TAxe.PaintFretboard, Step: 2"), 1) << log.Text();
  EXPECT_TRUE(picture() == whole) << "the next paint is not the whole board";
}

TEST_F(AxeEvents, AHoverThatThrowsDropsThatMoveOnly) {
  cvntest::LogCapture log;
  bool fail = true;
  axe->OnHover = [&](TAxe*, TAxeNoteInfoRec r) {
    if (std::exchange(fail, false)) throw std::runtime_error("a hover fails");
    hovers.push_back(r);
  };
  moveTo(5, 9);
  // The handler threw before it stored the record, so this move leaves none.
  EXPECT_TRUE(hovers.empty());
  EXPECT_EQ(log.Count("EXCEPTION: Exception on cvn_axe.MouseMove, Step: 10"), 1) << log.Text();
  moveTo(2, 8);
  ASSERT_EQ(hovers.size(), 1u);
  EXPECT_EQ(hovers[0].StringNo, 2);
  picture();
  EXPECT_FALSE(axe->Painting);
  EXPECT_TRUE(axe->HoverPainted);
}

TEST_F(AxeEvents, AHoverCheckThatThrowsIsLogged) {
  moveTo(6, 10);
  picture();
  // HOVERCHECK needs a painted hover to end; without one the handler might not be called and the
  // test would prove nothing.
  ASSERT_TRUE(axe->HoverPainted);
  cvntest::LogCapture log;
  axe->OnHover = [](TAxe*, TAxeNoteInfoRec) { throw std::runtime_error("a hover end fails"); };
  pointer = {-30000, -30000};
  // Called directly instead of through a timer, so the log line comes from this one check.
  axe->HOVERCHECK();
  EXPECT_EQ(log.Count("EXCEPTION: Exception TAxe.HoverCheck"), 1) << log.Text();
  axe->OnHover = [this](TAxe*, TAxeNoteInfoRec r) { hovers.push_back(r); };
  hovers.clear();
  // A new position raises a fresh hover, which shows that the failed end left the view able to
  // follow the mouse.
  moveTo(4, 11);
  ASSERT_EQ(hovers.size(), 1u);
  EXPECT_EQ(hovers[0].StringNo, 4);
}

}  // namespace
