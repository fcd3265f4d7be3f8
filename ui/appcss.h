// The generated style sheet of button classes, square icon buttons and
// toggle switches: built once per run, appended to the style lines of pages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The sheet's lines, or nullptr before the first ADDCLASS.
const std::vector<std::string>* CSSLINES();

// Builds the sheet on the first call; later calls only append the line
// "/*cssbuttons*/" once.
void INITCSSBUTTONS();
// Closes the sheet's open class and appends the whole sheet (each line
// followed by a line feed) to lines as one item; nothing without a sheet.
void LOADCSS(std::vector<std::string>& lines);

// The building steps. A class is open while the sheet's last non-empty line
// is not "}".
void ADDCLASS(const std::string& selector);
// Sets name:value; in the open class, an existing line of that name is
// replaced in place, or removed for an empty value.
void ADDNAMEVALUE(const std::string& name, const std::string& value);
void ADDCOLORS(const std::string& fg, const std::string& bg, const std::string& border);
void ADDWEIGHT(int32_t n);
void ADDBUTTON(const std::string& name);
// The header line and the class's closing line; true when first < last.
bool FINDCLASS(const std::string& selector, int32_t& first, int32_t& last);
// Opens newSelector with the lines of fromSelector; false when that is missing.
bool COPYCLASS(const std::string& newSelector, const std::string& fromSelector);
void ADDSQ();
void ADDTOGGLES(int32_t width, int32_t height);

// Frees the sheet (at the end of the run).
void APPCSS_DONE();
