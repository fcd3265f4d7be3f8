// Text pages: reading the pages of course texts (page units of the string
// store) in the current language, and turning each paragraph into one HTML
// line by its format keywords.
#pragma once

#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TXMLNode;

// Members of TTextFmtOptions by ordinal.
enum TTextFmtOption : int32_t {
  tfoNone = 0,
  tfoShowHidden = 1,
  tfoUserWithAccount = 4,
  tfoUserWithoutAccount = 5,
  tfoForAccount = 8,
  tfoForNoAccount = 9,
  tfoTitle = 10,
  tfoBold = 11,
  tfoItalic = 12,
  tfoUnderline = 13,
  tfoCenter = 14,
  tfoBreak = 15,
  tfoNoBreak = 16,
  tfoRight = 17,
  tfoDoubleQuotes = 18,
  tfoSingleQuotes = 19,
  tfoH1 = 20,
  tfoH2 = 21,
  tfoH3 = 22,
  tfoH4 = 23,
  tfoH5 = 24,
  tfoH6 = 25,
  tfoOlBegin = 26,
  tfoOlEnd = 27,
  tfoUlBegin = 28,
  tfoUlEnd = 29,
  tfoItem = 30,
  tfoFooter = 31,
  tfoDash = 32,
  tfoMdash = 33,
  tfoNdash = 34,
  tfoPara = 35,
  tfoNoPara = 36,
  tfoEndPara = 37,
  tfoHidden = 38,
  tfoHideBegin = 39,
  tfoHideEnd = 40,
  tfoNoTranslate = 42,
};

// A set of TTextFmtOption members.
class TTextFmtOptions {
public:
  TTextFmtOptions() = default;
  TTextFmtOptions(std::initializer_list<TTextFmtOption> members) {
    for (TTextFmtOption m : members) Bits.set(static_cast<size_t>(m));
  }
  bool Has(TTextFmtOption m) const { return Bits.test(static_cast<size_t>(m)); }
  TTextFmtOptions& Include(TTextFmtOption m) {
    Bits.set(static_cast<size_t>(m));
    return *this;
  }
  TTextFmtOptions& Exclude(TTextFmtOption m) {
    Bits.reset(static_cast<size_t>(m));
    return *this;
  }
  bool Empty() const { return Bits.none(); }
  bool operator==(const TTextFmtOptions&) const = default;
  std::bitset<64> Bits;
};

// The options of one page body; the hidden-run state carries over from
// one paragraph to the next.
struct TTextPageOptions {
  bool Hide = false;
  TTextFmtOptions PageOptions;
  TTextFmtOptions Options;

  void CLEAR() { INITPAGE(TTextFmtOptions()); }
  void INITREG(bool hasAccount) { PageOptions.Include(hasAccount ? tfoUserWithAccount : tfoUserWithoutAccount); }
  void INITPAGE(const TTextFmtOptions& fmt) {
    PageOptions = fmt;
    Hide = false;
  }
  // Rebuilds Options (and Hide) from PageOptions and a paragraph's keywords.
  void READOPTIONS(const std::string& keywords);
};

// One line of a page body: the HTML of a paragraph and its node.
struct TPageLine {
  std::string Text;
  TXMLNode* Object = nullptr;
};
using TPageLines = std::vector<TPageLine>;

// The first page unit whose root is named name (any page unit for an empty
// name); nullptr without a store or a match.
TXMLNode* _S_PAGE_UNIT(const std::string& name);
// Pages not marked "D", "!" or "I"; written to the "count" attribute of
// the unit's "pages".
int32_t _S_PAGE_COUNT(const std::string& name);
// The pages that an index addresses (every page not marked "D"), in their
// order: the rows of a course list.
int32_t _S_PAGE_INDEXCOUNT(const std::string& name);
std::string _S_PAGE_TITLE(const std::string& name, const std::string& pageId);
std::string _S_PAGE_TITLE(const std::string& name, int32_t index);
// The page's option letters; "0" without such a page.
std::string _S_PAGE_OPTIONS(const std::string& name, int32_t index);
std::unique_ptr<TPageLines> _S_PAGE_BODY(const std::string& name, const std::string& pageId,
                                         const TTextFmtOptions& fmt);
TPageLines& _S_PAGE_BODY(const std::string& name, const std::string& pageId, TPageLines& list,
                         const TTextFmtOptions& fmt);
TPageLines& _S_PAGE_BODY(const std::string& name, int32_t index, TPageLines& list,
                         const TTextFmtOptions& fmt);
TPageLines& _S_PAGE_BODY(const std::string& name, int32_t index, TPageLines& list,
                         TTextPageOptions pageOptions);
// One paragraph as HTML.
std::string _S_FORMAT_TEXT_BLOCK(const std::string& text, const TTextFmtOptions& options);
// Wraps s by format letters ("." "b" "i" "p" "l" "r" "1"-"4").
void _S_APPLYFMT(std::string& s, const std::string& letters);
