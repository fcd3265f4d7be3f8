// The two forms of the resource pack's index: plain markup (beginning "<dbx"
// or "<file"), or a zlib stream whose first 1,024 bytes are stored
// bit-inverted.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The longest index text that is inflated; a compressed index that would
// give more is refused.
inline constexpr size_t PACKINDEXMAXTEXT = 64u << 20;

// True when the index bytes are the plain form.
bool PACKINDEXISPLAIN(std::string_view bytes);
// The markup text of a stored index; false when a compressed index cannot
// be inflated or inflates to more than PACKINDEXMAXTEXT bytes.
bool PACKINDEXTEXT(std::string_view bytes, std::string& text);
// The compressed form of a markup text (zlib, level 9, first 1,024 bytes
// inverted).
std::string PACKINDEXCOMPRESS(std::string_view text);
