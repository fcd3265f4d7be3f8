/*
 * Builds the About page as HTML lines: version and user, web and mail links, then the
 * distributor's block. ONACTIVATE loads the page anew at each showing, and the title switch is a
 * link that comes back through DOCMD, which flips the stored setting, refreshes the window caption
 * and reloads the page.
 */
#include "home/cvn_home_about.h"

#include "data/appdistro.h"
#include "data/appstrings.h"
#include "data/cvn_vendor.h"
#include "foundation/apputils.h"
#include "home/cvn_home_settings.h"
#include "shell/cvn_main.h"
#include "shell/cvn_userdata.h"
#include "ui/apphtml.h"

TCvnHomeAbout* CVN_ABOUT = nullptr;

void TCvnHomeAbout::ONCREATE() {
  CREATEMYHV();
  TCvnFrame::ONCREATE();
  CVN_ABOUT = this;
}

void TCvnHomeAbout::ONDESTROY() {
  if (CVN_ABOUT == this) CVN_ABOUT = nullptr;
  TCvnFrame::ONDESTROY();
}

void TCvnHomeAbout::ONACTIVATE() {
  TCvnFrame::ONACTIVATE();
  LOADHV();
}

void TCvnHomeAbout::ONLOADHV(std::vector<std::string>& lines) {
  lines.push_back("<h2>" + _S("About CVN 3") + "</h2>" + _S("Version:") + " " +
                  XMLENCODE_HTML(GETVERSIONSTR("")) + HOMEUSERLINES());
  const std::string web = CVN_WEB_ADDRESS;
  const std::string mail = CVN_SUPPORT_EMAIL;
  lines.push_back("<p><a href=\"https://" + HTMLATTR(web) + "\">" + XMLENCODE_HTML(web) + "</a>");
  lines.push_back("<p>" + _S("For technical support and other queries:") + " <a href=\"mailto:" +
                  HTMLATTR(mail) + "\">" + XMLENCODE_HTML(mail) + "</a>");
  // Without a distributor that has a logo the page ends here, so neither its links nor the title
  // switch are shown.
  if (!DISTRO || !DISTRO->LOGO()) return;
  const std::string title = XMLENCODE_HTML(DISTRO->Title());
  lines.push_back("<p>&nbsp;<p><hr>");
  lines.push_back("<h2>" + title + "</h2>");
  lines.push_back("<p>" + _S("This program is distributed in partnership with <nobr>{1}</nobr>",
                             TSInserts{title}) +
                  "</p>");
  lines.push_back(DISTRO->IMG(FM_CVN ? FM_CVN->LOGOHEIGHT() : 128, false));
  lines.push_back("<p>" + _S("Links:") + "</p><p>");
  lines.push_back(DISTRO->LINKSHTML("<p>"));
  const bool shown = CVNINIT && CVNINIT->GETDISTROINCAPTION();
  lines.push_back("<p>" + _S("Show in title:") + " <xb><a href=\"about:distro_in_title\">" +
                  _S(shown ? "YES" : "NO") + "</a></xb>");
}

bool TCvnHomeAbout::DOCMD(const std::string& command) {
  if (command != "about:distro_in_title") return TCvnFrame::DOCMD(command);
  // The setting has to be flipped first, since the reloaded page reads it again to print YES or
  // NO.
  if (CVNINIT) CVNINIT->SETDISTROINCAPTION(!CVNINIT->GETDISTROINCAPTION());
  if (FM_CVN) FM_CVN->UPDATECAPTION();
  RELOADHV(1);
  return true;
}
