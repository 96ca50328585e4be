/*
 * Runs the assembler pasmo and the disassembler z80dasm on files in a test's folder and turns
 * their text output into maps keyed by label number or address. Both runs find the program on the
 * PATH, send its messages to a file in that folder and then parse the file it wrote with a regular
 * expression. Lines that do not match are skipped. The small text helpers give values and bytes
 * the tools' own spelling, so that tests can compare strings directly.
 */
#include "reference_tools.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "test_support.h"

std::string FindOnPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    // getenv gives null when PATH is unset, and a stream cannot be built from that; an empty text
    // yields no folders.
    std::stringstream folders(path ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
        std::filesystem::path program = std::filesystem::path(folder) / name;
        // Empty PATH elements are skipped, so the current folder is not searched through them. The
        // first folder that has the name wins.
        if (!folder.empty() && std::filesystem::exists(program))
            return program.string();
    }
    return {};
}

bool ProgramOnPath(const std::string& name)
{
    return !FindOnPath(name).empty();
}

void RequireReference(const std::string& program, const std::string& purpose)
{
    // A failed ASSERT returns from this function only. The calling test goes on unless it checks
    // for the fatal failure itself.
    ASSERT_TRUE(ProgramOnPath(program))
        << program << " is missing: this test checks " << purpose << " against it. Install the Debian package "
        << program << " (tools/install-test-deps does).";
}

bool StartsWith(const std::string& text, const std::string& start)
{
    // compare clamps the length to the text, so a text shorter than start is unequal and does not
    // throw.
    return text.compare(0, start.size(), start) == 0;
}

std::string LowerCase(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The cast to unsigned char above is needed because tolower is undefined for negative values
    // other than EOF.
    return text;
}

std::string ToolHex(int value, int digits)
{
    char text[16];
    // The * takes the width from digits, a minimum: 34H with 2 digits gives 034h, 1234H with 4
    // gives 01234h. Up to 13 digits fit the buffer.
    std::snprintf(text, sizeof text, "0%0*xh", digits, value);
    return text;
}

std::string HexBytes(const std::vector<int>& bytes)
{
    std::string text;
    for (int byte : bytes) {
        // Room for two digits and the end mark, so values must lie in 0 to 255.
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X", byte);
        if (!text.empty())
            text += ' ';
        text += hex;
    }
    return text;
}

std::string Z80dasmBytes(const std::vector<int>& bytes)
{
    // An empty list gives an empty text, not a lone space.
    return bytes.empty() ? std::string() : LowerCase(HexBytes(bytes)) + " ";
}

PasmoRun RunPasmo(const std::string& folder, const std::string& name)
{
    const std::string stem = (std::filesystem::path(folder) / name).string();
    const std::string messages = (std::filesystem::path(folder) / "pasmo.out").string();
    ProcessRequest request{FindOnPath("pasmo"), {"pasmo", "--bin", stem + ".asm", stem + ".bin", stem + ".sym"}};
    request.OutputFile = messages;
    // One file for both streams keeps pasmo's messages in the order it wrote them.
    request.ErrorFile = messages;
    PasmoRun run;
    run.Status = ShellStatus(RunProcess(request));
    run.Messages = ReadFileBytes(messages);
    run.Code = ReadFileBytes(stem + ".bin");

    std::ifstream symbols(stem + ".sym");
    static const std::regex symbol(R"(^T(\d+)\s+EQU\s+([0-9A-F]+)H\s*$)");
    for (std::string line; std::getline(symbols, line);) {
        std::smatch match;
        if (std::regex_match(line, match, symbol))
            run.AddressOfLabel[std::stoi(match[1])] = std::stoi(match[2], nullptr, 16);
    }
    return run;
}

Z80dasmRun RunZ80dasm(const std::string& folder, const std::string& name, bool blocks)
{
    const std::string stem = (std::filesystem::path(folder) / name).string();
    const std::string messages = (std::filesystem::path(folder) / "z80dasm.err").string();
    ProcessRequest request{FindOnPath("z80dasm"), {"z80dasm", "-u", "-a", "-t", "-g", "0"}};
    if (blocks)
        request.Arguments.insert(request.Arguments.end(), {"-b", stem + ".blk"});
    // The block option has to be in place before the output and input names are added, with the
    // input last.
    request.Arguments.insert(request.Arguments.end(), {"-o", stem + ".asm", stem + ".bin"});
    request.ErrorFile = messages;
    Z80dasmRun run;
    run.Status = ShellStatus(RunProcess(request));
    run.Messages = ReadFileBytes(messages);

    // z80dasm -a -t ends each line with ";address<TAB>bytes<TAB>characters".
    static const std::regex lineForm(R"(^\t(.*?)\s*;([0-9a-f]{4})\t((?:[0-9a-f]{2} )+)\t.*$)");
    // "ld a,b", blanks, ";0010", a tab, "78 ", a tab and the characters become Lines[16] = {"ld
    // a,b", "78 "}. The lazy first group leaves the padding out of the text, while the bytes keep
    // their trailing space, as Z80dasmBytes gives it.
    std::ifstream in(stem + ".asm");
    for (std::string text; std::getline(in, text);) {
        std::smatch match;
        if (std::regex_match(text, match, lineForm))
            run.Lines[std::stoi(match[2], nullptr, 16)] = {match[1], match[3]};
    }
    return run;
}
