// AppXML: the node tree, the program's one data structure for structured
// state (settings, courses, drills, catalogues, histories, translations, sync
// files, web replies).
//
// A node has a name, a UTF-8 value, a list of "name=value" attribute lines,
// ordered children that it owns, a parent, and change notification that
// climbs to the root. Children are addressed by paths of names joined with
// ">": a path with ">" is split at its first ">", both parts trimmed (every
// character of code 32 or below off both ends) and the rest cut to 1,000
// bytes; a path without ">" is used unchanged; names compare byte for byte
// and the first child of a name wins. A name beginning with "~" is
// transient: never written, never stamped.
//
// Every change raises one data-change event at the root (CHANGE); a change
// of the child list raises one more per level (NOTIFYSTRUCTURECHANGE). With
// TrackModified set, changes write the modification stamp "tm" (a 14-digit
// local time stamp) on the changed node and its tracked ancestors.
//
// Every change of what a node writes (its name aside: callers that rename a
// node in a tree call MARKEDITED) also counts as an edit of each file tree
// above it (MARKEDITED), whether or not change notices are held; a file tree
// writes its file only when it was edited since it last matched it.
//
// Trees are used by one thread at a time; several threads may each read or
// write their own trees at once (every read carries its own window and error
// text). Sub-files are loaded and saved on the main thread only. The class
// registry (ADDXMLCLASS) is filled at start-up before other threads exist.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "foundation/appstreams.h"
#include "foundation/apptypes.h"
#include "platform/system/system_object.h"

class TForm;
class TXMLNode;

// ------------------------------------------------------------ payloads and streams

// A file stream that counts byte payloads: the reader adds 1 for every
// BINARY_SIZE it applies, the stream writer 1 for every payload it writes.
// Opened for reading only, it reads the file ahead in blocks of 64 KB, so
// that the reader's small window costs no call of the system per refill;
// positions and seeks answer as without it.
class TwsFileStream : public TStream {
public:
  // Opens or creates the file; nullptr when that failed.
  static std::unique_ptr<TwsFileStream> Open(const std::string& fileName, TFileMode mode);
  // A new content for the file (TFileStream::Replace); Commit puts it there.
  static std::unique_ptr<TwsFileStream> Replace(const std::string& fileName);
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override {
    return dropAhead() ? file_->Write(buffer, count) : 0;
  }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return file_->Size(); }
  bool SetSize(int64_t size) override { return dropAhead() && file_->SetSize(size); }
  bool Flush() { return file_->Flush(); }
  bool Commit() { return file_->Commit(); }
  const std::string& FileName() const { return file_->FileName(); }

  int32_t PayloadCount = 0;

private:
  static constexpr int64_t kAhead = 64 * 1024;
  TwsFileStream(std::unique_ptr<TFileStream> file, bool readAhead)
      : file_(std::move(file)), ahead_(readAhead ? new char[kAhead] : nullptr) {}
  // Puts the file back at the stream's position and forgets the bytes read
  // ahead; false when the file could not seek there.
  bool dropAhead();
  std::unique_ptr<TFileStream> file_;
  std::unique_ptr<char[]> ahead_;  // read-only streams: the bytes read ahead
  int64_t aheadAt_ = 0;            // the next of them the stream answers
  int64_t aheadEnd_ = 0;           // how many there are
};

enum TBinaryMode { bmNone, bmInSource, bmExternalFile };

// A byte payload of a node: bytes lying in a stream (normally the file the
// tree was read from) or in a file of their own. The bytes are never held
// in memory by the tree.
class TXMLBinaryInfo {
public:
  TXMLBinaryInfo() = default;
  ~TXMLBinaryInfo() { CLEAR(); }
  TXMLBinaryInfo(const TXMLBinaryInfo&) = delete;
  TXMLBinaryInfo& operator=(const TXMLBinaryInfo&) = delete;

  TBinaryMode Mode = bmNone;
  int32_t Info = 0;  // the BINARY_INFO number; 0 = none
  // In source: the stream holding the bytes. Shared, so that the stream
  // stays open for as long as any payload points into it.
  std::shared_ptr<TStream> SourceStream;
  int64_t Start = 0;  // in source: -2 = not known yet, -3 = only the type is known
  int64_t Size = 0;
  std::string ExternalFile;  // owned: deleted when the payload is cleared
  std::string Extension;     // without dot

