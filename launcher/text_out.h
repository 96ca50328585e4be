// Where quillo-run writes its account and its messages: a C stream (stdout, stderr) or, for
// the tests, a string. No C++ stream is used: the first one would set up the locale machinery
// of the standard library, which costs the process memory and start-up time.
#pragma once

#include <charconv>
#include <concepts>
#include <cstdio>
#include <string>
#include <string_view>
#include <type_traits>

class TextOut {
public:
    // Writes to file; before each write, flushedFirst (when given) is flushed, so that the
    // error output keeps its place after the account where both go to one window.
    explicit TextOut(std::FILE* file, std::FILE* flushedFirst = nullptr) : File(file), FlushedFirst(flushedFirst) {}
    // Appends to text.
    explicit TextOut(std::string& text) : Text(&text) {}

    TextOut& operator<<(std::string_view text)
    {
        Write(text.data(), text.size());
        return *this;
    }
    TextOut& operator<<(char c)
    {
        Write(&c, 1);
        return *this;
    }
    // Integers in decimal. A bool or a character type other than char would be a mistake here.
    template <std::integral Integer>
        requires(!std::is_same_v<Integer, bool> && !std::is_same_v<Integer, char> &&
                 !std::is_same_v<Integer, signed char> && !std::is_same_v<Integer, unsigned char>)
    TextOut& operator<<(Integer value)
    {
        char digits[24];  // the 20 digits of the largest 64-bit value and a sign
        Write(digits, static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, value).ptr - digits));
        return *this;
    }

    // What was written so far reaches the file.
    void Flush();

private:
    void Write(const char* bytes, size_t count);

    std::FILE* File = nullptr;
    std::FILE* FlushedFirst = nullptr;
    std::string* Text = nullptr;
};
