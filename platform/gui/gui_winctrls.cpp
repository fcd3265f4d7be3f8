/*
 * Wraps toolkit widgets as controls with parents, colours, fonts and focus, and builds the panel,
 * frame, label and combo box on that base. A colour is stored in the control, written into the
 * widget's palette and passed down to children that follow their parent. The panel is painted by
 * its own code: its widget calls paintFrame, which prepares the canvas and calls Paint. The other
 * controls shown here leave drawing to the toolkit and pass their properties on to its widgets.
 */
#include "platform/gui/gui_winctrls.h"

#include "platform/gui/gui_connections.h"
#include "platform/gui/gui_controlwidget.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QPalette>
#include <QVariant>
#include <QWidget>

#include <algorithm>

namespace {

// Red sits in the lowest byte: 0xFF8040 from ColorToRGB gives red 64, green 128 and blue 255.
QColor ToQColor(TColor c) {
  const auto v = static_cast<uint32_t>(ColorToRGB(c));
  return QColor(static_cast<int>(v & 0xFF), static_cast<int>(v >> 8 & 0xFF),
                static_cast<int>(v >> 16 & 0xFF));
}

}  // namespace

// ------------------------------------------------------------ TWinFont

void TWinFont::SetColor(TColor c) {
  color_ = c;
  control_->applyFontColor();
}

// ------------------------------------------------------------ TWinControl

TWinControl::TWinControl(TComponent* owner) : TWinControl(owner, new QWidget, false) {}

TWinControl::TWinControl(TComponent* owner, QWidget* widget, bool parentBackground)
    : TControl(owner), widget_(widget), font_(this), parentBackground_(parentBackground) {
  // The fill stays off until updateAutoFill finds a colour of the control's own to show.
  widget_->setAutoFillBackground(false);
}

TWinControl::~TWinControl() {
  // The children stay with their owners; they only lose their parent. Their
  // widgets leave ours so that ours does not free them.
  ReleaseWidgetTree();
}

void TWinControl::SetParent(TControl* parent) {
  if (parent == Parent()) return;
  TControl::SetParent(parent);
  // Only a control that still follows its parent takes the new parent's colour. Without a windowed
  // parent it keeps the colour it has.
  if (auto* win = dynamic_cast<TWinControl*>(parent); win && parentColor_) assignColor(win->color_);
}

TControl* TWinControl::Controls(int32_t index) const {
  const std::vector<TControl*>& list = ChildList();
  if (index < 0 || index >= static_cast<int32_t>(list.size())) return nullptr;
  return list[static_cast<size_t>(index)];
}

void TWinControl::SetColor(TColor c) {
  // A colour set directly ends the following, so later changes of the parent's colour pass this
  // control by.
  parentColor_ = false;
  assignColor(c);
}

void TWinControl::SetParentColor(bool on) {
  parentColor_ = on;
  // Switching off keeps the current colour; switching on takes the parent's at once.
  if (auto* win = dynamic_cast<TWinControl*>(Parent()); on && win) assignColor(win->color_);
}

void TWinControl::SetParentBackground(bool on) {
  parentBackground_ = on;
  // Remembers that the value was asked for, which lets it outweigh a colour of the control's own
  // in ShowsParentBackground.
  parentBackgroundAsked_ = true;
  updateAutoFill();
}

bool TWinControl::ShowsParentBackground() const {
  if (!parentBackground_) return false;
  // A panel starts with parentBackground_ true. After SetColor with a real colour it shows that
  // colour, but after SetParentBackground(true) the parent shows through whatever the colour.
  return parentBackgroundAsked_ || parentColor_ || color_ == clDefault || color_ == clNone;
}

