// CVN_KXV_PROGRESS: the progress screen of the speed trainer: five columns,
// one per profile class, with the current profile of each, and beside them
// the progress chart, the history of every measured profile. Hovering a
// point of the chart shows that day's profiles in the columns, hovering a
// column picks its class, a left click measures it (the page's click
// event), a right click steps the chart through its green, red and both
// lines; F5, F6 and F7 make a picture of the columns, the chart or both.
// The pictures are painted by the speed trainer's picture functions; this
// control lays them out, caches them and handles the mouse. Small demo
// copies go into HTML pages. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/gui_graphics.h"
#include "platform/gui/gui_winctrls.h"

class TXMLNode;

class TKxvProgress : public TCustomControl {
public:
  explicit TKxvProgress(TComponent* owner = nullptr);
  ~TKxvProgress() override;

  // The chart data (the profile's chart or a demo chart), bound by the
  // page; nothing is drawn but the title, and the mouse is ignored, without
  // it. Not owned: the page unbinds it before the profile goes.
  TXMLNode* Node = nullptr;

  int32_t SpeedSteps = 34;  // 5-bpm steps from 30 to 200 bpm
  int32_t StepH = 9;        // pixels per step
  int32_t ColumnWidth = 75, ColumnGap = 12;
  TRect Header, ColumnsArea, ChartArea;
  std::array<TRect, 6> Columns{};  // classes 1..5
  // The parts that change only with the size, the kind and the theme: the
  // background, the title, the class names and the help lines.
  std::unique_ptr<TBitmap> Backdrop;
  std::unique_ptr<TBitmap> ChartPicture;
  std::array<std::unique_ptr<TBitmap>, 6> ColumnPictures;  // classes 1..5
  std::array<std::string, 6> ColumnKeys;                   // clean + "x" + play-along
  int32_t HoveredColumn = 0;                               // 0 none
  int32_t LineTop = 0, LineBottom = 0;
  // How often the chart picture was painted anew (the cache's work).
  int32_t ChartRedraws = 0;

  // The chart's hover child while the last hover found one, else nullptr.
  TXMLNode* HOVERNODE() const;
  // The node's "demo" is "1".
  bool DEMO() const;
  // The day a click means, with the speeds of its classes ("c1m1" ..
  // "c5m2"): the hovered point of the chart, else the chart's last point;
  // nullptr while the chart has none.
  TXMLNode* CLICKEDDAY() const;
  // Steps of 9 pixels; a control too low for them and for the help lines
  // takes steps as large as fit, down to 5.
  void CALCMETRICS();
  // The help lines under the chart, each broken at blanks to width pixels
  // (0: unbroken), and their height.
  std::vector<std::string> HELPLINES(int32_t width) const;
  int32_t HELPHEIGHT(int32_t width) const;
  // The least height of a full (not demo) screen width pixels wide: its
  // steps at their least.
  int32_t LEASTHEIGHT(int32_t width) const;
  // The chart picture, painted anew when the node or the size changed.
  void ENSUREB2();
  // The five column pictures, each painted anew when its speeds changed.
  void ENSUREB5();
  // The whole screen on a canvas of the control's size.
  void PAINT(TCanvas& canvas);
  // A new 24-bit picture for F5 (116), F6 (117) or F7 (118), with the date
  // stamp; nullptr for any other key, without a node or for an empty area.
  std::unique_ptr<TBitmap> VK2BMP(uint16_t key);
  // The cached pictures go: the next paint draws them in the new theme.
  void ONTHEME();

  void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  void MouseMove(TShiftState shift, int32_t x, int32_t y) override;
  void MouseLeave() override;

protected:
  void Paint() override;

private:
  void freePictures();
  // Backdrop painted anew when its key changed; the class names' heights.
  void ensureBackdrop();
  bool hover_ = false;
  std::string backdropKey_;
  std::array<int32_t, 6> nameHeights_{};
};
