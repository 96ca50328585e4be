// The independent Z80 references (z80dasm, pasmo) that the instruction tests compare with.
#pragma once

#include <string>

// True when a program of that name is on the PATH.
bool ProgramOnPath(const std::string& name);

// Fails the test, naming the Debian package, when program is missing; purpose says what
// the test checks against it.
void RequireReference(const std::string& program, const std::string& purpose);