void TWinControl::assignColor(TColor c) {
  color_ = c;
  // clDefault leaves the palette as it was; updateAutoFill then turns the fill off.
  if (c != clDefault) {
    QPalette pal = widget_->palette();
    const QColor q = ToQColor(c);
    pal.setColor(QPalette::Window, q);
    // Base is the background of entry fields and lists, Window that of plain widgets; setting both
    // suits whichever widget is wrapped.
    pal.setColor(QPalette::Base, q);
    widget_->setPalette(pal);
  }
  updateAutoFill();
  // The recursion stops at a child with a colour of its own, so controls below that child keep
  // theirs too.
  for (TControl* child : ChildList())
    if (auto* w = dynamic_cast<TWinControl*>(child); w && w->parentColor_) w->assignColor(c);
}

void TWinControl::applyFontColor() {
  // Returning to clDefault does not undo a colour already written to the palette.
  if (font_.color_ == clDefault) return;
  QPalette pal = widget_->palette();
  const QColor q = ToQColor(font_.color_);
  // Labels, entry fields and buttons read their text colour from different roles, so all three are
  // set.
  pal.setColor(QPalette::WindowText, q);
  pal.setColor(QPalette::Text, q);
  pal.setColor(QPalette::ButtonText, q);
  widget_->setPalette(pal);
}

void TWinControl::updateAutoFill() {
  widget_->setAutoFillBackground(color_ != clDefault && color_ != clNone && !ShowsParentBackground());
}

void TWinControl::Invalidate() { widget_->update(); }

void TWinControl::SetFontSize(int32_t points) {
  TControl::SetFontSize(points);
  QFont f = widget_->font();
  // A size of 0 or less goes back to the application's default font, as setPointSize accepts only
  // positive sizes.
  if (points > 0)
    f.setPointSize(points);
  else
    f = QFont();
  widget_->setFont(f);
}
int32_t TWinControl::TextWidth(const std::string& text) const {
  return widget_->fontMetrics().horizontalAdvance(QString::fromStdString(text));
}

int32_t TWinControl::TextHeight(const std::string&) const { return widget_->fontMetrics().height(); }

int32_t TWinControl::PreferredWidth() const { return widget_->sizeHint().width(); }

void TWinControl::Show() { SetVisible(true); }
void TWinControl::Hide() { SetVisible(false); }

void TWinControl::SetEnabled(bool enabled) {
  TControl::SetEnabled(enabled);
  widget_->setEnabled(enabled);
}

bool TWinControl::CanFocus() const {
  if (widget_->focusPolicy() == Qt::NoFocus) return false;
  // A hidden or disabled ancestor rules out focus just as the control's own state does. The walk
  // ends at the nearest form, whose own state is still tested.
  for (const TControl* c = this; c; c = c->Parent()) {
    if (!c->Visible() || !c->Enabled()) return false;
    if (dynamic_cast<const TForm*>(c)) break;
  }
  return true;
}

void TWinControl::SetFocus() {
  if (CanFocus()) widget_->setFocus(Qt::OtherFocusReason);
}

bool TWinControl::Focused() const { return widget_->hasFocus(); }

void TWinControl::TakeFocusIfNone() {
  QWidget* w = widget_.get();
  QWidget* top = w->window();
  // A control that is itself the window, is disabled or accepts no focus is left alone.
  if (!top || top == w || !w->isEnabled() || w->focusPolicy() == Qt::NoFocus) return;
  QWidget* focus = top->focusWidget();
  // A usable focus widget keeps the focus; one that is hidden or disabled may be replaced.
  if (focus && focus != top && focus->isVisible() && focus->isEnabled()) return;
  // While the window is inactive, a hidden control may still be chosen, since the toolkit applies
  // the choice later.
  if (top->isActiveWindow() && !w->isVisible()) return;
  w->setFocus(Qt::OtherFocusReason);
}

void TWinControl::SetAcceptsFocus(bool on) { widget_->setFocusPolicy(on ? Qt::StrongFocus : Qt::NoFocus); }

void TWinControl::DoExit() {
  if (OnExit) OnExit(this);
}

// ------------------------------------------------------------ the controls

