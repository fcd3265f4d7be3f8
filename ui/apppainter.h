// APPPAINTER: the painted element tree. A root element is bound to a paint
// box; its child elements dock to the sides of their parent in layers, fill
// the space left or sit at a clock position, with sizes relative to the
// parent. At every paint the whole tree is laid out, drawn on a 32-bit pixel
// surface and copied to the paint box; the mouse reaches the topmost element
// under the pointer. On the tree: panels, buttons with a short pressed look,
// the grey veil and the rating form.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/apptypes.h"
#include "platform/gui/gui_component.h"
#include "ui/appbmp.h"

class TBitmap;
class TPaintBox;

// ------------------------------------------------------------ the module administrator

// What the painted controls ask of a module administrator. The module
// administrators of the application shell implement it; an element finds
// its administrator among its owners with MYADMIN2.
class IAppAdmin {
public:
  virtual ~IAppAdmin() = default;
  // The identifier of the item that the rating form rates.
  virtual std::string RATINGID() { return "rating"; }
  // The description shown in the rating form.
  virtual std::string RATINGDESC() { return "Rating"; }
  // The user's rating of the item (the node named id under "ratings" of the
  // module's data file), 0 when there is none.
  virtual int32_t GETRATING(const std::string& id) = 0;
};

// The module administrator of a component: climbs the owners from the
// component's owner and answers the first that is an administrator, or the
// first administrator among the components of an owner that is a frame or
// a form; nullptr for no component or when there is none.
IAppAdmin* MYADMIN2(TComponent* component);

// ------------------------------------------------------------ sizes

// W and H are the reference width and height, v the value.
enum TSizeMetric : uint8_t {
  smManual,            // the caller's default
  smClient,            // the caller's default
  smCallback,          // the caller's default
  smExact,             // v
  smPercent,           // W v/100 docked left or right, H v/100 top or bottom, else (W+H) v/200
  smPermil,            // the same with 1000 and 2000
  smWidthPercent,      // W v/100
  smWidthPermil,       // W v/1000
  smHeightPercent,     // H v/100
  smHeightPermil,      // H v/1000
  smLongsidePercent,   // max(W, H) v/100
  smLongsidePermil,    // max(W, H) v/1000
  smShortsidePercent,  // min(W, H) v/100
  smShortsidePermil,   // min(W, H) v/1000
  smMysidePercent,     // width: W v/100, height: H v/100, else default v/100
  smMysidePermil,      // the same with 1000
  smOthersidePercent,  // width: H v/100, height: W v/100, else default v/100
  smOthersidePermil,   // the same with 1000
  smAreaPercent,       // A = W H v/100, then A/H, A/W or the nearest square root
  smAreaPermil,        // the same with A divided by 10 once more
  smZero,              // 0
  smUndefined          // the caller's default
};

struct TSizeInfo {
  TSizeMetric Metric = smUndefined;
  int32_t Value = 0;
  void LOAD(TSizeMetric metric, int32_t v) {
    Metric = metric;
    Value = v;
  }
};

// Four sides that share one metric; a side of metric smManual, smClient,
// smCallback or smUndefined is 0.
struct TMarginInfo {
  TSizeMetric Metric = smUndefined;
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  void LOAD(TSizeMetric metric, int32_t v) { LOAD(metric, v, v, v, v); }
  void LOAD(TSizeMetric metric, int32_t l, int32_t t, int32_t r, int32_t b) {
    Metric = metric;
    Left = l;
    Top = t;
    Right = r;
    Bottom = b;
  }
};

// Alignments: 0 none (the owner sets the layout rectangle), 1 left, 2 top,
// 3 right, 4 bottom, 5 fill, 7 + h the clock position of hour h (7 the
// centre). Any other value is fill, and is stored as fill when laid out.
inline constexpr uint8_t alPainterNone = 0, alPainterLeft = 1, alPainterTop = 2,
                         alPainterRight = 3, alPainterBottom = 4, alPainterFill = 5,
                         alPainterCentre = 7;

// Dock positions set by the layout: 0 none, 1 leftmost, 2 inner of a row,
// 3 rightmost, 4 topmost, 5 inner of a column, 6 bottommost.

// ------------------------------------------------------------ the element tree

class TPainter : public TComponent {
public:
  // An owner that is a painter becomes the parent and lends its paint box;
  // otherwise the element is a hidden root that looks for its paint box.
  explicit TPainter(TComponent* owner);
  ~TPainter() override;

