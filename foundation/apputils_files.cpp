// AppUtils: whole files under the file lock, path text, the file system,
// file listings and the media kind of a file name.
#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "foundation/apputils.h"
#include "platform/system/system_files.h"

namespace fs = std::filesystem;

// The mutex is a function-local static, built on the first call, so code that runs during static
// initialisation can already lock it. It is recursive because a caller may hold it across a read,
// a change and a write: FILETOSTRINGEX and STRINGTOFILE lock it again on the same thread, which
// would deadlock with a plain mutex.
std::recursive_mutex& APPFILELOCK() {
  static std::recursive_mutex lock;
  return lock;
}

// ERASEDIRECTORY_W appends one line per failed deletion and never clears the text. Callers get a
// reference, so emptying it between runs is up to them. Access to the string takes no lock here.
std::string& FILEUTILERRORS() {
  static std::string errors;
  return errors;
}

// ------------------------------------------------------------ whole files

bool FILETOSTRINGEX(const std::string& fileName, std::string& text, bool replaceZeroBytes,
                    bool detectUtf16) {
  // The output is emptied before anything can fail and filled only after a complete read, so a
  // false result leaves an empty text, never a partial one.
  text.clear();
  std::lock_guard<std::recursive_mutex> guard(APPFILELOCK());
  if (!FILEEXISTS_W(fileName)) return false;
  platform::FileHandle f = platform::OpenFile(fileName, platform::OpenMode::Read);
  if (!f.Valid()) return false;
  const int64_t fileSize = f.Size();
  if (fileSize < 0) return false;
  const size_t size = static_cast<size_t>(fileSize);
  // A short read counts as failure, so a file that shrinks after its size was taken gives false
  // rather than a text padded with zeros.
  auto readAll = [&f](char* data, size_t count) {
    return f.Read(data, static_cast<int64_t>(count)) == static_cast<int64_t>(count);
  };

  if (detectUtf16 && size > 1) {
    unsigned char bom[2];
    if (!readAll(reinterpret_cast<char*>(bom), 2)) return false;
    // FF FE is the UTF-16 little-endian mark, which is why each unit below is built with its low
    // byte first. A 7-byte file gives units = 7 / 2 - 1 = 2, so four bytes are read after the mark
    // and the seventh is ignored. On this path replaceZeroBytes has no effect.
    if (bom[0] == 0xFF && bom[1] == 0xFE) {
      // size/2 - 1 code units after the mark; an odd last byte is dropped.
      const size_t units = size / 2 - 1;
      std::string raw(units * 2, '\0');
      if (!readAll(raw.data(), raw.size())) return false;
      std::u16string wide(units, u'\0');
      for (size_t i = 0; i < units; ++i)
        wide[i] = static_cast<char16_t>(static_cast<unsigned char>(raw[2 * i]) |
                                        (static_cast<unsigned char>(raw[2 * i + 1]) << 8));
      text = WIDETOUTF8(wide);
      return true;
    }
    // The test for the mark consumed two bytes. Without going back to the start, the plain read
    // would miss them and then fail for being two bytes short.
    if (f.Seek(0, platform::FileHandle::FromStart) != 0) return false;
  }

  std::string data(size, '\0');
  if (!readAll(data.data(), size)) return false;
  if (replaceZeroBytes) std::replace(data.begin(), data.end(), '\0', ' ');
  text.swap(data);
  return true;
}

// The success flag is dropped here, so an unreadable file and an empty one both return an empty
// string. Use the overload with the output parameter where the difference matters.
std::string FILETOSTRINGEX(const std::string& fileName, bool replaceZeroBytes, bool detectUtf16) {
  std::string text;
  FILETOSTRINGEX(fileName, text, replaceZeroBytes, detectUtf16);
  return text;
}

std::string FILETOSTRING(const std::string& fileName) {
  return FILETOSTRINGEX(fileName, false, false);
}

