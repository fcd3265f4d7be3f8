#include "platform/gui/gui_textstyle.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOption>
#include <QStyledItemDelegate>

#include "platform/gui/gui_textdirection_qt.h"

namespace platform {
namespace {

// A list cell's text in its own direction, in the cell's own place: only
// a cell without a picture or a check box, which the style would otherwise
// move to the other side.
void directCell(QStyleOptionViewItem& option) {
  if (option.features & (QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::HasCheckIndicator))
    return;
  option.direction = TextDirectionOf(option.text);
  option.displayAlignment |= Qt::AlignAbsolute;
}

class TextDirectionStyle : public QProxyStyle {
public:
  // A text in the rectangle at the alignment its control asks for, laid out
  // in the text's direction.
  void drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& palette,
                    bool enabled, const QString& text, QPalette::ColorRole role) const override {
    painter->save();
    painter->setLayoutDirection(TextDirectionOf(text));
    flags &= ~(Qt::TextForceLeftToRight | Qt::TextForceRightToLeft);
    QProxyStyle::drawItemText(painter, rect, flags | Qt::AlignAbsolute, palette, enabled, text, role);
    painter->restore();
  }

  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    if (element == CE_ItemViewItem) {
      if (const auto* cell = qstyleoption_cast<const QStyleOptionViewItem*>(option)) {
        QStyleOptionViewItem own(*cell);
        directCell(own);
        QProxyStyle::drawControl(element, &own, painter, widget);
        return;
      }
    }
    if (element == CE_MenuItem) {
      // The style draws a menu item's text at the item's start in the menu's
      // direction; a right-to-left label is isolated in its own direction
      // there (the marks have no width). The key after the tab stays as is.
      if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option)) {
        const qsizetype tab = item->text.indexOf(QLatin1Char('\t'));
        const QString label = tab < 0 ? item->text : item->text.left(tab);
        if (IsRightToLeftText(label)) {
          QStyleOptionMenuItem own(*item);
          own.text = QChar(0x2067) + label + QChar(0x2069) + (tab < 0 ? QString() : item->text.mid(tab));
          QProxyStyle::drawControl(element, &own, painter, widget);
          return;
        }
      }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
  }
};

class TextDirectionCells : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;

protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    directCell(*option);
  }
};

}  // namespace

void InstallTextDirectionStyle(QApplication* app) {
  if (app) app->setStyle(new TextDirectionStyle);
}

void UseTextDirectionCells(QAbstractItemView* view) {
  if (view) view->setItemDelegate(new TextDirectionCells(view));
}

}  // namespace platform
