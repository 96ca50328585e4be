// Running one test on the emulated Z80 and checking what it left.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "test_directives.h"
#include "z80_engine.h"

// The address a test returns to: the stack holds it when the test starts, and the test
// has returned when the program counter reaches it with the stack pointer back where it was.
inline constexpr uint16_t TestReturnAddress = 0x0000;

struct TestFailure {
    int32_t Line = -1;  // SourceLines index of the check, or of the ;@test line
    std::string Text;
};

struct TestResult {
    bool Returned = false;
    uint64_t Cycles = 0;  // T-states from the first instruction to the return, both included
    std::vector<TestFailure> Failures;

    bool Passed() const { return Failures.empty(); }
};

// Per address, how many instructions began there: the program's coverage.
using InstructionCounts = std::vector<uint32_t>;

// Runs test from start on a copy of program, as if called, and checks it. Adds to counts
// (65536 entries) the instructions it ran.
TestResult RunUnitTest(Z80Engine& engine, const Z80Memory& program, const UnitTest& test, uint16_t start,
                       InstructionCounts& counts);