// All checks come before the write, so a refused call leaves the target file untouched. The lock
// is held throughout, which keeps other users of APPFILELOCK out between the checks and the
// replacement.
bool STRINGTOFILE(const std::string& text, const std::string& fileName) {
  std::lock_guard<std::recursive_mutex> guard(APPFILELOCK());
  const std::string name = FIXPATH(fileName);
  const std::string folder = EXTRACTFILEPATH_W(name);
  // Every way out that writes nothing says why (platform::LastFileError).
  auto refuse = [](int error) {
    platform::SetLastFileError(error);
    return false;
  };
  // A bare file name has no folder part and is refused, so the current directory is never used by
  // accident; "./a.txt" passes because its folder is "./".
  if (folder.empty()) return refuse(EINVAL);
  // An empty text leaves an existing file as it is.
  if (text.empty()) return refuse(EINVAL);
  if (!DIREXISTS_W(folder)) {
    std::error_code ec;
    fs::create_directories(DIRNOSLASH(folder), ec);
    // Success is judged by whether the folder now exists, not by the return value of
    // create_directories, which is also false when there was nothing to create. ENOENT stands in
    // when the folder is absent although no error was reported.
    if (!DIREXISTS_W(folder)) return refuse(ec ? ec.value() : ENOENT);
  }
  if (DIREXISTS_W(name)) return refuse(EISDIR);
  // The old file stays whole until the new one is complete on disk and
  // takes its place in one step.
  return platform::ReplaceFile(name, text);
}

// ------------------------------------------------------------ path text

namespace {
bool isSep(char c) { return c == '/' || c == '\\'; }
constexpr size_t MaxNameChars = 1000;
}  // namespace

// The result keeps its trailing separator, so a name can be appended directly: "a/b/c.txt" gives
// "a/b/", and "c.txt" gives an empty string.
std::string EXTRACTFILEPATH_W(std::string_view path) {
  for (size_t i = path.size(); i-- > 0;)
    if (isSep(path[i])) return std::string(path.substr(0, i + 1));
  return std::string();
}

// Scans backwards and stops at the first separator or colon, so a dot in a folder name is not
// taken for an extension: "a.b/c" gives an empty string. The dot is part of the result, and a name
// like ".profile" is returned whole.
std::string EXTRACTFILEEXT_W(std::string_view path) {
  for (size_t i = path.size(); i-- > 0;) {
    const char c = path[i];
    if (c == '/' || c == '\\' || c == ':') break;
    if (c == '.') return UTF8COPY(path.substr(i), MaxNameChars);
  }
  return std::string();
}

// With levelsUp 0 this returns the last path element; each further level drops one element from
// the end. For "/a/b/c.txt" and levelsUp 1, the scan stops after the slash at index 4, end becomes
// 4, and the name is "b". One trailing separator is ignored, so "/a/b/" also gives "b". Running
// out of separators gives an empty string.
std::string EXTRACTFILENAME_W(std::string_view path, bool dropExtension, int32_t levelsUp) {
  std::string_view s = path;
  if (s.size() > 1 && isSep(s.back())) s.remove_suffix(1);
  // Skip levelsUp separators from the end; the name ends there.
  size_t end = s.size();
  for (int32_t k = 0; k < levelsUp; ++k) {
    size_t i = end;
    while (i > 0 && !isSep(s[i - 1])) --i;
    if (i == 0) return std::string();
    end = i - 1;
  }
  size_t start = end;
  while (start > 0 && !isSep(s[start - 1])) --start;
  // Without any separator a path holding ":" names no file.
  if (start == 0 && path.find(':') != std::string_view::npos) return std::string();
  std::string name = UTF8COPY(s.substr(start, end - start), MaxNameChars);
  if (dropExtension) {
    const size_t dot = name.rfind('.');
    // A dot at position 0 is kept, otherwise a name such as ".profile" would become empty.
    if (dot != std::string::npos && dot > 0) name.resize(dot);
  }
  return name;
}

// An empty path stays empty; adding a separator would turn it into the root folder.
std::string DIRSLASH(std::string_view path) {
  std::string p(path);
  if (!p.empty() && !isSep(p.back())) p += DIRSEPARATOR;
  return p;
}

std::string DIRNOSLASH(std::string_view path) {
  // The length test keeps a lone "/" intact, since stripping it would turn the root into an empty
  // path.
  if (path.size() > 1 && isSep(path.back())) path.remove_suffix(1);
  return std::string(path);
}

std::string DIRNOSLASHA(std::string_view path) { return DIRNOSLASH(path); }

// Each level strips one trailing separator and cuts after the last remaining one: "/a/b/c/"
// becomes "/a/b/". The root yields itself, so a caller climbing upwards needs its own limit, as
// INIDE has. A path without separators yields an empty string, which ends the loop. With levels 0
// the text comes back unchanged, backslashes included.
std::string PARENTDIR(std::string_view path, int32_t levels) {
  std::string p(path);
  bool found = true;
  for (int32_t k = 0; k < levels && found; ++k) {
    if (p.size() > 1 && isSep(p.back())) p.pop_back();
    p = FIXPATH(p);
    const size_t last = p.rfind('/');
    found = last != std::string::npos;
    p = found ? p.substr(0, last + 1) : std::string();
  }
  return p;
}

