/*
 * Merges two copies of a user file node by node, tells by digest whether a file changed since its
 * last commit, and turns server codes into paths on disk. A merge fills a working copy from the
 * file's markup text; MERGENODES walks it together with the other tree and MERGECONTENT settles
 * pairs of leaves. The resulting text either waits in the "~merged" child for APPLYMERGE or, in
 * MERGEANDAPPLY, replaces the content at once. The commit methods share the "sync" child, which
 * carries a transient name while the digest is made.
 */
#include "data/appsyncdata.h"


#include <algorithm>
#include <exception>
#include <filesystem>
#include <vector>

#include "foundation/appdebug.h"
#include "foundation/apputils.h"

namespace {

// local sorts before remote by their "tm" stamps as text; a missing stamp
// sorts first, equal stamps are not older.
bool isOlder(const TXMLNode* local, const TXMLNode* remote) {
  return local->COMPARETIMESTAMP(remote) < 0;
}

// COPYFROM, with the attribute lines of the interior nodes too, so that a
// subtree taken whole keeps its stamps and marks.
void copyWhole(TXMLNode* target, const TXMLNode* source) {
  target->COPYFROM(source);
  if (source->Count() == 0) return;
  target->COPYATTRIBUTES(source, true);
  // Children are paired by index, so this relies on COPYFROM leaving them in the order of source.
  for (int32_t i = 0; i < source->Count() && i < target->Count(); ++i)
    if (source->Items(i)->Count() > 0) copyWhole(target->Items(i), source->Items(i));
}

std::string unionOfLines(const std::string& local, const std::string& remote) {
  // Local lines go in first, and the stable sort keeps that order among lines that differ only in
  // case. Local "b", "a" with remote "b", "c" gives "a", "b", "c", each ended by a newline.
  std::vector<std::string> lines = SPLITLINES(TRIMCR(local));
  for (std::string& line : SPLITLINES(TRIMCR(remote))) lines.push_back(std::move(line));
  std::erase_if(lines, [](const std::string& line) { return TRIMCR(line).empty(); });
  std::stable_sort(lines.begin(), lines.end(), [](const std::string& a, const std::string& b) {
    return LOWERCASEA(a) < LOWERCASEA(b);
  });
  // Of a run of lines equal once trimmed, the last stays.
  for (size_t i = lines.size(); i-- > 1;)
    if (TRIMCR(lines[i - 1]) == TRIMCR(lines[i])) lines.erase(lines.begin() + (i - 1));
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

bool listHas(const std::string& list, const std::string& key) {
  return list.find(key) != std::string::npos;
}

}  // namespace


// ============================================================ merge modes

bool TSyncFile::MERGECUSTOM(TXMLNode*, TXMLNode*) { return false; }

int32_t TSyncFile::MERGETAKEWHAT(TXMLNode* local, TXMLNode* remote, std::string& separator) {
  if (local && remote) {
    separator = "\r\n";
    const int64_t mode = local->GETATTRIBUTEINT("merge");
    if (mode != 0) return static_cast<int32_t>(mode);
    // The brackets keep a name from matching inside a longer one: "[log]" is not found in
    // "[logbook]".
    const std::string key = "[" + local->Name + "]";
    if (listHas(MergeSetNames, key)) return 123;
    if (listHas(MergeAppendNames, key)) return 12;
    if (listHas(MergePrependNames, key)) return 21;
    return 0;
  }
  if (local) return 1;
  if (remote) return 2;
  return 0;
}

void TSyncFile::MERGECONTENT(TXMLNode* local, TXMLNode* remote) {
  if (MERGECUSTOM(local, remote)) return;
  std::string separator;
  const int32_t mode = MERGETAKEWHAT(local, remote, separator);
  // Compared before anything is written to local, so the choice rests on the stamps both copies
  // came with. At equal stamps the local leaf stays in modes 0 and 3.
  const bool older = isOlder(local, remote);
  if (mode == 0 || mode == 3) {
    if (older) local->COPYFROM(remote);
    return;
  }
  const std::string mine = local->GETVALUE();
  const std::string theirs = remote->GETVALUE();
  // With one side empty there is nothing to separate: in mode 12 "a" and an empty remote give "a",
  // without a CR LF behind it.
  if (mine.empty() || theirs.empty()) separator.clear();
  switch (mode) {
    case 1:
      return;
    case 2:
      local->SETVALUE(theirs);
      break;
    case 12:
      local->SETVALUE(mine + separator + theirs);
      break;
    case 21:
      local->SETVALUE(theirs + separator + mine);
      break;
    case 123:
      local->SETVALUE(unionOfLines(mine, theirs));
      break;
    default:
      break;
  }
  // A merged value that took in newer text carries the remote stamp, so that comparing it with the
  // same remote copy again does not find it older.
  if (older && !theirs.empty()) local->SETATTRIBUTE("tm", remote->GETTIMESTAMP());
}

void TSyncFile::MERGENODES(TXMLNode* local, TXMLNode* remote) {
  if (ISTRANSIENTNAME(local->Name) || ISTRANSIENTNAME(remote->Name)) return;
  // A deleted local node comes back only when the remote one is alive and strictly newer. At equal
  // stamps, or when both are deleted, it stays deleted and its data is cleared.
  if (local->ISTRASH()) {
    if (!remote->ISTRASH() && isOlder(local, remote))
      copyWhole(local, remote);
    else
      local->CLEARDATA(true);
    return;
  }
  if (remote->ISTRASH()) {
    // A remote deletion wins only over an older local node; a local node of the same age or newer
    // survives.
    if (isOlder(local, remote)) local->SENDTOTRASH(true);
    return;
  }
  // A node that merges itself answers true, and its children are then not visited here.
  if (local->MERGEWITH(remote)) return;
  if (local->Count() == 0 && remote->Count() == 0) {
    MERGECONTENT(local, remote);
    return;
  }
  std::string separator;
  // For a pair where either node has children only mode 3 matters: the newer subtree is taken
  // whole. Any other mode goes on child by child.
  const int32_t mode = MERGETAKEWHAT(local, remote, separator);
  if (mode == 3) {
    if (isOlder(local, remote)) copyWhole(local, remote);
    return;
  }
  if (isOlder(local, remote)) local->SETATTRIBUTE("tm", remote->GETTIMESTAMP());
  // Each child is judged by its own stamp, so edits from both copies survive: with local x at 5
  // and y at 2, remote x at 3 and y at 4, the result has the local x and the remote y. A child
  // that only one copy holds is kept as an addition; a deletion travels only as a trash node.
  for (TXMLNode* child : remote->Children()) {
    if (ISTRANSIENTNAME(child->Name)) continue;
    if (TXMLNode* match = local->FINDCHILD(child->Name))
      MERGENODES(match, child);
    else if (TXMLNode* added = local->ADDNEWNODE(child->Name))
      copyWhole(added, child);
  }
  local->SORTBYNAME(true, false, false);
}

// ============================================================ merge

std::unique_ptr<TXMLNode> TSyncFile::CREATEWORKINGCOPY() { return GETXMLNODE(Name); }

// Called at the start of both merges, so that the text of an earlier merge cannot be applied in
// place of the new one.
void TSyncFile::MERGECANCEL() {
  DELETENODE(std::string("~original"));
  DELETENODE(std::string("~merged"));
}

bool TSyncFile::MERGEBEGIN(TSyncFile* other) {
  MERGECANCEL();
  std::string merged;
  try {
    std::unique_ptr<TXMLNode> copy = other ? CREATEWORKINGCOPY() : nullptr;
    if (copy) {
      copy->Name = Name;
      copy->SETSOURCE(GETSOURCE());
      // Under the transient name the copy's own bookkeeping stays out of the merge. In the walk
      // over the children a remote "sync" then finds no counterpart and is copied whole, with the
      // digest it records.
      if (TXMLNode* sync = copy->FOCN("sync")) sync->Name = "~sync";
      MERGENODES(copy.get(), other);
      copy->SORTBYNAME(true, false, false);
      merged = copy->GETSOURCE();
    }
  } catch (const std::exception& e) {
    _ERROR("Sync merge failed: " + FileName + " " + e.what());
    merged.clear();
  }
  if (merged.empty()) _WARNING("Sync merge gave no text: " + FileName);
  // Read before the text is moved into the node, after which merged no longer tells.
  const bool done = !merged.empty();
  if (TXMLNode* node = FOCN("~merged")) node->STemp = std::move(merged);
  return done;
}

bool TSyncFile::MERGEANDAPPLY(TSyncFile* other) {
  MERGECANCEL();
  std::string merged;
  try {
    std::unique_ptr<TXMLNode> copy = other ? CREATEWORKINGCOPY() : nullptr;
    if (copy) {
      copy->Name = Name;
      // Must come before CLEARDATA: from there until the copy is filled, this string alone holds
      // the content, unsaved edits included.
      std::string source = GETSOURCE();
      // The merged text replaces the content below in any case.
      CLEARDATA(false);
      copy->SETSOURCE(source);
      std::string().swap(source);
      if (TXMLNode* sync = copy->FOCN("sync")) sync->Name = "~sync";
      MERGENODES(copy.get(), other);
      other->CLEARDATA(false);
      copy->SORTBYNAME(true, false, false);
      merged = copy->GETSOURCE();
    }
  } catch (const std::exception& e) {
    _ERROR("Sync merge failed: " + FileName + " " + e.what());
    merged.clear();
  }
  if (merged.empty()) {
    _WARNING("Sync merge gave no text: " + FileName);
    // The tree was given up above, so the file on disk is the only way back; edits not saved
    // before the call do not return.
    if (!FileName.empty()) LOAD(FileName, false);
    return false;
  }
  SETSOURCE(merged);
  return true;
}

std::string TSyncFile::MERGEDSOURCE() {
  TXMLNode* node = FOCN("~merged");
  return node ? node->STemp : std::string();
}

bool TSyncFile::APPLYMERGE() {
  // Taken out of the merge's node, which the new content replaces anyway.
  TXMLNode* node = FINDNODE("~merged", false);
  // The text needs an owner outside the tree, because SETSOURCE replaces the content that holds
  // the node.
  const std::string merged = node ? std::move(node->STemp) : std::string();
  if (merged.empty()) return false;
  SETSOURCE(merged);
  return true;
}

// ============================================================ commits

std::string TSyncFile::DIGESTBEGIN(TXMLNode*& localNode, TXMLNode*& syncNode, bool& made) {
  // Both children get transient names before the text is hashed, so that neither "local" content
  // nor the stored digest itself counts as a change. Every call must be followed by RESTORENAMES
  // with the same nodes.
  localNode = FINDNODE("local", false);
  if (localNode) localNode->Name = "~local";
  syncNode = FINDNODE("sync", false);
  made = !syncNode;
  if (!syncNode) syncNode = FINDNODE("~sync", false);
  if (!syncNode) syncNode = FOCN("~sync");
  if (syncNode) syncNode->Name = "~sync";
  return SHA1OFTEXT(GETSOURCE());
}

void TSyncFile::RESTORENAMES(TXMLNode* localNode, TXMLNode* syncNode, bool edited) {
  if (syncNode) syncNode->Name = "sync";
  if (localNode) localNode->Name = "local";
  // What was made or written in the bookkeeping child while its name was
  // transient is the file's now.
  if (syncNode && edited) syncNode->MARKEDITED();
}

bool TSyncFile::NEEDCOMMIT() {
  TXMLNode* localNode = nullptr;
  TXMLNode* syncNode = nullptr;
  bool made = false;
  const std::string digest = DIGESTBEGIN(localNode, syncNode, made);
  const std::string committed = syncNode ? syncNode->VAL("sha1") : std::string();
  // The real names must be back before SAVE, so that the children are written as "sync" and
  // "local". A bookkeeping child just made has no digest, and the answer is then true.
  RESTORENAMES(localNode, syncNode, made);
  SAVE("\t");
  return committed.empty() || committed != digest;
}

void TSyncFile::POSTCOMMIT(const std::string& code) {
  TXMLNode* localNode = nullptr;
  TXMLNode* syncNode = nullptr;
  bool made = false;
  // The digest is taken from the content as it is now, so call this while the file still holds
  // what was uploaded. As it leaves out the bookkeeping child, writing the three values below does
  // not alter it, and NEEDCOMMIT answers false until the content changes.
  const std::string digest = DIGESTBEGIN(localNode, syncNode, made);
  if (syncNode) {
    if (TXMLNode* node = syncNode->FOCN("sha1")) node->SETVALUE(digest);
    if (TXMLNode* node = syncNode->FOCN("date")) node->SETVALUE(YYYYMMDDHHMM("-", NOW()));
    if (TXMLNode* node = syncNode->FOCN("code")) node->SETVALUE(code);
  }
  RESTORENAMES(localNode, syncNode, true);
  SAVE("\t");
}

// ============================================================ server paths

namespace {

// Whether path lies below folder, compared part by part; empty parts (a
// trailing "/", which a folder that does not exist yet keeps) do not count.
bool insideFolder(const std::filesystem::path& folder, const std::filesystem::path& path) {
  std::vector<std::filesystem::path> outer, inner;
  for (const std::filesystem::path& part : folder)
    if (!part.empty()) outer.push_back(part);
  for (const std::filesystem::path& part : path)
    if (!part.empty()) inner.push_back(part);
  // Comparing whole parts keeps "/data/anna/x" out of "/data/ann", which a comparison of text
  // prefixes would let in. The size test comes first because equal reads as many parts of inner as
  // outer has; it also rules out the folder itself.
  return inner.size() > outer.size() && std::equal(outer.begin(), outer.end(), inner.begin());
}

}  // namespace

bool SYNCPATHTAKEN(const std::string& relative) {
  auto endsWith = [&relative](const std::string& tail) {
    return relative.size() > tail.size() &&
           relative.compare(relative.size() - tail.size(), tail.size(), tail) == 0;
  };
  // These two refusals come before the tests of the ending, so "local/a.sync" is refused although
  // it ends in ".sync".
  if (relative.find("backup") != std::string::npos) return false;
  if (relative.compare(0, 6, "local/") == 0) return false;
  if (endsWith(".sync")) return true;
  // A drill: exactly "drills/" type "/" name ".cvn3", no part empty.
  if (relative.compare(0, 7, "drills/") != 0 || !endsWith(".cvn3")) return false;
  const size_t slash = relative.find('/', 7);
  if (slash == std::string::npos || slash == 7) return false;
  const std::string name = relative.substr(slash + 1);
  // The name must be longer than the five characters of ".cvn3" and lie directly in the type
  // folder: "drills/chords/a.cvn3" passes, "drills/chords/.cvn3" and "drills/chords/x/a.cvn3" do
  // not.
  return name.find('/') == std::string::npos && name.size() > 5;
}

std::string SYNCFILEPATH(const std::string& userFolder, const std::string& code) {
  // The first "#" splits the code; a later one belongs to the path. "k@1#settings/main.sync" gives
  // "settings/main.sync".
  const size_t hash = code.find('#');
  if (userFolder.empty() || hash == std::string::npos) return std::string();
  const std::string relative = code.substr(hash + 1);
  if (relative.empty() || relative.front() == '/') return std::string();
  if (!SYNCPATHTAKEN(relative)) return std::string();
  // Read as unsigned, so that the bytes of UTF-8 letters, 128 and above, are not taken for
  // negative values below 32.
  for (unsigned char c : relative)
    if (c < 32 || c == 127 || c == '\\') return std::string();
  for (size_t start = 0; start <= relative.size();) {
    size_t end = relative.find('/', start);
    if (end == std::string::npos) end = relative.size();
    const std::string segment = relative.substr(start, end - start);
    if (segment == "." || segment == "..") return std::string();
    start = end + 1;
  }
  const std::string full = DIRSLASH(userFolder) + relative;
  std::error_code error;
  // weakly_canonical resolves the links of the part that exists and accepts a missing rest, so a
  // file not yet on disk can be checked too. Both sides are resolved, since the user folder may
  // itself be reached through a link.
  const std::filesystem::path folder = std::filesystem::weakly_canonical(userFolder, error);
  if (error) return std::string();
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(full, error);
  if (error || !insideFolder(folder, resolved)) return std::string();
  return full;
}
