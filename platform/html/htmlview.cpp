/*
 * Shows an HTML page in a Qt scroll area: litehtml parses, lays out and draws it, while form
 * fields and panels are widgets moved over their boxes. LoadFromString drops the old Page, builds
 * the new one, wires its fields and calls Layout, which sets the scroll ranges and calls
 * Reposition; scrolling repeats just Reposition and a repaint. Mouse events go from ViewArea to
 * Impl and on to the viewer's handlers. A handler may free the viewer or replace the page, so
 * callers hold a reference to the Page and look the viewer up by handle before they go on.
 */
#include "platform/html/htmlview.h"
#include "platform/html/html_nesting.h"
#include "platform/html/html_bidi.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/gui_textdirection.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QLineEdit>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <cstring>
#include <algorithm>
#include <deque>

#include "platform/html/html_page.h"
#include "platform/gui/gui_controlwidget.h"
#include "platform/gui/gui_winctrls.h"

using cvn_html::InputElement;
using cvn_html::Page;
using cvn_html::PanelElement;

// ---------------------------------------------------------------- THtmlPanel

struct THtmlPanel::Guard {
  // Both pointers turn null when Qt deletes the widget, as happens when the page area goes first
  // and takes its child widgets with it. Widget and HostWidget then return null.
  QPointer<QWidget> widget;
  QPointer<QWidget> area;  // the view's page area, the widget's host
};

THtmlPanel::THtmlPanel(QWidget* pageArea)
    : widget_(std::make_unique<Guard>(Guard{new QWidget(pageArea), pageArea})) {
  // Stays hidden until the page has been laid out; Layout shows the panels after Reposition has
  // given them their places.
  widget_->widget->hide();
}

QWidget* THtmlPanel::Widget() const { return widget_->widget; }

QWidget* THtmlPanel::HostWidget(TPoint& offset) const {
  offset = {0, 0};
  return widget_->area;
}

THtmlPanel::~THtmlPanel() {
  // The controls the program placed in the panel keep their widgets.
  ReleaseWidgetTree();
  // deleteLater lets an event of the widget that is still running finish first. The pointer is
  // null when the page area has already deleted its children.
  if (widget_->widget) widget_->widget->deleteLater();
}

// ---------------------------------------------------------------- the view

namespace {

class ViewArea;

// Brings a field that takes the focus into view, unless the view says not to.
class FocusFilter : public QObject {
public:
  explicit FocusFilter(THtmlViewer::Impl* d) : d_(d) {}
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  THtmlViewer::Impl* d_;
};

// Walks from the innermost element outwards to the nearest <a> that has an href; an <a> without
// one, a mere anchor, does not stop the walk. An empty result means no link, and an empty href
// reads the same way.
std::string HrefAt(const litehtml::element::const_ptr& over) {
  for (auto el = std::const_pointer_cast<litehtml::element>(over); el; el = el->parent()) {
    const char* tag = el->get_tagName();
    if (tag && !std::strcmp(tag, "a")) {
      if (const char* href = el->get_attr("href")) return href;
    }
  }
  return {};
}

// The search starts at the parent, so el itself is not considered. Null comes back both for a null
// el and for a field outside a form.
litehtml::element::ptr FormOf(litehtml::element::ptr el) {
  for (el = el ? el->parent() : nullptr; el; el = el->parent())
    if (el->get_tagName() && !std::strcmp(el->get_tagName(), "form")) return el;
  return nullptr;
}

// One positive side is enough: a block as wide as the page but with no height still has a position
// worth using.
bool HasBox(const litehtml::element::ptr& el) {
  const litehtml::position p = el->get_placement();
  return p.width > 0 || p.height > 0;
}

// The first element with a box in the subtree of el, in document order.
litehtml::element::ptr FirstBoxIn(const litehtml::element::ptr& el) {
  if (HasBox(el)) return el;
  for (size_t i = 0; i < el->get_children_count(); ++i)
    if (auto found = FirstBoxIn(el->get_child(int(i)))) return found;
  return nullptr;
}

// The vertical position of an anchor; an empty inline anchor takes the
// position of what follows it.
int AnchorY(const litehtml::element::ptr& anchor) {
  if (auto found = FirstBoxIn(anchor)) return found->get_placement().y;
  // Climbs from the anchor: at each level the siblings after el are searched, then the parent's
  // own box is the fallback. For <p><a name="x"></a>Text</p> the anchor has no box, so the text
  // after it gives the position.
  for (auto el = anchor; el->parent(); el = el->parent()) {
    auto parent = el->parent();
    bool after = false;
    for (size_t i = 0; i < parent->get_children_count(); ++i) {
      auto child = parent->get_child(int(i));
      // Siblings before el come earlier in the source and would put the view above the anchor, so
      // the search starts past el.
      if (child == el) { after = true; continue; }
      if (after)
        if (auto found = FirstBoxIn(child)) return found->get_placement().y;
    }
    if (HasBox(parent)) return parent->get_placement().y;
  }
  return 0;
}

// The page head wraps its rules in "<!--" and "-->", which litehtml's style
// parser does not skip: drop the markers inside <style> elements.
size_t FindNoCase(const std::string& s, std::string_view what, size_t from) {
  // The min keeps the start inside the string; an iterator beyond end() would be undefined.
  auto it = std::search(s.begin() + std::min(from, s.size()), s.end(), what.begin(), what.end(),
                        [](char a, char b) {
                          // tolower is undefined for negative values other than EOF, and the bytes
                          // of UTF-8 text can be negative as plain char.
                          return std::tolower(static_cast<unsigned char>(a)) ==
                                 std::tolower(static_cast<unsigned char>(b));
                        });
  return it == s.end() ? std::string::npos : size_t(it - s.begin());
}

// Copies the text and puts one space for each marker inside a style body:
// "<style><!--a{}--></style>" becomes "<style> a{} </style>". Markers elsewhere stay, since there
// they are ordinary HTML comments. A body with no closing tag runs to the end of the text.
std::string StripStyleCommentMarkers(const std::string& text) {
  size_t open = FindNoCase(text, "<style", 0);
  if (open == std::string::npos) return text;
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (open != std::string::npos) {
    const size_t bodyStart = text.find('>', open);
    // A tag that is not closed by '>' has no body to work on; the append after the loop copies the
    // rest unchanged.
    if (bodyStart == std::string::npos) break;
    size_t close = FindNoCase(text, "</style", bodyStart);
    if (close == std::string::npos) close = text.size();
    out.append(text, pos, bodyStart + 1 - pos);
    for (size_t i = bodyStart + 1; i < close;) {
      if (text.compare(i, 4, "<!--") == 0) { out += ' '; i += 4; }
      else if (text.compare(i, 3, "-->") == 0) { out += ' '; i += 3; }
      else out += text[i++];
    }
    // The closing tag is not copied yet: it goes out with the next round's append or with the last
    // one.
    pos = close;
    open = FindNoCase(text, "<style", close);
  }
  out.append(text, pos, std::string::npos);
  return out;
}

// An invalid QColor stands for "no colour": a null element, no such property, or full
// transparency. LoadFromString relies on that to go on from the root to the body, and Paint to
// fall back to the viewer's background.
QColor CssColor(const litehtml::element::ptr& el, litehtml::document_container* c) {
  if (!el) return {};
  const char* v = el->get_style_property("background-color", false, nullptr);
  if (!v) return {};
  const litehtml::web_color w = litehtml::web_color::from_string(v, c);
  if (!w.alpha) return {};
  return QColor(w.red, w.green, w.blue);
}

}  // namespace