  // Deletes an owned external file, empties every field (mode none).
  void CLEAR();
  TBinaryMode GETBINARYMODE() const { return Mode; }
  // In source: the stored size; external file: the file's size (-1 when it
  // is missing); none: 0.
  int64_t GETSIZE() const;
  int64_t GETSTART() const { return Start; }
  void UPDATESTART(int64_t position);
  void SETPOSITIONINSOURCE(std::shared_ptr<TStream> stream, int64_t start, int64_t size);
  void SETEXTERNALFILE(const std::string& file);
  // Copies the bytes to destination (source, when given, in place of the
  // payload's own stream); the count of bytes copied, 0 after a failure.
  // moveHere: a payload copied into a counting file stream then lies in it.
  int32_t SAVETOSTREAM(TStream* source, TStream& destination, bool clearExternal, bool moveHere);
  // Replaces file by the bytes (the safe replacement of TFileStream::Replace);
  // 0 and the old file unchanged when fewer than all bytes were copied.
  int32_t SAVETOFILE(TStream* source, const std::string& file);
  int32_t SAVETOEXTERNALFILE(const std::string& file);
  // The payload then lives in file and owns it; only when the copy wrote
  // all GETSIZE() bytes. False otherwise: the payload and its own file stay
  // unchanged.
  bool CONVERTTOEXTERNALFILE(const std::string& file);
  std::string GETEXT();
  void SETEXT(const std::string& text);
};

struct TXMLStartTag;  // what the reader found in a start tag

// The state of one read: the window on the stream, the error text and the
// declaration and comments seen before the outermost element. Every read
// has its own, passed down to the children.
struct TXMLReadContext {
  TStream* Stream = nullptr;
  std::shared_ptr<TStream> SharedStream;  // what payloads read here refer to
  TwsFileStream* Counting = nullptr;      // Stream, when it counts payloads
  std::string Buffer;                     // the window, up to 5,000 bytes
  int32_t Position = 0;                   // the next unread byte in Buffer
  int32_t End = 0;                        // the number of valid bytes in Buffer
  std::string Error;                      // not empty: the read has failed
  std::string Token;                      // the tag being read (reused, as is Text)
  std::string Text;                       // the text before it
  std::string PendingHeader;
  std::vector<std::string> PendingComments;
  // The node that answers CREATENODE for the children of the element whose
  // child is being read: found once for the outermost element, then passed
  // down (a plain node asks its parent's, any other class answers itself).
  TXMLNode* Factory = nullptr;
  bool PlainFactory = false;  // Factory is a plain node: it makes plain children
  int32_t Depth = 0;      // the nesting level of the element being read
  bool TooDeep = false;   // the read stopped at the nesting limit
  int32_t Payloads = 0;       // BINARY_SIZE attributes applied
  bool StreamFailed = false;  // the stream answered a read with a failure
  bool SubFiles = false;      // "_sub" names are followed (a sub-file load runs here)
};

// While above 0, CHANGE does nothing (nothing in the program raises it).
extern int32_t XMLNOTIFYCHANGE;

// The deepest nesting the reader accepts; deeper input fails to read.
inline constexpr int32_t XMLMAXDEPTH = 1000;

// While one lives, CHANGE and NOTIFYSTRUCTURECHANGE do nothing on the
// calling thread. The reader holds the notices while it builds a tree and
// raises one for the element read once it is complete.
class TXMLNoticeHold {
public:
  TXMLNoticeHold();
  ~TXMLNoticeHold();
  TXMLNoticeHold(const TXMLNoticeHold&) = delete;
  TXMLNoticeHold& operator=(const TXMLNoticeHold&) = delete;
  static bool HELD();
};

// ------------------------------------------------------------ the child list

// The ordered children of a node, owned by it, and the fields that callers
// and the sorts use.
class TXMLNodeList : public TObject {
public:
  TXMLNodeList() = default;
  ~TXMLNodeList() override;  // frees the children that are still listed

  // A node that keeps its markup unread (TXMLNode::KEEPUNREAD) reads its
  // children from it at the first of these and of every other question
  // about its children.
  int32_t Count() const {
    if (kept_) [[unlikely]]
      readKept();
    return static_cast<int32_t>(FList.size());
  }
  // The child at index; nullptr out of range.
  TXMLNode* Items(int32_t index) const;
  const std::vector<TXMLNode*>& Children() const {
    if (kept_) [[unlikely]]
      readKept();
    return FList;
  }

  int64_t Tag = 0;             // free for callers; the key of SORTBYTAG
  TObject* Obj = nullptr;      // free for callers; not owned
  bool TrackModified = false;  // changes below write "tm" stamps

protected:
  bool editCounted_ = false;  // a file tree: it counts the edits below it (ONEDITED)
  // The node's children are still its element's markup, unread (only a
  // TXMLNode keeps one; its FList is empty meanwhile).
  bool kept_ = false;
  // Reads the kept markup into the children (a TXMLNode's READKEPT).
  void readKept() const;

public:
  std::string STemp;  // the key of SORTBYSTEMP, filled by callers

  // Reverses the children; no notification.
  void REVERSEORDER();
  // Empties the list without freeing or notifying: the caller takes over
  // the children.
  void LISTCLEAR();

