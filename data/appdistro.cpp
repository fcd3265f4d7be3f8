/*
 * Keeps the branding of the program: it puts a branding file into the data folder, reads it into
 * fields and hands out title, links and logo in forms a page can use. The constructor runs the
 * chain in a fixed order: make the folder, install, load. LOADDISTRO is the one place that fills
 * the fields. LOGO, LOGOMS, CALCLOGOSIZE and IMG build on each other, so asking for the logo can
 * start a new reading of the file while there is no picture.
 */
#include "data/appdistro.h"

#include <cmath>

#include "foundation/appmacutils.h"
#include "foundation/apputils.h"
#include "foundation/appuuencode.h"

namespace {

// Joins the values of the check text.
constexpr const char* kCheckConstant = "dQ7";

// Both quote characters are escaped too, because LINKSHTML puts the result inside a quoted
// attribute.
std::string htmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Strips blanks and control characters, such as the "\r" of a "\r\n" line end. The cast to
// unsigned matters: with a signed char, bytes from 128 up (UTF-8 letters) would be negative and be
// cut as well.
std::string trim(std::string_view text) {
  size_t b = 0;
  size_t e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
  return std::string(text.substr(b, e - b));
}

// The address must start with the scheme, in any case of letters, and go on after it: "mailto:"
// alone fails.
bool isWebAddress(const std::string& address) {
  const std::string lower = LOWERCASEA(address);
  for (const char* scheme : {"http://", "https://", "mailto:"}) {
    if (lower.rfind(scheme, 0) == 0 && lower.size() > std::string_view(scheme).size()) return true;
  }
  return false;
}

// Today's day number in "date" when the file has none (or one not above
// 10,000), as its first reading would write it.
void dateIfNone(TDistroData& data) {
  if (data.GETATTRIBUTEINT("date") <= 10000)
    data.SETATTRIBUTEINT("date", static_cast<int64_t>(std::floor(NOW())));
}

// Writes the bundled text as the installed file, with the bundled file's
// SHA-1 in the root attribute "src" and the day of the installation: in one
// write, so the first reading has nothing to add. A text that does not read
// is copied as it is.
void installCopy(const std::string& text, const std::string& sha1, const std::string& target) {
  TXmlFilePtr<TDistroData> data(new TDistroData());
  std::string error;
  if (!data->SETSOURCE(text, error)) {
    STRINGTOFILE(text, target);
    return;
  }
  data->FileName = target;
  data->SETATTRIBUTE("src", sha1);
  dateIfNone(*data);
  data->SAVE("\t");
}

}  // namespace

// With K for the constant, child values A and B give the text K A K B K. Root attributes are not
// part of it, so "src" and "date" can be written to a file without making its "v" wrong.
std::string TDistroData::CRC() {
  std::string check = kCheckConstant;
  for (int32_t i = 0; i < Count(); ++i) {
    check += Items(i)->GETVALUE();
    check += kCheckConstant;
  }
  return CRC32A(check);
}

bool TDistroData::VALID() { return !HASATTRIBUTE("v") || GETATTRIBUTE("v") == CRC(); }

TDistro* DISTRO = nullptr;

void CREATEDISTRO(TComponent* owner, const std::string& folder) {
  // DISTRO is set only once the constructor has returned, so code run by the constructor can't
  // rely on it. A later call with another folder changes nothing.
  if (DISTRO == nullptr) DISTRO = new TDistro(owner, folder);
}

TDistro::TDistro(TComponent* owner, const std::string& folder)
    : TComponent(owner), folder_(DIRSLASH(folder)) {
  if (!DIREXISTS_W(folder_)) FORCEDIRECTORIES_W(folder_);
  INSTALLDISTRO();
  LOADDISTRO(DISTROFN());
}

TDistro::~TDistro() {
  CLEAR();
  // The comparison keeps an instance that is not the global one from clearing it. After the reset,
  // CREATEDISTRO can make a new one.
  if (DISTRO == this) DISTRO = nullptr;
}

std::string TDistro::DISTROFN() const { return folder_ + "app_distro.xml"; }

void TDistro::INSTALLDISTRO() {
  const std::string source = DIRSLASH(DIRMACAPPBUNDLERESOURCES()) + "distro.xml";
  const std::string target = DISTROFN();
  if (FILEEXISTS_W(source)) {
    const std::string text = FILETOSTRING(source);
    // An empty bundled text ends the installation here: nothing is replaced, and no empty branding
    // is written either.
    if (text.empty()) return;
    const std::string sha1 = SHA1OFFILE(source);
    if (!FILEEXISTS_W(target)) {
      installCopy(text, sha1, target);
      return;
    }
    // Without the overwrite mark an installed copy is kept for good, whatever the bundle holds. A
    // text of exactly 200 bytes is still too short, 201 is enough.
    if (text.find(" overwrite=") == std::string::npos || text.size() <= 200) return;
    TXmlFilePtr<TDistroData> installed(new TDistroData());
    installed->LOAD(target, false);
    if (installed->GETATTRIBUTE("src") != sha1) installCopy(text, sha1, target);
    return;
  }
  if (!FILEEXISTS_W(target)) {
    // An empty branding, dated as its first reading would date it.
    TXmlFilePtr<TDistroData> data(new TDistroData());
    data->Name = "distro";
    data->FileName = target;
    dateIfNone(*data);
    data->SAVE("\t");
  }
}

