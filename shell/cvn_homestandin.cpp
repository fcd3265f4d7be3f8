/*
 * Creation makes the view before loading calls LOADHV; the base class's step runs first in both,
 * and the version text is HTML-encoded before it joins the page.
 */
#include "shell/cvn_homestandin.h"

#include "foundation/apputils.h"

void TCvnHomeStandIn::ONCREATE() {
  TCvnModule::ONCREATE();
  CREATEMYHV();
}

void TCvnHomeStandIn::ONLOAD() {
  TCvnModule::ONLOAD();
  LOADHV();
}

void TCvnHomeStandIn::ONLOADHV(std::vector<std::string>& lines) {
  lines.push_back("<h2>Corvalen 3</h2>");
  lines.push_back("<p>Version " + XMLENCODE_HTML(GETVERSIONSTR("")));
  lines.push_back("<p>The home page is not part of this build yet.");
}

void REGISTERHOMESTANDIN() { REGISTERMODULECLASS<TCvnHomeStandIn>("Home"); }
