/*
 * Converts between the protocol's view of a document and the server's: URIs to paths and back, and
 * UTF-16 columns to byte columns and back. Both column functions step through a line with
 * CharacterAt, so they agree on what one character is, even in malformed UTF-8. OffsetOfPosition
 * finds the line first and then leaves the column to ByteColumn; it breaks lines at the same
 * places as EditorLines. PathKey gives the spelling by which the workspace compares files, so
 * paths must pass through it before they serve as map keys.
 */
#include "text_positions.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Gives -1 for anything but a hex digit, which PathFromUri uses to tell an escape from a plain
// percent sign.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// Bytes in the UTF-8 sequence that starts with lead, 1 for a byte that starts none.
int SequenceLength(unsigned char lead)
{
    // Continuation bytes (0x80 to 0xBF) and leads from 0xF8 up start no sequence and give 1, so a
    // caller always moves forward.
    if (lead >= 0xF0 && lead < 0xF8)
        return 4;
    if (lead >= 0xE0)
        return lead < 0xF0 ? 3 : 1;
    if (lead >= 0xC0)
        return 2;
    return 1;
}

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Bytes of the character at position i, and its UTF-16 units.
void CharacterAt(std::string_view line, size_t i, int& bytes, int& units)
{
    int length = SequenceLength(static_cast<unsigned char>(line[i]));
    // A sequence cut off by the end of the line, or with a wrong byte inside, counts as one byte
    // and one unit; the next call resumes at the following byte.
    bool valid = i + length <= line.size();
    for (int k = 1; valid && k < length; ++k)
        valid = IsContinuation(static_cast<unsigned char>(line[i + k]));
    bytes = valid ? length : 1;
    // Four-byte sequences encode characters above U+FFFF, which UTF-16 writes as a surrogate pair,
    // hence two units.
    units = valid && length == 4 ? 2 : 1;
}

}  // namespace

std::string PathFromUri(std::string_view uri)
{
    constexpr std::string_view Scheme = "file://";
    if (uri.size() < Scheme.size())
        return {};
    for (size_t i = 0; i < Scheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(uri[i])) != Scheme[i])
            return {};
    uri.remove_prefix(Scheme.size());
    // The authority: empty or "localhost" for a local file.
    size_t slash = uri.find('/');
    if (slash == std::string_view::npos)
        return {};
    uri.remove_prefix(slash);
    std::string path;
    for (size_t i = 0; i < uri.size(); ++i) {
        // "%3A" becomes 3 * 16 + 10 = 58, a colon. A percent sign without two hex digits after it
        // is copied as it stands.
        if (uri[i] == '%' && i + 2 < uri.size() + 0 && HexValue(uri[i + 1]) >= 0 && HexValue(uri[i + 2]) >= 0) {
            path.push_back(static_cast<char>(HexValue(uri[i + 1]) * 16 + HexValue(uri[i + 2])));
            i += 2;
        } else {
            path.push_back(uri[i]);
        }
    }
#ifdef _WIN32
    // "/c:/x" is the drive path "c:/x".
    if (path.size() >= 3 && path[0] == '/' && std::isalpha(static_cast<unsigned char>(path[1])) && path[2] == ':')
        path.erase(0, 1);
#endif
    return path;
}

std::string UriFromPath(std::string_view path)
{
    std::string generic(path);
#ifdef _WIN32
    std::replace(generic.begin(), generic.end(), '\\', '/');
    if (!generic.empty() && generic[0] != '/')
        generic = "/" + generic;
#endif
    std::string uri = "file://";
    // Slashes stay, so the path keeps its parts; a colon is not in the list and becomes "%3A",
    // which PathFromUri turns back.
    constexpr std::string_view Kept = "-._~/!$&'()*+,;=@";
    static const char Digits[] = "0123456789ABCDEF";
    for (char c : generic) {
        unsigned char byte = static_cast<unsigned char>(c);
        // The limit of 0x80 keeps a locale from passing other bytes as letters. Each byte of a
        // UTF-8 sequence is escaped by itself, 0xC3 as "%C3".
        if (std::isalnum(byte) && byte < 0x80) {
            uri.push_back(c);
        } else if (Kept.find(c) != std::string_view::npos) {
            uri.push_back(c);
        } else {
            uri.push_back('%');
            uri.push_back(Digits[byte >> 4]);
            uri.push_back(Digits[byte & 15]);
        }
    }
    return uri;
}

std::string PathKey(std::string_view path)
{
    std::error_code error;
    // A relative path is completed from the working folder of the moment, so its key changes if
    // that folder does.
    fs::path absolute = fs::absolute(fs::path(std::string(path)), error);
    if (error)
        absolute = fs::path(std::string(path));
    std::string key = absolute.lexically_normal().generic_string();
#ifdef _WIN32
    std::transform(key.begin(), key.end(), key.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
#endif
    return key;
}

std::vector<std::string_view> EditorLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || text[i] == '\r') {
            lines.push_back(text.substr(start, i - start));
            // CR LF is one break; without this step it would add an empty line and shift the
            // numbers of all later ones.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
    }
    // The rest after the last break is a line even when empty: "A\n" gives two lines, and an empty
    // text gives one.
    lines.push_back(text.substr(start));
    return lines;
}

int Utf16Column(std::string_view line, int byteCount)
{
    // A negative count is taken as 0. A count that ends inside a character still counts that
    // character whole.
    size_t limit = std::min(line.size(), static_cast<size_t>(std::max(byteCount, 0)));
    int units = 0;
    for (size_t i = 0; i < limit;) {
        int bytes = 1, width = 1;
        CharacterAt(line, i, bytes, width);
        i += bytes;
        units += width;
    }
    // Bytes past the end of the line count one each, so that a span past it keeps its width.
    if (byteCount > static_cast<int>(line.size()))
        units += byteCount - static_cast<int>(line.size());
    return units;
}

int ByteColumn(std::string_view line, int utf16Column)
{
    int units = 0;
    size_t i = 0;
    // A column between the two halves of a surrogate pair gives the byte after the character,
    // never one inside it.
    while (i < line.size() && units < utf16Column) {
        int bytes = 1, width = 1;
        CharacterAt(line, i, bytes, width);
        i += bytes;
        units += width;
    }
    return static_cast<int>(i);
}

size_t OffsetOfPosition(std::string_view text, int line, int utf16Column)
{
    size_t start = 0;
    for (int current = 0; current < line; ++current) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos)
            return text.size();
        start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
    size_t end = text.find_first_of("\r\n", start);
    // The line is cut before its break, so a column that is too large stops at the line's end and
    // does not run into the next line.
    std::string_view rest = text.substr(start, end == std::string_view::npos ? text.size() - start : end - start);
    return start + static_cast<size_t>(ByteColumn(rest, std::max(utf16Column, 0)));
}