  // Sorts of the children, in place, stable, with no notification and no
  // stamp. SORTBYNAME: natural makes digit runs compare by value; recursive
  // sorts every level below the same way; reverse reverses this level
  // afterwards.
  void SORTBYNAME(bool natural, bool recursive, bool reverse);
  void SORTBYTAG();
  void SORTBYTAGDESC();
  // By comma-separated fields: "name" (a child's value, else the
  // attribute), "@name" (the attribute), "[NAME]", "[TAG]"; "-" in front
  // makes a field descending; ties keep the list order.
  void SORTBYFIELD(const std::string& fieldList);
  // By STemp (locale order; digitOrder pads digit runs to 10 digits first).
  // The ascending sort does nothing when the list is already in order.
  void SORTBYSTEMP(bool digitOrder, bool descending);
  void SORTBYSTEMPDESC(bool digitOrder);
  bool ISSORTEDBYSTEMP(bool digitOrder) const;

protected:
  // The order or the set of the children changed without a node's own
  // operation (a sort, REVERSEORDER, LISTCLEAR).
  virtual void ORDERCHANGED() {}
  std::vector<TXMLNode*> FList;  // owned
};

// ------------------------------------------------------------ attribute lines

// The attribute lines of a node ("name=value" or a bare "name"), in their
// order, in one allocation: each line's length, then its bytes. The handle
// is either none (no list, the state of most nodes) or owns a list, which
// may be empty. Lines are answered as views into the list; a view stays
// valid until the list changes.
class TXMLAttributeLines {
public:
  TXMLAttributeLines() = default;
  TXMLAttributeLines(std::nullptr_t) {}
  TXMLAttributeLines(std::initializer_list<std::string_view> lines);
  explicit TXMLAttributeLines(const std::vector<std::string>& lines);
  TXMLAttributeLines(const TXMLAttributeLines& other);
  TXMLAttributeLines(TXMLAttributeLines&& other) noexcept : block_(other.block_) {
    other.block_ = nullptr;
  }
  TXMLAttributeLines& operator=(const TXMLAttributeLines& other);
  TXMLAttributeLines& operator=(TXMLAttributeLines&& other) noexcept;
  TXMLAttributeLines& operator=(std::nullptr_t) {
    reset();
    return *this;
  }
  ~TXMLAttributeLines() { reset(); }

  // A list exists (it may hold no line).
  explicit operator bool() const { return block_ != nullptr; }
  bool operator==(std::nullptr_t) const { return block_ == nullptr; }
  // No list any more.
  void reset();
  size_t size() const { return block_ ? header().count : 0; }
  bool empty() const { return size() == 0; }
  // The line at index (below size()).
  std::string_view operator[](size_t index) const;

  class const_iterator {
  public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    using pointer = const std::string_view*;
    using reference = std::string_view;
    const_iterator() = default;
    std::string_view operator*() const { return {at_ + sizeof(uint32_t), length()}; }
    const_iterator& operator++() {
      at_ += sizeof(uint32_t) + length();
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator old = *this;
      ++*this;
      return old;
    }
    bool operator==(const const_iterator& other) const { return at_ == other.at_; }
    bool operator!=(const const_iterator& other) const { return at_ != other.at_; }

  private:
    friend class TXMLAttributeLines;
    explicit const_iterator(const char* at) : at_(at) {}
    size_t length() const;
    const char* at_ = nullptr;
  };
  const_iterator begin() const;
  const_iterator end() const;

  // Appends a line; a list is made when there is none.
  void push_back(std::string_view line);
  // Replaces the line at index (below size()).
  void set(size_t index, std::string_view line);
  // Removes the line at index (below size()); the list stays, maybe empty.
  void erase(size_t index);
  // A copy of the lines.
  std::vector<std::string> Lines() const;

  // The reader's way in: a list of count lines of bytes bytes in all,
  // written by the caller through AppendReserved, line by line, without
  // any further allocation. A small list is cut from the node blocks, as
  // the nodes are; it moves to its own allocation when it has to grow.
  void Reserve(size_t count, size_t bytes);
  // sourceSlack: 16 bytes may be read from the start of name and value
  // (their text lies in a buffer with room behind it); short texts are
  // then copied in one move.
  void AppendReserved(std::string_view name, std::string_view value, bool sourceSlack = false);
  // The room Reserve leaves behind the lines for those moves.
  static constexpr size_t kAppendSlack = 16;

private:
  struct Header {
    uint32_t count;     // lines
    uint32_t used;      // bytes after the header
    uint32_t capacity;  // bytes after the header
    uint32_t inBlock;   // 1: cut from a node block (see TXMLNode's memory), else its own
  };
  Header& header() const { return *reinterpret_cast<Header*>(block_); }
  char* data() const { return block_ + sizeof(Header); }
  // The byte offset of line index after the header.
  size_t offsetOf(size_t index) const;
  // Room for at least bytes bytes after the header.
  void grow(size_t bytes);
  char* block_ = nullptr;
};

namespace xmlattributes {
// Copies n bytes; the short texts of attribute lines without a call.
inline void copyBytes(char* to, const char* from, size_t n) {
  if (n >= 8 && n <= 16) {
    uint64_t head, tail;
    std::memcpy(&head, from, 8);
    std::memcpy(&tail, from + n - 8, 8);
    std::memcpy(to, &head, 8);
    std::memcpy(to + n - 8, &tail, 8);
  } else if (n >= 4 && n < 8) {
    uint32_t head, tail;
    std::memcpy(&head, from, 4);
    std::memcpy(&tail, from + n - 4, 4);
    std::memcpy(to, &head, 4);
    std::memcpy(to + n - 4, &tail, 4);
  } else if (n < 4) {
    for (size_t i = 0; i < n; ++i) to[i] = from[i];
  } else {
    std::memcpy(to, from, n);
  }
}
}  // namespace xmlattributes