struct THtmlViewer::Impl {
  explicit Impl(THtmlViewer* viewer);

  THtmlViewer* q;
  ViewArea* area = nullptr;
  QPointer<QWidget> areaAlive;  // an owning form may free the widget first
  std::string source;
  std::shared_ptr<Page> page;
  // hoverHref is the link last reported to OnHotSpotCovered, pressHref the one under the last left
  // press. DropPage empties both, so neither outlives its page.
  std::string hoverHref, pressHref;
  std::weak_ptr<litehtml::element> pressImage;  // the <img> under the last press
  // The page's own background; invalid when it sets none.
  QColor canvas;
  // Pairs of code and value, added at the back by PostUserMessage and taken from the front by
  // Drain.
  std::deque<std::pair<int64_t, int64_t>> messages;
  // True while a queued Drain call is pending, so that several posts in a row share one call.
  bool drainScheduled = false;
  // Made by the first Wire and used for the fields of later pages too. It has no Qt parent, so the
  // viewer's destructor deletes it.
  FocusFilter* focus = nullptr;

  void Layout();
  void Reposition();
  void DropPage();
  int MarginW() const { return q->marginWidth_; }
  int MarginH() const { return q->marginHeight_; }
  QPoint ToDoc(const QPoint& p) const;
  // A box of the page in view coordinates, as the view shows it now.
  TRect ToView(const litehtml::position& p) const;
  std::string Hover(const QPoint& viewportPos);
  // The <img> under the point of the last Hover, or nullptr.
  litehtml::element::ptr ImageAt() const;
  // A press over an image goes to OnImageMouseDown, a move over one to
  // OnImageOver, a release over the image pressed to OnImageClick; each
  // with the point inside the image.
  void ImageDown(const QPoint& viewportPos, TMouseButton button, TShiftState shift);
  void ImageOver(const QPoint& viewportPos, TShiftState shift);
  void ImageClick(const QPoint& viewportPos, TMouseButton button, TShiftState shift);
  // A push button with an onclick attribute goes to OnObjectClick.
  void ObjectClick(const std::shared_ptr<Page>& keep, InputElement* button);
  void Click(const std::string& href);
  // The top of the element whose id (or <a> whose name) is name; -1 when none.
  int AnchorTop(const std::shared_ptr<Page>& keep, const std::string& name);
  void Submit(const std::shared_ptr<Page>& keep, InputElement* trigger, bool byButton);
  void Drain();
  void ScheduleDrain();
  void Paint(QPainter& p, const QRect& rect);
  void Wire(const std::shared_ptr<Page>& pg);
  void FieldFocused(QWidget* field);
};

bool FocusFilter::eventFilter(QObject* watched, QEvent* event) {
  // The cast holds because Wire installs this filter on field widgets alone. The event is passed
  // on in every case, so the field still takes the focus as usual.
  if (event->type() == QEvent::FocusIn) d_->FieldFocused(static_cast<QWidget*>(watched));
  return false;
}

namespace {

class ViewArea : public QAbstractScrollArea {
public:
  ViewArea(THtmlViewer::Impl* d, uint64_t viewer) : d_(d), viewer_(viewer) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Without tracking Qt sends moves only while a button is held, and links would not react to
    // the pointer passing over them.
    viewport()->setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    platform::WatchTabKey();
  }

