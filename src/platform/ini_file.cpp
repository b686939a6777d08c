// The INI reader and writer: lines are parsed on each lookup, which is cheap
// for a settings file and keeps the lines the only state.
#include "platform/ini_file.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <sys/stat.h>
#include <utility>

namespace platform {

namespace {

// Turns a settings file into a list of lines and back, and looks up or changes keys directly in
// that list. A lookup finds the section's header, searches the lines up to the next header for the
// key, then parses the matching line again for its value. Parsed names and values are views into
// the line's own text, valid only while that line is unchanged. Writes touch memory alone: load
// before changing a key, or a save replaces the old file without its other lines, and save
// afterwards to reach the disk.
std::string_view Trim(std::string_view s) {
    constexpr std::string_view blanks = " \t";
    const size_t first = s.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

// Folds only ASCII letters, independent of the locale; other bytes, such as those of accented
// UTF-8 letters, must match exactly.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

enum class LineKind { Other, Section, Key };

struct ParsedLine {
    LineKind Kind = LineKind::Other;
    std::string_view Name; // section or key name
    std::string_view Value;
};

ParsedLine Parse(std::string_view text) {
    text = Trim(text);
    // Without this, a mark before the first "[" would make that header an ordinary line and hide
    // its whole section. The second trim drops blanks that followed the mark.
    if (text.starts_with("\xEF\xBB\xBF")) text = Trim(text.substr(3)); // UTF-8 byte-order mark
    if (text.empty() || text[0] == ';' || text[0] == '#') return {};
    if (text[0] == '[') {
        const size_t end = text.find(']');
        // An unclosed bracket makes no header, so the section before it carries on through this
        // line.
        if (end == std::string_view::npos) return {};
        // Text after the bracket is ignored: "[ Video ] x" gives the name "Video".
        return {LineKind::Section, Trim(text.substr(1, end - 1)), {}};
    }
    // Only the first equals sign splits, so "a = b = c" gives the name "a" and the value "b = c".
    // A ';' later in the line stays part of the value.
    const size_t equals = text.find('=');
    if (equals == std::string_view::npos) return {};
    return {LineKind::Key, Trim(text.substr(0, equals)), Trim(text.substr(equals + 1))};
}

// The lines of the first section named `section`: [Header + 1, End).
struct SectionSpan {
    size_t Header;
    size_t End;
};

std::optional<SectionSpan> FindSection(const std::vector<std::string>& lines,
                                       std::string_view section) {
    for (size_t i = 0; i < lines.size(); ++i) {
        const ParsedLine header = Parse(lines[i]);
        if (header.Kind != LineKind::Section || !SameName(header.Name, section)) continue;
        size_t end = i + 1;
        // Any header ends the span, even one with the same name. A header on the last line i gives
        // End = i + 1, an empty range.
        while (end < lines.size() && Parse(lines[end]).Kind != LineKind::Section)
            ++end;
        return SectionSpan{i, end};
    }
    return std::nullopt;
}

std::optional<size_t> FindKey(const std::vector<std::string>& lines, SectionSpan span,
                              std::string_view key) {
    for (size_t i = span.Header + 1; i < span.End; ++i) {
        const ParsedLine line = Parse(lines[i]);
        if (line.Kind == LineKind::Key && SameName(line.Name, key)) return i;
    }
    return std::nullopt;
}

// Reads errno, so it has to be called before another library call can change it.
FileResult Failure(const std::string& path) { return {false, path + ": " + std::strerror(errno)}; }

FileResult TooLarge(const std::string& path) {
    return {false, path + ": File too large (the limit is 1 MiB)"};
}
static_assert(IniFileLimit == 1 << 20, "the message names the limit");

// Creates every missing folder on the way to the file at `path`.
FileResult CreateFolders(const std::string& path) {
    // Starting at 1 skips the root slash. For "/a/b/c.ini" the folders tried are "/a" and "/a/b";
    // the file name itself has no slash after it and is never made a folder.
    for (size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        struct stat st;
        if (::stat(folder.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode)) continue;
            // stat succeeded and left no useful error, so one is set for Failure to report.
            errno = ENOTDIR;
            return Failure(folder);
        }
        // EEXIST is accepted because another process may create the folder between the stat and
        // this call.
        if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) return Failure(folder);
    }
    return {};
}

} // namespace