std::string FIXPATH(std::string_view path) {
  std::string p(path);
  std::replace(p.begin(), p.end(), '\\', '/');
  return p;
}

// ------------------------------------------------------------ file system

bool FILEEXISTS_W(const std::string& name) {
  const platform::PathInfo info = platform::GetPathInfo(name);
  return info.Exists && !info.IsFolder;
}

bool DIREXISTS_W(const std::string& name) { return platform::GetPathInfo(name).IsFolder; }

bool DELETEFILE_W(const std::string& name) { return platform::RemoveFile(name); }

bool RENAMEFILE_W(const std::string& oldName, const std::string& newName) {
  return platform::RenamePath(oldName, newName);
}

// An already existing folder counts as success, because only the final state is tested. The error
// code overload keeps create_directories from throwing for file system errors.
bool FORCEDIRECTORIES_W(const std::string& path) {
  if (path.empty()) return false;
  const std::string p = DIRNOSLASH(FIXPATH(path));
  std::error_code ec;
  fs::create_directories(p, ec);
  return DIREXISTS_W(p);
}

// A missing path gives -1, which keeps it distinct from an empty file with size 0. The unnamed
// flag has no influence.
int64_t GETFILESIZE_W(const std::string& name, bool) {
  const platform::PathInfo info = platform::GetPathInfo(name);
  return info.Exists ? info.Size : -1;
}

int64_t GETFILESIZEW(const std::string& name) { return GETFILESIZE_W(name, false); }

TDriveType GETDRIVETYPEX(const std::string&) { return dtUnknown; }

// The kind depends on the extension alone; the file is never opened. The tables hold lower-case
// entries with their dot, so a new entry must follow that form or it will never match.
TMediaFileKind MEDIAFILEKIND(const std::string& fileName) {
  const std::string ext = LOWERCASEA(EXTRACTFILEEXT_W(fileName));
  if (ext.empty()) return mfkNone;
  if (ext == ".mp4") return mfkMp4;
  static constexpr std::string_view video[] = {".avi", ".mkv",  ".mov",   ".wmv", ".flv",
                                               ".webm", ".swf", ".avchd", ".f4v", ".mpeg-2"};
  static constexpr std::string_view audio[] = {".wav", ".aiff", ".aac", ".mp3", ".flac", ".alac",
                                               ".ogg", ".wma",  ".m4a", ".mqa", ".dsd",  "."};
  for (std::string_view v : video)
    if (ext == v) return mfkVideo;
  for (std::string_view a : audio)
    if (ext == a) return mfkAudio;
  return mfkNone;
}

void INITSAVE() {}
void INITCLOSE() {}

// ------------------------------------------------------------ masks and listings

namespace {

// Only the latest star needs remembering. On a mismatch, matching resumes just after that star and
// lets it swallow one more character of the name. With "a.gz" and "*.gz", "a" fails against ".",
// mark moves to 1, and ".gz" then matches to the end. Without a star to return to, a mismatch is
// final.
bool wildMatch(std::string_view name, std::string_view mask) {
  // Iterative "*" and "?" matching, ASCII case-insensitive.
  size_t n = 0, m = 0, star = std::string_view::npos, mark = 0;
  auto up = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == '?' || up(mask[m]) == up(name[n]))) {
      ++n;
      ++m;
    } else if (m < mask.size() && mask[m] == '*') {
      star = m++;
      mark = n;
    } else if (star != std::string_view::npos) {
      m = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

// These forms accept every name. "*.*" must be handled before wildMatch, which would demand a real
// dot and so reject "README".
bool trivialMasks(std::string_view masks) {
  const std::string t = TRIMCR(masks);
  return t.empty() || t == "*" || t == "*.*";
}

}  // namespace

bool MATCHESMASKLIST(std::string_view name, std::string_view masks) {
  if (trivialMasks(masks)) return true;
  size_t b = 0;
  // The condition includes b equal to the size, so an empty last piece is visited once; b = e + 1
  // then passes the size and ends the loop. Empty pieces match nothing, so "*.jpg;;*.png" acts as
  // two masks.
  while (b <= masks.size()) {
    size_t e = masks.find(';', b);
    if (e == std::string_view::npos) e = masks.size();
    const std::string mask = TRIMCR(masks.substr(b, e - b));
    if (!mask.empty() && (mask == "*" || mask == "*.*" || wildMatch(name, mask))) return true;
    b = e + 1;
  }
  return false;
}