inline void TXMLAttributeLines::AppendReserved(std::string_view name, std::string_view value,
                                               bool sourceSlack) {
  Header& h = header();
  char* at = data() + h.used;
  const size_t n = value.empty() ? name.size() : name.size() + 1 + value.size();
  const auto length = static_cast<uint32_t>(n);
  std::memcpy(at, &length, sizeof length);
  at += sizeof(uint32_t);
  // A short text moved as 16 bytes: what lands past its end is written
  // over by the next line or lies in the room behind the lines.
  auto copy = [sourceSlack](char* to, std::string_view text) {
    if (sourceSlack && text.size() <= 16)
      std::memcpy(to, text.data(), 16);
    else
      xmlattributes::copyBytes(to, text.data(), text.size());
  };
  copy(at, name);
  if (!value.empty()) {
    at[name.size()] = '=';
    copy(at + name.size() + 1, value);
  }
  h.used = static_cast<uint32_t>(h.used + sizeof(uint32_t) + n);
  ++h.count;
}

// ------------------------------------------------------------ the node

// A node's change handler: empty, or any callable taking the node. It
// takes one pointer in the node; the callable lives beside it, so that the
// many nodes without a handler stay small.
class TXMLNodeHandler {
public:
  TXMLNodeHandler() = default;
  TXMLNodeHandler(std::nullptr_t) {}
  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, TXMLNodeHandler> &&
                                              !std::is_same_v<std::decay_t<F>, std::nullptr_t>>>
  TXMLNodeHandler(F&& f) {
    std::function<void(TXMLNode*)> call(std::forward<F>(f));
    if (call) call_ = std::make_unique<std::function<void(TXMLNode*)>>(std::move(call));
  }
  TXMLNodeHandler(TXMLNodeHandler&&) noexcept = default;
  TXMLNodeHandler& operator=(TXMLNodeHandler&&) noexcept = default;
  TXMLNodeHandler& operator=(std::nullptr_t) {
    call_.reset();
    return *this;
  }
  explicit operator bool() const { return call_ != nullptr; }
  void operator()(TXMLNode* sender) const { (*call_)(sender); }

private:
  std::unique_ptr<std::function<void(TXMLNode*)>> call_;
};

// Makes a new node of some class for an element name (see ADDXMLCLASS).
using TXMLNodeFactory = std::function<std::unique_ptr<TXMLNode>(const std::string& name)>;

class TXMLNode : public TXMLNodeList {
public:
  TXMLNode() = default;
  // Nodes of every class come from blocks of 64 KB, many nodes to one
  // allocation; a block goes back once all its nodes are freed (on any
  // thread), and up to 4 MB of freed blocks are kept for the next nodes.
  // Sanitizer builds use the blocks too, so that the tools check them.
  static void* operator new(size_t size);
  static void operator delete(void* pointer);
  // Clears OnDataChange, then CLEARDATA(false): the whole subtree is freed.
  // A node is not taken out of its parent's list here; DELETENODE does that.
  ~TXMLNode() override;

  // A new node of class T named name, or DEFAULTNAME when name is empty.
  template <class T = TXMLNode>
  static std::unique_ptr<T> CREATE(const std::string& name = std::string()) {
    // Every field of a plain node has its own initial value: no zero fill
    // first. Other classes are value-initialised as they always were.
    std::unique_ptr<T> node;
    if constexpr (std::is_same_v<T, TXMLNode>)
      node.reset(new T);
    else
      node = std::make_unique<T>();
    node->Name = name.empty() ? node->DEFAULTNAME() : name;
    return node;
  }
  // A node named "X" filled from its markup text.
  static std::unique_ptr<TXMLNode> CREATEFROMSOURCE(const std::string& text);

  int32_t Level = 0;  // depth below the node that created it
  TXMLNode* Parent = nullptr;
  TXMLAttributeLines Attributes;  // made on first need
  std::string Name;
  std::string Value;  // empty for a node with children
  TXMLNodeHandler OnDataChange;       // called with the node
  TXMLNodeHandler OnStructureChange;  // called with the node
  // The stream the payloads of this tree were read from, kept open while
  // they point into it; payloads share it.
  std::shared_ptr<TStream> SourceStream;
  TXMLBinaryInfo* Binary = nullptr;  // owned; the byte payload
  int32_t UNI = 0;                   // the child's unique number within its parent; 0 = none
  int32_t NextUNI = 0;               // the number the next child receives; 0 = no numbering