void TDistro::LOADDISTRO(const std::string& fileName) {
  date_ = 0;
  if (!FILEEXISTS_W(fileName)) return;
  // The test is on the very first bytes: a file that opens with a blank or an XML declaration is
  // passed over without being parsed.
  if (FILETOSTRING(fileName).rfind("<distro", 0) != 0) return;
  TXmlFilePtr<TDistroData> data(new TDistroData());
  if (!data->LOAD(fileName, false) || !data->VALID()) return;
  title_ = data->VAL("title");
  links_ = data->VAL("links");
  date_ = data->GETATTRIBUTEINT("date");
  if (date_ <= 10000) {
    date_ = static_cast<int64_t>(std::floor(NOW()));
    data->SETATTRIBUTEINT("date", date_);
    data->SAVE("\t");
  }
  showInCaption_ = data->GETATTRIBUTE("show_in_caption") == "1";
  logo_.reset();
  // The PNG stream is derived from the logo, so the two are dropped together. Otherwise LOGOMS
  // would go on returning the bytes of the former picture.
  logoStream_.reset();
  const std::string encoded = data->VAL("logo");
  if (encoded.size() > 10) {
    TMemoryStream bytes;
    UUDECODE_STRINGTOSTREAM(encoded, bytes, 1, 0);
    if (bytes.Size() > 10) {
      auto picture = std::make_unique<TPortableNetworkGraphic>();
      // logo_ is set only after the picture has loaded, so a non-null logo_ means a readable
      // picture.
      if (picture->LoadFromBytes(bytes.Bytes())) logo_ = std::move(picture);
    }
  }
}

// The date and the caption flag stay as they are. A later LOGO call reads the installed file
// again, which can bring back title and links along with the logo.
void TDistro::CLEAR() {
  logo_.reset();
  logoStream_.reset();
  title_.clear();
  links_.clear();
}

// The picture stays owned by this object; the pointer ends with CLEAR, a new reading or the
// destructor. While the file yields no logo, each call reads it again.
TPortableNetworkGraphic* TDistro::LOGO() {
  if (!logo_ && FILEEXISTS_W(DISTROFN())) LOADDISTRO(DISTROFN());
  return logo_.get();
}

TMemoryStream* TDistro::LOGOMS() {
  if (logoStream_) return logoStream_.get();
  TPortableNetworkGraphic* logo = LOGO();
  if (logo == nullptr) return nullptr;
  const std::string png = logo->SaveToBytes("PNG");
  // A failed encoding is not remembered, so the next call tries again.
  if (png.empty()) return nullptr;
  logoStream_ = std::make_unique<TMemoryStream>(png);
  return logoStream_.get();
}

void TDistro::CALCLOGOSIZE(int32_t height, bool grow, int32_t& width, int32_t& h) {
  width = 0;
  h = 0;
  TPortableNetworkGraphic* logo = LOGO();
  if (logo == nullptr || logo->Height() <= 0) return;
  const int64_t lw = logo->Width();
  const int64_t lh = logo->Height();
  // A logo of 200 x 100 becomes 80 x 40 for height 40. For height 150 it stays 200 x 100, or
  // becomes 300 x 150 with grow. The product is taken in 64 bits, and the division drops the
  // fraction. The check for a height above 0 guards this division.
  if (lh > height || (grow && lh < height)) {
    h = height;
    width = static_cast<int32_t>(lw * height / lh);
  } else {
    width = static_cast<int32_t>(lw);
    h = static_cast<int32_t>(lh);
  }
}

std::string TDistro::IMG(int32_t height, bool grow) {
  if (LOGO() == nullptr) return std::string();
  int32_t w = 0;
  int32_t h = 0;
  CALCLOGOSIZE(height, grow, w, h);
  return "<img src=distro_logo width=\"" + std::to_string(w) + "\" height=\"" + std::to_string(h) +
         "\" />";
}

std::string TDistro::LINKSHTML(const std::string& separator) const {
  std::string out;
  size_t start = 0;
  // The last line needs no "\n": end is then the text's size, start becomes size + 1 and the loop
  // stops.
  while (start <= links_.size()) {
    size_t end = links_.find('\n', start);
    if (end == std::string::npos) end = links_.size();
    const std::string line = trim(std::string_view(links_).substr(start, end - start));
    start = end + 1;
    if (line.size() < 4) continue;
    const size_t blank = line.find(' ');
    const std::string address = blank == std::string::npos ? line : line.substr(0, blank);
    const std::string text = blank == std::string::npos ? line : trim(line.substr(blank + 1));
    if (!isWebAddress(address)) continue;
    // Testing out rather than a line counter puts separators only between anchors, even when lines
    // before or between them were skipped.
    if (!out.empty()) out += separator;
    out += "<a href=\"" + htmlEscape(address) + "\">" + htmlEscape(text) + "</a>";
  }
  return out;
}