FileResult LoadIniFile(TIniFile& ini) {
    ini.Lines.clear();
    ini.CrLf = false;
    if (!FileExists(ini.Path)) return {};
    // One byte over the limit, so that a file of exactly 1048576 bytes can be told from a larger
    // one.
    std::string text(IniFileLimit + 1, '\0');
    size_t count = 0;
    const FileResult result =
        ReadFileInto(ini.Path, reinterpret_cast<uint8_t*>(text.data()), text.size(), count);
    if (!result.Ok) return result;
    if (count > IniFileLimit) return TooLarge(ini.Path);
    text.resize(count);
    size_t start = 0;
    // A last line without a line feed still counts, while a final line feed adds no empty line:
    // "a\nb" and "a\nb\n" both give two lines.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        // Every CR before the line end belongs to it, so that a write, which
        // ends all lines alike, leaves a file that reads back as written.
        size_t length = line.size();
        while (length > 0 && line[length - 1] == '\r')
            --length;
        if (length < line.size()) {
            line.resize(length);
            // The list is empty only while the first line is handled, so that line alone decides
            // the style for the whole file.
            if (ini.Lines.empty()) ini.CrLf = true;
        }
        ini.Lines.push_back(std::move(line));
        start = end + 1;
    }
    return {};
}

std::optional<std::string> ReadIniString(const TIniFile& ini, std::string_view section,
                                         std::string_view key) {
    const std::optional<SectionSpan> span = FindSection(ini.Lines, section);
    if (!span) return std::nullopt;
    const std::optional<size_t> at = FindKey(ini.Lines, *span, key);
    if (!at) return std::nullopt;
    return std::string(Parse(ini.Lines[*at]).Value);
}

std::optional<int32_t> ParseIniInteger(std::string_view digits) {
    // from_chars takes a minus sign but no plus, so the plus is removed here; "+-5" has to be
    // refused by hand or it would read as -5.
    if (digits.starts_with('+')) {
        digits.remove_prefix(1);
        if (digits.starts_with('-')) return std::nullopt;
    }
    int32_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The whole text must be used: "12px" stops at the 'p', an empty text has no digits, and
    // 2147483648 is out of range, so all three give none.
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

int32_t ReadIniInteger(const TIniFile& ini, std::string_view section, std::string_view key,
                       int32_t fallback) {
    const std::optional<std::string> text = ReadIniString(ini, section, key);
    return text ? ParseIniInteger(*text).value_or(fallback) : fallback;
}

void WriteIniString(TIniFile& ini, std::string_view section, std::string_view key,
                    std::string_view value) {
    const std::optional<SectionSpan> span = FindSection(ini.Lines, section);
    if (!span) {
        // Separates the new section with one blank line, unless the file is empty or already ends
        // in a blank one.
        if (!ini.Lines.empty() && !Trim(ini.Lines.back()).empty()) ini.Lines.emplace_back();
        std::string header = "[";
        header.append(section).append("]");
        ini.Lines.push_back(std::move(header));
        ini.Lines.push_back(std::string(key) + "=" + std::string(value));
        return;
    }
    if (const std::optional<size_t> at = FindKey(ini.Lines, *span, key)) {
        // Keep the key as the file spells it.
        ini.Lines[*at] = std::string(Parse(ini.Lines[*at]).Name) + "=" + std::string(value);
        return;
    }
    // Stays right below the header when the section has no keys. With a header at 0, a key at 1
    // and a blank line at 2, the insert goes to 2, keeping the blank line before the next section.
    size_t insert = span->Header + 1;
    for (size_t i = span->Header + 1; i < span->End; ++i)
        if (Parse(ini.Lines[i]).Kind == LineKind::Key) insert = i + 1;
    ini.Lines.insert(ini.Lines.begin() + static_cast<std::ptrdiff_t>(insert),
                     std::string(key) + "=" + std::string(value));
}

void WriteIniInteger(TIniFile& ini, std::string_view section, std::string_view key, int32_t value) {
    WriteIniString(ini, section, key, std::to_string(value));
}

FileResult SaveIniFile(const TIniFile& ini) {
    // One style is used for all lines, so a file with mixed line ends comes out uniform.
    const char* lineEnd = ini.CrLf ? "\r\n" : "\n";
    std::string text;
    for (const std::string& line : ini.Lines)
        text += line + lineEnd;
    // A file larger than the limit could not be read back.
    if (text.size() > IniFileLimit) return TooLarge(ini.Path);
    // Comes after the size check, so refused lines create no folders.
    const FileResult folders = CreateFolders(ini.Path);
    if (!folders.Ok) return folders;
    return WriteFileAtomically(ini.Path, reinterpret_cast<const uint8_t*>(text.data()),
                               text.size());
}

} // namespace platform