  // The viewer's handlers may free the viewer: after each of them the area
  // asks the handle registry whether the viewer still lives. While one of
  // its own events runs the area is not deleted but handed to deleteLater.
  bool Live() const { return TObject::FromHandle(viewer_) != nullptr; }
  bool Busy() const { return busy_ > 0; }
  // Counts the events now running, for as long as the object lives. Counts nest: viewportEvent
  // holds one while the mouse handler it leads to holds another. The viewer's destructor reads the
  // result through Busy.
  struct Dispatch {
    explicit Dispatch(ViewArea* area) : area_(area) { ++area_->busy_; }
    ~Dispatch() { --area_->busy_; }
    Dispatch(const Dispatch&) = delete;
    Dispatch& operator=(const Dispatch&) = delete;
    ViewArea* area_;
  };

protected:
  void paintEvent(QPaintEvent* e) override {
    if (!Live()) return;
    QPainter p(viewport());
    d_->Paint(p, e->rect());
    // Reached by the keyboard: a frame of two pixels in the page's text
    // colour inside the view's edge.
    if (focusShown_ && hasFocus()) {
      // Paint leaves the painter shifted to page coordinates, whereas the frame is measured from
      // the viewport's corner.
      p.resetTransform();
      p.setClipping(false);
      const QRect r = viewport()->rect();
      const QColor c = cvn_html::ToQColor(d_->q->DefFontColor());
      p.fillRect(QRect(r.left(), r.top(), r.width(), 2), c);
      // QRect's bottom() is the last row inside it: with a height of 100 it is 99, so bottom() - 1
      // covers rows 98 and 99.
      p.fillRect(QRect(r.left(), r.bottom() - 1, r.width(), 2), c);
      p.fillRect(QRect(r.left(), r.top(), 2, r.height()), c);
      p.fillRect(QRect(r.right() - 1, r.top(), 2, r.height()), c);
    }
  }
  void focusInEvent(QFocusEvent* e) override {
    QAbstractScrollArea::focusInEvent(e);
    if (platform::FocusByTabKey(*e)) focusShown_ = true;
    viewport()->update();
  }
  void focusOutEvent(QFocusEvent* e) override {
    QAbstractScrollArea::focusOutEvent(e);
    focusShown_ = false;
    viewport()->update();
  }
  void resizeEvent(QResizeEvent* e) override {
    QAbstractScrollArea::resizeEvent(e);
    if (Live()) d_->Layout();
  }
  void scrollContentsBy(int, int) override {
    if (!Live()) return;
    d_->Reposition();
    viewport()->update();
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (!Live()) return;
    Dispatch busy(this);
    const QPoint at = e->position().toPoint();
    // Hover comes first because ImageOver reads the element that Hover has just made litehtml look
    // up.
    d_->Hover(at);
    if (Live()) d_->ImageOver(at, ShiftOf(e));
  }
  // Each handler may free the viewer or load another page: the area asks
  // after each one whether the viewer still lives.
  void mousePressEvent(QMouseEvent* e) override {
    if (!Live()) return;
    if (focusShown_) {
      focusShown_ = false;
      viewport()->update();
    }
    Dispatch busy(this);
    const QPoint at = e->position().toPoint();
    std::string href = d_->Hover(at);
    if (!Live()) return;
    const TMouseButton button = ButtonOf(e);
    const TShiftState shift = ShiftOf(e);
    // A left press alone starts a link click, while the image under the press is kept for any
    // button, as ImageClick reports them all.
    if (e->button() == Qt::LeftButton) d_->pressHref = std::move(href);
    d_->pressImage = d_->ImageAt();
    if (d_->q->OnMouseDown) {
      d_->q->OnMouseDown(d_->q, button, shift, at.x(), at.y());
      if (!Live()) return;
    }
    d_->ImageDown(at, button, shift);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (!Live()) return;
    Dispatch busy(this);
    const QPoint at = e->position().toPoint();
    const std::string href = d_->Hover(at);
    if (!Live()) return;
    d_->ImageClick(at, ButtonOf(e), ShiftOf(e));
    if (!Live() || e->button() != Qt::LeftButton) return;
    // The exchange spends the press, so one press follows a link at most once. If OnImageClick has
    // loaded another page, DropPage has emptied pressHref, and the link under the release is not
    // followed.
    const std::string pressed = std::exchange(d_->pressHref, std::string());
    if (!href.empty() && href == pressed) d_->Click(href);
  }
  static TMouseButton ButtonOf(const QMouseEvent* e) {
    return e->button() == Qt::RightButton    ? mbRight
           : e->button() == Qt::MiddleButton ? mbMiddle
                                             : mbLeft;
  }
  // The modifier keys come from the event and the button bits from the buttons held after it: on a
  // press the pressed button is in the set, on a release the released one is already gone.
  static TShiftState ShiftOf(const QMouseEvent* e) {
    TShiftState shift = 0;
    const Qt::KeyboardModifiers mods = e->modifiers();
    if (mods & Qt::ShiftModifier) shift |= ssShift;
    if (mods & Qt::ControlModifier) shift |= ssCtrl;
    if (mods & Qt::AltModifier) shift |= ssAlt;
    if (mods & Qt::MetaModifier) shift |= ssMeta;
    if (e->buttons() & Qt::LeftButton) shift |= ssLeft;
    if (e->buttons() & Qt::RightButton) shift |= ssRight;
    if (e->buttons() & Qt::MiddleButton) shift |= ssMiddle;
    return shift;
  }
  bool viewportEvent(QEvent* e) override {
    Dispatch busy(this);
    // A point far off the page has no link under it, so Hover resets the cursor and reports the
    // end of a hovered link. The Dispatch above keeps the area for the base call even if that
    // handler frees the viewer.
    if (e->type() == QEvent::Leave && Live()) d_->Hover(QPoint(-1000000, -1000000));
    return QAbstractScrollArea::viewportEvent(e);
  }

private:
  THtmlViewer::Impl* d_;
  uint64_t viewer_;  // the viewer's handle
  int busy_ = 0;
  bool focusShown_ = false;  // the focus came by Tab since the last mouse press
};

// Parses a master sheet once per distinct text, as pages with the same fonts and colours produce
// the same sheet.
std::shared_ptr<litehtml::context> ContextFor(const std::string& sheet) {
  static std::map<std::string, std::shared_ptr<litehtml::context>> cache;
  auto it = cache.find(sheet);
  if (it != cache.end()) return it->second;
  // The cache holds up to nine sheets; a tenth different one empties it before it is added.
  if (cache.size() > 8) cache.clear();  // pages keep their own reference
  auto ctx = std::make_shared<litehtml::context>();
  ctx->load_master_stylesheet(sheet.c_str());
  cache.emplace(sheet, ctx);
  return ctx;
}

}  // namespace

THtmlViewer::Impl::Impl(THtmlViewer* viewer)
    : q(viewer), area(new ViewArea(this, viewer->Handle())) {
  areaAlive = area;
}

// Scrolls just far enough to show the field with a margin beside it. With a margin of 8 a field at
// -30 in a view scrolled to 200 gives 200 - 30 - 8 = 162. A field whose top and bottom are both in
// view moves nothing.
void THtmlViewer::Impl::FieldFocused(QWidget* field) {
  if (q->noFocusScroll_) return;
  const int top = field->y(), bottom = field->y() + field->height();
  const int height = area->viewport()->height();
  QScrollBar* bar = area->verticalScrollBar();
  if (top < 0) bar->setValue(bar->value() + top - MarginH());
  else if (bottom > height) bar->setValue(bar->value() + bottom - height + MarginH());
}

// litehtml's coordinates start inside the margins: with a margin of 8 and the bar at 100, view row
// 50 is page row 142. ToView is the way back.
QPoint THtmlViewer::Impl::ToDoc(const QPoint& p) const {
  return QPoint(p.x() - MarginW() + area->horizontalScrollBar()->value(),
                p.y() - MarginH() + area->verticalScrollBar()->value());
}

TRect THtmlViewer::Impl::ToView(const litehtml::position& p) const {
  const int x = p.x + MarginW() - area->horizontalScrollBar()->value();
  const int y = p.y + MarginH() - area->verticalScrollBar()->value();
  return TRect{x, y, x + p.width, y + p.height};
}

