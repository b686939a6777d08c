// A small INI file reader and writer. The file is held as its lines, so a
// write changes only the keys it sets and keeps every other section, key,
// comment and blank line as they were.
//
// Syntax: "[section]" lines; "key=value" lines; lines whose first non-blank
// character is ';' or '#' are comments. Names are compared without regard to
// case, with surrounding blanks ignored; of several equal sections or keys
// the first counts. Lines before the first section belong to no section.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_io.h"

namespace platform {

struct TIniFile {
    std::string Path;
    std::vector<std::string> Lines; // without their line ends
    bool CrLf = false;              // lines end with CR LF in the file
};

// Largest file LoadIniFile reads (1 MiB) and SaveIniFile writes.
inline constexpr size_t IniFileLimit = 1 << 20;

// Reads the file at ini.Path into ini.Lines. A missing file is no error and
// gives no lines; on any other error ini.Lines is empty and the result says
// why.
FileResult LoadIniFile(TIniFile& ini);

std::optional<std::string> ReadIniString(const TIniFile& ini, std::string_view section,
                                         std::string_view key);

// A value as a signed 32-bit decimal integer (an optional sign, digits);
// none when it is not such an integer.
std::optional<int32_t> ParseIniInteger(std::string_view text);

// The key's value as a signed 32-bit decimal integer (an optional sign,
// digits, surrounding blanks); `fallback` when the key is missing or its
// value is not such an integer.
int32_t ReadIniInteger(const TIniFile& ini, std::string_view section, std::string_view key,
                       int32_t fallback);

// Sets the key in memory, adding the key after the last key of its section
// and the section at the end of the file where they are missing.
void WriteIniString(TIniFile& ini, std::string_view section, std::string_view key,
                    std::string_view value);
void WriteIniInteger(TIniFile& ini, std::string_view section, std::string_view key, int32_t value);

// Writes the lines to ini.Path, creating missing folders, through a
// temporary file renamed over the old one. Lines that would pass
// IniFileLimit are refused and the file is left as it was.
FileResult SaveIniFile(const TIniFile& ini);

} // namespace platform
