// AppUtils: the small routines that the whole program uses for numbers,
// rectangles, date and time stamps and markup text.
//
// Texts are UTF-8 std::string, worked on byte by byte. Numbers are written and
// read with "." as the decimal separator whatever the user's locale; nothing
// here touches the process-wide locale.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/apptypes.h"
#include "platform/gui/gui_controls.h"
#include "platform/gui/gui_screen.h"

// ------------------------------------------------------------ integers

int32_t IBETWEEN(int32_t low, int32_t value, int32_t high);
int32_t IMIN(int32_t a, int32_t b);
int32_t IMAX(int32_t a, int32_t b);
int64_t IMIN64(int64_t a, int64_t b);
int64_t IMAX64(int64_t a, int64_t b);
uint64_t IMAXQ(uint64_t a, uint64_t b);
// a * b / c from the exact product, rounded to the nearest with halves away
// from zero; a itself when b equals c, -1 when c is 0.
int32_t MulDiv(int32_t a, int32_t b, int32_t c);

int32_t IFTHENI(bool condition, int32_t a, int32_t b);
uint32_t IFTHENDW(bool condition, uint32_t a, uint32_t b);
std::string IFTHENS(bool condition, const std::string& a, const std::string& b);
TColor IFTHENTCOLOR(bool condition, TColor a, TColor b);
TRect IFTHENRECT(bool condition, const TRect& a, const TRect& b);

// ------------------------------------------------------------ number text

// Decimal digits of |value|, left-padded with "0" to at least digits
// characters, with "-" in front for a negative value (-7, 3 -> "-007").
std::string INTTOSTR(int64_t value, int digits = 0);
// The same in upper-case hexadecimal.
std::string INTTOHEX(int64_t value, int digits);
std::string ZFILL(const std::string& text, int n);
std::string ZFILL(int64_t value, int n);

// An optional sign and decimal digits; anything else, an empty text, a lone
// "-" or a value beyond 64 bits gives def; a lone "+" gives 0.
int64_t STRTOINT64(std::string_view text, int64_t def);
// An optional sign and at least one digit, digits only, within 32 bits.
bool TRYSTRTOINT32(std::string_view text, int32_t& value);
// The first "," counts as "."; an empty or unreadable text gives def.
double STR2FLOAT(std::string_view text, double def);
bool ISNUMERIC(std::string_view text, bool allowPoint, bool allowHexPrefix);

std::string FORMATHMS(int64_t seconds);
std::string FORMATFRIENDLYHMS(int64_t seconds);