void THtmlViewer::Impl::Layout() {
  if (!page || !page->doc) return;
  // This is the viewport's size as if no bar were shown, so a bar that comes or goes does not
  // alter the result, and the resize it causes lays out to the same sizes again.
  const QSize max = area->maximumViewportSize();
  const int vbar = area->verticalScrollBar()->sizeHint().width();
  const int hbar = q->scrollBars_ ? area->horizontalScrollBar()->sizeHint().height() : 0;
  const int full = std::max(1, max.width() - 2 * MarginW());
  const int narrow = std::max(1, full - vbar);
  page->clientHeight = max.height();
  // The page's size with its margins, and whether it is wider than the
  // view beside (or without) the vertical bar.
  int docW = 0, docH = 0;
  bool wide = false;
  // In a view 800 wide with margins of 8 and a bar of 16, the page is given 768. It counts as wide
  // from 777 on, as 777 + 8 exceeds 800 - 16, so up to 8 pixels of excess bring no bar.
  const auto render = [&](int width, int besideBar) {
    page->clientWidth = width;
    page->doc->render(width);
    docW = page->doc->width() + 2 * MarginW();
    docH = page->doc->height() + 2 * MarginH();
    // Wide when the page runs on past the view's edge; one that ends in its
    // right margin (a table laid out a pixel wider than it was given, as
    // the layout rounds its columns) shows whole without a bar across.
    wide = page->doc->width() + MarginW() > max.width() - besideBar;
  };
  // Lay out beside the scroll bar first (pages are mostly taller than the
  // view) and again at the full width only when the page turns out to fit;
  // a page wider than the view (a score of long bars) gets a horizontal bar
  // too, which takes its height from the view.
  render(narrow, vbar);
  // A wide page must also fit above the horizontal bar. Equal widths would only repeat the same
  // layout, so they are skipped.
  if (docH <= max.height() - (wide ? hbar : 0) && narrow != full) {
    render(full, 0);
    // At the full width the page can still turn out wide; if the horizontal bar then takes the
    // room it needed, the vertical bar is required after all and the narrow layout comes back.
    if (wide && docH > max.height() - hbar) render(narrow, vbar);
  }
  // The last layout's lines in reading order where a piece may read right
  // to left: in a right-to-left interface, or on a page with such text.
  page->lineOrder = platform::RightToLeftInterface() || page->rightToLeftText
                        ? cvn_html::OrderLines(page->doc, platform::RightToLeftInterface())
                        : cvn_html::LineOrder{};
  const int viewH = std::max(1, max.height() - (wide ? hbar : 0));
  const int vrange = std::max(0, docH - viewH);
  QScrollBar* bar = area->verticalScrollBar();
  bar->setPageStep(viewH);
  bar->setSingleStep(20);
  bar->setRange(0, vrange);
  // Needs vrange, which tells whether the vertical bar takes its width from the view.
  const int viewW = std::max(1, max.width() - (vrange > 0 ? vbar : 0));
  QScrollBar* across = area->horizontalScrollBar();
  across->setPageStep(viewW);
  across->setSingleStep(20);
  // A page that runs only into its right margin is not wide, and gets no range across even where
  // docW is larger than viewW.
  across->setRange(0, wide ? std::max(0, docW - viewW) : 0);
  // Needed even when no bar has moved, since the new layout may have moved the boxes under the
  // fields and panels.
  Reposition();
  area->viewport()->update();
  if (!page->panelsAnnounced) {
    // Set before the handlers run: one that changes a margin or the size comes back into Layout,
    // and the panels must not be announced twice.
    page->panelsAnnounced = true;
    auto keep = page;
    for (const auto& el : keep->panels) {
      // A handler that loads another page or frees the viewer marks this page dead. keep still
      // holds the list being walked, but q may be gone, so the loop ends without touching it.
      if (keep->dead) break;
      el->panel->SetVisible(true);
      if (q->OnPanelCreate) q->OnPanelCreate(q, el->name, el->type, el->src, el->panel);
    }
  }
}

void THtmlViewer::Impl::Reposition() {
  if (!page || !page->doc) return;
  const int dx = MarginW() - area->horizontalScrollBar()->value();
  const int dy = MarginH() - area->verticalScrollBar()->value();
  for (const auto& el : page->inputs) {
    if (!el->widget) continue;
    const litehtml::position p = el->get_placement();
    // The layout gives the position alone; the widget keeps its own size.
    el->widget->setGeometry(p.x + dx, p.y + dy, el->widget->width(), el->widget->height());
    // A field that the style hides, or whose box has no width, must not show at a stale or empty
    // place.
    el->widget->setVisible(el->is_visible() && p.width > 0);
  }
  for (const auto& el : page->panels) {
    const litehtml::position p = el->get_placement();
    el->panel->SetBounds(p.x + dx, p.y + dy, el->panel->Width(), el->panel->Height());
  }
}

void THtmlViewer::Impl::DropPage() {
  if (!page) return;
  // The page leaves Impl before any handler runs, so a handler that comes back in finds no page to
  // work on. old keeps the elements and panels until the end of this function.
  std::shared_ptr<Page> old = std::move(page);
  // Stops whatever still holds this page: the panel loop in Layout, Submit and ObjectClick, and
  // the image requests of Page::Image.
  old->dead = true;
  for (const auto& el : old->inputs)
    if (el->widget) el->widget->hide();
  // OnPanelDestroy answers OnPanelCreate, so a page dropped before its panels were announced does
  // not call it.
  if (old->panelsAnnounced) {
    for (const auto& el : old->panels)
      if (q->OnPanelDestroy) q->OnPanelDestroy(q, el->panel);
  }
  for (const auto& el : old->panels) el->panel->SetVisible(false);
  hoverHref.clear();
  pressHref.clear();
}

// Updates the element under the pointer, the cursor and hoverHref, and returns the link at that
// point. OnHotSpotCovered runs on a change alone, with an empty string when a link is left. Since
// it may free the viewer, callers check that before going on.
std::string THtmlViewer::Impl::Hover(const QPoint& viewportPos) {
  std::string href;
  auto keep = page;
  if (keep && keep->doc) {
    const QPoint p = ToDoc(viewportPos);
    litehtml::position::vector redraw;
    // A hover rule may change fonts: lay the page out again.
    if (keep->doc->on_mouse_over(p.x(), p.y(), viewportPos.x(), viewportPos.y(), redraw)) Layout();
    href = HrefAt(keep->doc->get_over_element());
  }
  area->viewport()->setCursor(!href.empty() ? Qt::PointingHandCursor
                              : q->cursor_ == crIBeam ? Qt::IBeamCursor
                                                      : Qt::ArrowCursor);
  if (href != hoverHref) {
    hoverHref = href;
    // The handler may free the viewer: nothing of it is touched after.
    if (q->OnHotSpotCovered) q->OnHotSpotCovered(q, href);
  }
  return href;
}

// Answers for the point given to the last Hover, so Hover has to run first. The nearest <img>
// decides: if it has no src, the result is null and outer elements are not tried.
litehtml::element::ptr THtmlViewer::Impl::ImageAt() const {
  if (!page || !page->doc) return nullptr;
  auto over = std::const_pointer_cast<litehtml::element>(page->doc->get_over_element());
  for (auto el = over; el; el = el->parent()) {
    const char* tag = el->get_tagName();
    if (tag && !std::strcmp(tag, "img")) return el->get_attr("src") ? el : nullptr;
  }
  return nullptr;
}

