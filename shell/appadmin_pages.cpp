// The module administrator's page building: the page documents, the
// template directives, the course pages and the arrangement of the page's
// controls. Until the page building arrives these steps build nothing; a
// page load only remembers the page's name.
#include "shell/appadmin.h"

void TAppAdmin::STANDARDCSS(std::vector<std::string>&) {}

void TAppAdmin::ONCOURSEPAGE(std::vector<std::string>&) {}

void TAppAdmin::LOADCOURSESTRINGS(int32_t) {}

std::string TAppAdmin::HTMLHEAD() { return std::string(); }

void TAppAdmin::PAGEINSTRUMENTS(std::vector<std::string>&) {}

void TAppAdmin::PAGELANGUAGES(std::vector<std::string>&) {}

void TAppAdmin::PAGECOURSE(std::vector<std::string>&, const std::string&) {}

void TAppAdmin::PAGECOURSE(int32_t) {}

void TAppAdmin::PAGECOURSE(std::vector<std::string>&, int32_t) {}

void TAppAdmin::PAGETRAINER(std::vector<std::string>& lines) { lines.push_back("Page trainer..."); }

std::string TAppAdmin::GETRESOLVECALC(const std::string&) { return std::string(); }

void TAppAdmin::ONRESIZE(TObject*) { SHOWCONTROLS(1, 0, 0); }

void TAppAdmin::ONLOADCSS(const std::string&, std::vector<std::string>&) {}

void TAppAdmin::LOADHTMLPAGE(THtmlViewer*, const std::string&) {}

void TAppAdmin::INITCONTROLS() {}

void TAppAdmin::ONAPPBARDRAW(TPainter*) {}

void TAppAdmin::ONAPPBARUPDATE(TPainter*, int32_t&, int32_t&, std::string&, int32_t&) {}

void TAppAdmin::SHOWCONTROLS(int32_t, int32_t, int32_t) {}

void TAppAdmin::LOADHV(const std::string& page) { LOADHV(fHV, page); }

void TAppAdmin::LOADHV(THtmlViewer*, const std::string& page) { fLastPage = page; }

void TAppAdmin::RELOADHV() {
  if (fHV) LOADHV(fHV, fLastPage);
}