namespace {

// Collects the output of one MAKEFILELIST call. lines, total and the open group are shared by all
// levels of the recursion, while baseLength stays the length of the starting folder, so relative
// paths are measured from there.
struct Lister {
  std::string folderMasks, fileMasks;
  uint32_t flags;
  std::vector<std::string> lines;
  int64_t total = 0;
  // Grouping by the first folder of the relative path.
  std::string openGroup;
  bool groupOpen = false;

  bool xml() const { return flags & 0x400; }

  void list(const std::string& folder, size_t baseLength, int32_t depth) {
    // Bit 0x1 selects folders instead of files; one listing never holds both. The reason text is
    // output only in XML mode with 0x1000 set.
    const bool wantDirs = flags & 0x1;
    for (const platform::FolderEntry& e : platform::ListFolder(folder)) {
      const std::string& name = e.Name;
      if (name.empty() || name == "." || name == "..") continue;
      std::string reason;
      if (e.IsFolder && !wantDirs) {
        reason = "It's a dir and it dont want dirs: " + name;
      } else if (!e.IsFolder && wantDirs) {
        reason = "It is a file and I do not want files: " + name;
      } else if (!trivialMasks(fileMasks) &&
                 !MATCHESMASKLIST(name, wantDirs ? folderMasks : fileMasks)) {
        reason = "Mask mismatch: " + name;
      }
      if (!reason.empty()) {
        if (xml() && (flags & 0x1000)) lines.push_back("<l>" + reason + "</l>");
        continue;
      }
      // A name with a leading dot passes only with 0x40 together with 0x80 or 0x100, and ".svn"
      // needs 0x20 as well. With 0x80 set, names without a leading dot are dropped.
      const bool hidden = name[0] == '.';
      if (name[0] == '_' && (flags & 0x200)) continue;
      if (hidden && !(flags & 0x40)) continue;
      if (name == ".svn" && !(flags & 0x20)) continue;
      if ((flags & 0x80) && !hidden) continue;
      if (!(flags & 0x80) && hidden && !(flags & 0x100)) continue;
      add(folder, baseLength, e);
    }
    if (depth > 0) {
      // Subfolders are found by a separate non-XML listing with empty masks, so the caller's
      // folder masks don't limit which folders are entered. Its entries are full paths ending in
      // "/", as the next level needs. A folder's own entries precede those of its subfolders.
      uint32_t subFlags = 0x1 | 0x4 | (flags & (0x20 | 0x40 | 0x100 | 0x200));
      for (const std::string& sub : MAKEFILELIST(folder, "", "", 0, subFlags))
        list(sub, baseLength, depth - 1);
    }
  }

  void add(const std::string& folder, size_t baseLength, const platform::FolderEntry& e) {
    const std::string shown = e.IsFolder ? e.Name + "/" : e.Name;
    // Folder and name are joined without adding a separator, so the folder must already end in
    // one. For the start folder "/a/", baseLength is 3 and "/a/b/c.txt" has the relative path
    // "b/c.txt".
    const std::string full = folder + shown;
    const std::string relative = full.size() >= baseLength ? full.substr(baseLength) : full;
    if (!xml()) {
      if (flags & 0x10)
        lines.push_back(shown);
      else
        lines.push_back((flags & 0x8) ? relative : full);
      return;
    }
    std::string rel = relative;
    // Grouping needs relative paths: "b/c.txt" goes into group "b" as "c.txt", and a file directly
    // in the start folder goes into "_root_". A group is closed only when another begins, which
    // works because one first-level folder is listed completely before the next.
    if ((flags & 0x100000) && (flags & 0x8)) {
      std::string group = "_root_";
      const size_t cut = rel.find_first_of("/\\");
      if (cut != std::string::npos) {
        group = rel.substr(0, cut);
        rel = rel.substr(cut + 1);
      }
      if (!groupOpen || group != openGroup) {
        if (groupOpen) lines.push_back("</" + openGroup + ">");
        lines.push_back("<" + group + ">");
        openGroup = group;
        groupOpen = true;
      }
    }
    std::string head = e.IsFolder ? "<d" : "<f";
    if ((!e.IsFolder && (flags & 0x4000)) || (e.IsFolder && (flags & 0x2000)))
      head += " date=\"" + std::to_string(e.ModifiedSeconds) + "\"";
    if (!e.IsFolder && (flags & 0x8000)) {
      head += " size=\"" + std::to_string(e.Size) + "\"";
      total += e.Size;
    }
    lines.push_back(head + ">");
    if ((flags & 0x4) || !(flags & (0x8 | 0x10))) lines.push_back("<path>" + full + "</path>");
    if (flags & 0x8) lines.push_back("<path_rel>" + rel + "</path_rel>");
    if (flags & 0x10)
      lines.push_back("<name>" + ((flags & 0x2) ? e.Name : shown) + "</name>");
    lines.push_back(e.IsFolder ? "</d>" : "</f>");
  }