void THtmlViewer::Impl::ImageDown(const QPoint& viewportPos, TMouseButton button,
                                  TShiftState shift) {
  auto keep = page;
  const litehtml::element::ptr img = ImageAt();
  if (!img || !q->OnImageMouseDown) return;
  // The handler gets the point counted from the image's corner: for an image at page x 100, a
  // press at view x 130 with a margin of 8 and no scrolling is 122 on the page and 22 in the
  // image.
  const QPoint p = ToDoc(viewportPos);
  const litehtml::position at = img->get_placement();
  // The handler may free the viewer: nothing of it is touched after.
  q->OnImageMouseDown(q, img->get_attr("src"), button, shift, p.x() - at.x, p.y() - at.y);
}

void THtmlViewer::Impl::ImageOver(const QPoint& viewportPos, TShiftState shift) {
  auto keep = page;
  const litehtml::element::ptr img = ImageAt();
  if (!img || !q->OnImageOver) return;
  const QPoint p = ToDoc(viewportPos);
  const litehtml::position at = img->get_placement();
  q->OnImageOver(q, img->get_attr("src"), shift, p.x() - at.x, p.y() - at.y);
}

void THtmlViewer::Impl::ImageClick(const QPoint& viewportPos, TMouseButton button,
                                   TShiftState shift) {
  auto keep = page;
  // Taken and cleared whatever happens next, so a press serves one release. lock() gives null when
  // the pressed image's page is gone, and null matches no image.
  const litehtml::element::ptr pressed = std::exchange(pressImage, {}).lock();
  const litehtml::element::ptr img = ImageAt();
  if (!img || img != pressed || !q->OnImageClick) return;
  const QPoint p = ToDoc(viewportPos);
  const litehtml::position at = img->get_placement();
  q->OnImageClick(q, img->get_attr("src"), button, shift, p.x() - at.x, p.y() - at.y);
}

void THtmlViewer::Impl::ObjectClick(const std::shared_ptr<Page>& keep, InputElement* button) {
  // Calls for a page that has been replaced are dropped, as its buttons no longer belong to what
  // the view shows.
  if (!keep || keep->dead || page != keep || !q->OnObjectClick) return;
  const char* onClick = button->get_attr("onclick");
  if (!onClick) return;
  const char* name = button->get_attr("name");
  const THtmlFormControl control{name ? name : "", button->attrs, button->widget.data()};
  // The handler may free the viewer or load another page.
  q->OnObjectClick(q, control, onClick);
}

void THtmlViewer::Impl::Click(const std::string& href) {
  auto keep = page;
  bool handled = false;
  const uint64_t self = q->Handle();
  if (q->OnHotSpotClick) q->OnHotSpotClick(q, href, handled);
  // Has to come before the next test: page is a member of Impl, which goes together with the
  // viewer.
  if (!TObject::FromHandle(self)) return;  // the handler freed the viewer
  // What remains is a link within the page that the handler left alone. A bare "#" names no anchor
  // and is ignored.
  if (handled || page != keep || !keep || !keep->doc || href.size() < 2 || href[0] != '#') return;
  const int y = AnchorTop(keep, href.substr(1));
  // The jump is posted, not made here: LMUSER moves the bar for code 1 once the event loop runs
  // Drain.
  if (y >= 0) q->PostUserMessage(1, y);
}

int THtmlViewer::Impl::AnchorTop(const std::shared_ptr<Page>& keep, const std::string& name) {
  if (!keep || !keep->doc || name.empty()) return -1;
  // The name goes between quotes in a selector, where a quote or a backslash would change what the
  // selector means. Such a name counts as not found.
  if (name.find('"') != std::string::npos || name.find('\\') != std::string::npos) return -1;
  auto root = keep->doc->root();
  litehtml::element::ptr anchor = root->select_one("[id=\"" + name + "\"]");
  if (!anchor) anchor = root->select_one("a[name=\"" + name + "\"]");
  // Positions are raised to at least 0, which leaves -1 to mean "not found" alone.
  return anchor ? std::max(0, AnchorY(anchor)) : -1;
}

// Collects the named fields that share the trigger's form, in the order of the page's inputs, and
// hands them to OnFormSubmit. The triggering submit button is sent only when it was clicked; Enter
// in a line edit sends no button.
void THtmlViewer::Impl::Submit(const std::shared_ptr<Page>& keep, InputElement* trigger,
                               bool byButton) {
  if (!keep || keep->dead || page != keep) return;
  auto form = FormOf(trigger->shared_from_this());
  if (!form) return;
  THtmlFormResults results;
  for (const auto& el : keep->inputs) {
    if (FormOf(el) != form) continue;
    const char* name = el->get_attr("name");
    if (!name || !*name) continue;
    if (el->type == "submit") {
      if (byButton && el.get() == trigger) {
        const char* value = el->get_attr("value");
        // A clicked submit button without a value attribute is sent as "Submit".
        results.emplace_back(name, value ? value : "Submit");
      }
    } else if (el->type == "hidden") {
      const char* value = el->get_attr("value");
      // A hidden field sends the value attribute from the page, whereas a line edit sends what it
      // holds now.
      results.emplace_back(name, value ? value : "");
    } else if (auto* edit = qobject_cast<QLineEdit*>(el->widget.data())) {
      results.emplace_back(name, edit->text().toStdString());
    }
  }
  auto attr = [&](const char* n) {
    const char* v = form->get_attr(n);
    return std::string(v ? v : "");
  };
  const std::string action = attr("action"), target = attr("target"), enctype = attr("enctype"),
                    method = attr("method");
  if (q->OnFormSubmit) q->OnFormSubmit(q, action, target, enctype, method, results);
}

void THtmlViewer::Impl::Wire(const std::shared_ptr<Page>& pg) {
  // The connections last as long as the widgets. A strong reference in them would hold the page
  // for that time too, and the weak one lets an old page go.
  std::weak_ptr<Page> weak = pg;
  if (!focus) focus = new FocusFilter(this);
  for (const auto& el : pg->inputs) {
    InputElement* raw = el.get();
    if (el->widget) el->widget->installEventFilter(focus);
    if (auto* b = qobject_cast<QPushButton*>(el->widget.data())) {
      const uint64_t self = q->Handle();
      QObject::connect(b, &QPushButton::clicked, b, [this, weak, raw, self] {
        auto keep = weak.lock();
        // raw points to an element the page owns, so it may be used only after the page has been
        // locked.
        if (!keep) return;
        ObjectClick(keep, raw);
        if (!TObject::FromHandle(self)) return;  // the handler freed the viewer
        // ObjectClick may have loaded another page; Submit then sees that keep is no longer the
        // current page and does nothing.
        if (raw->type == "submit") Submit(keep, raw, true);
      });
    } else if (auto* e = qobject_cast<QLineEdit*>(el->widget.data())) {
      QObject::connect(e, &QLineEdit::returnPressed, e, [this, weak, raw] {
        if (auto keep = weak.lock()) Submit(keep, raw, false);
      });
    }
  }
}

