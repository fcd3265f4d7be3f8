// The self-update on Linux. The account's replies name the newest version
// as "version,file name" ("version_xml" > "linux"); the administrator keeps
// that record as "official_version_linux" of "config.xml" with the time it
// changed and the package's expected "size". The synchronisation worker
// downloads the package and its signature (FETCHNEWVERSION) into the
// installer folder; the program offers it only once the signature verifies,
// and installing means showing the user the installer folder: nothing
// downloaded is ever run, made executable or handed to a package manager.
//
// Signature: beside the package, its name + ".sig" holds in base64 the
// Ed25519 signature of "cvn3-update\n" + version + "\n" + file name + "\n" +
// the package's SHA-256 in lower-case hex + "\n", under the program's pinned
// public key (CVN_UPDATE_PUBLIC_KEY).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The smallest package that is taken for one (anything less is an error page
// or a broken transfer).
inline constexpr int64_t CVNUPDATEMINSIZE = 1000000;

// The numbers of a version of 1 to 4 numbers separated by "."; false for any
// other text.
bool PARSEVERSION(const std::string& text, std::vector<int64_t>& numbers);
// -1, 0 or 1 as a is below, equal to or above b, number by number (missing
// numbers count as 0); both must parse.
int32_t COMPAREVERSIONS(const std::vector<int64_t>& a, const std::vector<int64_t>& b);

// Whether a part of the record may name a file and go into an address: 1 to
// 100 letters, digits, ".", "_", "+" or "-", not starting with "." or "-",
// without "..".
bool ISSAFEUPDATENAME(const std::string& text);

// Whether signatureFile holds the signature of the package at packageFile
// for that version and file name, under the pinned key.
bool VERIFYUPDATEPACKAGE(const std::string& version, const std::string& fileName,
                         const std::string& packageFile, const std::string& signatureFile);

// The running program's version (GETVERSIONSTR(""), or the tests' source).
std::string RUNNINGVERSION();
// Replaces the running program's version (GETVERSIONSTR("")) for tests;
// empty restores it.
void SETRUNNINGVERSIONSOURCE(std::function<std::string()> source);
// Replaces the pinned public key (64 hex digits) for tests; the text
// "pinned" restores CVN_UPDATE_PUBLIC_KEY.
void SETUPDATEPUBLICKEY(const std::string& hex);

// The file download of the web API client: url into file; false when it
// failed.
using TCvnDownload = std::function<bool(const std::string& url, const std::string& file)>;

// Fetches the package that NEWVERSIONINFO's URL names, and its signature, to
// ".part" names beside LocalFile and renames both into place only when the
// package has at least CVNUPDATEMINSIZE bytes, matches the record's "size"
// when that is given and verifies; otherwise both are deleted (one error
// line). True when the package is in place. Reads only the record, so the
// synchronisation worker calls it on its own thread.
bool FETCHNEWVERSION(const TCvnDownload& download);
