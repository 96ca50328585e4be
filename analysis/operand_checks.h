// The checks on one operand, from what the evaluator read of it: names read as numbers,
// cut values, one-digit offsets, negated labels, text in an expression, and indexed
// operands written in a form that reads as an address.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "findings.h"

// An operand record with the text it was read from, as the statement field holds it.
struct OperandView {
    const OperandRecord* Record = nullptr;
    std::string_view Text;  // up to the first ","

    const ExpressionReading& Reading() const { return Record->Reading; }
    std::string_view Term() const { return Text.substr(Reading().TermStart, Reading().TermLength); }
    // Everything after the operator; empty without one.
    std::string_view OffsetText() const;
    char Operator() const { return Reading().HasOperator() ? Text[Reading().OperatorAt] : '\0'; }
    // Nothing to look at but its value: a defined label, "$" or a short number, alone.
    bool Plain() const;
};

// The view of a record; Text is empty when the record's text is not in its line.
OperandView ViewOf(const RunState& state, const OperandRecord& record);
// The same, with the statement field of the record's line at hand.
OperandView ViewIn(std::string_view field, const OperandRecord& record);

enum class Width { None, Byte, Displacement, Word };

bool Fits(int32_t value, Width width);

// The field an instruction operand fills, from the row found for its statement.
Width WidthOfOperand(const RunState& state, int row, int position);

// The checks every expression gets. Returns false when it warned that the operand reads as
// something else altogether (a text, a name), so that no range warning piles on top.
bool CheckReading(Findings& findings, const OperandView& operand, bool suggestNames = true);

// A value too large for its field, or negated within 8 bits where 16 are stored.
void CheckWidth(Findings& findings, const OperandView& operand, Width width);

// "(IX-1)" and "(IX + 5)" are no indexed operands: both read as an address. Returns the
// spans of the statement it warned about, [first, end).
std::vector<std::pair<size_t, size_t>> CheckIndexedOperands(Findings& findings, int32_t line);