void THtmlViewer::Impl::Paint(QPainter& p, const QRect& rect) {
  // Filled before the translate, because rect is in viewport coordinates.
  p.fillRect(rect, canvas.isValid() ? canvas : cvn_html::ToQColor(q->defBackground_));
  auto keep = page;
  if (!keep || !keep->doc) return;
  const int vpos = area->verticalScrollBar()->value();
  const int hpos = area->horizontalScrollBar()->value();
  p.translate(MarginW() - hpos, MarginH() - vpos);
  // The dirty rectangle in page coordinates: with a margin of 8 and the bar at 100, view row 0 is
  // page row 92. litehtml is told to draw what touches it.
  const litehtml::position clip(rect.x() - MarginW() + hpos, rect.y() - MarginH() + vpos,
                                rect.width(), rect.height());
  cvn_html::SetClipPainter(&p);
  keep->doc->draw(reinterpret_cast<litehtml::uint_ptr>(&p), 0, 0, &clip);
  // The painter is a local of paintEvent, so the pointer must not stay behind after the pass.
  cvn_html::SetClipPainter(nullptr);
}

void THtmlViewer::Impl::Drain() {
  // Cleared before the handlers run, so that a message posted by one of them schedules the next
  // pass.
  drainScheduled = false;
  // Only the messages posted before this pass run in it.
  const uint64_t self = q->Handle();
  // The count is taken now, which leaves messages added during the pass for a later one. The
  // empty() test below covers a handler that runs an event loop, in which another Drain may take
  // the rest.
  size_t n = messages.size();
  while (n-- > 0 && !messages.empty()) {
    const auto [code, value] = messages.front();
    // Removed before LMUSER runs, as that may add to the queue or free it along with the viewer;
    // code and value are copies.
    messages.pop_front();
    q->LMUSER(code, value);
    if (!TObject::FromHandle(self)) return;  // the handler freed the viewer
  }
  if (!messages.empty() && !drainScheduled) ScheduleDrain();
}

void THtmlViewer::Impl::ScheduleDrain() {
  drainScheduled = true;
  const uint64_t self = q->Handle();
  ViewArea* view = area;
  // The area is the call's context, so Qt drops the call if the area is deleted first. The area
  // can also outlive the viewer until its deleteLater runs, hence the handle test inside.
  QMetaObject::invokeMethod(
      area,
      [this, self, view] {
        if (!TObject::FromHandle(self)) return;
        // Marks the area busy, so a viewer freed by a message handler leaves the area to
        // deleteLater instead of deleting it under this call.
        ViewArea::Dispatch busy(view);
        Drain();
      },
      Qt::QueuedConnection);
}

// ---------------------------------------------------------------- THtmlViewer

THtmlViewer::THtmlViewer(TComponent* owner) : TControl(owner), d(std::make_unique<Impl>(this)) {
  SetBorderStyle(borderStyle_);
}

THtmlViewer::~THtmlViewer() {
  // Controls placed on the view keep their widgets; the view leaves its
  // parent while its widget is still there.
  ReleaseWidgetTree();
  if (!d->areaAlive) {
    // The widget went before the view; free only what is left of the page.
    if (d->page) d->page->dead = true;
    d->page.reset();
    delete d->focus;
    return;
  }
  d->DropPage();
  if (d->area->Busy()) {
    // Freed from a handler of one of the area's own events: the area goes
    // once that event is done.
    d->area->hide();
    d->area->deleteLater();
  } else {
    delete d->area;
  }
  // Qt takes a deleted filter off the widgets it watched, so fields that outlive this point are
  // not affected.
  delete d->focus;
}

QWidget* THtmlViewer::Widget() const { return d->areaAlive.data(); }

void THtmlViewer::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  const QSize before = d->areaAlive ? d->area->size() : QSize();
  TControl::SetBounds(left, top, width, height);
  // A hidden widget gets its resize event only when shown; lay out now.
  if (d->areaAlive && !d->area->isVisible() && before != d->area->size()) d->Layout();
}

namespace {
// A static inside a function is built on first use, so the hook can be set while other statics are
// still being set up.
std::function<void(const std::string&)>& HtmlLogHook() {
  static std::function<void(const std::string&)> hook;
  return hook;
}
}  // namespace

// One hook serves every viewer in the program; an empty function turns the messages off.
void SetHtmlLogHook(std::function<void(const std::string& line)> hook) { HtmlLogHook() = std::move(hook); }

void THtmlViewer::LoadFromString(const std::string& text, const std::string& base) {
  (void)base;
  d->source = text;
  d->DropPage();
  auto pg = std::make_shared<Page>();
  pg->viewer = this;
  pg->viewport = d->area->viewport();
  pg->defFontName = defFontName_;
  // Points to pixels at 96 dots per inch, rounded down: 12 points give 16 pixels, 10 points give
  // 13.
  pg->defFontPx = defFontSize_ * 96 / 72;
  pg->fieldFont = QFont(cvn_html::InstalledFamily(QString::fromStdString(defFontName_)));
  // Fields use 13/16 of the text size, so 16 pixels become 13, but no less than 8.
  pg->fieldFont.setPixelSize(std::max(8, pg->defFontPx * 13 / 16));
  pg->context = ContextFor(
      cvn_html::MasterStyleSheet(defFontName_, pg->defFontPx, defFontColor_, defHotSpotColor_));
  pg->container = std::make_unique<cvn_html::Container>(pg.get());
  const QSize max = d->area->maximumViewportSize();
  // Parsing comes before the first Layout, so the page gets a size here; Layout sets both values
  // again.
  pg->clientWidth = std::max(1, max.width() - 2 * marginWidth_);
  pg->clientHeight = max.height();
  // Made current before parsing, so that a load started by a handler during the parse replaces it
  // and the test after the parse can tell.
  d->page = pg;
  // The new page has no document yet, so the Reposition that a moving bar sets off returns at
  // once.
  d->area->verticalScrollBar()->setValue(0);
  d->area->horizontalScrollBar()->setValue(0);
  // litehtml gets the cut text, while DocumentSource keeps returning the text as it was passed in.
  const cvn_html::TNestingCut cut = cvn_html::CutToParsedDepth(StripStyleCommentMarkers(text));
  if (HtmlLogHook()) {
    const std::string of = " of " + std::to_string(text.size());
    if (cut.Plain)
      HtmlLogHook()("HTML view: elements nested deeper than " + std::to_string(cvn_html::kMaxNesting) +
                    " levels that cutting cannot bring within them, in " + std::to_string(text.size()) +
                    " bytes: the page is shown as plain text");
    else if (cut.Cut > 0)
      HtmlLogHook()("HTML view: " + std::to_string(cut.Cut) + " element(s) nested deeper than " +
                    std::to_string(cut.Depth) + " levels cut, the first at byte " +
                    std::to_string(cut.FirstCut) + of);
    if (!cut.Plain && cut.Crowded > 0)
      HtmlLogHook()("HTML view: " + std::to_string(cut.Crowded) + " element(s) or text(s) past " +
                    std::to_string(cvn_html::kMaxChildren) + " below one element, " +
                    std::to_string(cvn_html::kMaxElements) +
                    " on the page or the levels a page lays out cut, the first at byte " +
                    std::to_string(cut.FirstCrowded) + of);
    if (!cut.Plain && cut.Attributes > 0)
      HtmlLogHook()("HTML view: " + std::to_string(cut.Attributes) + " attribute(s) past " +
                    std::to_string(cvn_html::kMaxAttributes) +
                    " of one element cut, the first at byte " + std::to_string(cut.FirstAttribute) + of);
  }
  pg->doc = litehtml::document::createFromUTF8(cut.Text.c_str(), pg->container.get(),
                                               pg->context.get());
  if (d->page != pg) return;  // an image handler loaded another page
  d->canvas = QColor();
  if (pg->doc && pg->doc->root()) {
    auto root = pg->doc->root();
    // The root element's background comes first and the body's is the fallback. Paint fills the
    // whole view with it, margins included.
    d->canvas = CssColor(root, pg->container.get());
    if (!d->canvas.isValid()) d->canvas = CssColor(root->select_one("body"), pg->container.get());
  }
  d->Wire(pg);
  // Comes last, because OnPanelCreate handlers run from it and may replace the page or free the
  // viewer.
  d->Layout();
}