  // ---- virtual operations
  virtual std::string GETTITLE();
  virtual void SETTITLE(const std::string& text);
  virtual std::string GETDESCRIPTION();
  virtual void SETDESCRIPTION(const std::string& text);
  virtual void SETVALUE(const std::string& text);
  // Stores the text in the program's own obscured form: "imgob01:" and the
  // upper-case hexadecimal of every byte XOR $5A.
  virtual void SETVALUEOB(const std::string& text);
  // Called on every child right after ADDNEWNODE or ADDNODE attached it.
  virtual void AFTERADD() {}
  // The name of a node created with an empty name.
  virtual std::string DEFAULTNAME();
  // The class factory for new children: climbs to the root, where the
  // registry and then a plain node answer. Document classes override it.
  virtual std::unique_ptr<TXMLNode> CREATENODE(const std::string& name, TXMLNode* parent);
  virtual bool MERGEWITH(TXMLNode* other);
  virtual void CLEARDATA(bool keepAttributes);
  // Reads one element from the stream into this node: false on a
  // structural error or a stream failure, the error text then in *error
  // (what was read so far stays) and in the log. Payloads read here refer
  // to the stream, which the caller keeps alive while they exist.
  virtual bool READ(TStream& stream, std::string* error = nullptr);
  // The recursive reader: the element whose start tag text is given (empty:
  // the first start tag of the stream), from the read's window. startTag
  // may be the context's Token: it holds the start tag only until the
  // element's content is read.
  virtual void READ(TXMLReadContext& context, const std::string& startTag);
  // The stream writer: indentWidth blanks per level and CR LF after every
  // element when above 0. False when the stream took fewer bytes.
  virtual bool WRITE(TStream& stream, int32_t indentWidth = 0);
  virtual int32_t SORTINDEX();
  // A plain copy made from the node's markup text.
  virtual std::unique_ptr<TXMLNode> CLONEME();
  // Calls OnDataChange, then the parent's EVENTDATACHANGE.
  virtual void EVENTDATACHANGE();
  virtual void BEFOREREAD();
  virtual void AFTERREAD();
  // The name of the node's class, for messages; each node class answers
  // its own.
  virtual std::string CLASSNAME() const { return "TXMLNode"; }
  // Asked of a node being read about each child of a class of its own that
  // the reader has just made for it: true lets the reader keep the child's
  // element as its markup text, unread, until the child's children are
  // first asked for (any question or change about them, its value, a copy,
  // a write), when they are read from it as they would have been read from
  // the file. A tree that holds many copies of a large part it seldom
  // looks at (the drills' instruments) costs little more than its file
  // that way: equal markup is kept once. Only an element whose start tag
  // is its bare name, holding elements and text alone (no comment,
  // declaration, instruction, payload or sub-file), every end tag closing
  // its element, and at least one child element is kept; any other is read
  // at once. False here.
  virtual bool KEEPUNREAD(const TXMLNode& child);

  // ---- handles, copies, markup text
  // The decimal handle text of this node.
  std::string MYINSTANCE() const;
  // Clears this node, then copies the source's Obj and content: children
  // through ADDNEWNODE, a leaf's value and attribute lines silently. False
  // for no source.
  bool COPYFROM(const TXMLNode* source);
  std::string GETSOURCE();
  void SETSOURCE(const std::string& text);
  // The same without a log line: false and the reader's error text when
  // the markup does not parse (what was read so far stays).
  bool SETSOURCE(const std::string& text, std::string& error);

  // ---- markup text
  // The start tag; a node with an empty name is named "xml" first.
  std::string NAMETAGOPEN(bool selfClosing, const std::string& method);
  std::string NAMETAGCLOSE() const { return "</" + Name + ">"; }
  // The indented text form: LF after every line (none for an empty
  // indent), "\r" = no indentation; payload nodes without their bytes.
  std::string INDENTEDTEXT2(const std::string& indent);
  // The older display form with CR LF line ends.
  std::string INDENTEDTEXT(const std::string& prefix = std::string());
  std::string PREINDENTEDTEXT();
  // Clears the node and reads the stream; keepStream: the node keeps it as
  // its source stream. Payloads read here share the stream in any case.
  bool LOADFROMSTREAM(std::shared_ptr<TStream> stream, bool keepStream,
                      std::string* error = nullptr);
  // Clears the node and reads the file (a missing file leaves it empty and
  // answers true); the file stays open as the source stream only when it
  // held payloads.
  bool LOADFROMFILEW(const std::string& file, std::string* error = nullptr);
  bool LOADFROMFILE(const std::string& file, std::string* error = nullptr) {
    return LOADFROMFILEW(file, error);
  }
  static std::unique_ptr<TwsFileStream> OPENFILESTREAM(const std::string& file);

  // ---- sub-files (main thread only)
  // Reads file; elements with "_sub"="name" then load their content from
  // "_sub/name.xmlsub" beside it.
  bool LOADFROMFILE_SUB(const std::string& file, std::string* error = nullptr);
  // Saves file in the stream form; elements with "_sub"="name" go to their
  // sub-files.
  bool SAVETOFILE_SUB(const std::string& file);
  bool READFROM_SUB(const std::string& name);
  bool WRITETO_SUB(const std::string& name);
  // The file of a sub-file name while a sub-file load or save runs; empty
  // for a bad name (logged) or outside one.
  std::string subFilePath(const std::string& name);

