// The independent Z80 references (z80dasm, pasmo) that the instruction tests compare with:
// finding them, running them and reading what they write.
#pragma once

#include <map>
#include <string>
#include <vector>

bool StartsWith(const std::string& text, const std::string& start);

std::string LowerCase(std::string text);

// Hexadecimal as pasmo and z80dasm read and write it: 0 + digits + h (034h, 01234h).
std::string ToolHex(int value, int digits);

// The path of the program of that name on the PATH; empty when there is none.
std::string FindOnPath(const std::string& name);

// "DD 36 05 12"
std::string HexBytes(const std::vector<int>& bytes);

// The bytes as z80dasm -a -t prints them: "dd 36 05 12 ".
std::string Z80dasmBytes(const std::vector<int>& bytes);

// True when a program of that name is on the PATH.
bool ProgramOnPath(const std::string& name);

// Fails the test, naming the Debian package, when program is missing; purpose says what
// the test checks against it.
void RequireReference(const std::string& program, const std::string& purpose);

struct PasmoRun {
    int Status = -1;                   // as ShellStatus gives it
    std::string Messages;              // pasmo's standard output and error
    std::string Code;                  // the binary it wrote
    std::map<int, int> AddressOfLabel; // label Tn to its address, by n
};

// Assembles folder/name.asm with pasmo --bin into name.bin, with its symbols in name.sym.
// The labels read back are those named T and a decimal number ("T1234\t\tEQU 00010H").
PasmoRun RunPasmo(const std::string& folder, const std::string& name);

struct DisassembledLine {
    std::string Text;
    std::string Bytes;  // as z80dasm prints them: "dd 7e 34 "
};

struct Z80dasmRun {
    int Status = -1;                        // as ShellStatus gives it
    std::string Messages;                   // z80dasm's standard error
    std::map<int, DisassembledLine> Lines;  // by address
};

// Disassembles folder/name.bin from address 0 with z80dasm -u -a -t into name.asm, with the
// block list name.blk when blocks is set.
Z80dasmRun RunZ80dasm(const std::string& folder, const std::string& name, bool blocks = false);
