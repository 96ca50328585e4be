// Document addresses as the protocol gives them: file URIs, and positions counted in
// UTF-16 code units, where the assembler counts bytes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The local path of a "file:" URI, percent-decoded ("file:///c%3A/x.asm" gives "c:/x.asm"
// on Windows); empty for any other scheme.
std::string PathFromUri(std::string_view uri);

// The "file:" URI of an absolute path.
std::string UriFromPath(std::string_view path);

// The one spelling of a path under which the server keeps a file: absolute, with "." and
// ".." worked out, and on Windows in one letter case with "/" separators.
std::string PathKey(std::string_view path);

// The lines of a document as an editor counts them: split at LF, CR LF or CR.
std::vector<std::string_view> EditorLines(std::string_view text);

// UTF-16 code units in the first byteCount bytes of a line (an invalid UTF-8 byte counts one).
int Utf16Column(std::string_view line, int byteCount);

// Bytes of a line before the given UTF-16 column; the line's length when it is shorter.
int ByteColumn(std::string_view line, int utf16Column);

// Byte offset in text of a protocol position; clamped to the text.
size_t OffsetOfPosition(std::string_view text, int line, int utf16Column);
