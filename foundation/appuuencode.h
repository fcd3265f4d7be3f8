// AppUUEncode: base64 with fixed line breaks, the text armour that turns a
// stream or a text into one tagged line, and the multipart form body.
#pragma once

#include <string>
#include <string_view>

#include "foundation/appstreams.h"

enum TEncodeMethod { emAuto, emStore, emHex, emUUEncode, emUUEncodeX, emURL, emPtrHex, emCR };

inline constexpr const char* ENCODEMETHODCODES[] = {"#AZ:", "#==:", "#SH:", "#UU:",
                                                    "#UX:", "#QS:", "#PE:", "#CR:"};

// Base64 of the stream from its position to its end, CR LF after every 60
// output characters (also after a last full line).
std::string UUENCODE_STREAMTOSTRING(TStream& stream);
// Appends the bytes of the base64 text between the 1-based positions from and
// to (the whole rest when to is not greater than from). White space between
// groups is skipped; decoding stops at any other character outside the
// alphabet or when fewer than four characters remain.
void UUDECODE_STRINGTOSTREAM(std::string_view text, TStream& stream, int64_t from, int64_t to);

std::string ENCODESTREAMA(TStream* stream, TEncodeMethod method);
std::string ENCODESTRINGA(std::string_view text, TEncodeMethod method);
void DECODESTREAMA(std::string_view text, TStream& stream);
std::string DECODESTRINGA(std::string_view text);

// A multipart form body. Each body (one stream) gets its own random boundary
// ("cvn" + 32 letters and digits) that occurs in none of its values; it is
// chosen anew, and the parts already written are rewritten, should a value
// hold it.
void MULTIPARTADD(TStream& stream, const std::string& name, const std::string& value);
// The boundary of the body in stream (without the leading "--"); a new body
// gets one here when it has none yet.
std::string MULTIPARTBOUNDARY(TStream& stream);
// Closes the body with "--" + boundary + "--" CR LF and forgets it.
void MULTIPARTEND(TStream& stream);