TPanel::TPanel(TComponent* owner) : TWinControl(owner, new TControlWidget(nullptr, nullptr, {}), true) {
  // The panel takes focus by a click but is left out of the Tab order.
  Widget()->setFocusPolicy(Qt::ClickFocus);
  // The widget is created before canvas_ and the rest of the panel exist, so it starts with nulls
  // and is connected only here.
  static_cast<TControlWidget*>(Widget())->Attach(this, &canvas_, [this] { paintFrame(); });
}

TPanel::~TPanel() {
  // The widget outlives this part of the object a little: it must neither
  // paint nor hand on input any more.
  static_cast<TControlWidget*>(Widget())->Attach(nullptr, nullptr, {});
}

void TPanel::SetBevelInner(TPanelBevel b) {
  bevelInner_ = b;
  Invalidate();
}
void TPanel::SetBevelOuter(TPanelBevel b) {
  bevelOuter_ = b;
  Invalidate();
}
void TPanel::SetBevelWidth(int32_t w) {
  // Negative widths are stored as 0, which DrawFrames treats as no bevel.
  bevelWidth_ = std::max(w, 0);
  Invalidate();
}
void TPanel::SetBorderWidth(int32_t w) {
  borderWidth_ = std::max(w, 0);
  Invalidate();
}
void TPanel::SetBorderStyle(TBorderStyle s) {
  borderStyle_ = s;
  Invalidate();
}
void TPanel::SetCaption(const std::string& caption) {
  caption_ = caption;
  Invalidate();
}
void TPanel::SetAlignment(TAlignment a) {
  alignment_ = a;
  Invalidate();
}

void TPanel::paintFrame() {
  // The control's font colour overrides the canvas's on each painting, unless it is clDefault.
  if (Font().Color() != clDefault) canvas_.Font.Color = Font().Color();
  ++paintCount_;
  Paint();
}

// Paints before returning, whereas Invalidate only asks for a later painting.
void TPanel::Repaint() { Widget()->repaint(); }

void TPanel::Update() {
  // Delivers the window's pending update request now, so areas already invalidated are painted
  // without waiting for the event loop.
  if (QWidget* window = Widget()->window())
    QCoreApplication::sendPostedEvents(window, QEvent::UpdateRequest);
}

// The frames go from the outside in: border, outer bevel, border width, inner bevel. All of them
// work on the same r, and Paint then fills and writes within what it holds.
void TPanel::DrawFrames(TRect& r) {
  if (borderStyle_ == bsSingle) canvas_.Frame3D(r, 0, 0, 1);
  const auto bevel = [&](TPanelBevel b) {
    if (b == TPanelBevel::bvNone || bevelWidth_ <= 0) return;
    if (b == TPanelBevel::bvLowered)
      canvas_.Frame3D(r, clBtnShadow, clBtnHighlight, bevelWidth_);
    else
      canvas_.Frame3D(r, clBtnHighlight, clBtnShadow, bevelWidth_);
  };
  bevel(bevelOuter_);
  // The space between the two bevels is drawn as a frame with both edges in the panel's own
  // colour.
  if (borderWidth_ > 0) canvas_.Frame3D(r, Color(), Color(), borderWidth_);
  bevel(bevelInner_);
}

void TPanel::Paint() {
  TRect r{0, 0, Width(), Height()};
  DrawFrames(r);
  if (!ShowsParentBackground() && Color() != clDefault && Color() != clNone) {
    canvas_.Brush.Style = bsSolid;
    canvas_.Brush.Color = Color();
    canvas_.FillRect(r);
  }
  if (caption_.empty()) return;
  // A clear brush keeps the text from painting a box over the background.
  canvas_.Brush.Style = bsClear;
  const int32_t w = canvas_.TextWidth(caption_), h = canvas_.TextHeight(caption_);
  int32_t x = r.Left;
  // With r from 0 to 100 and a caption 40 wide, x is 30. A caption wider than r sticks out equally
  // on both sides.
  if (alignment_ == taCenter) x = (r.Left + r.Right - w) / 2;
  if (alignment_ == taRightJustify) x = r.Right - w;
  canvas_.TextOut(x, (r.Top + r.Bottom - h) / 2, caption_);
}

