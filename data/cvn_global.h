// What every layer of the program shares: the module kinds with their codes
// and titles, the fixed module lists, the data folders, the themed objects,
// the instrument-string kinds and a counter for unique control names.
//
// Main thread only. CVNGLOBALINIT runs once at start-up, before the main
// window exists; nothing here touches files before it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TObject;
class TXMLNode;

enum TCvnModuleType : int32_t {
  mtUnknown,
  mtHome,
  mtControlPanel,
  mtMailbox,
  cvnCourseBeg,
  cvnQVDX,
  cvnBXQJ,
  cvnKXV,
  cvnJVX,
  cvnWQN,
  cvnVKJ,
  cvnCQB,
  cvnYWQ,
  cvnFJZ,
  cvnQDW,
  cvnZXH,
  cvnZQKT,
  cvnCourseEnd,
  cvnDebug,
  cvnHVR,
  cvnWJN,
  cvnTEST,
  mttScaleEx,
  mttTuner,
  mttGettingStarted,
  mtNone
};

using TCvnModuleList = std::vector<TCvnModuleType>;

// The code of a kind; "Unknown" outside 1 to 25.
std::string MODULETYPETOCODE(TCvnModuleType type);
// The translated title; "ModuleType#" and the number for a kind without one.
std::string _S_MODULETITLE(TCvnModuleType type);
// The kind whose code equals code exactly (case counts); mtUnknown for none.
TCvnModuleType CODETOMODULETYPE(const std::string& code);
// 2 for the kinds of the program's version 2 (cvnKXV to cvnQDW), else 0.
int32_t ISCVN2(TCvnModuleType type);
// 2 for the kinds of version 3 (cvnQVDX, cvnBXQJ, cvnKXV, cvnZXH, cvnZQKT), else 0.
int32_t ISCVN3(TCvnModuleType type);

extern const TCvnModuleList CVNCOURSES;
extern const TCvnModuleList CVNTOOLS;
extern const TCvnModuleList CVNTUTORIALS;

enum TStringType : int32_t {
  swNylon1,
  swNylon2,
  swNylon3,
  swSteel1,
  swSteel2,
  swSteel3,
  swWound1,
  swWound2,
  swWound3,
  swWound4,
  swWound5,
  swWound6,
  swWound7
};
inline constexpr const char* STRINGTYPECODE[] = {"Nylon1", "Nylon2", "Nylon3", "Steel1", "Steel2",
                                                 "Steel3", "Wound1", "Wound2", "Wound3", "Wound4",
                                                 "Wound5", "Wound6", "Wound7"};

// The default font name; the drawing layer maps it to an installed font.
inline constexpr const char* CVN_FONT = "Tahoma";

// The data folders, each ending in "/"; empty before CVNGLOBALINIT.
extern std::string DIRDATA;
extern std::string DIRLOGS;
extern std::string DIRUSERS;
extern std::string DIRSYSTEM;
extern std::string DIRBACKUP;
extern std::string DIRINSTALLER;
extern std::string DIRCUSTOMNOTES;

// Start-up step 1: sets the data folders and creates them. With the program
// in a folder whose path contains "portable" the data folder is the bundled
// files' folder + "data/", else the user's data folder + "Corvalen 3/".
// A folder that cannot be made stays missing, silently. May run again
// (tests, after the program's folder moved).
void CVNGLOBALINIT();

// The user's documents folder + "Corvalen 3/", and it + "Screenshots/";
// both are made when missing.
std::string DIRMYDOCS();
std::string DIRSCREENSHOTS();

// The objects themed again after a theme change, not owned by the list. The
// main window makes the list when it is made and drops it when it closes.
extern std::vector<TObject*>* THEMEDOBJECTS;
// Adds (add true, once) or removes an object; nothing while the program is
// closing or while there is no list.
void ADDTHEMEDOBJECT(TObject* obj, bool add);
// Called with an object as it joins the list, so that it takes the theme
// it would take from a theme switch (the shell installs it; none: nothing).
extern std::function<void(TObject*)> ONTHEMEDOBJECTADDED;

// True while the user's tabs are being restored.
extern bool LOADINGUSERTABS;

// "__" and the next number of the counter: "__1", "__2", ...
std::string GETNEWCONTROLINSTANCE();

// The program's own reversible scrambling of short texts, as older versions
// kept account details in "config.xml". It hides a text from a glance, no
// more: anyone with the program reads it back. OBF1A's form is printable
// (hexadecimal digits only), differs on every call and ends with an
// eight-digit hexadecimal check; texts shorter than size bytes are padded
// to size, so that their length does not show. OBF0A answers the text, or
// an empty text when the form is damaged or its check does not match.
std::string OBF1A(const std::string& text, int32_t size);
std::string OBF0A(const std::string& scrambled);

// An account detail of an older version: in the child "icons" of node, the
// entry whose element name unscrambles (OBF0A) to name, its value
// unscrambled; empty when there is no "icons" child or no such entry. New
// details live in the keyring and are never written in this form.
std::string ICON2STR(const TXMLNode* node, const std::string& name);
