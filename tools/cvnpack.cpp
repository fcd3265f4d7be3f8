// cvnpack: makes the resource pack "common.dbx" (the index) and
// "common.dbz" (the entries' bytes back to back) from a folder.
//
//   cvnpack --out DIR [--compress] [--scramble] [--add FILE=PACKPATH]... [FOLDER]
//
// Pack paths are relative, lower case, with "/" between folders; files and
// folders whose names begin with "." are skipped; two files whose paths are
// equal once lower-cased are an error. The output depends only on the input.
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "data/apppackformat.h"
#include "data/apppackscramble.h"
#include "foundation/appstreams.h"
#include "foundation/apputils.h"
#include "foundation/appxml.h"

namespace fs = std::filesystem;

namespace {

int fail(const std::string& message) {
  std::fprintf(stderr, "cvnpack: %s\n", message.c_str());
  return 1;
}

// Normalises packPath and records file under it. The folder's files and the --add pairs both pass
// through here, so they obey the same rules. The map is keyed by the normalised path, which is how
// "Img/A.png" and "img/a.png" are caught as one entry. On failure the map is unchanged and error
// holds the reason.
bool addEntry(std::map<std::string, std::string>& entries, std::string packPath,
              const std::string& file, std::string& error) {
  packPath = LOWERCASEA(FIXPATH(packPath));
  while (packPath.starts_with("/")) packPath.erase(0, 1);
  // Two dots in a row are refused anywhere, so "a..b.txt" fails just as a step to the parent
  // folder does. A path made of slashes alone is empty by now and fails too.
  if (packPath.empty() || packPath.find("..") != std::string::npos) {
    error = "bad pack path for " + file;
    return false;
  }
  if (entries.count(packPath)) {
    error = "two files give the pack path " + packPath + " (" + entries[packPath] + ", " + file + ")";
    return false;
  }
  entries[packPath] = file;
  return true;
}

// A deterministic filler that zlib cannot squeeze much.
std::string filler(size_t n) {
  static constexpr char chars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string s;
  uint32_t x = 12345;
  for (size_t i = 0; i < n; ++i) {
    // Unsigned arithmetic wraps at 32 bits and the start value is fixed, so the same n gives the
    // same text on each run. The character is taken from the upper half because the low bits of
    // such a generator repeat after short periods.
    x = x * 1103515245u + 12345u;
    s += chars[(x >> 16) % 36];
  }
  return s;
}

bool writeFile(const std::string& name, const std::string& bytes) {
  auto f = TFileStream::Open(name, fmCreate);
  return f && f->WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
  std::string out, folder;
  bool compress = false, scramble = false;
  std::vector<std::pair<std::string, std::string>> added;  // file, pack path
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--out" && i + 1 < argc) {
      out = argv[++i];
    } else if (a == "--compress") {
      compress = true;
    } else if (a == "--scramble") {
      scramble = true;
    } else if (a == "--add" && i + 1 < argc) {
      const std::string pair = argv[++i];
      // Split at the first "=": "a=b=c" gives file "a" and pack path "b=c", so the file name
      // itself cannot contain one.
      const size_t eq = pair.find('=');
      if (eq == std::string::npos || eq == 0 || eq + 1 == pair.size())
        return fail("--add needs FILE=PACKPATH");
      added.emplace_back(pair.substr(0, eq), pair.substr(eq + 1));
    } else if (!a.empty() && a[0] != '-' && folder.empty()) {
      folder = a;
    } else {
      return fail("unknown argument " + a);
    }
  }
  if (out.empty()) return fail("--out DIR is missing");

  std::map<std::string, std::string> entries;  // pack path -> file, sorted
  std::string error;
  if (!folder.empty()) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return fail("no folder " + folder);
    fs::recursive_directory_iterator it(folder, ec), end;
    if (ec) return fail("cannot list " + folder);
    for (; it != end; it.increment(ec)) {
      if (ec) return fail("cannot list " + folder);
      const std::string name = it->path().filename().string();
      if (name.starts_with(".")) {
        // Skipping the folder's own entry does not keep the iterator out of it; recursion has to
        // be switched off before the next increment.
        if (it->is_directory(ec)) it.disable_recursion_pending();
        continue;
      }
      if (!it->is_regular_file(ec)) continue;
      const std::string rel = fs::relative(it->path(), folder, ec).generic_string();
      if (!addEntry(entries, rel, it->path().string(), error)) return fail(error);
    }
  }
  // These come after the folder's files, so a path the folder already gave is an error, not a
  // replacement.
  for (const auto& [file, packPath] : added)
    if (!addEntry(entries, packPath, file, error)) return fail(error);

  auto root = TXMLNode::CREATE("dbx");
  TXMLNode* data = root->ADDNEWNODE("data");
  if (scramble) data->SETATTRIBUTEINT("o", 16);
  std::string bytes;
  for (const auto& [packPath, file] : entries) {
    std::string content;
    if (!FILETOSTRINGEX(file, content, false, false)) return fail("cannot read " + file);
    // Offsets count from the start of common.dbz: contents of 10 and 5 bytes get 0 and 10.
    // Scrambling takes the same offset and works on content in place, so it must come before the
    // append.
    const int64_t offset = static_cast<int64_t>(bytes.size());
    if (scramble) PACKSCRAMBLE(content.data(), content.size(), offset);
    TXMLNode* e = data->ADDNEWNODE("f", packPath);
    e->SETATTRIBUTEINT("o", offset);
    e->SETATTRIBUTEINT("z", static_cast<int64_t>(content.size()));
    bytes += content;
  }

  // The index, padded by a root attribute to at least 100 bytes.
  std::string index;
  // The size is measured after any compression, so the pad grows by 16 characters a round until
  // the bytes to be stored, not the XML text, reach 100.
  for (size_t pad = 0;; pad += 16) {
    if (pad > 0) root->SETATTRIBUTE("pad", filler(pad));
    const std::string text = root->GETSOURCE();
    if (!text.starts_with("<dbx")) return fail("the index text does not begin with <dbx");
    index = compress ? PACKINDEXCOMPRESS(text) : text;
    // An empty index must stop here: it is shorter than 100 bytes, so the loop would otherwise
    // just pad and try again.
    if (index.empty()) return fail("cannot compress the index");
    if (index.size() >= 100) break;
  }

  std::error_code ec;
  fs::create_directories(out, ec);
  const std::string dir = DIRSLASH(out);
  if (!writeFile(dir + "common.dbx", index) || !writeFile(dir + "common.dbz", bytes))
    return fail("cannot write the pack in " + out);
  return 0;
}