  // ---- children
  // The child at index, the last one for a negative index, else nullptr.
  TXMLNode* GETNODE(int32_t index) const;
  // A new child from CREATENODE, inserted at 0 <= index < Count, else
  // appended; nullptr when no node could be made.
  TXMLNode* ADDNEWNODE(const std::string& name, const std::string& value = std::string(),
                       int32_t index = -1);
  // Attaches a node that has no parent; no stamp is written.
  TXMLNode* ADDNODE(std::unique_ptr<TXMLNode> node, int32_t index = -1);
  // Takes node out of its parent's list (that parent is not told) and
  // attaches it here; a node without parent passes into this node's care.
  TXMLNode* STEALNODE(TXMLNode* node, int32_t index = -1);
  // Frees the child at index (nothing out of range).
  bool DELETENODE(int32_t index);
  bool DELETENODE(TXMLNode* node);
  // Frees the last child of that name.
  bool DELETENODE(const std::string& name);
  // Frees this node through its parent and answers nullptr; a node without
  // parent stays and answers itself.
  TXMLNode* DELETENODE();
  void MOVE(int32_t from, int32_t to);
  bool MOVEUP();
  bool MOVEDOWN();
  bool MOVE1ST();
  int32_t MYINDEX() const;
  TXMLNode* FINDNEXTSIBLING() const;
  TXMLNode* FINDPREVSIBLING() const;
  bool HASWRITABLESUBNODES() const;
  bool ISEMPTY(bool ignoreAttributes) const;

  // ---- paths and values
  // The first child named exactly name (no path); nullptr when none.
  TXMLNode* FINDCHILD(std::string_view name) const;
  TXMLNode* FINDNODE(const std::string& path, bool create);
  // Finds or creates; only a node created for the last name gets def.
  TXMLNode* FOCN(const std::string& path, const std::string& def = std::string());
  std::string VAL(const std::string& path, const std::string& def = std::string());
  std::string S_VAL(const std::string& path, const std::string& def = std::string());
  std::u16string WVAL(const std::string& path, const std::u16string& def = std::u16string());
  std::string VALORATTR(const std::string& name);
  const std::string& GETVALUE() const { return Value; }
  std::u16string GETUNICODE() const;
  void SETUNICODE(const std::u16string& text);
  const std::string& GETS_VALUE() const { return Value; }
  void SETS_VALUE(const std::string& text) { SETVALUE(text); }
  bool BVAL() const;
  bool BVAL(const std::string& path, bool def);
  int32_t IVAL(const std::string& path, int32_t def);
  int64_t I64VAL(const std::string& path, int64_t def);
  double RVAL(const std::string& path, double def);
  int32_t GETIVALUE() const;
  int64_t GETI64VALUE() const;
  void SETIVALUE(int32_t value);
  void SETI64VALUE(int64_t value);
  void SETBVALUE(bool value);
  int32_t INCREMENT(int32_t delta);
  int32_t INCREMENT(const std::string& path, int32_t delta);
  // mode > 0 on, < 0 off, 0 flips; answers 1 (on) or 0 (off).
  int32_t TOGGLE(const std::string& path, bool deleteWhenOff, int32_t mode);
  // The trimmed value split as a comma text, or into lines.
  std::vector<std::string> STRINGLIST(bool commaText) const;
  std::string NAMEPATH(char separator) const;

  // ---- attributes
  std::string GETATTRIBUTE(const std::string& name) const;
  void SETATTRIBUTE(const std::string& name, const std::string& value);
  bool HASATTRIBUTE(const std::string& name) const;
  void DELETEATTRIBUTE(const std::string& name);
  int64_t GETATTRIBUTEINT(const std::string& name) const;
  int64_t GETATTRIBUTEDEF(const std::string& name, int64_t def) const;
  void SETATTRIBUTEINT(const std::string& name, int64_t value);
  int64_t INCREMENTATTRIBUTE(const std::string& name, int64_t delta);
  int32_t ATTRIBUTECOUNT() const;
  std::string ATTRIBUTENAME(int32_t index) const;
  std::string ATTRIBUTEVALUE(int32_t index) const;
  std::string GETATTRIBUTEBYINDEX(int32_t index) const { return ATTRIBUTEVALUE(index); }
  std::string ATTRIBUTES() const;
  std::string GETATTRIBUTESCS() const;
  void SETATTRIBUTESCS(const std::string& text);
  void COPYATTRIBUTES(const TXMLNode* source, bool replace);
  void CLEARATTRIBUTES();
  void FREEATTRIBUTES();
  void SETXMLHEADER(const std::string& text);
  std::string GETXMLHEADER() const;
  // A comment "<!-- ... -->" is kept as its text; any other declaration
  // before the root ("<!DOCTYPE ...>" with its internal subset) is kept
  // whole, as it was written.
  void ADDXMLCOMMENT(const std::string& text);
  void ADDXMLCOMMENTS(const std::vector<std::string>& tokens);
  // The kept comments and declarations as written, one line each, joined
  // by CR LF.
  std::string GETXMLCOMMENT() const;
  std::vector<std::string> XMLPROLOGLINES() const;