  // ---- fields
  uint8_t DockPos = 0;
  int32_t CaptionFontSize = 0;  // 0: fitted to the caption area
  std::string Caption;
  // When set, gives the caption instead of the stored one.
  std::function<void(TPainter* sender, std::string& text)> OnCaption;
  // The pending timed action of a root: due tick count (0: none), name and
  // target (a handle).
  int64_t ActionDue = 0;
  std::string ActionName;
  uint64_t ActionTarget = 0;
  // Width-to-height limits of the box; used when both are above 0.
  float MinRatio = 0, MaxRatio = 0;
  int32_t Layer = 0;
  bool Enabled = true;
  bool Visible = true;
  int32_t Weight = 0;
  bool NeedsRepaint = false;  // of a root
  // The layout rectangle is relative to the parent's outer rectangle (a
  // root's is in paint-box coordinates); the others are absolute.
  TRect LayoutRect, OuterRect, Box, ContentArea, CaptionArea;
  int32_t CornerRadius = 0;  // percent; 1 to 100 rounds the box
  int32_t CaptionGroup = 0;
  int32_t ButtonGroup = 0;
  TPainter* ParentPainter = nullptr;
  uint8_t Alignment = 0;
  std::string Command;
  // Called after the element and its children were painted.
  std::function<void(TPainter* sender)> OnPaintEvent;
  TColor32 BgColor = 0x00000000;
  TColor32 BorderColor = 0x00000000;
  TColor32 CaptionColor = 0xFF000000;
  uint64_t PressedElement = 0;  // of a root: a handle
  // The distances left, top, right and bottom between the outer rectangle
  // and the box, and between the box and the content area.
  TRect OuterInsets, InnerInsets;
  TSizeInfo WidthSize, HeightSize;
  TMarginInfo OuterMargin, InnerMargin;

  // ---- virtual operations, in slot order
  virtual int32_t CAPTIONSIZE(bool shareGroup);
  virtual void CALCMETRICS();
  virtual void SETENABLED(bool b);
  virtual void SETVISIBLE(bool b);
  virtual void ONPAINT() {}
  virtual void PAINT();
  virtual TRect AUTOSIZE() { return {0, 0, 100, 100}; }
  virtual void INVALIDATE();
  virtual int32_t GETWEIGHT() { return Weight < 1 ? 1 : Weight; }
  virtual void UPDATE(int32_t code, int32_t a, int32_t b) { INVALIDATE(); }
  virtual std::string CLICK(int32_t x, int32_t y) { return std::string(); }
  // Makes the element visible and, with a child, exactly that child visible
  // among its children; true when the element was not showing before.
  virtual bool SHOW(TPainter* child = nullptr);
  // True when the element was showing.
  virtual bool HIDE();
  virtual void DRAWBG();
  virtual void DRAWCAPTION();
  virtual void ONSIZE(TObject* sender);
  virtual bool BACK();
  // kind 1 a press, 3 a release.
  virtual std::string ONCLICK(int32_t x, int32_t y, int32_t kind, int64_t data);

  // ---- the tree
  // Binds the element and its descendants to the first paint box found from
  // owner (past painters and a module administrator, then depth first).
  void HOOK(TComponent* owner);
  TPaintBox* PAINTBOX() const;
  TPainter* ROOT();
  int32_t COUNT() const;
  TPainter* GETPAINTER(int32_t i) const;
  TBitmap* BMP();
  TScanLines* SZ();
  bool SHOWING() const;
  bool ENABLEDALL() const;
  TPoint MIDDLEPOINT() const;
  static bool BADRECT(const TRect& r) { return !(r.Left < r.Right && r.Top < r.Bottom); }
  bool ISALIGNCLOCK() const { return Alignment >= 7 && Alignment <= 19; }
  bool ALIGNHORIZONTAL() const { return Alignment == alPainterLeft || Alignment == alPainterRight; }
  bool ALIGNVERTICAL() const { return Alignment == alPainterTop || Alignment == alPainterBottom; }
  // The size by its metric; a negative W or H takes the parent's content
  // area (a root's own layout rectangle).
  int32_t RESOLVESIZE(const TSizeInfo& size, int32_t def, int32_t W, int32_t H) const;

  // ---- timing (on the root)
  // The action "hide" of this element at now + ms; a new call replaces it.
  void WILLHIDE(int64_t ms);
  // Runs a due action, releases the buttons whose time is over and
  // invalidates again while a repaint is still wanted.
  void CHECKREPAINT();

