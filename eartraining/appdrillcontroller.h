// APPDRILLCONTROLLER: the answer pad, a small floating panel that a page
// puts over its training area. It offers four arrow buttons whose captions
// and states the host supplies before every paint, answers the arrow keys
// the same way, shows the streak of the latest results along its bottom and
// can be dragged anywhere inside a rectangle of its parent. Its place and
// size live in an XML node of the host's choice. The pad knows nothing of
// trainers: what a button means is the host's business.
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/gui/gui_winctrls.h"

class TScorePainter;
class TXMLNode;
class TDrillController;

// The pad's objects, in the order of painting and hit testing.
enum TControllerObject : int32_t {
  objNone,
  btnUp,
  btnDown,
  btnLeft,
  btnRight,
  btnStop,
  pnlStreak,
};
inline constexpr int32_t CONTROLLEROBJECTCOUNT = 7;

// What happened to an object; a click is all there is.
enum TControllerEvent : int32_t { ceClick };

// One object's state, filled by the host before the object is painted.
struct TControllerProps {
  TControllerObject Obj = objNone;  // set once
  TRect Rect{};                     // placed by CALCMETRICS
  std::string Caption;              // drawn beside the button
  bool Enabled = false;             // full colour, bold caption, clickable
  bool Visible = false;             // drawn at all
  bool SpaceMark = false;           // a frame around the caption
  bool Clickable = false;           // may be hovered and clicked
};

// The record an object starts with: the four arrows enabled, visible and
// clickable, the other objects none of these.
TControllerProps DEFAULTPROPS(TControllerObject obj);

// A part of the host's area the pad should leave in sight: covering one of
// its pixels costs Weight.
struct TPadAvoid {
  TRect R;
  int32_t Weight = 1;
};

// Where in bounds a pad covers the least of the parts to avoid: the place
// and size of the pad, its size from size down to least (each clipped to
// the bounds). A pad smaller than size costs one for each pixel it lacks, so
// that it is as large as it can be without covering more; of the places that
// cost the same, the one nearest a corner of the bounds wins (bottom right,
// top right, bottom left, top left, in that order).
TRect PADPLACE(const TRect& bounds, const TPoint& size, const TPoint& least,
               const std::vector<TPadAvoid>& avoid);

using TControllerClickEvent =
    std::function<void(TObject* sender, TControllerEvent event, TControllerObject obj)>;
using TControllerPropsEvent = std::function<void(TObject* sender, TControllerProps& props)>;

// The pad's view: it paints through the pad, never in its parent's colour or
// over its parent's background, and tells the pad when the mouse leaves.
class TPaintPanel : public TCustomControl {
public:
  explicit TPaintPanel(TComponent* owner = nullptr);
  void MouseLeave() override;

protected:
  void Paint() override;
};

class TDrillController : public TComponent {
public:
  explicit TDrillController(TComponent* owner = nullptr);
  // Hides the pad first.
  ~TDrillController() override;

  // ---- fields
  TScorePainter* Painter = nullptr;  // owned
  TPaintPanel* View = nullptr;       // exists while shown
  TXMLNode* Node = nullptr;          // "left", "top", "width", "height"
  std::array<TControllerProps, CONTROLLEROBJECTCOUNT> Props;
  TControllerObject Hovered = objNone;
  bool Dragging = false;
  TPoint DragStart{};  // screen coordinates of the press
  int32_t DragLeft = 0, DragTop = 0;
  TRect Bounds{};  // where the view must stay, in its parent's coordinates
  int64_t LastClick = 0;
  TControllerObject LastClickObj = objNone;
  int32_t RepeatGapOther = 160;  // ms between clicks on different objects
  int32_t RepeatGapSame = 180;   // ms between clicks on the same object
  int32_t ButtonSize = 0;        // 30 or more: the arrow buttons' edge; else automatic
  bool CrossLayout = false;      // the down button below the centre
  int32_t StreakHeight = 26;
  TColor BackgroundColor = 15793151;
  TColor BorderColor = 0;
  TControllerClickEvent OnClick;
  TControllerPropsEvent OnProps;

  // ---- virtual operations, in slot order
  virtual void CALCMETRICS();
  virtual void ONPAINT(TObject* sender);
  virtual void PAINTOBJECT(TControllerObject obj);
  virtual void PAINTBACKGROUND();
  virtual void PAINTOBJECTS();
  virtual void PAINTHOVER();
  virtual void PAINTSTREAK();

  // ---- showing
  // Stores the node and the bounds, makes the view when it is missing,
  // places it on parent at the node's geometry, keeps it inside the bounds
  // and brings it to the front.
  void SHOW(TControl* parent, TXMLNode* node, const TRect& bounds);
  // Frees the view; the node, the props and the streak stay.
  void HIDE();
  bool VISIBLE() const;
  void INVALIDATE();
  void SETCLIENTRECT(const TRect& bounds);
  // Puts the view at the node's place and size, moved inside the bounds
  // and shrunk to them where it is larger than they are.
  void FITINRECT();

  // ---- geometry: the node's values (100, 100, 350, 200 when missing or no
  // numbers; 0 without a node); the setters write the node and the view
  int32_t GETLEFT();
  int32_t GETTOP();
  int32_t GETWIDTH();
  int32_t GETHEIGHT();
  void SETLEFT(int32_t v);
  void SETTOP(int32_t v);
  void SETWIDTH(int32_t v);
  void SETHEIGHT(int32_t v);

  // ---- placing
  // The least size at which the pad shows its buttons, their captions (each
  // button's widest caption of those given) and its streak whole; 0, 0
  // while the pad has no view to measure with.
  TPoint LEASTSIZE(const std::vector<std::string>& up, const std::vector<std::string>& down,
                   const std::vector<std::string>& left, const std::vector<std::string>& right);
  // The view placed and sized at r by its host, its node told so; a place
  // the user dragged the pad to before is given up.
  void PLACE(const TRect& r);
  // The user dragged the pad to where it is, in bounds of this size (a drag
  // keeps the bounds' size in the node as "moved_w" and "moved_h").
  bool MOVEDIN(const TRect& bounds);

  // ---- the streak
  // Older marks drawn smaller.
  void SETSTREAKDEC(bool on);
  // The mark in front of the streak, shown from the pad's next repaint on.
  void ADDSTREAK(char c);

  // ---- input
  // The arrow keys (37 to 40) click their buttons; other keys answer false.
  bool PROCESSKEY(uint16_t key);
  // Refused within 180 ms of a click on the same object or 160 ms of one on
  // another, and for an object that is not both clickable and enabled, or
  // without a click event; otherwise the event runs and true.
  bool CLICK(TControllerObject obj);
  // The hovered object again from the pointer's place.
  void CHECKHOVER();

  // The first object whose rectangle holds the point (left and top
  // inclusive), else objNone.
  TControllerObject OBJECTAT(const TPoint& p) const;

private:
  void MOUSEDOWN(int32_t x, int32_t y);
  void MOUSEMOVE(int32_t x, int32_t y);
  void ENDDRAG();
  void BEGINDRAG(int32_t x, int32_t y);
  TCanvas* canvas() const;
  int32_t nodeValue(const char* name, int32_t def);
  void nodeStore(const char* name, int32_t v);
  // The view's own events may free the pad's view (a click that stops the
  // training): while one runs the view is only hidden and freed after it.
  class TViewCall;
  int32_t viewCalls_ = 0;
  TPaintPanel* retired_ = nullptr;
};