  // ---- change, stamps and trash
  void CHANGE();
  void NOTIFYDATACHANGE() { CHANGE(); }
  // What this node writes changed: each file tree above it counts an edit,
  // up to the first transient node (whose content no file holds). Every
  // operation of the node that changes it calls this; code that writes a
  // node's fields directly (Name, Value, Attributes) calls it after.
  void MARKEDITED();
  // CHANGE and OnStructureChange on this node and each ancestor. A handler
  // may free its node: the climb then stops, and the answer is whether this
  // node still lives (callers touch nothing of it when it does not).
  bool NOTIFYSTRUCTURECHANGE();
  void SETTRACKMODIFIED(bool on);
  void UPDATEMODIFIED(std::string stamp, bool upward);
  std::string GETTIMESTAMP() const;
  void SETTIMESTAMP(const std::string& text);
  void SETDATETIMESTAMP(TDateTime value);
  TDateTime GETDATETIMESTAMP() const;
  int32_t COMPARETIMESTAMP(const TXMLNode* other) const;
  void SENDTOTRASH(bool stamp);
  bool ISTRASH() const;
  void UNTRASH();

  // ---- payload and source stream
  // A payload with bytes: Binary exists, its mode is not none, size above 0.
  bool HASBINARY() const;
  // CLEARDATA(true), then a new empty payload.
  void CREATEBINARY();
  void CREATEBINARY(std::shared_ptr<TStream> stream, int64_t start, int64_t size);
  void UPDATEBINARYSTART(int64_t position);
  // Frees the payload (an owned external file is deleted).
  void CLEARBINARY();
  std::string GETBINARYEXT() const;
  virtual void BINARYSETEXTERNALFILE(const std::string& file);
  virtual int32_t BINARYSAVETOEXTERNALFILE(const std::string& file);
  // False (nothing changed) without a payload or when the copy failed.
  virtual bool BINARYCONVERTTOEXTERNALFILE(const std::string& file);
  // Lets go of the source stream; payloads still pointing into it keep it
  // open until they go.
  void CLOSEFILE();

  // ---- files (appxml_files.cpp)
  // A node named "file" that remembers the file in its attribute
  // "_filename": read from the file when it exists, else written to it when
  // its folder exists. createIfMissing is not consulted here.
  static std::unique_ptr<TXMLNode> CREATEFROMFILE(const std::string& file, bool createIfMissing);
  // A root that remembers its file: written there in the text form when the
  // file exists (the "_filename" attribute itself is not written).
  virtual void SAVE(const std::string& indent = "\t");
  // The text form, whole, under the file lock; a tree with byte payloads
  // goes through the stream form instead, the text form has no bytes.
  bool SAVETOFILE2(const std::string& file, const std::string& indent);
  // The stream form: written to a temporary file of this save beside the
  // file (TFileStream::Replace), optionally backed up as a ".~bak" copy,
  // then put in the file's place in one step and optionally verified. False
  // when the file was not replaced; the old file is then unchanged and no
  // temporary file is left.
  bool SAVETOFILE(const std::string& file, int32_t indentWidth, bool backup, bool verify);
  bool SAVETOFILE(const std::string& file, int32_t format);
  // Saves the file this node belongs to; false when no ancestor has one.
  bool PARENTSAVEFILE();

  // ---- window placement (appxml_formpos.cpp)
  // Writes the form's placement onto this node, with a history per
  // monitor configuration; saveNow saves the owning file.
  bool FORMPOSSAVE(TForm* form, bool saveNow);
  // Applies a stored placement: 0 nothing, 1 bounds, 2 maximised, 3 bounds
  // moved into view, defaultMode when the default placement was used.
  int32_t FORMPOSLOAD(TForm* form, bool keepInView, int32_t defaultMode);

  // ---- markup kept unread (KEEPUNREAD)
  // Whether the node still keeps its markup unread; asks nothing of it.
  bool KEPTUNREAD() const { return kept_; }
  // The markup the node keeps unread, from its start tag to its end tag,
  // shared by every node that keeps the same; empty when it keeps none.
  std::shared_ptr<const std::string> KEPTMARKUP() const;
  // The node keeps that markup unread again, its children let go quietly:
  // for children read from it just now and unchanged since (a check that
  // had to write them). The numbering of its children (NextUNI) is left to
  // the caller, who knows what it was before the read.
  void KEEPAGAIN(std::shared_ptr<const std::string> markup);