TFrame::TFrame(TComponent* owner) : TWinControl(owner, new QWidget, true) {}
TFrame::~TFrame() = default;

TLabel::TLabel(TComponent* owner) : TLabel(owner, new QLabel) {}
TLabel::TLabel(TComponent* owner, QLabel* label)
    : TWinControl(owner, label, false), label_(label) {}
TLabel::~TLabel() = default;
std::string TLabel::Caption() const { return label_->text().toStdString(); }
void TLabel::SetWordWrap(bool on) { label_->setWordWrap(on); }
int32_t TLabel::HeightForWidth(int32_t width) const {
  const QMargins m = label_->contentsMargins();
  // Without wrapping the width does not matter: the height is one line plus the margins.
  if (!label_->wordWrap()) return label_->fontMetrics().height() + m.top() + m.bottom();
  return label_->heightForWidth(width);
}
void TLabel::SetTextFont(int32_t pixelHeight, bool bold) {
  QFont f = label_->font();
  // A height of 0 or less keeps the present size and changes only the weight.
  if (pixelHeight > 0) f.setPixelSize(pixelHeight);
  f.setBold(bold);
  label_->setFont(f);
}
// The toolkit answers -1 when the font's size was set in points.
int32_t TLabel::TextPixelHeight() const { return label_->font().pixelSize(); }
bool TLabel::TextBold() const { return label_->font().bold(); }
void TLabel::SetAlignment(TAlignment a) {
  alignment_ = a;
  const Qt::Alignment across = a == taRightJustify ? Qt::AlignRight : a == taCenter ? Qt::AlignHCenter : Qt::AlignLeft;
  label_->setAlignment(across | Qt::AlignVCenter);
}
void TLabel::SetCaption(const std::string& caption) {
  label_->setText(QString::fromStdString(caption));
}

TComboBox::TComboBox(TComponent* owner) : TComboBox(owner, new QComboBox) {}
int32_t TComboBox::DropDownCount() const { return combo_->maxVisibleItems(); }
// The list shows at least one row, even for 0 or a negative number.
void TComboBox::SetDropDownCount(int32_t rows) { combo_->setMaxVisibleItems(std::max(1, rows)); }
TComboBox::TComboBox(TComponent* owner, QComboBox* combo)
    : TWinControl(owner, combo, false), combo_(combo) {
  connectChange();
}
TComboBox::~TComboBox() {
  // Both steps need the combo box, which exists until the base destructor.
  detachOwnerDraw();
  platform::DropOwnConnections(combo_);
}

int32_t TComboBox::ItemCount() const { return combo_->count(); }

void TComboBox::AddItem(const std::string& text, int64_t data) {
  // Stored as qint64, the type ItemData reads back.
  combo_->addItem(QString::fromStdString(text), QVariant::fromValue<qint64>(data));
}

void TComboBox::AddObject(const std::string& text, const TObject* object) {
  // The item holds the object's handle as a number, not a pointer; 0 stands for no object.
  AddItem(text, object ? static_cast<int64_t>(object->Handle()) : 0);
}

void TComboBox::Clear() { combo_->clear(); }

std::string TComboBox::ItemText(int32_t index) const {
  return combo_->itemText(index).toStdString();
}

int64_t TComboBox::ItemData(int32_t index) const {
  if (index < 0 || index >= ItemCount()) return 0;
  return combo_->itemData(index).value<qint64>();
}

TObject* TComboBox::ItemObject(int32_t index) const {
  // The object is looked up by its handle at each call; an index out of range looks up handle 0.
  return TObject::FromHandle(static_cast<uint64_t>(ItemData(index)));
}

int32_t TComboBox::ItemIndex() const { return combo_->currentIndex(); }

void TComboBox::SetItemIndex(int32_t index) {
  // An index outside the list clears the selection: with 3 items, 3 becomes -1.
  combo_->setCurrentIndex(index >= 0 && index < ItemCount() ? index : -1);
}
