// The tests of a program, read from the comment lines that the assembler kept as written:
//   ;@test NAME              starts a test; its code starts at the next line that emits code
//   ;@given ITEM...          the state before it runs: A=5 HL=BUFFER (BUFFER)=1,2,"AB"
//   ;@expect ITEM...         the state after it returns: the same forms and flag conditions
//   ;@cycles N | <= N | >= N its T-states, decimal, from its first instruction to its RET
//   ;@limit N                the T-states after which it has not returned (decimal)
// Values are expressions read as the dialect reads them, over the labels of the finished run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "run_state.h"

inline constexpr uint64_t DefaultTestLimit = 10000000;

// A message at a line: a directive that cannot be read (Error), or a value that the
// dialect reads other than it looks (Warning).
struct TestMessage {
    int32_t Line = -1;  // SourceLines index
    bool Error = true;
    std::string Text;
};

enum class ItemKind {
    Register,   // 8 bits: A F B C D E H L I R
    Pair,       // 16 bits: AF BC DE HL IX IY SP and AF' BC' DE' HL'
    Memory,     // bytes from an address
    Condition,  // Z NZ C NC PE PO M P, in ;@expect only
};

// One item of a ;@given or ;@expect line.
struct StateItem {
    ItemKind Kind = ItemKind::Register;
    std::string Name;             // the register, pair or condition as the item writes it, upper case
    uint16_t Value = 0;           // register and pair
    uint16_t Address = 0;         // memory
    std::vector<uint8_t> Bytes;   // memory
    bool Text = false;            // memory given as one "TEXT" alone: shown as text
    int32_t Line = -1;            // SourceLines index of its directive
};

enum class CycleRelation { Exactly, AtMost, AtLeast };

struct CycleCheck {
    CycleRelation Relation = CycleRelation::Exactly;
    uint64_t Count = 0;
    int32_t Line = -1;
};

struct UnitTest {
    std::string Name;
    int32_t Line = -1;      // SourceLines index of its ;@test line
    int32_t CodeLine = -1;  // the first line after it that emits code; -1 when none does
    std::vector<StateItem> Given;
    std::vector<StateItem> Expected;
    std::vector<CycleCheck> Cycles;
    uint64_t Limit = DefaultTestLimit;
    std::vector<TestMessage> Messages;  // about its directives; an error keeps it from running
};

struct TestSuite {
    std::vector<UnitTest> Tests;
    std::vector<TestMessage> Messages;  // about directives outside any test
};

// Reads the tests of a run made with RecordForTools set. Sets LocationCounter while it
// evaluates ($ is the address of the directive's line).
TestSuite ReadTests(RunState& state);

// An expression as a statement field would hold it: upper case outside double quotes, and
// each character literal ('A') turned into its code's two hexadecimal digits.
std::string DialectExpressionText(std::string_view text);
