/*
 * Turns bytes into text and back, and builds multipart form bodies inside a stream. The tagged
 * encoders put a four-character code before the encoded bytes, and decodeText chooses the decoder
 * by that code, so a text without a known code comes back unchanged. The state of an open
 * multipart body lives in a process-wide map keyed by the stream's address, from the first
 * multipart call on the stream until MULTIPARTEND. The three public multipart functions hold one
 * mutex while they use that map.
 */
#include "foundation/appuuencode.h"

#include <map>
#include <mutex>
#include <random>

#include "foundation/apputils.h"

namespace {

constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int32_t base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

std::string base64(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 4 / 3 + bytes.size() / 30 + 4);
  size_t lineChars = 0;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t n = std::min<size_t>(3, bytes.size() - i);
    uint32_t v = 0;
    for (size_t k = 0; k < 3; ++k)
      v = (v << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0);
    out += Alphabet[(v >> 18) & 63];
    out += Alphabet[(v >> 12) & 63];
    // A short last group was filled with zero bits and is padded here: the single byte "A" gives
    // "QQ==".
    out += n > 1 ? Alphabet[(v >> 6) & 63] : '=';
    out += n > 2 ? Alphabet[v & 63] : '=';
    lineChars += 4;
    // A line is 15 groups, which hold 45 input bytes.
    if (lineChars == 60) {
      out += "\r\n";
      lineChars = 0;
    }
  }
  return out;
}

std::string unbase64(std::string_view text) {
  std::string out;
  size_t i = 0;
  for (;;) {
    while (i < text.size() && static_cast<unsigned char>(text[i]) <= 32) ++i;
    // i does not pass the size, so the unsigned subtraction cannot wrap.
    if (text.size() - i < 4) break;
    int32_t v[4];
    bool ok = true;
    for (int k = 0; k < 4 && ok; ++k) {
      const char c = text[i + k];
      // "=" stands for zero bits only in the third and fourth place; in the first two it has no
      // value and ends the decoding.
      v[k] = c == '=' && k >= 2 ? 0 : base64Value(c);
      ok = v[k] >= 0;
    }
    if (!ok) break;
    const uint32_t w = (uint32_t(v[0]) << 18) | (uint32_t(v[1]) << 12) | (uint32_t(v[2]) << 6) |
                       uint32_t(v[3]);
    out += static_cast<char>((w >> 16) & 0xFF);
    // Padding ends the text: "QQ==" yields the one byte "A", and whatever follows is ignored.
    if (text[i + 2] == '=') break;
    out += static_cast<char>((w >> 8) & 0xFF);
    if (text[i + 3] == '=') break;
    out += static_cast<char>(w & 0xFF);
    i += 4;
  }
  return out;
}

std::string escaped(std::string_view bytes, char escape, bool stream, TEncodeMethod method) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    const unsigned char b = static_cast<unsigned char>(c);
    bool esc;
    // The percent sign is escaped along with the line breaks, so that unescaped does not take a
    // "%" of the text for an escape. Zero bytes are escaped for streams only.
    if (method == emCR)
      esc = c == '\n' || c == '\r' || c == '%' || (stream && b == 0);
    else
      esc = APPUTILS_NEEDSESCAPE[b] || c == escape;
    if (esc) {
      out += escape;
      out += APPUTILS_HEXHI[b];
      out += APPUTILS_HEXLO[b];
    } else {
      out += c;
    }
  }
  return out;
}

