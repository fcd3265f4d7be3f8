// Loading the module pages into an HTML viewer: the page is wrapped in a
// light head when it is a fragment, its panels get unique names, and it is
// loaded only when it differs from what the viewer shows; follow-up
// messages (15 for pages with fields, 90 for the focus) go to the viewer's
// own handler. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class THtmlViewer;

namespace appxml {

// Loading options, a bit set: the bit of each option stands at its position,
// so the page loaders' values 1, 4 and 16 are these options. Positions 1
// and 3 act on nothing.
using THvOptions = uint32_t;
inline constexpr THvOptions hvoKeepPosition = 1u << 0;  // restore the scroll position
inline constexpr THvOptions hvoFocus = 1u << 2;         // the viewer takes the focus
inline constexpr THvOptions hvoForceLoad = 1u << 4;     // load even an unchanged page

// The fixed head that wraps a fragment, up to and including "</head>".
extern const std::string_view HVLIGHTHEAD;

// Loads a module page (nothing for nullptr):
// 1. the viewer reads UTF-8, shows visited links in the link colour, has
//    no text selection and no border;
// 2. a text whose first five characters are not "<html" in any case gets
//    the light head, "<body>" unless it begins with "<BODY" in any case,
//    and "</body></html>" at its end;
// 3. the panels are named (HVNAMEPANELS);
// 4. "<!--" font size "." "-->" is appended, so a font change is a change;
// 5. the text is loaded and painted when it differs from the viewer's
//    source or hvoForceLoad is given; then hvoKeepPosition restores the
//    scroll position, a text holding "<input" posts 15 to the viewer and
//    hvoFocus posts 90.
void HVLOADFROMSTRING(THtmlViewer* viewer, const std::string& text, THvOptions options);
// The same with no options.
void HVLOADFROMSTRING(THtmlViewer* viewer, const std::string& text);

// Gives the keyboard focus to the first field with a native control whose
// name attribute is name (any such field when name is empty), when it can
// take it. "autofocus" (in any case) focuses nothing and shows a message
// listing each field with a native control: its class name and attributes.
void HVFOCUSFORMFIELD(THtmlViewer* viewer, const std::string& name);

// Names the page's panels: every "<panel " tag without a name attribute
// gets name="name_" and the next count; a name seen before (letter case
// ignored) becomes the first of name followed by the count, counting up,
// that is not seen yet. The count starts at 0 and counts each unnamed panel
// and each try. An unterminated tag ends the pass.
void HVNAMEPANELS(std::string& text);

// The value of a tag's attribute as the panel naming reads it ("<panel
// name='x'>"); empty when it is missing or has no value.
std::string HVTAGATTRIBUTE(std::string_view tag, std::string_view attribute);

}  // namespace appxml
