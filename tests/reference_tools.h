// The independent Z80 references (z80dasm, pasmo) that the instruction tests compare with.
#pragma once

#include <string>

bool StartsWith(const std::string& text, const std::string& start);

std::string LowerCase(std::string text);

// Hexadecimal as pasmo and z80dasm read and write it: 0 + digits + h (034h, 01234h).
std::string ToolHex(int value, int digits);

// True when a program of that name is on the PATH.
bool ProgramOnPath(const std::string& name);

// Fails the test, naming the Debian package, when program is missing; purpose says what
// the test checks against it.
void RequireReference(const std::string& program, const std::string& purpose);
