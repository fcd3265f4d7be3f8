// The widget under the painted controls (panels, speed buttons): it hands
// its paint, mouse and key events to its control. Inside platform/gui only.
#pragma once

#include <QWidget>

#include <functional>

class QImage;
class TControl;

class TControlWidget : public QWidget {
public:
  explicit TControlWidget(TControl* control);

  // Paints the control into a picture of the widget's size, which starts
  // transparent; the widget then shows the picture.
  std::function<void(QImage& picture)> OnPaintPicture;

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  void press(QMouseEvent* event, bool twice);
  TControl* control_;
};

// The key code of gui_input.h for a toolkit key, 0 for the keys the program
// does not know.
uint16_t VirtualKeyOf(int qtKey);