  // ---- captions
  void SETCAPTION(const std::string& text) { Caption = text; }
  std::string GETCAPTION();
  std::string CLEANCAPTION();
  int32_t MAXFONTSIZE(const std::string& text, int32_t maxWidth, int32_t maxHeight);
  // (0, 0, width, height) of the text in the root bitmap's font at the size
  // (0: the caption font size); empty without a bitmap.
  TRect TEXTSIZE(const std::string& text, int32_t size);

  // ---- drawing on the root's surface, in paint-box coordinates
  void DRAWRECT(const TRect& r, TColor32 fill, TColor32 border);
  void DRAWROUNDRECT(const TRect& r, int32_t rx, int32_t ry, TColor32 fill, TColor32 border);
  void DRAWROUNDRECT2(const TRect& r, int32_t percent, TColor32 fill, TColor32 border);
  void DRAWPOLY(const std::vector<TPoint>& points, TColor32 fill, TColor32 border, int32_t width);
  // The surface's text placed by the clock code.
  TRect TEXTOUT(const std::string& text, int32_t size, TColor32 colour, const TPoint& point,
                int32_t anchor, bool measureOnly);
  TRect DRAWTEXT(const std::string& text, int32_t size, TColor32 colour, const TPoint& point,
                 int32_t anchor, bool measureOnly);
  // True when the caption begins with "shape=": the caller draws nothing
  // else.
  bool DRAWCAPTIONASSHAPE();

  // ---- hit testing
  TPainter* FINDAT(int32_t x, int32_t y, bool onlyShowing);
  static bool ISUNDER(TPainter* a, TPainter* b);

protected:
  // The painter children, in component order.
  std::vector<TPainter*> children() const;
  // Calls f for every element of the tree below this one, depth first.
  void forEachBelow(const std::function<void(TPainter*)>& f);
  // The root box's corner: paint-box coordinates less it are the surface's.
  TPoint surfaceCorner();

private:
  void layoutChildren();
  TRect trimmed(const TRect& r, const TMarginInfo& m) const;
  void setPaintBox(uint64_t handle);

  uint64_t paintBox_ = 0;  // a handle
  // Of a root, while painting: the bitmap, its surface, and the text sizes
  // measured in this paint.
  std::unique_ptr<TBitmap> bitmap_;
  std::unique_ptr<TScanLines> surface_;
  std::unordered_map<std::string, std::pair<int32_t, int32_t>> textSizes_;
};

// ------------------------------------------------------------ panels, buttons, veil

// Draws its box and its caption.
class TAppPanel : public TPainter {
public:
  explicit TAppPanel(TComponent* owner) : TPainter(owner) {}
  void ONPAINT() override;
};

// Shows a pressed look for a while, ignores presses that come too fast and
// releases the other buttons of its group.
class TAppButton : public TAppPanel {
public:
  explicit TAppButton(TComponent* owner);
  int64_t LastPress = 0;        // tick count of the last accepted press
  int64_t ReleaseTime = 0;      // while pressed; 0 when not
  int64_t MinInterval = 100;    // ms between accepted presses
  int64_t PressedDuration = 80;  // ms
  TColor32 PressedColor = 0xFFFFA500;

  bool PRESSED() const { return ReleaseTime != 0; }
  void ONPAINT() override;
  std::string ONCLICK(int32_t x, int32_t y, int32_t kind, int64_t data) override;
  // False when not pressed, or when the release time has not come and
  // force is false; otherwise releases the button.
  bool UNCLICK(bool force);
};

// Greys the picture under it; closes on a press or on the back key.
class TAppVeil : public TPainter {
public:
  explicit TAppVeil(TComponent* owner);
  bool ClosesOnClick = true;
  void SETVISIBLE(bool b) override;
  void ONPAINT() override;
  bool BACK() override;
  std::string ONCLICK(int32_t x, int32_t y, int32_t kind, int64_t data) override;
};

// ------------------------------------------------------------ the rating form

// An option of the rating form: a button with a star after its caption.
class TRatingOption : public TAppButton {
public:
  explicit TRatingOption(TComponent* owner);
  int32_t StarState = 0;  // 0 no star, 1 empty, 2 filled
  void CALCMETRICS() override;
  void ONPAINT() override;
};

// The item's title, its description and six rating options whose commands
// set the user's rating.
class TAPPRATINGFORM : public TPainter {
public:
  explicit TAPPRATINGFORM(TComponent* owner);
  TAppPanel* Title = nullptr;
  TAppPanel* Description = nullptr;
  std::array<TRatingOption*, 6> Options{};

  using TPainter::SHOW;
  // Fills the form for the administrator's rating item and shows it (on a
  // veil parent, as the veil's only visible child).
  bool SHOW(const std::string& title);
  void ONPAINT() override;
};