const std::string& THtmlViewer::DocumentSource() const { return d->source; }

int32_t THtmlViewer::VScrollBarPosition() const { return d->area->verticalScrollBar()->value(); }

void THtmlViewer::SetVScrollBarPosition(int32_t position) {
  QScrollBar* bar = d->area->verticalScrollBar();
  bar->setValue(std::clamp(position, 0, bar->maximum()));
}

// Takes the name with or without its "#". An unknown name changes nothing, not even the focus
// setting; keepInView stops a field that takes the focus later from scrolling the view away.
void THtmlViewer::POSITIONTO(const std::string& anchor, bool keepInView) {
  const std::string name = anchor.starts_with('#') ? anchor.substr(1) : anchor;
  const int y = d->AnchorTop(d->page, name);
  if (y < 0) return;
  if (keepInView) SetNoFocusScroll(true);
  SetVScrollBarPosition(y);
  Invalidate();
}

int32_t THtmlViewer::VScrollBarRange() const { return d->area->verticalScrollBar()->maximum(); }

int32_t THtmlViewer::HScrollBarPosition() const { return d->area->horizontalScrollBar()->value(); }

void THtmlViewer::SetHScrollBarPosition(int32_t position) {
  QScrollBar* bar = d->area->horizontalScrollBar();
  bar->setValue(std::clamp(position, 0, bar->maximum()));
}

int32_t THtmlViewer::HScrollBarRange() const { return d->area->horizontalScrollBar()->maximum(); }

int32_t THtmlViewer::ViewportWidth() const { return d->area->viewport()->width(); }
int32_t THtmlViewer::ViewportHeight() const { return d->area->viewport()->height(); }

int32_t THtmlViewer::PageWidth(int32_t viewWidth) const {
  // As Layout lays a page out that is taller than the view.
  const int vbar = d->area->verticalScrollBar()->sizeHint().width();
  // A view 800 wide with a frame of 1, margins of 8 and a bar of 16 gives 800 - 2 - 16 - 16 = 766.
  return std::max(1, viewWidth - 2 * d->area->frameWidth() - 2 * marginWidth_ - vbar);
}

void THtmlViewer::SetDefBackground(TColor c) {
  defBackground_ = c;
  d->area->viewport()->update();
}

void THtmlViewer::SetMarginWidth(int32_t px) {
  marginWidth_ = std::max(0, px);
  d->Layout();
}

void THtmlViewer::SetMarginHeight(int32_t px) {
  marginHeight_ = std::max(0, px);
  d->Layout();
}

void THtmlViewer::SetBorderStyle(TBorderStyle s) {
  borderStyle_ = s;
  d->area->setFrameShape(s == bsNone ? QFrame::NoFrame : QFrame::StyledPanel);
}

