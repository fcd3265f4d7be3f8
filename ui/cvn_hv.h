// CVN_HV: the HTML view of every page. A TCvnHV follows the theme colours,
// is a themed object for its whole life, asks the image service for every
// picture, keeps the reader's scroll position across reloads of a page that
// carries the same "<KeepY" marker, and lays its page out again when the
// font size changes. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/html/htmlview.h"
#include "ui/cvn_utils.h"

class TCvnHV : public THtmlViewer, public ISchemeHtmlView {
public:
  // No border, no text selection, the theme's colours; joins the themed
  // objects.
  explicit TCvnHV(TComponent* owner = nullptr);
  // Leaves the themed objects first.
  ~TCvnHV() override;

  // The kept-position marker of the page last loaded by LOADME (empty: the
  // page had none).
  std::string KeepY;

  // The image handler: the picture's bytes from the image service (CVN_IMAGES),
  // empty when no source serves the address. Valid until the next request.
  virtual std::string_view HVIMAGEREQUEST(TObject* sender, const std::string& src);
  // Lays the page out at a new default font size, keeping the scroll
  // position in proportion to the range. Nothing for 0 or the current size.
  virtual void APPLYFONTSIZE(int32_t size);

  // Loads a page of the theme: a text that does not begin with "<html" is
  // wrapped in the page head (HTMLHEAD) and "</body></html>". The scroll
  // position stays when the last page and this one carry the same marker.
  // Lets the waiting messages run afterwards.
  void LOADME(const std::string& text);
  // The same as LOADME.
  void LOAD(const std::string& text);
  // Colour schemes leave views alone: nothing.
  void APPLYCOLORSCHEME2(TColorScheme scheme);

  // The marker of text: from the first "<KeepY" (exact case) to the first
  // ">" after it, at most 50 characters; empty without one.
  static std::string FINDKEEPY(const std::string& text);

private:
  std::string imageBytes_;  // a picture that came in a stream of another kind
};

// A view owned by owner and placed on parent, filling it, with no border,
// "Arial" 12, character set 0, margins of 2, no text selection, the default
// cursor and the two link handlers.
TCvnHV* CREATEHV(TComponent* owner, TControl* parent,
                 THtmlViewer::THotSpotClickEvent onHotSpotClick,
                 THtmlViewer::THotSpotCoveredEvent onHotSpotCovered);

// Rebuilds the head of the view's page with the current theme and loads it
// again in place. Only for a view that has a parent.
void RELOADHV(THtmlViewer* viewer);

// Gives the view the theme's background and text colour and, when they
// changed and the view has a parent, reloads its page (RELOADHV).
void APPLYTHEME(THtmlViewer* viewer);
