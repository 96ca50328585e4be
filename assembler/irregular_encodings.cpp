/*
 * Handles the Z80 statements whose text or bytes don't follow directly from a table row. The first
 * functions work on text: they swap a spelling for the table's own, so that a later template
 * lookup can match it. The last two work on numbers in the run state, where
 * MakeRelativeDisplacement overwrites FirstOperand and CodeBytesAfterPrefix then reads it, so the
 * displacement has to be made first.
 */
#include "irregular_encodings.h"

#include <algorithm>

#include "instruction_table.h"
#include "records.h"

std::string_view ParenthesisedRegisterJump(std::string_view statement)
{
    if (statement == "JP HL")
        return "JP (HL)";
    if (statement == "JP IX")
        return "JP (IX)";
    if (statement == "JP IY")
        return "JP (IY)";
    return {};
}

namespace {

constexpr std::array<OperandInOpcodeForm, 2> OperandInOpcodeForms = {{
    {"RST "},
    {"IM "},
}};

}  // namespace

// The pointer leads into a constant array, so it stays valid for the whole run.
const OperandInOpcodeForm* FindOperandInOpcodeForm(std::string_view statement)
{
    for (const OperandInOpcodeForm& form : OperandInOpcodeForms)
        if (statement.starts_with(form.Word))
            return &form;
    return nullptr;
}

void WriteOperandInOpcode(const OperandInOpcodeForm& form, int32_t value, std::string& result)
{
    result.assign(form.Word).append(std::to_string(value));
}

namespace {

struct HalfRegister {
    std::string_view Spelling;
    char Index;  // 'X' or 'Y'
    bool High;
};
constexpr std::array<HalfRegister, 8> HalfRegisters = {{
    {"IXH", 'X', true}, {"HX", 'X', true}, {"IXL", 'X', false}, {"LX", 'X', false},
    {"IYH", 'Y', true}, {"HY", 'Y', true}, {"IYL", 'Y', false}, {"LY", 'Y', false},
}};

bool IsHalfRegisterLength(std::string_view operand)
{
    return operand.size() == 2 || operand.size() == 3;
}

// Needs an exact match in capitals, so an expression such as IXH+1 is not taken for a register.
const HalfRegister* FindHalfRegister(std::string_view operand)
{
    for (const HalfRegister& half : HalfRegisters)
        if (operand == half.Spelling)
            return &half;
    return nullptr;
}

std::string_view TableName(const HalfRegister& half)
{
    if (half.Index == 'X')
        return half.High ? "HX" : "LX";
    return half.High ? "Z" : "Y";
}

}  // namespace

HalfOperands RenameHalfIndexRegisters(std::string& s)
{
    // Both flags stay false on each early return, which tells the caller that s is unchanged.
    HalfOperands halves{};
    // Every half-register name holds an X or a Y. One look at each character: a statement is
    // short, and two searches would cost more than the characters.
    if (std::none_of(s.begin(), s.end(), [](char c) { return c == 'X' || c == 'Y'; }))
        return halves;
    size_t space = 0;
    while (space < s.size() && s[space] != ' ')
        ++space;
    if (space == s.size())
        return halves;
    std::string_view mnemonic = std::string_view(s).substr(0, space);
    std::string_view operands = std::string_view(s).substr(space + 1);
    size_t comma = std::string_view::npos;
    for (size_t i = 0; i < operands.size(); ++i) {
        if (operands[i] != ',')
            continue;
        if (comma != std::string_view::npos)
            return halves;  // no instruction on a half register takes three operands
        comma = i;
    }
    std::string_view first = operands.substr(0, comma);
    std::string_view second = comma == std::string_view::npos ? std::string_view() : operands.substr(comma + 1);
    // Every half-register name is two or three letters long.
    if (!IsHalfRegisterLength(first) && !IsHalfRegisterLength(second))
        return halves;
    const HalfRegister* firstHalf = FindHalfRegister(first);
    const HalfRegister* secondHalf = comma == std::string_view::npos ? nullptr : FindHalfRegister(second);
    if (!firstHalf && !secondHalf)
        return halves;
    if (firstHalf && secondHalf && firstHalf->Index != secondHalf->Index)
        return halves;

    std::string mapped = std::string(mnemonic) + " ";
    mapped += firstHalf ? TableName(*firstHalf) : first;
    if (comma != std::string_view::npos) {
        mapped += ",";
        // Only a load between two halves uses W and X: "LD IXH,IXL" becomes "LD HX,X", while "LD
        // A,IXL" becomes "LD A,LX".
        if (secondHalf && firstHalf && mnemonic == "LD")
            mapped += secondHalf->High ? "W" : "X";
        else
            mapped += secondHalf ? TableName(*secondHalf) : second;
    }
    halves = {firstHalf != nullptr, secondHalf != nullptr};
    // Assigned last because mnemonic, first and second are views into s.
    s = std::move(mapped);
    return halves;
}

void MakeRelativeDisplacement(RunState& state)
{
    // The 2 is the instruction's own length: a jump at 100 to itself gives 100 - 102 = -2, stored
    // as 0xFE. Call this once for each evaluated target, since the result replaces the address it
    // was computed from.
    int32_t displacement = state.FirstOperand - (state.LocationCounter + 2);
    if (state.Pass == 2 && (displacement < -128 || displacement > 127))
        AddError(state, state.LineIndex, "Jump Relative Out of Range");
    state.FirstOperand = displacement & 0xFF;
}

int CodeBytesAfterPrefix(const RunState& state, int row, std::array<int32_t, 3>& bytes)
{
    const int32_t opcode = OpcodeOfRow(row);
    // Row 1281 is the first on page 5. The table's length is not consulted for these pages.
    if (PageOfRow(row) >= FirstIndexedBitPage) {
        bytes[0] = state.FirstOperand;
        bytes[1] = opcode;
        return 2;
    }
    const int length = state.Instructions.Lengths[row];
    int count = 0;
    bytes[count++] = opcode;
    // Values are not masked here: for a lone operand of 0x1234 in a row of length 3, bytes[1]
    // holds 0x1234 and bytes[2] holds 0x12.
    if (length >= 2)
        bytes[count++] = state.FirstOperand;
    // Whether there was a second expression is kept apart from its value, which may be -1 itself.
    if (length == 3)
        bytes[count++] = state.HasSecondOperand ? state.SecondOperand : state.FirstOperand >> 8;
    return count;
}