// The text without leading and trailing characters of code 32 or below.
std::string TRIMCR(std::string_view text);
// TRIMCR, then every line break rewritten to lineBreak ("\r\n", "\n" or "\r").
std::string CLEANLINEBREAKSA(std::string_view text, std::string_view lineBreak);
// The lines of a text: CR LF, LF and a lone CR each end a line; with lfOnly
// only LF does, and one CR before it (or at the very end) is dropped. A
// break at the very end opens no further line; an empty text has none.
std::vector<std::string> SPLITLINES(std::string_view text, bool lfOnly = false);
// The characters the program lets into names it makes part of a file name
// (sub-file names, history prefixes, root names of files): ASCII letters,
// digits, "_" and "-".
inline bool ISFILENAMECHAR(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

// ------------------------------------------------------------ rectangles

bool SETRECT(TRect& rect, int32_t left, int32_t top, int32_t right, int32_t bottom);
bool INFLATERECT(TRect& rect, int32_t dx, int32_t dy);
bool OFFSETRECT(TRect& rect, int32_t dx, int32_t dy);
bool INTERSECTRECT(TRect& result, const TRect& a, const TRect& b);
bool PTINRECT(const TRect& rect, const TPoint& point);
TPoint POINT(int32_t x, int32_t y);
int32_t R_X0(const TRect& rect);
int32_t R_Y0(const TRect& rect);
int32_t R_WIDTH(const TRect& rect);
int32_t R_HEIGHT(const TRect& rect);
int64_t R_AREA(const TRect& rect);
std::string RECT2STR(const TRect& rect);
// Fits rect to a width/height ratio between minRatio and maxRatio, placing
// the shortened side by the clock-position anchor (0 = centre).
void MASSAGERECT(TRect& rect, double minRatio, double maxRatio, int32_t anchor);

// ------------------------------------------------------------ dates and stamps

// The 62 characters of the compact stamps: digits, capitals, small letters.
inline constexpr std::string_view STAMPALPHABET =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
// The index of c in the stamp alphabet, -1 when it is not there.
int32_t STAMPCHARINDEX(char c);
// The character for 0..61; '?' outside.
char STAMPCHAR(int32_t value);

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar (a day
// past its month's end counts on into the next).
int64_t DAYSFROMCIVIL(int64_t y, int64_t m, int64_t d);

// Date-time arithmetic on the day-count doubles.
bool TRYENCODEDATETIME(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                       int32_t second, int32_t msec, TDateTime& result);
void DECODEDATETIME(TDateTime value, int32_t& year, int32_t& month, int32_t& day, int32_t& hour,
                    int32_t& minute, int32_t& second, int32_t& msec);
// The current local time.
TDateTime NOW();
// Replaces the local time that NOW answers (tests); empty restores the clock.
void SETNOWSOURCE(std::function<TDateTime()> source);
// The current time converted from local time to universal time.
TDateTime NOWUTC();
// Seconds since 1970-01-01 as a date-time and back (no time-zone change).
TDateTime UNIXTODATETIME(int64_t seconds);
int64_t DATETIMETOUNIX(TDateTime value);

// Stamps; a date-time of exactly 0 means now.
std::string YYYYMMDD(std::string_view sep, TDateTime dt);
std::string YYYYMMDDHH(std::string_view sep, TDateTime dt);
std::string YYYYMMDDHHMM(std::string_view sep, TDateTime dt);
std::string YYYYMMDDHHMMSS(std::string_view sep, TDateTime dt);
std::string HHMMSSMMM(std::string_view sep, TDateTime dt);
std::string YYYYAB(std::string_view sep, TDateTime dt);
std::string YYYYABABC(std::string_view sep, TDateTime dt);

// Reads any digit or compact stamp (with an optional one-letter prefix);
// def for short texts, a year of 0 and fields that form no valid date-time.
TDateTime YMD2DATETIME(std::string_view text, TDateTime def);
// Rewrites a compact stamp into digits: "D20243F" -> "D20240315".
std::string TIMESTAMPABC2MMDD(std::string_view text);

// ------------------------------------------------------------ markup and URL text

// Byte classes shared by the text encoders: a byte needs escaping when it is
// below 32, above 127, or one of "%&<>".
extern const std::array<bool, 256> APPUTILS_NEEDSESCAPE;
// The two upper-case hexadecimal digits of each byte.
extern const std::array<char, 256> APPUTILS_HEXHI;
extern const std::array<char, 256> APPUTILS_HEXLO;
// True for "0"-"9", "A"-"F", "a"-"f".
extern const std::array<bool, 256> APPUTILS_ISHEX;
// The value of a hexadecimal digit, -1 for any other byte.
int32_t HEXDIGITVALUE(char c);

using TSCANCALLBACK = void (*)(const std::string& tag, int32_t position, int64_t userValue);

std::string XMLENCODE_HTML(std::string_view text);
std::string XMLDECODE_HTML(std::string_view text);
std::string XMLENCODE_URL(std::string_view text);
std::string XMLDECODE_URL(std::string_view text, bool repeat);
std::string URLENCODE(std::string_view text);
std::string URLDECODEA(std::string_view text);

std::string REMOVETAGS(std::string_view text);
bool ONLYTAGS(std::string_view text);
std::string EXTRACTTAGCONTENT(std::string_view text, std::string_view name,
                              const std::string& def);
std::string EXTRACTATTRVALUE(std::string_view tag, std::string_view name);
std::string EXTRACTTAGATTR(std::string_view tag, std::string_view name);
// Splits "<name a=1 b='x y' c>" into {"name", "a=1", "b=x y", "c"}. Values are
// always given without their quotes.
void PARSETAG(std::string_view tag, std::vector<std::string>& list, bool quoteValues = false);
bool ISWHITESPACE(char c);
// Finds the tag (a name such as "TD" or "/TD", or a text beginning with "<")
// from the 1-based start; position is 1-based, length runs to the closing ">".
bool FINDNEXTTAG(std::string_view text, std::string_view tag, int32_t start, int32_t& position,
                 int32_t& length);
int32_t REPLACEBETWEENTAGS(std::string_view name, std::string& text, std::string_view newContent,
                           bool includeTags);
int32_t DELETEBETWEENTAGS(std::string_view name, std::string& text, bool includeTags);
bool CLIPTONEXTTOKEN(std::string& text, std::string& token, std::string_view separator,
                     bool caseSensitive);
// Calls callback for every tag, from the end of the text towards its start.
void SCANSTRINGFORTAGS(std::string_view text, TSCANCALLBACK callback, int64_t userValue);
std::string GETTEXTINSIDETAGS(std::string_view text, std::string_view startTag,
                              std::string_view endTag);
bool VALIDEMAIL(std::string_view text);

// ASCII case helpers for the routines above and their users.
std::string UPPERCASEA(std::string_view text);
std::string LOWERCASEA(std::string_view text);
bool SAMETEXTA(std::string_view a, std::string_view b);

// ------------------------------------------------------------ wide text

// UTF-8 to UTF-16 and back; malformed input and lone surrogates become
// U+FFFD.
std::u16string UTF8TOWIDE(std::string_view text);
std::string WIDETOUTF8(std::u16string_view text);
// The number of characters (code points) of a UTF-8 text.
size_t UTF8LENGTH(std::string_view text);
// The first count characters of a UTF-8 text.
std::string UTF8COPY(std::string_view text, size_t count);
// A text that came from outside the program (a server's reply) made fit to
// be kept in a file and shown: each byte of a control character (U+0000 to
// U+001F, U+007F to U+009F) and each byte that is not part of well-formed
// UTF-8 becomes "%" and its two hexadecimal digits; the result is cut after
// at most maxChars characters, and a text so cut ends in "...".
std::string READABLETEXT(std::string_view text, size_t maxChars);
// Whether READABLETEXT leaves text as it is.
bool ISREADABLETEXT(std::string_view text, size_t maxChars);

// ------------------------------------------------------------ files and folders
//
// Paths are UTF-8; "/" is written between folders and "\" is also read as a
// separator. Folder paths end in "/".

inline constexpr char DIRSEPARATOR = '/';

// The file lock: one recursive lock of the process, held only inside the
// whole-file read and write and APPCLOSING, never across a call out.
std::recursive_mutex& APPFILELOCK();

bool FILETOSTRINGEX(const std::string& fileName, std::string& text, bool replaceZeroBytes,
                    bool detectUtf16);
std::string FILETOSTRINGEX(const std::string& fileName, bool replaceZeroBytes, bool detectUtf16);
std::string FILETOSTRING(const std::string& fileName);
// Writes the whole file by the safe replacement of platform/system: the text
// goes to a temporary file of this writer beside it, is flushed to disk and
// renamed over the file (a symbolic link's target; the old file's mode
// kept), so that the old file stays whole on any failure and readers see
// the old or the new text. An empty text writes nothing and answers false.
bool STRINGTOFILE(const std::string& text, const std::string& fileName);

// Process state.
bool APPSTARTING(bool clear);
bool APPCLOSING(bool set);
// Waits for milliseconds while pumping the application's messages; false
// when the program began closing (or a nested wait ended) meanwhile.
bool DELAY(int32_t milliseconds);
void BUSY(int32_t delta, const std::string& reason);
bool ISBUSY();

// The message pump that DELAY calls (the application installs its own;
// tests a fake). Empty: nothing is pumped.
void SETPROCESSMESSAGESHOOK(std::function<void()> hook);
// Handles the messages that are waiting (one call of the hook) and returns.
void PROCESSMESSAGES();
// The program's monotonic millisecond clock and its replacement for tests
// (an empty function restores the steady clock).
int64_t GETTICKCOUNT64();
void SETTICKCOUNTSOURCE(std::function<int64_t()> source);

// Error lines of ERASEDIRECTORY_W, joined with CR LF.
std::string& FILEUTILERRORS();

// Path text.
std::string EXTRACTFILEPATH_W(std::string_view path);
std::string EXTRACTFILEEXT_W(std::string_view path);
std::string EXTRACTFILENAME_W(std::string_view path, bool dropExtension = false,
                              int32_t levelsUp = 0);
std::string DIRSLASH(std::string_view path);
std::string DIRNOSLASH(std::string_view path);
std::string DIRNOSLASHA(std::string_view path);
std::string PARENTDIR(std::string_view path, int32_t levels = 1);
std::string FIXPATH(std::string_view path);

// File system.
bool FILEEXISTS_W(const std::string& name);
bool DIREXISTS_W(const std::string& name);
bool DELETEFILE_W(const std::string& name);
bool RENAMEFILE_W(const std::string& oldName, const std::string& newName);
bool FORCEDIRECTORIES_W(const std::string& path);
int64_t GETFILESIZE_W(const std::string& name, bool unused = false);
int64_t GETFILESIZEW(const std::string& name);
void ERASEDIRECTORY_W(const std::string& folder, const std::string& masks, bool recurse,
                      bool removeSubfolders, bool includeSvn);
// Lists files or folders (see the flag bits); the caller owns the list.
std::vector<std::string> MAKEFILELIST(const std::string& folders, const std::string& folderMasks,
                                      const std::string& fileMasks, int32_t depth,
                                      uint32_t flags);
// True when name matches one of the ";"-separated masks ("*" and "?",
// case-insensitive); an empty list, "*" and "*.*" match everything.
bool MATCHESMASKLIST(std::string_view name, std::string_view masks);

// Folders of the program.
std::string EXEFILE();
std::string EXEDIR();
std::string APPDIR();
std::string MACBUNDLEDIR();
// Points the executable path elsewhere (tests); empty restores the real one.
void SETEXEFILE(const std::string& path);
// The installation folder: the parent of the executable's folder when that
// is "bin", else the executable's folder; ends in "/".
std::string APPINSTALLDIR();
std::string MACLAZAPPBUNDLE(bool withSlash);
std::string MACLAZAPPCONTENTS();
std::string MACLAZAPPRESOURCES();
std::string MACAPPCONTENTS();
std::string MACAPPRESOURCES();
std::string DIRAPPDATA(const std::string& name, bool create);

enum TDriveType { dtUnknown, dtNonExistent, dtRemovable, dtFixed, dtRemote, dtCDROM, dtRAMDISK };
inline constexpr const char* DRIVENAMES[] = {"Unknown", "Non existent", "Removable", "Fixed",
                                             "Remote",  "CDROM",        "RAMDISK"};
TDriveType GETDRIVETYPEX(const std::string& path);

enum TMediaFileKind { mfkNone = 0, mfkAudio = 1, mfkVideo = 2, mfkMp4 = 3 };
TMediaFileKind MEDIAFILEKIND(const std::string& fileName);

// The key list of the init file; nothing opens it, so both do nothing.
void INITSAVE();
void INITCLOSE();

// ------------------------------------------------------------ opening things

// Opens an http:, https: or mailto: link with the user's default
// application; a repeat of the same link within a second is ignored.
void OPENURL(const std::string& url);
bool IGNOREQUICKCLICKS(const std::string& key, int64_t milliseconds);
void OPENFILE_W(const std::string& path);
int32_t EXPLOREFOLDER_W(std::string folder, std::string file, bool create, bool climb);
// The version text of the program (empty file name) or of the given file.
std::string GETVERSIONSTR(const std::string& file);

// ------------------------------------------------------------ handles, screens, dialogs

// The decimal handle text of a live object; "0" for none.
std::string OBJ2STR(const TObject* object);
std::string PTR2STR(const TObject* pointer);
// The live object of a handle text; none for "", "0", a text that is not an
// unsigned number, or a handle whose object is gone. Callers take the class
// they expect with dynamic_cast.
TObject* STR2OBJ(std::string_view text);
TObject* STR2PTR(std::string_view text);
TObject* INT2OBJ(uint64_t number);

// The registry of objects that want to be told about (the number spinners).
void APPOBJECTSADD(TObject* object);
void APPOBJECTSLOAD(TObject* object);
void APPOBJECTSDEL(TObject* object);
size_t APPOBJECTSCOUNT();
extern std::function<void(TObject*)> OBJECTONADD;
extern std::function<void(TObject*)> OBJECTONLOAD;
extern std::function<void(TObject*)> OBJECTONDEL;

// Monitors and windows. A monitor argument of nullptr means the primary one.
bool PRIMARYMONITOR(TMonitor& monitor);
int32_t MONITORPERCENTW(int32_t percent);
int32_t MONITORPERCENTH(int32_t percent);
std::string MONITORSIGNATURE(const TMonitor& monitor);
std::string MONITORSSIGNATURE();
int64_t RECTVISIBLEPERCENT(const TRect& rect, const TMonitor* monitor);
int64_t RECTVISIBLEPERCENT(const TRect& rect);
int64_t FORMVISIBLEPERCENT(const TForm* form, const TMonitor* monitor);
int64_t FORMVISIBLEPERCENT(const TForm* form);
bool KEEPFORMINVIEW(TForm* form);
bool ISVALIDPARENT(const TControl* control);
void CALCMARGINS(const TControl* control, const TControl* stop, int32_t& left, int32_t& right);

// Dialogs: centred on the parent form (the main form when none is given),
// else on the first monitor.
int32_t MESSAGEDLGEX(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons,
                     TForm* parent, int32_t defaultButton = 0);
bool CONFIRM(const std::string& text, TForm* parent);
// A text a box shows, in the interface language (through the words
// installed with platform::SetDialogWords), with "{1}" to "{5}" filled
// from inserts, also while no string store runs (so that code below the
// store can word its boxes).
std::string BOXTEXT(const std::string& english, const std::vector<std::string>& inserts = {});

bool SHIFTPRESSED();
bool ALTPRESSED();
bool CTRLPRESSED();
bool METAPRESSED();
void SETMOUSEPOS(int32_t x, int32_t y, const std::string& reason);

// The font-style stack of painting code.
void FONTON(TCanvas* canvas, int32_t size, int32_t bold, int32_t italic, int32_t underline);
void FONTOFF(TCanvas* canvas);
// The point size at which about lines lines of sample fill the screen height.
double ADJUSTEDFONTSIZE(int32_t lines, const std::string& fontName, const std::string& sample);

void LOGMESSAGE(const std::string& text);
void LOGEXCEPTION(const std::string& text, int32_t code);

// True when the program runs from its development tree: "<program>.devbuild"
// beside the executable or in one of the four folders above it. Asked once.
bool INIDE();
// Tests: -1 asks again, 0 and 1 fix the answer.
void SETINIDEFORTESTS(int32_t value);

// A string list whose comparisons are byte-wise and case-sensitive, so that
// sorting and searching do not depend on the locale.
class TAsciiStrings {
public:
  std::vector<std::string> Strings;
  bool Sorted = false;
  int32_t Count() const { return static_cast<int32_t>(Strings.size()); }
  static int32_t DOCOMPARETEXT(std::string_view a, std::string_view b);
  // Adds in order when Sorted, else at the end; answers the index.
  int32_t Add(const std::string& s);
  int32_t IndexOf(std::string_view s) const;
  // Binary search of a sorted list: true and the index when found, else
  // false and the index where it would go.
  bool Find(std::string_view s, int32_t& index) const;
  void Sort();
};

// ------------------------------------------------------------ checksums and hexadecimal text

// Continues a CRC-32 over length bytes, without the initial and final
// inversion.
void CALCBUFFERCRC32(const void* buffer, size_t length, uint32_t& crc);
// The standard CRC-32 of the text (0 for an empty text); false only when the
// CRC table fails its check.
bool CALCSTRINGCRC32(std::string_view text, uint32_t& crc);
// The standard CRC-32 in unsigned decimal, at least 8 digits; empty for an
// empty text.
std::string CRC32A(std::string_view text);
std::string STR2HEX(std::string_view text);
// The bytes of the hexadecimal pairs; a text of odd length or with any other
// character comes back unchanged.
std::string HEX2STR(std::string_view text);

// ------------------------------------------------------------ node value encodings

// On: values with "<" or ">" are written with the method "XML". Off; the
// program never turns it on.
extern bool TXMLNODEENCODEXML;
// The text form of a node value: only "<" and ">" make a value need
// encoding; method is empty for a value written as it is, else "XML", "S",
// "U" or "C".
void ENCODENODEVALUE(std::string_view value, std::string& encoded, std::string& method);
// The value of an encoded text; the method compares without regard to case,
// an unknown or empty method leaves the text unchanged.
std::string DECODENODEVALUE(std::string_view encoded, std::string_view method);

// ------------------------------------------------------------ shared pseudo-random numbers

// The program's one pseudo-random sequence (a Mersenne twister, main thread
// only): RANDOM(n) is 0..n-1 from the next 32-bit output, (output * n) >> 32,
// so a seed gives the same numbers on every build; 0 when n is below 1.
int32_t RANDOM(int32_t n);
// Starts the sequence anew from seed.
void RANDSEED(uint32_t seed);
// Seeds the sequence from the clock.
void RANDOMIZE();
