// What quillo-test writes for other tools: JUnit XML for CI services and lcov line coverage.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "run_state.h"
#include "test_execution.h"

// A test as the reports show it: its failures already placed at their FILE:LINE.
struct ReportedTest {
    std::string Name;
    std::string File;   // where its ;@test line stands
    int Line = 0;
    bool Passed = true;
    uint64_t Cycles = 0;
    double Seconds = 0;
    struct Failure {
        std::string Where;  // FILE:LINE of the check
        std::string Text;
    };
    std::vector<Failure> Failures;
};

// JUnit XML: one testsuite named after the source, one testcase a test with its T-states
// as the property "cycles", and a failure element holding every failed check.
std::string JUnitText(const std::string& suiteName, const std::vector<ReportedTest>& tests);

// Text as XML character data: markup characters escaped, the bytes of the source that are no
// UTF-8 taken as Latin-1, and the control characters XML forbids dropped.
std::string XmlText(std::string_view text);

// lcov tracefile: per source file (its absolute path), each line that holds an instruction
// and how often an instruction began at its first byte, as the image loads it from
// loadAddress.
std::string LcovText(const RunState& state, const InstructionCounts& counts, uint16_t loadAddress);
