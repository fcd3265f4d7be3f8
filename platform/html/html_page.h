// Inside the HTML viewer: one loaded page (document, container, decoded
// pictures, fields and panels) and the element shims. Only htmlview.cpp and
// html_page.cpp include this.
#pragma once

#include <litehtml/litehtml.h>
#include <litehtml/el_td.h>

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/html/html_bidi.h"
#include "platform/html/htmlview.h"

namespace cvn_html {

struct Page;

// The QPainter document container of one page. Draw calls take the painter
// as litehtml's device handle.
class Container : public litehtml::document_container {
public:
  explicit Container(Page* page) : page_(page) {}
  virtual ~Container() = default;

  litehtml::uint_ptr create_font(const litehtml::tchar_t* faceName, int size, int weight,
                                 litehtml::font_style italic, unsigned int decoration,
                                 litehtml::font_metrics* fm) override;
  void delete_font(litehtml::uint_ptr) override {}
  int text_width(const litehtml::tchar_t* text, litehtml::uint_ptr hFont) override;
  void draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t* text, litehtml::uint_ptr hFont,
                 litehtml::web_color color, const litehtml::position& pos) override;
  int pt_to_px(int pt) const override;
  int get_default_font_size() const override;
  const litehtml::tchar_t* get_default_font_name() const override;
  void draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) override;
  void load_image(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl,
                  bool redraw_on_ready) override;
  void get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl,
                      litehtml::size& sz) override;
  void draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) override;
  void draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& borders,
                    const litehtml::position& draw_pos, bool root) override;
  void set_caption(const litehtml::tchar_t*) override {}
  void set_base_url(const litehtml::tchar_t*) override {}
  void link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) override {}
  void on_anchor_click(const litehtml::tchar_t*, const litehtml::element::ptr&) override {}
  void set_cursor(const litehtml::tchar_t*) override {}
  void transform_text(litehtml::tstring& text, litehtml::text_transform tt) override;
  void import_css(litehtml::tstring&, const litehtml::tstring&, litehtml::tstring&) override {}
  void set_clip(const litehtml::position& pos, const litehtml::border_radiuses& bdr_radius,
                bool valid_x, bool valid_y) override;
  void del_clip() override;
  void get_client_rect(litehtml::position& client) const override;
  std::shared_ptr<litehtml::element> create_element(
      const litehtml::tchar_t* tag_name, const litehtml::string_map& attributes,
      const std::shared_ptr<litehtml::document>& doc) override;
  void get_media_features(litehtml::media_features& media) const override;
  void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override;
  void split_text(const char* text, const std::function<void(const litehtml::tchar_t*)>& on_word,
                  const std::function<void(const litehtml::tchar_t*)>& on_space) override;

private:
  Page* page_;
  int clipDepth_ = 0;
};

class InputElement;
class PanelElement;

// Everything one loaded document owns. Event dispatch holds a reference so
// that a handler that loads another page leaves this one alive until the
// dispatch returns.
struct Page {
  THtmlViewer* viewer = nullptr;
  QWidget* viewport = nullptr;
  std::string defFontName;
  int defFontPx = 16;
  int clientWidth = 0, clientHeight = 0;
  std::shared_ptr<litehtml::context> context;
  std::unique_ptr<Container> container;
  litehtml::document::ptr doc;
  std::map<std::string, QImage> images;  // by src, as requested (null: no answer)
  std::vector<std::shared_ptr<InputElement>> inputs;
  std::vector<std::shared_ptr<PanelElement>> panels;
  bool panelsAnnounced = false;
  LineOrder lineOrder;  // see OrderLines
  bool rightToLeftText = false;  // the page holds Hebrew, Arabic or other right-to-left text
  bool dead = false;
  QFont fieldFont;

  const QImage* Image(const std::string& src);
};

// A form field: a native widget over an inline-block of the widget's size.
class InputElement : public litehtml::html_tag {
public:
  InputElement(const std::shared_ptr<litehtml::document>& doc, Page* page,
               const litehtml::string_map& attributes);
  ~InputElement() override;
  void parse_styles(bool is_reparse = false) override;
  int get_base_line() override;
  void draw_background(litehtml::uint_ptr, int, int, const litehtml::position*) override {}

  Page* page;
  std::string type;  // lower case: text, password, hidden, submit or button
  std::vector<std::pair<std::string, std::string>> attrs;
  QPointer<QWidget> widget;
  int baseline = 0;
};

// A <panel>: an inline-block holding a THtmlPanel.
class PanelElement : public litehtml::html_tag {
public:
  PanelElement(const std::shared_ptr<litehtml::document>& doc, Page* page,
               const litehtml::string_map& attributes);
  ~PanelElement() override;
  void parse_styles(bool is_reparse = false) override;

  Page* page;
  std::string name, type, src;
  THtmlPanel* panel = nullptr;
};

// The user-agent style sheet, with the viewer's defaults at its end.
std::string MasterStyleSheet(const std::string& fontName, int fontPx, TColor fg, TColor link);

// Decodes a picture from its bytes: BMP (with alpha), PNG, JPEG, GIF.
QImage DecodeImage(std::string_view bytes);

QColor ToQColor(TColor c);

// The installed font family for a face name of a page (Arial: Liberation
// Sans, Tahoma: DejaVu Sans, the generic names to their Debian fonts).
QString InstalledFamily(const QString& face);

// The painter that clips of the current draw pass apply to.
void SetClipPainter(class QPainter* p);

}  // namespace cvn_html