  // ---- other
  // Obj when it is a node, a memory stream (a TObjectStream); else nullptr.
  TXMLNode* GETOBJNODE() const;
  TMemoryStream* GETMEMORYSTREAM() const;
  void SETOBJNODE(TObject* object) { Obj = object; }
  bool GETUSEUNI() const { return NextUNI > 0; }
  // The number of the next child and the count moved on; once the numbers
  // reach the largest of int32_t, children get none (0): the count never
  // wraps.
  int32_t TAKEUNI() { return NextUNI > 0 && NextUNI < INT32_MAX ? NextUNI++ : 0; }

protected:
  // Called by MARKEDITED on the nodes that count edits (file trees).
  virtual void ONEDITED() {}
  void ORDERCHANGED() override { MARKEDITED(); }

private:
  friend class TXMLNodeList;
  // The kept markup read into the children (the node's own name, value and
  // attributes stay as they are); no notice, no stamp, no edit.
  void READKEPT();
  // READKEPT when the node keeps markup.
  void readIfKept() const {
    if (kept_) [[unlikely]]
      readKept();
  }
  // Forgets the kept markup unread.
  void dropKept();
  // The reader's keeping of a child's element (KEEPUNREAD): the element of
  // startTag read past as its markup when it may be kept; false, and the
  // read back where it was, when not.
  bool keepMarkup(TXMLReadContext& context, std::string_view startTag);
  bool readSource(const std::string& text, std::string& error, bool logError);
  // The reader's ADDNEWNODE: the class from factory, no notices (they are
  // held during a read) and no stamp (tracking is off during a read).
  TXMLNode* addReadChild(TXMLNode* factory, std::string_view name, std::string_view value);
  // The same for a plain child of a plain factory, with no value.
  TXMLNode* addPlainReadChild(std::string_view name);
  void storeReadValue(std::string_view text);
  // Whether ADDXMLCLASS registered a class for the name; sAnyClass: for
  // any name at all.
  static bool hasClassFor(std::string_view name);
  static bool sAnyClass;
  friend void ADDXMLCLASS(const std::string& elementName, TXMLNodeFactory factory);
  TXMLNode* makeChild(TXMLNode* factory, const std::string& name, const std::string& value);
  // SETVALUE of a plain node, from any text.
  void setValueText(std::string_view text);
  // Whether a line begins with "trash=" (what UNTRASH removes).
  static bool hasTrashLine(const TXMLAttributeLines& lines);
  // The reader of READ(context, startTag), the start tag given as any text
  // (empty: the first start tag of the stream).
  void readElement(TXMLReadContext& context, std::string_view startTag);
  // The element after its start tag: its payload, children, value and end
  // tag. fresh: a plain child the reader has just made, whose start tag its
  // parent read; plain, factory and plainChildren as readElement finds them;
  // tracked: whether the node tracked changes before the read.
  void readContent(TXMLReadContext& context, TXMLStartTag& tag, bool fresh, bool plain,
                   TXMLNode* factory, bool plainChildren, bool tracked);
};

// The framework's comma text split into its items, as STRINGLIST(true) does
// with a node's trimmed value: commas and blanks separate outside double
// quotes, a quoted item runs to its closing quote ("" inside is one quote),
// and an empty place between commas is an empty item.
std::vector<std::string> SPLITCOMMATEXT(std::string_view text);

// A new plain node with that name.
std::unique_ptr<TXMLNode> GETXMLNODE(const std::string& name);
// A name beginning with "~": a transient node, never written, merged or
// stamped.
inline bool ISTRANSIENTNAME(std::string_view name) { return !name.empty() && name.front() == '~'; }
// The live node whose decimal handle text is given; nullptr for a stale or
// unknown handle and for an object that is not a node.
TXMLNode* STR2XMLNODE(std::string_view handleText);

// Registers the class of an element name for CREATENODE; the first entry of
// a name wins, names compare exactly. Entries are never removed. Called at
// start-up before other threads exist.
void ADDXMLCLASS(const std::string& elementName, TXMLNodeFactory factory);

// The 14-digit local time stamp of now.
std::string XMLTIMESTAMPNOW();
// The date-time of a 14-digit stamp; def for any other length or a stamp
// that names no valid date-time.
TDateTime XMLTIMESTAMP2DATETIME(std::string_view text, TDateTime def);

// ------------------------------------------------------------ sort orders

// Each digit run shorter than width padded with "0" on the left to width.
std::string GETDIGITORDERSTRING(std::string_view text, int32_t width);

// Comparisons of two nodes (negative: a first). Ties of the tag and field
// comparisons fall back on the positions in the parents' lists.
int32_t COMPAREXMLNODENAME(const TXMLNode* a, const TXMLNode* b);
int32_t COMPAREXMLNODETAG(const TXMLNode* a, const TXMLNode* b);
int32_t COMPAREXMLNODETAGDESC(const TXMLNode* a, const TXMLNode* b);
int32_t COMPAREXMLNODESTEMP(const TXMLNode* a, const TXMLNode* b);
int32_t COMPAREXMLNODESTEMPDESC(const TXMLNode* a, const TXMLNode* b);
int32_t COMPAREXMLNODESTEMPDIGITORDER(const TXMLNode* a, const TXMLNode* b);
int32_t COMPAREXMLNODESTEMPDESCDIGITORDER(const TXMLNode* a, const TXMLNode* b);
int32_t COMPAREXMLNODEFIELD(const TXMLNode* a, const TXMLNode* b, const std::string& fieldList);