void THtmlViewer::SetScrollBars(bool on) {
  if (on == scrollBars_) return;
  // With the bars off the ranges are still set by Layout, so the program can scroll; the
  // horizontal bar just takes no height there.
  scrollBars_ = on;
  d->area->setVerticalScrollBarPolicy(on ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  d->area->setHorizontalScrollBarPolicy(on ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  d->Layout();
}

void THtmlViewer::SetCursor(TCursor c) {
  cursor_ = c;
  d->area->viewport()->setCursor(c == crIBeam ? Qt::IBeamCursor
                                 : c == crHandPoint ? Qt::PointingHandCursor
                                                    : Qt::ArrowCursor);
}

void THtmlViewer::SetFocus() {
  if (CanFocus()) d->area->setFocus(Qt::OtherFocusReason);
}

bool THtmlViewer::CanFocus() const { return d->area->isEnabled() && d->area->isVisible(); }
// Paints before it returns, whereas Invalidate asks for a paint that the event loop does later,
// joined with others.
void THtmlViewer::Repaint() { d->area->viewport()->repaint(); }
void THtmlViewer::Invalidate() { d->area->viewport()->update(); }

// The list holds plain widget pointers and is meant for use while this page is loaded. Control is
// null for a field that has no widget, which FocusFormControl and FormControlClassName allow for.
std::vector<THtmlFormControl> THtmlViewer::FormControls() const {
  std::vector<THtmlFormControl> list;
  if (!d->page) return list;
  for (const auto& el : d->page->inputs) {
    const char* name = el->get_attr("name");
    list.push_back({name ? name : "", el->attrs, el->widget.data()});
  }
  return list;
}

TRect THtmlViewer::LinkRect(const std::string& what) const {
  auto keep = d->page;
  if (!keep || !keep->doc || !keep->doc->root()) return {};
  for (const auto& el : keep->doc->root()->select_all("a")) {
    const char* href = el->get_attr("href");
    litehtml::tstring text;
    el->get_text(text);
    // what has to equal the whole href or the whole text of the link. A match without a box is
    // passed over in favour of a later one.
    if (!(href && what == href) && text != what) continue;
    if (auto box = FirstBoxIn(el)) return d->ToView(box->get_placement());
  }
  return {};
}

namespace {
// The text pieces of the page in the order of its source, a blank as " ".
void TextPieces(const litehtml::element::ptr& el,
                std::vector<std::pair<litehtml::element::ptr, std::string>>& out) {
  if (el->get_children_count() == 0) {
    // Childless elements that are not text, such as pictures, add nothing, so the words on both
    // sides of them follow each other directly.
    if (el->get_display() != litehtml::display_inline_text) return;
    litehtml::tstring t;
    el->get_text(t);
    out.emplace_back(el, el->is_white_space() ? std::string(" ") : t);
    return;
  }
  for (size_t i = 0; i < el->get_children_count(); ++i) TextPieces(el->get_child(int(i)), out);
}
}  // namespace

TRect THtmlViewer::TextRect(const std::string& text) const {
  auto keep = d->page;
  if (!keep || !keep->doc || !keep->doc->root() || text.empty()) return {};
  std::vector<std::pair<litehtml::element::ptr, std::string>> pieces;
  TextPieces(keep->doc->root(), pieces);
  for (size_t i = 0; i < pieces.size(); ++i) {
    // A start has to be a visible word, which also makes sure box is set before it is returned.
    if (pieces[i].first->is_white_space() || !HasBox(pieces[i].first)) continue;
    // The pieces from here on while they spell the beginning of the text.
    std::string spelt;
    litehtml::position box;
    bool any = false;
    // Goes on while text begins with what is spelt so far plus the next piece. For "New game" the
    // pieces "New", " " and "game" match in turn; "New ga" is not found, as pieces are compared
    // whole.
    for (size_t j = i; j < pieces.size() && text.compare(0, spelt.size() + pieces[j].second.size(),
                                                         spelt + pieces[j].second) == 0;
         ++j) {
      spelt += pieces[j].second;
      if (!pieces[j].first->is_white_space() && HasBox(pieces[j].first)) {
        const litehtml::position at = pieces[j].first->get_placement();
        if (!any) {
          box = at;
        } else {
          // The box grows to cover the pieces found so far, so a text broken over two lines gives
          // one rectangle around both.
          const int left = std::min(box.left(), at.left()), top = std::min(box.top(), at.top());
          const int right = std::max(box.right(), at.right()),
                    bottom = std::max(box.bottom(), at.bottom());
          box = litehtml::position(left, top, right - left, bottom - top);
        }
        any = true;
      }
      if (spelt == text) return d->ToView(box);
    }
  }
  return {};
}

TRect THtmlViewer::ImageRect(const std::string& prefix) const {
  auto keep = d->page;
  if (!keep || !keep->doc || !keep->doc->root()) return {};
  for (const auto& el : keep->doc->root()->select_all("img")) {
    const char* src = el->get_attr("src");
    // src is compared by its beginning, and an empty prefix matches the first picture that has a
    // box.
    if (src && std::string_view(src).starts_with(prefix) && HasBox(el))
      return d->ToView(el->get_placement());
  }
  return {};
}

// Does not call LMUSER itself, even for the first message: the queue is worked off from the event
// loop.
void THtmlViewer::PostUserMessage(int64_t code, int64_t value) {
  d->messages.emplace_back(code, value);
  if (!d->drainScheduled) d->ScheduleDrain();
}

void THtmlViewer::LMUSER(int64_t code, int64_t value) {
  if (code == 1) {
    SetNoFocusScroll(true);
    // Clamped before the cast, since a value past 32 bits would otherwise turn into some other
    // position.
    SetVScrollBarPosition(static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)));
    Invalidate();
  } else if (code >= 2 && code <= 10) {
    // Counts down one per Drain pass: code 3 is posted as 2, then as 1, and only then scrolls. A
    // higher code thus lets more queued events run before the jump.
    PostUserMessage(code - 1, value);
  } else if (code == 15) {
    PostUserMessage(16, value);
  } else if (code == 16) {
    Invalidate();
  } else if (code == 90) {
    if (CanFocus()) SetFocus();
  }
}

void THtmlViewer::LOADFROMSTRING2(const std::string& text) { LoadFromString(text); }

// Makes the view as tall as its page: the scroll range is the part of the page that does not fit.
// A height of 300 with a range of 120 and an extra of 10 gives 430, or 400 under a maximum of 400.
void HVFITHEIGHT(THtmlViewer* viewer, int32_t extra, int32_t minHeight, int32_t maxHeight) {
  if (!viewer) return;
  const uint64_t self = viewer->Handle();
  if (QCoreApplication::instance() && !platform::Application().DisplayLost()) {
    // Lets pending resizes and posted messages finish, so the range read below belongs to the
    // current layout. Handlers can run here, hence the handle test after it.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
  if (!TObject::FromHandle(self)) return;  // a handler freed the view
  const int64_t grow = int64_t(viewer->VScrollBarRange()) + extra;
  if (grow == 0) return;
  int64_t h = std::max<int64_t>(viewer->Height() + grow, minHeight);
  // Applied after the minimum, so the maximum wins when the two conflict.
  h = std::min<int64_t>(h, maxHeight);
  const int32_t height = static_cast<int32_t>(h);
  const TAlign a = viewer->Align();
  // A view aligned left, right or to the client area takes its height from its parent, so the
  // parent is resized for it.
  TControl* target = a == alLeft || a == alRight || a == alClient ? viewer->Parent() : viewer;
  if (target && target->Height() != height) target->SetHeight(height);
}

bool FocusFormControl(const THtmlFormControl& control) {
  QWidget* w = control.Control;
  if (!w || !w->isEnabled() || !w->isVisible() || w->focusPolicy() == Qt::NoFocus) return false;
  w->setFocus(Qt::OtherFocusReason);
  return true;
}

std::string FormControlClassName(const THtmlFormControl& control) {
  return control.Control ? control.Control->metaObject()->className() : std::string();
}

// ---------------------------------------------------------------- Page

const QImage* Page::Image(const std::string& src) {
  auto it = images.find(src);
  // A picture that got no answer is stored as a null image, so each src is asked for once per
  // page, however often it is drawn.
  if (it != images.end()) return &it->second;
  QImage img;
  // A dropped page must not ask: its viewer may be gone.
  if (!dead && viewer && viewer->OnImageRequest)
    img = cvn_html::DecodeImage(viewer->OnImageRequest(viewer, src));
  // Pointers into a std::map stay valid as it grows, so callers can keep the result while the page
  // lives. emplace leaves an entry alone if the handler's own work has already added this src.
  return &images.emplace(src, std::move(img)).first->second;
}
