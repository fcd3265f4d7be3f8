/*
 * Assembles the text that opens an HTML page, together with the colour strings, input styles and
 * escaping that pages use. HTMLHEAD reads the colour strings anew at each call, so APPLYTHEMETOCSS
 * has to run before a page is built for the theme to show in it. Pages built earlier keep the
 * colours they were given.
 */
#include "ui/apphtml.h"

#include "ui/appcolors.h"

std::string CSSFG = "black", CSSBG = "white", CSSLINKCOLOR = "blue", CSSLINKOVER = "red",
            CSSLINKACTIVE = "blue";

namespace {
constexpr const char* CRLF = "\r\n";
}

std::string HTMLHEAD(const std::string& title) {
  std::string h;
  h += std::string("<html>") + CRLF + "<head>" + CRLF +
       "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\" />" + CRLF +
       "<title>" + title + "</title>" + CRLF;
  // The style rules stand inside an HTML comment, closed further down by "-->", so that a viewer
  // without style support does not show them as text.
  h += std::string("<style type=\"text/css\">") + CRLF + "<!--" + CRLF;
  h += "body {background-color:" + CSSBG + "; color:" + CSSFG + "; " + CRLF + "  }" + CRLF;
  if (CLTHEMEDARK()) {
    h += std::string("b {color:yellow;}") + CRLF;
    // The pages' green titles and notes are dark green, which hardly reads
    // on the dark ground: a light green takes its place there.
    h += std::string("font[color=green] {color:#5ad75a;}") + CRLF;
  }
  h += std::string("li {margin-top:0.8em; margin-bottom:0.8em;}") + CRLF + CRLF + CRLF;
  // Pointers to the colour strings, so the loop below reads their current values. With the
  // defaults the first rule becomes "a { text-decoration:none; color:blue; }".
  const std::pair<const char*, const std::string*> links[] = {
      {"a { text-decoration:none; color:", &CSSLINKCOLOR},
      {"a:link { text-decoration:none; color:", &CSSLINKCOLOR},
      {"a:hover { text-decoration:underline; color:", &CSSLINKOVER},
      {"a:active { text-decoration:underline; color:", &CSSLINKACTIVE},
      {"a:visited { text-decoration:none; color:", &CSSLINKCOLOR},
  };
  for (const auto& [rule, colour] : links) h += rule + *colour + "; }" + CRLF;
  // Links of class clip look like ordinary text, in the foreground colour, until the mouse is over
  // them; then they take the plain link colour, not CSSLINKOVER.
  const std::pair<const char*, const std::string*> clips[] = {
      {"a.clip {text-decoration:none; color:", &CSSFG},
      {"a.clip:link {text-decoration:none; color:", &CSSFG},
      {"a.clip:hover {text-decoration:underline; color:", &CSSLINKCOLOR},
      {"a.clip:active {text-decoration:underline; color:", &CSSLINKACTIVE},
      {"a.clip:visited {text-decoration:none; color:", &CSSFG},
  };
  for (const auto& [rule, colour] : clips) h += rule + *colour + "; } " + CRLF;
  h += std::string(CRLF) + "h1 { font-size:145%; }" + CRLF + "h2 { font-size:130%; }" + CRLF +
       "h3 { font-size:115%; }" + CRLF + CRLF;
  h += std::string("-->") + CRLF + "</style>" + CRLF;
  h += std::string("<script type=\"text/javascript\">") + CRLF + "function highlight(x, c) {" +
       CRLF + "  var el = document.getElementById(x);" + CRLF + "  el.style.color = c;" + CRLF +
       "}" + CRLF + "</script>" + CRLF;
  h += std::string("</head>") + CRLF + "<body>" + CRLF;
  return h;
}

// The strings are copies: after a change of the palette this must run again, whereas HTMLHEAD asks
// CLTHEMEDARK afresh for each page.
void APPLYTHEMETOCSS() {
  CSSFG = COLOR2HTML(CLTHEMEFG, true);
  CSSBG = COLOR2HTML(CLTHEMEBG, true);
  CSSLINKCOLOR = COLOR2HTML(CLTHEMELINK, true);
  CSSLINKACTIVE = COLOR2HTML(CLTHEMELINK, true);
  CSSLINKOVER = COLOR2HTML(CLTHEMELINKOVER, true);
}

// The spaces at both ends let the text be inserted directly between other attributes of a tag.
std::string STYLEINPUT() { return " style=\"background-color:#FBFBFB; color:#101010;\" "; }
std::string STYLESUBMIT() { return " style=\"background-color:#A0A0A0; color:#101010;\" "; }

std::string HTMLATTR(std::string_view text) {
  // One pass over the bytes: replacements are not scanned again, but text that is already escaped
  // gets its ampersands escaped a second time. Bytes of multi-byte UTF-8 characters never equal
  // one of the five characters, so they pass unchanged.
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}
