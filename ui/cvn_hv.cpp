/*
 * Loads pages into an HTML view under the theme's head and colours, and loads them again when the
 * theme or font size changes. LOADME takes new text, while APPLYFONTSIZE and RELOADHV start from
 * the view's own DocumentSource. All three read the scroll position before the load, because it
 * belongs to the old layout, and may set it again afterwards.
 */
#include "ui/cvn_hv.h"

#include <cmath>

#include "data/cvn_global.h"
#include "foundation/appdebug.h"
#include "foundation/apputils.h"
#include "ui/appcolors.h"
#include "ui/apphtml.h"
#include "ui/cvn_images.h"

namespace {

// Markers are compared after this cut, so two that differ only beyond it count as the same page.
constexpr size_t kMaxKeepY = 50;

const char* const kPageEnd = "</body></html>";

}  // namespace

TCvnHV::TCvnHV(TComponent* owner) : THtmlViewer(owner) {
  OnImageRequest = [this](TObject* sender, const std::string& src) {
    return HVIMAGEREQUEST(sender, src);
  };
  SetBorderStyle(bsNone);
  SetNoSelect(true);
  APPLYTHEME(this);
  ADDTHEMEDOBJECT(this, true);
}

TCvnHV::~TCvnHV() { ADDTHEMEDOBJECT(this, false); }

std::string_view TCvnHV::HVIMAGEREQUEST(TObject*, const std::string& src) {
  TStream* stream = nullptr;
  if (!cvn_images::ONIMAGEREQUEST(src, stream) || !stream) return {};
  // A memory stream is viewed in place; another kind is rewound and copied into imageBytes_, which
  // the next such picture overwrites.
  if (auto* memory = dynamic_cast<TMemoryStream*>(stream)) return memory->Bytes();
  stream->SetPosition(0);
  imageBytes_ = stream->ReadRest();
  return imageBytes_;
}

std::string TCvnHV::FINDKEEPY(const std::string& text) {
  const size_t start = text.find("<KeepY");
  if (start == std::string::npos) return {};
  const size_t close = text.find('>', start);
  const std::string_view marker =
      std::string_view(text).substr(start, close == std::string::npos ? std::string::npos
                                                                       : close - start + 1);
  return UTF8COPY(marker, kMaxKeepY);
}

void TCvnHV::LOADME(const std::string& text) {
  SetDefBackground(CLTHEMEBG);
  SetDefFontColor(CLTHEMEFG);
  const int32_t position = VScrollBarPosition();
  std::string marker = FINDKEEPY(text);
  if (text.compare(0, 5, "<html") != 0)
    LOADFROMSTRING2(HTMLHEAD("") + text + kPageEnd);
  else
    LOADFROMSTRING2(text);
  // An empty KeepY is ruled out first: two pages without markers would otherwise compare equal and
  // keep the old position.
  if (!KeepY.empty() && KeepY == marker) SetVScrollBarPosition(position);
  KeepY = std::move(marker);
  // Runs last, since a handler may load another page and KeepY must already describe this one.
  PROCESSMESSAGES();
}

void TCvnHV::LOAD(const std::string& text) { LOADME(text); }

void TCvnHV::APPLYFONTSIZE(int32_t size) {
  if (size == 0 || size == DefFontSize()) return;
  SetDefFontSize(size);
  std::string source;
  try {
    source = DocumentSource();
  } catch (...) {
    source.clear();
  }
  if (source.empty()) return;
  // Position 300 in a range of 1200 gives 0.25, so a new range of 1600 puts the view at 400. A
  // range of 10 or less goes to the top.
  const int32_t range = VScrollBarRange();
  const double ratio = range > 10 ? double(VScrollBarPosition()) / double(range) : 0.0;
  LOADFROMSTRING2(source);
  SetVScrollBarPosition(static_cast<int32_t>(std::nearbyint(VScrollBarRange() * ratio)));
}

void TCvnHV::APPLYCOLORSCHEME2(TColorScheme) {}

TCvnHV* CREATEHV(TComponent* owner, TControl* parent,
                 THtmlViewer::THotSpotClickEvent onHotSpotClick,
                 THtmlViewer::THotSpotCoveredEvent onHotSpotCovered) {
  auto* view = new TCvnHV(owner);
  view->SetParent(parent);
  view->SetAlign(alClient);
  view->SetBorderStyle(bsNone);
  view->SetDefFontName("Arial");
  view->SetDefFontSize(12);
  view->SetCharSet(0);
  view->SetMarginWidth(2);
  view->SetMarginHeight(2);
  view->SetNoSelect(true);
  view->SetCursor(crDefault);
  view->OnHotSpotClick = std::move(onHotSpotClick);
  view->OnHotSpotCovered = std::move(onHotSpotCovered);
  return view;
}

void RELOADHV(THtmlViewer* viewer) {
  if (!viewer || !viewer->Parent()) return;
  // Messages run inside the try may free the view, so the catch block checks this handle before it
  // touches viewer.
  const uint64_t self = viewer->Handle();
  try {
    const int32_t position = viewer->VScrollBarPosition();
    const std::string& source = viewer->DocumentSource();
    std::string text = HTMLHEAD("");
    // The old head and the body tag with its attributes are dropped; the rest, closing tags
    // included, follows the new head. Without a body tag the whole source is kept and kPageEnd
    // closes it.
    const size_t body = source.find("<body");
    if (body == std::string::npos) {
      text += source;
      text += kPageEnd;
    } else {
      const size_t close = source.find('>', body);
      if (close != std::string::npos) text.append(source, close + 1, std::string::npos);
    }
    viewer->LOADFROMSTRING2(text);
    viewer->SetVScrollBarPosition(position);
    PROCESSMESSAGES();
  } catch (...) {
    // A handler may have freed the view or taken it off its parent.
    TControl* parent = TObject::FromHandle(self) ? viewer->Parent() : nullptr;
    if (!TObject::FromHandle(self))
      _ERROR("Reloading CvnHV");
    else if (!parent)
      _ERROR("Reloading CvnHV " + viewer->Name());
    else
      _ERROR("Reloading CvnHV " + viewer->Name() + " " + parent->Name() + "/" +
             parent->ClassName());
  }
}

void APPLYTHEME(THtmlViewer* viewer) {
  if (!viewer) return;
  if (viewer->DefBackground() == CLTHEMEBG && viewer->DefFontColor() == CLTHEMEFG) return;
  try {
    viewer->SetDefBackground(CLTHEMEBG);
    viewer->SetDefFontColor(CLTHEMEFG);
    if (viewer->Parent()) RELOADHV(viewer);
  } catch (...) {
    _ERROR("Apply theme ");
  }
}
