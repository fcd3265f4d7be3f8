// CVN_CLASSES: the program's own control classes over the painted controls.
#pragma once

#include <cstdint>
#include <string>

#include "ui/appdrawgrid.h"
#include "ui/cvn_utils.h"

// The list grid of the pages: static rows listed in a text, and sizing by
// the program's font size. A colour scheme gives it only its colour.
class TCvnDrawGrid : public TAppDrawGrid, public ISchemeColorOnly {
public:
  explicit TCvnDrawGrid(TComponent* owner = nullptr);
  ~TCvnDrawGrid() override;

  // How APPLYFONTSIZE sizes the grid: 0 not at all; 1 font, row height and
  // the control's height (the home menu); 2 font and row height (the course
  // list); 3 and 4 neither (a course's page list, the media list).
  int32_t SizeMode = 0;
  // The longest text that the grid must show in full; when set, it decides
  // the width.
  std::string WidestText;
  // A comma, then each static row's decimal index followed by a comma
  // (",0,4,9,"); empty for none.
  std::string StaticRows;

  bool ISSTATIC(int32_t row) override;
  // Whether a row from first to last inclusive is static.
  bool HASSTATIC(int32_t first, int32_t last) override;
  // The selected row in white on blue and bold; the others bold off in the
  // scheme's colours, flag bit 0 a tinted background, bit 1 grey text.
  void SELECTCOLORS(TGraphicsColor& background, TGraphicsColor& foreground, int32_t flags,
                    TColorScheme scheme) override;
  virtual void APPLYFONTSIZE(int32_t size);
};