std::string unescaped(std::string_view text, char escape) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // An escape needs two hex digits after it. One cut off by the end of the text, or followed by
    // other characters, is copied as it stands.
    if (text[i] == escape && i + 2 < text.size()) {
      const int32_t hi = HEXDIGITVALUE(text[i + 1]), lo = HEXDIGITVALUE(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// The encoding of the bytes after the prefix.
std::string encodeBytes(std::string_view bytes, TEncodeMethod method, bool stream) {
  switch (method) {
    case emAuto:
    case emStore: return std::string(bytes);
    case emHex: return STR2HEX(bytes);
    case emUUEncode: return base64(bytes);
    case emUUEncodeX: {
      std::string s = base64(bytes);
      // "#" and "$" are outside the base64 alphabet, so decodeText can turn them back into the
      // line breaks, and the result stays on one line.
      for (char& c : s) {
        if (c == '\r') c = '#';
        if (c == '\n') c = '$';
      }
      return s;
    }
    case emURL: return escaped(bytes, '%', stream, emURL);
    case emPtrHex: return escaped(bytes, '^', stream, emPtrHex);
    case emCR: return escaped(bytes, '%', stream, emCR);
  }
  return std::string(bytes);
}

std::string decodeText(std::string_view text) {
  auto has = [&](const char* p) { return text.substr(0, 4) == p; };
  const std::string_view rest = text.size() >= 4 ? text.substr(4) : std::string_view();
  if (has("#==:")) return std::string(rest);
  if (has("#SH:")) {
    // A last odd digit is dropped, and a character that is no hex digit counts as 0: "4G" gives
    // the byte 0x40.
    const size_t n = (text.size() - 4) / 2;
    std::string out(n, '\0');
    for (size_t i = 0; i < n; ++i) {
      const int32_t hi = HEXDIGITVALUE(rest[2 * i]), lo = HEXDIGITVALUE(rest[2 * i + 1]);
      out[i] = static_cast<char>((hi < 0 ? 0 : hi) * 16 + (lo < 0 ? 0 : lo));
    }
    return out;
  }
  if (has("#UU:")) return unbase64(rest);
  if (has("#UX:")) {
    std::string s(rest);
    for (char& c : s) {
      if (c == '#') c = '\r';
      if (c == '$') c = '\n';
    }
    return unbase64(s);
  }
  if (has("#QS:") || has("#CR:")) return unescaped(rest, '%');
  if (has("#PE:")) return unescaped(rest, '^');
  return std::string(text);
}

}  // namespace

std::string UUENCODE_STREAMTOSTRING(TStream& stream) { return base64(stream.ReadRest()); }

void UUDECODE_STRINGTOSTREAM(std::string_view text, TStream& stream, int64_t from, int64_t to) {
  if (from < 1) from = 1;
  if (from > static_cast<int64_t>(text.size())) return;
  std::string_view part = text.substr(static_cast<size_t>(from - 1));
  // Both positions are included: from 2 and to 5 take four characters.
  if (to > from) part = part.substr(0, static_cast<size_t>(to - from + 1));
  stream.SetPosition(stream.Size());
  stream.WriteString(unbase64(part));
}

std::string ENCODESTREAMA(TStream* stream, TEncodeMethod method) {
  if (!stream || stream->Size() <= 0) return std::string();
  if (method == emAuto) method = emUUEncodeX;
  stream->SetPosition(0);
  const std::string bytes = stream->ReadRest();
  // The code is looked up by the enum's number, so the table and the enum must keep the same
  // order.
  return ENCODEMETHODCODES[method] + encodeBytes(bytes, method, true);
}

std::string ENCODESTRINGA(std::string_view text, TEncodeMethod method) {
  if (text.empty()) return std::string();
  // Texts default to emPtrHex, streams to emUUEncodeX.
  if (method == emAuto) method = emPtrHex;
  if (method == emUUEncode || method == emUUEncodeX) {
    TMemoryStream m{std::string(text)};
    return ENCODESTREAMA(&m, method);
  }
  // A text without line breaks goes out without a code, and its percent signs stay unescaped.
  if (method == emCR && text.find_first_of("\r\n") == std::string_view::npos)
    return std::string(text);
  return ENCODEMETHODCODES[method] + encodeBytes(text, method, false);
}

void DECODESTREAMA(std::string_view text, TStream& stream) {
  stream.SetPosition(stream.Size());
  stream.WriteString(decodeText(text));
}

std::string DECODESTRINGA(std::string_view text) {
  if (text.empty()) return std::string();
  return decodeText(text);
}

// ------------------------------------------------------------ multipart bodies

namespace {

struct Body {
  std::string boundary;
  int64_t start = 0;  // where the body begins in its stream
};

std::mutex& bodiesLock() {
  static std::mutex m;
  return m;
}
std::map<TStream*, Body>& bodies() {
  static std::map<TStream*, Body> b;
  return b;
}

// Draws until the candidate occurs in neither text.
std::string newBoundary(std::string_view avoid1, std::string_view avoid2) {
  static constexpr char chars[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device rd;
  for (;;) {
    std::string b = "cvn";
    for (int i = 0; i < 32; ++i) b += chars[rd() % 62];
    if (avoid1.find(b) == std::string_view::npos && avoid2.find(b) == std::string_view::npos)
      return b;
  }
}

Body& bodyOf(TStream& stream) {
  auto& all = bodies();
  auto it = all.find(&stream);
  // A recorded start beyond the stream's end cannot belong to its present content, so a new body
  // begins at the current end.
  if (it == all.end() || it->second.start > stream.Size()) {
    Body b;
    b.start = stream.Size();
    b.boundary = newBoundary("", "");
    it = all.insert_or_assign(&stream, b).first;
  }
  return it->second;
}

}  // namespace

std::string MULTIPARTBOUNDARY(TStream& stream) {
  std::lock_guard<std::mutex> g(bodiesLock());
  return bodyOf(stream).boundary;
}

void MULTIPARTADD(TStream& stream, const std::string& name, const std::string& value) {
  std::lock_guard<std::mutex> g(bodiesLock());
  Body& body = bodyOf(stream);
  if (value.find(body.boundary) != std::string::npos ||
      name.find(body.boundary) != std::string::npos) {
    // Rewrite the parts so far under a boundary that this value lacks; the
    // old one occurs in them only as delimiters.
    stream.SetPosition(body.start);
    std::string written = stream.ReadRest();
    // The name is searched too. The line feed between value and name cannot occur in a boundary,
    // so no match arises across the joint.
    const std::string fresh = newBoundary(written, value + "\n" + name);
    for (size_t p = 0; (p = written.find(body.boundary, p)) != std::string::npos;
         p += fresh.size())
      written.replace(p, body.boundary.size(), fresh);
    // Cut back to the start of the body first; what the stream held before the body stays
    // untouched.
    stream.SetSize(body.start);
    stream.SetPosition(body.start);
    stream.WriteString(written);
    body.boundary = fresh;
  }
  stream.SetPosition(stream.Size());
  // The value is written where it is: it may be a whole file.
  stream.WriteString("--" + body.boundary + "\r\n" + "Content-Disposition: form-data; name=\"" +
                     name + "\"\r\n\r\n");
  stream.WriteString(value);
  stream.WriteString("\r\n");
}

void MULTIPARTEND(TStream& stream) {
  std::lock_guard<std::mutex> g(bodiesLock());
  const std::string boundary = bodyOf(stream).boundary;
  stream.SetPosition(stream.Size());
  stream.WriteString("--" + boundary + "--\r\n");
  // Forgotten here, so that a later call for this stream starts a new body with its own boundary.
  bodies().erase(&stream);
}
