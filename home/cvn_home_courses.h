// The Courses page of the home tab: the user's courses in a list on the
// left and, on the right, a preview of the selected course. A double click
// opens the course's tab (in the background while Ctrl is held). Courses
// that this version does not contain stay in the list, greyed and smaller,
// and their preview says so.
//
// Main thread only.
#pragma once

#include <string>
#include <vector>

#include "shell/cvn_frames.h"

class TCvnUserCourse;

class TCvnHomeCourses : public TCvnFrame {
public:
  using TCvnFrame::TCvnFrame;
  ~TCvnHomeCourses() override;

  TCvnDrawGrid* DG_Courses = nullptr;  // its Tag: the row last previewed

  // Fills the grid from the administrator's course list (row 0 selected
  // when nothing is), then sizes it.
  void LOADCOURSELIST();
  std::string CALCCAPTION(int32_t row);
  // The widest of "Something" and every title, and four blanks.
  std::string CALCLONGESTCAPTION();
  // Renders the preview again when the selection moved or force is set;
  // nothing while loading.
  void PREVIEW(bool force);
  // The course of a row; nullptr outside the list.
  TCvnUserCourse* COURSE(int32_t row) const;
  int32_t COURSECOUNT() const;

  void ONCREATE() override;
  void ONDESTROY() override;
  void ONLOADHV(std::vector<std::string>& lines) override;
  void DG_DRAW(TObject* grid) override;
  void DG_CLICK(TObject* grid) override;
  // The keys reach the course list when no other control of the window
  // has them (at the start, say): Up, Down and Return work at once; once
  // more when the page shows, should it still be hidden now.
  void TAKEKEYS();
  // Also TAKEKEYS.
  void ONACTIVATE() override;
  int64_t ONMESSAGE(int32_t code, int64_t value) override;
  void ONRESIZED() override;
  bool RELOADSYNC() override;

private:
  // Posted by ONACTIVATE: the list takes the keys once the page shows.
  static constexpr int32_t kTakeFocus = 1160;
};

// The Courses page while it exists.
extern TCvnHomeCourses* CVNHOMECOURSES;