  // Called after each start folder, so a group never spans two of them, even when both contain a
  // folder of the same name.
  void closeGroup() {
    if (groupOpen) lines.push_back("</" + openGroup + ">");
    groupOpen = false;
    openGroup.clear();
  }
};

}  // namespace

std::vector<std::string> MAKEFILELIST(const std::string& folders, const std::string& folderMasks,
                                      const std::string& fileMasks, int32_t depth,
                                      uint32_t flags) {
  // The initialiser is positional and must follow the order of the fields in Lister.
  Lister lister{folderMasks, fileMasks, flags, {}, 0, {}, false};
  const std::string element = (flags & 0x1) ? "dirs" : "files";
  if (lister.xml()) lister.lines.push_back("<" + element + ">");
  size_t b = 0;
  while (b <= folders.size()) {
    size_t e = folders.find(';', b);
    if (e == std::string::npos) e = folders.size();
    const std::string folder = TRIMCR(std::string_view(folders).substr(b, e - b));
    if (!folder.empty() && DIREXISTS_W(folder)) {
      lister.list(folder, folder.size(), depth);
      lister.closeGroup();
    }
    b = e + 1;
  }
  std::vector<std::string>& lines = lister.lines;
  if (!lister.xml()) {
    // Sorting applies to plain lists only; in XML it would tear elements apart.
    if (flags & 0x80000) std::sort(lines.begin(), lines.end());
    return std::move(lines);
  }
  lines.push_back("</" + element + ">");
  // The total is known only now, so the opening tag is rewritten. This relies on it still being
  // the first line.
  if ((flags & 0x8000) && lister.total > 0)
    lines.front() = "<" + element + " size=\"" + std::to_string(lister.total) + "\">";
  if (flags & 0x800) {
    for (size_t i = 1; i + 1 < lines.size(); ++i) {
      const std::string& l = lines[i];
      const bool outer = l.starts_with("<f") || l.starts_with("<d") || l.starts_with("</");
      lines[i] = (outer ? "\t" : "\t\t") + l;
    }
  }
  // lines is a reference, so a plain return would copy the whole vector; the move hands over its
  // contents.
  return std::move(lines);
}

void ERASEDIRECTORY_W(const std::string& folder, const std::string& masks, bool recurse,
                      bool removeSubfolders, bool includeSvn) {
  // MAKEFILELIST joins folder and name directly, so the trailing slash is required here.
  const std::string dir = DIRSLASH(FIXPATH(folder));
  if (!DIREXISTS_W(dir)) return;
  if (recurse || removeSubfolders) {
    const uint32_t subFlags = 0x1 | ((includeSvn || removeSubfolders) ? 0x20 : 0);
    for (const std::string& sub : MAKEFILELIST(dir, "", "", 0, subFlags)) {
      // A link to a folder is removed as a link; its target is left alone.
      const std::string link = DIRNOSLASH(sub);
      if (platform::GetPathInfo(link, false).IsLink) {
        if (removeSubfolders && !platform::RemoveFile(link))
          FILEUTILERRORS() += "Cannot erase wsDir " + link + "\r\n";
        continue;
      }
      // Subfolders are handled before this folder's own files, because a folder can only be
      // removed once its contents are gone. recurse is passed as true, so removeSubfolders alone
      // already reaches the full depth.
      ERASEDIRECTORY_W(sub, masks, true, removeSubfolders, includeSvn);
    }
  }
  for (const std::string& file : MAKEFILELIST(dir, "", masks, 0, 0)) {
    if (!DELETEFILE_W(file)) FILEUTILERRORS() += "Cannot erase wsDir " + file + "\r\n";
  }
  // Emptied folders go too; a folder that still holds files stays.
  if (removeSubfolders) platform::RemoveFolder(dir);
}
