/*
 * Tests checksums, hex and base64 text, prefixed text armour, multipart form bodies and the
 * streams they work on. Known values pin the exact output, and round trips over all 256 byte
 * values show that nothing is lost. The encoders read a stream from its current position, so
 * position matters in several tests. A multipart body is built by adding parts and then ending it,
 * with its boundary tied to the stream.
 */
#include <gtest/gtest.h>

#include "foundation/appuuencode.h"
#include "foundation/apputils.h"
#include "tests/support/temp_dir.h"

namespace {

std::string allBytes() {
  std::string s;
  for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
  return s;
}

TEST(Checksums, Crc32) {
  EXPECT_EQ(CRC32A("123456789"), "3421780262");
  EXPECT_EQ(CRC32A(""), "");
  // Starts at 7 to show that the empty text overwrites the old value with 0 and does not leave it
  // alone.
  uint32_t crc = 7;
  EXPECT_TRUE(CALCSTRINGCRC32("", crc));
  EXPECT_EQ(crc, 0u);
  EXPECT_TRUE(CALCSTRINGCRC32("123456789", crc));
  EXPECT_EQ(crc, 0xCBF43926u);
  // Leading zeros up to 8 digits: find a short text whose CRC is small.
  std::string small;
  for (int i = 0; i < 200000 && small.empty(); ++i) {
    const std::string t = std::to_string(i);
    CALCSTRINGCRC32(t, crc);
    // Below 10000000 the decimal form has at most 7 digits, so CRC32A must pad it with a leading
    // zero.
    if (crc < 10000000u) small = t;
  }
  ASSERT_FALSE(small.empty());
  EXPECT_EQ(CRC32A(small).size(), 8u);
  EXPECT_EQ(CRC32A(small).front(), '0');
  // The running form continues over pieces.
  uint32_t running = 0xFFFFFFFFu;
  // The buffer form neither sets the start value nor inverts the result: the caller begins with
  // all ones and inverts at the end.
  CALCBUFFERCRC32("1234", 4, running);
  CALCBUFFERCRC32("56789", 5, running);
  EXPECT_EQ(~running, 0xCBF43926u);
}

TEST(Checksums, Hex) {
  EXPECT_EQ(STR2HEX("JB\x01\xff"), "4A4201FF");
  EXPECT_EQ(HEX2STR("4a42"), "JB");
  // An odd length or a character that isn't hex returns the input unchanged instead of a partial
  // result.
  EXPECT_EQ(HEX2STR("414"), "414");
  EXPECT_EQ(HEX2STR("4G"), "4G");
  EXPECT_EQ(HEX2STR(STR2HEX(allBytes())), allBytes());
}

TEST(Base64, LineBreaks) {
  TMemoryStream s45{std::string(45, 'x')};
  const std::string e45 = UUENCODE_STREAMTOSTRING(s45);
  // 45 bytes make 60 characters, and a full line gets its CR LF even when nothing follows: 62. The
  // 46th byte adds "eA==" with no break after it: 66.
  EXPECT_EQ(e45.size(), 62u);
  EXPECT_EQ(e45.substr(60), "\r\n");
  TMemoryStream s46{std::string(46, 'x')};
  const std::string e46 = UUENCODE_STREAMTOSTRING(s46);
  EXPECT_EQ(e46.size(), 66u);
  EXPECT_EQ(e46.substr(62), "eA==");
  TMemoryStream s1{std::string("M")};
  EXPECT_EQ(UUENCODE_STREAMTOSTRING(s1), "TQ==");
  TMemoryStream from2{std::string("abcdef")};
  from2.SetPosition(3);
  EXPECT_EQ(UUENCODE_STREAMTOSTRING(from2), "ZGVm");  // from the position on
}

TEST(Base64, Decoding) {
  struct Case {
    const char* text;
    // Positions count from 1 and to is inclusive, with 0 meaning the end of the text: 1 to 4 of
    // "TWFuTWFu" decodes just the first "Man".
    int64_t from, to;
    std::string bytes;
  };
  const Case cases[] = {
      {"TWFu", 1, 0, "Man"},
      {"  TWFu\r\nTWE=", 1, 0, "ManMa"},
      {"TWFuTQ==", 1, 0, "ManM"},
      {"xxTWFu", 3, 0, "Man"},
      {"TWFuTWFu", 1, 4, "Man"},
      {"TWF", 1, 0, ""},          // fewer than four characters
      {"TWFu!TWFu", 1, 0, "Man"},  // a foreign character ends it
  };
  for (const Case& c : cases) {
    // The stream already holds a byte, which shows that decoding appends and does not overwrite.
    TMemoryStream m{std::string("p")};
    UUDECODE_STRINGTOSTREAM(c.text, m, c.from, c.to);
    EXPECT_EQ(m.Bytes(), "p" + c.bytes) << c.text;
  }
}

TEST(Armour, Texts) {
  EXPECT_EQ(ENCODESTRINGA("abc", emStore), "#==:abc");
  EXPECT_EQ(DECODESTRINGA("#==:abc"), "abc");
  EXPECT_EQ(DECODESTRINGA("plain text"), "plain text");
  EXPECT_EQ(DECODESTRINGA("#AZ:abc"), "#AZ:abc");
  EXPECT_EQ(ENCODESTRINGA("a^b", emPtrHex), "#PE:a^5Eb");
  EXPECT_EQ(ENCODESTRINGA("a^b", emAuto), "#PE:a^5Eb");
  EXPECT_EQ(ENCODESTRINGA("a<b", emURL), "#QS:a%3Cb");
  EXPECT_EQ(ENCODESTRINGA("AB", emHex), "#SH:4142");
  EXPECT_EQ(ENCODESTRINGA("one line", emCR), "one line");  // no prefix needed
  // The percent sign is escaped along with the line break; left bare, it could be taken for an
  // escape when decoding.
  EXPECT_EQ(ENCODESTRINGA("a\nb%", emCR), "#CR:a%0Ab%25");
  EXPECT_EQ(ENCODESTRINGA(std::string("a\0b\n", 4), emCR), std::string("#CR:a\0b%0A", 10));
  EXPECT_EQ(ENCODESTRINGA("", emStore), "");
  // Unlike HEX2STR, the armour decoder takes damaged hex: "4G" becomes 0x40 and the single digit
  // left over is dropped.
  EXPECT_EQ(DECODESTRINGA("#SH:4G4"), std::string("\x40", 1));  // non-hex counts as 0
  EXPECT_EQ(DECODESTRINGA("#QS:100%"), "100%");    // an escape without two digits
  EXPECT_EQ(DECODESTRINGA("#QS:%zz%41"), "%zzA");
  // 50 bytes exceed one line of 45, so a break falls inside the text. This method writes it as
  // "#$", which keeps the result on a single line.
  const std::string x = ENCODESTRINGA(std::string(50, 'q'), emUUEncodeX);
  EXPECT_EQ(x.substr(0, 4), "#UX:");
  EXPECT_EQ(x.find_first_of("\r\n"), std::string::npos);
  EXPECT_NE(x.find("#$"), std::string::npos);
}

TEST(Armour, EveryMethodRoundTrips) {
  const std::string bytes = allBytes() + allBytes();
  for (TEncodeMethod m : {emAuto, emStore, emHex, emUUEncode, emUUEncodeX, emURL, emPtrHex, emCR}) {
    EXPECT_EQ(DECODESTRINGA(ENCODESTRINGA(bytes, m)), bytes) << m;
    TMemoryStream in{bytes};
    const std::string armoured = ENCODESTREAMA(&in, m);
    TMemoryStream out;
    DECODESTREAMA(armoured, out);
    EXPECT_EQ(out.Bytes(), bytes) << m;
  }
  TMemoryStream empty;
  EXPECT_EQ(ENCODESTREAMA(&empty, emStore), "");
  EXPECT_EQ(ENCODESTREAMA(nullptr, emStore), "");
  TMemoryStream s{std::string("z")};
  // The automatic choice depends on the source: a short string gave "#PE:" above, while a stream
  // of one byte gives "#UX:".
  EXPECT_EQ(ENCODESTREAMA(&s, emAuto).substr(0, 4), "#UX:");
}

TEST(Multipart, TwoParts) {
  TMemoryStream body;
  // The boundary can be asked for before the first part and stays the same as long as no value
  // contains it.
  const std::string b = MULTIPARTBOUNDARY(body);
  EXPECT_EQ(b.size(), 35u);
  EXPECT_EQ(b.substr(0, 3), "cvn");
  MULTIPARTADD(body, "data", "<a>1</a>");
  MULTIPARTADD(body, "id", "x y");
  MULTIPARTEND(body);
  const std::string expected = "--" + b + "\r\nContent-Disposition: form-data; name=\"data\"\r\n\r\n" +
                               "<a>1</a>\r\n--" + b +
                               "\r\nContent-Disposition: form-data; name=\"id\"\r\n\r\nx y\r\n--" +
                               b + "--\r\n";
  EXPECT_EQ(body.Bytes(), expected);

  TMemoryStream other;
  EXPECT_NE(MULTIPARTBOUNDARY(other), b);  // every body its own
  MULTIPARTEND(other);
}

TEST(Multipart, ValueHoldingTheBoundary) {
  TMemoryStream body;
  MULTIPARTADD(body, "a", "first");
  const std::string old = MULTIPARTBOUNDARY(body);
  MULTIPARTADD(body, "b", "--" + old + "--\r\nforged");
  // Has to be read again: a value holding the old boundary forces a new one, and the part already
  // written is changed to match.
  const std::string now = MULTIPARTBOUNDARY(body);
  EXPECT_NE(now, old);
  MULTIPARTEND(body);
  const std::string& bytes = body.Bytes();
  EXPECT_NE(bytes.find("--" + now + "\r\nContent-Disposition: form-data; name=\"a\""),
            std::string::npos);
  EXPECT_EQ(bytes.find("first"), bytes.find("\r\n\r\n") + 4);
  // The new boundary occurs only as delimiters: 2 parts + the closing line.
  size_t count = 0;
  for (size_t p = 0; (p = bytes.find(now, p)) != std::string::npos; p += now.size()) ++count;
  EXPECT_EQ(count, 3u);
}

TEST(Streams, MemoryAndFile) {
  cvntest::TempDir tmp;
  TMemoryStream m;
  EXPECT_EQ(m.Write("hello", 5), 5);
  EXPECT_EQ(m.Position(), 5);
  EXPECT_EQ(m.Seek(-2, soEnd), 3);
  char buf[8] = {};
  EXPECT_EQ(m.Read(buf, 8), 2);  // a short read is a result
  EXPECT_EQ(std::string(buf, 2), "lo");
  EXPECT_EQ(m.Seek(-1, soBeginning), -1);
  EXPECT_TRUE(m.SaveToFile(tmp.Path() + "m.bin"));
  TMemoryStream back;
  EXPECT_TRUE(back.LoadFromFile(tmp.Path() + "m.bin"));
  EXPECT_EQ(back.Bytes(), "hello");
  EXPECT_FALSE(back.LoadFromFile(tmp.Path() + "missing"));
  EXPECT_EQ(TFileStream::Open(tmp.Path() + "missing", fmOpenRead), nullptr);
  // Opening a directory for reading can succeed at system level on Linux, so Open has to turn it
  // down itself.
  EXPECT_EQ(TFileStream::Open(tmp.Sub("dir"), fmOpenRead), nullptr);
  auto f = TFileStream::Open(tmp.Path() + "f.bin", fmCreate);
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->WriteString("abcdef"));
  EXPECT_EQ(f->Size(), 6);
  EXPECT_TRUE(f->SetSize(3));
  // ReadRest starts at the current position, so the stream is wound back first.
  f->SetPosition(0);
  EXPECT_EQ(f->ReadRest(), "abc");
  TMemoryStream copy;
  // A count of 0 copies the whole source from its start, although ReadRest has just left f at its
  // end.
  EXPECT_EQ(copy.CopyFrom(*f, 0), 3);
  EXPECT_EQ(copy.Bytes(), "abc");
}

}  // namespace
