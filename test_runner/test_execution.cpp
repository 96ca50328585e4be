/*
 * Runs one unit test on the emulated Z80 and turns what it left behind into failure messages.
 * RunUnitTest fills the engine's memory, applies the given items, fakes a call and steps until the
 * code returns or its T-state limit is used up. Expected items and cycle checks are judged only
 * after a return, and an empty message from CheckFailure means that the check holds. Setting up
 * and checking registers go through the same name lookup, PlaceOf for single registers and PairOf
 * for pairs.
 */
#include "test_execution.h"

#include "hex_text.h"

namespace {

constexpr uint8_t SignFlag = 0x80, ZeroFlag = 0x40, ParityFlag = 0x04, CarryFlag = 0x01;

// Hands out a pointer into registers, so the caller can read or assign through it for as long as
// registers lives. The match is exact, case and the shadow mark included. An unknown name gives
// nullptr; the callers here count on a name from the table.
uint16_t* PairOf(Z80Registers& registers, const std::string& name)
{
    struct Named {
        const char* Name;
        uint16_t Z80Registers::*Field;
    };
    static const Named pairs[] = {
        {"AF", &Z80Registers::AF},        {"BC", &Z80Registers::BC},        {"DE", &Z80Registers::DE},
        {"HL", &Z80Registers::HL},        {"IX", &Z80Registers::IX},        {"IY", &Z80Registers::IY},
        {"SP", &Z80Registers::SP},        {"AF'", &Z80Registers::ShadowAF}, {"BC'", &Z80Registers::ShadowBC},
        {"DE'", &Z80Registers::ShadowDE}, {"HL'", &Z80Registers::ShadowHL},
    };
    for (const Named& pair : pairs)
        if (name == pair.Name)
            return &(registers.*pair.Field);
    return nullptr;
}

// An 8-bit register: its pair and whether it is the high byte; I and R stand alone.
struct RegisterPlace {
    const char* Pair;
    bool High;
};

RegisterPlace PlaceOf(const std::string& name)
{
    switch (name[0]) {
    case 'A': return {"AF", true};
    case 'F': return {"AF", false};
    case 'B': return {"BC", true};
    case 'C': return {"BC", false};
    case 'D': return {"DE", true};
    case 'E': return {"DE", false};
    case 'H': return {"HL", true};
    case 'L': return {"HL", false};
    default: return {nullptr, false};
    }
}

void SetRegister(Z80Registers& registers, const std::string& name, uint8_t value)
{
    if (name == "I") {
        registers.I = value;
    } else if (name == "R") {
        registers.R = value;
    } else {
        RegisterPlace place = PlaceOf(name);
        uint16_t& pair = *PairOf(registers, place.Pair);
        // The other half of the pair has to survive. With AF at 1234H, setting A to 56H gives
        // 5634H, and setting F to 56H gives 1256H.
        pair = place.High ? static_cast<uint16_t>((pair & 0x00FF) | (value << 8))
                          : static_cast<uint16_t>((pair & 0xFF00) | value);
    }
}

// Takes a copy because PairOf wants registers it may change, while the state after a run is const.
uint8_t RegisterValue(Z80Registers registers, const std::string& name)
{
    if (name == "I")
        return registers.I;
    if (name == "R")
        return registers.R;
    RegisterPlace place = PlaceOf(name);
    uint16_t pair = *PairOf(registers, place.Pair);
    return static_cast<uint8_t>(place.High ? pair >> 8 : pair);
}

bool ConditionHolds(const std::string& condition, uint8_t flags)
{
    // NZ Z NC C PO PE P M: a flag, and whether it must be set.
    uint8_t flag = condition.ends_with('Z') ? ZeroFlag
                   : condition.ends_with('C') ? CarryFlag
                   : condition == "PO" || condition == "PE" ? ParityFlag
                                                            : SignFlag;
    // The four names that want their flag set; the others want it clear. With F at 40H, "NZ" picks
    // the zero flag, finds it set where clear is wanted, and gives false; "Z" gives true.
    bool set = condition == "Z" || condition == "C" || condition == "PE" || condition == "M";
    return ((flags & flag) != 0) == set;
}

std::string Bytes(const std::vector<uint8_t>& bytes)
{
    std::string text;
    for (uint8_t byte : bytes)
        text.append(text.empty() ? "" : " ").append(Hex2(byte)).append("H");
    return text;
}

// Text between double quotes; a byte that is no printable character as \xNN.
std::string Quoted(const std::vector<uint8_t>& bytes)
{
    std::string text = "\"";
    for (uint8_t byte : bytes) {
        // A quote or backslash in the data is written as \xNN too, so it cannot be taken for the
        // closing quote or the start of an escape.
        if (byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\')
            text.push_back(static_cast<char>(byte));
        else
            text += "\\x" + Hex2(byte);
    }
    return text + "\"";
}

// The message of a failed check; empty when it holds.
std::string CheckFailure(const StateItem& item, Z80Registers registers, const Z80Memory& memory)
{
    switch (item.Kind) {
    case ItemKind::Register: {
        uint8_t value = RegisterValue(registers, item.Name);
        if (value == item.Value)
            return "";
        return item.Name + " is " + Hex2(value) + "H, expected " + Hex2(item.Value) + "H";
    }
    case ItemKind::Pair: {
        uint16_t value = *PairOf(registers, item.Name);
        if (value == item.Value)
            return "";
        return item.Name + " is " + Hex4(value) + "H, expected " + Hex4(item.Value) + "H";
    }
    case ItemKind::Memory: {
        std::vector<uint8_t> found;
        // The address wraps at 64 KiB: two bytes expected at FFFFH are read from FFFFH and 0000H.
        // RunUnitTest writes given bytes with the same wrap.
        for (size_t i = 0; i < item.Bytes.size(); ++i)
            found.push_back(memory[static_cast<uint16_t>(item.Address + i)]);
        if (found == item.Bytes)
            return "";
        const std::string where = std::string("(").append(Hex4(item.Address)).append("H)");
        if (item.Text)
            return where + " is " + Quoted(found) + ", expected " + Quoted(item.Bytes);
        return where + " is " + Bytes(found) + ", expected " + Bytes(item.Bytes);
    }
    case ItemKind::Condition:
        // F is the low byte of AF; the cast drops A.
        if (ConditionHolds(item.Name, static_cast<uint8_t>(registers.AF)))
            return "";
        return "condition " + item.Name + " does not hold: F is " + Hex2(registers.AF) + "H";
    }
    return "";
}

bool CycleCheckHolds(const CycleCheck& check, uint64_t cycles)
{
    switch (check.Relation) {
    case CycleRelation::AtMost: return cycles <= check.Count;
    case CycleRelation::AtLeast: return cycles >= check.Count;
    default: return cycles == check.Count;
    }
}

// Empty for an exact count, so the message reads "expected 17", against "expected <= 17" for an
// upper bound.
const char* RelationText(CycleRelation relation)
{
    return relation == CycleRelation::AtMost ? "<= " : relation == CycleRelation::AtLeast ? ">= " : "";
}

}  // namespace

TestResult RunUnitTest(Z80Engine& engine, const Z80Memory& program, const UnitTest& test, uint16_t start,
                       InstructionCounts& counts)
{
    Z80Memory& memory = engine.Memory();
    // Replaces all of the memory, so nothing an earlier test wrote is left. The reference is to
    // the engine's own memory, which is why the checks after the run can read the results through
    // it.
    memory = program;
    Z80Registers registers;
    for (const StateItem& item : test.Given) {
        if (item.Kind == ItemKind::Register)
            SetRegister(registers, item.Name, static_cast<uint8_t>(item.Value));
        else if (item.Kind == ItemKind::Pair)
            *PairOf(registers, item.Name) = item.Value;
        else if (item.Kind == ItemKind::Memory)
            for (size_t i = 0; i < item.Bytes.size(); ++i)
                memory[static_cast<uint16_t>(item.Address + i)] = item.Bytes[i];
    }
    // Called: the return address on the stack.
    const uint16_t stackAtCall = registers.SP;
    // Pushes the return address low byte first, as CALL does: from SP 8000H the bytes land at
    // 7FFEH and 7FFFH. This has to follow the given items, since one of them may set SP. Given
    // bytes at those two addresses are overwritten.
    registers.SP = static_cast<uint16_t>(registers.SP - 2);
    memory[registers.SP] = TestReturnAddress & 0xFF;
    memory[static_cast<uint16_t>(registers.SP + 1)] = TestReturnAddress >> 8;
    registers.PC = start;
    engine.Reset(registers);

    TestResult result;
    // The limit is compared before a step, so the last instruction can carry the count past it.
    while (result.Cycles < test.Limit) {
        // Counted before the step, because the step moves the program counter on. The address is
        // used as an index, hence the 65536 entries counts must have.
        ++counts[engine.ProgramCounter()];
        result.Cycles += static_cast<uint64_t>(engine.Step());
        // The address alone is not enough: code that jumps to it with the return address still on
        // the stack has not returned, and goes on running.
        if (engine.ProgramCounter() == TestReturnAddress && engine.StackPointer() == stackAtCall) {
            // A return that ends past the limit counts as none. With a limit of 100, a final
            // instruction that takes the count from 98 to 108 leaves Returned false.
            result.Returned = result.Cycles <= test.Limit;
            break;
        }
    }
    if (!result.Returned) {
        // Placed at the test's own line, as no single check is to blame. The expected items are
        // skipped, since the state is that of code stopped midway.
        result.Failures.push_back({test.Line, "did not return within " + std::to_string(test.Limit) + " T-states"});
        return result;
    }
    const Z80Registers after = engine.Registers();
    for (const StateItem& item : test.Expected) {
        std::string failure = CheckFailure(item, after, memory);
        if (!failure.empty())
            result.Failures.push_back({item.Line, failure});
    }
    for (const CycleCheck& check : test.Cycles)
        if (!CycleCheckHolds(check, result.Cycles))
            result.Failures.push_back({check.Line, "took " + std::to_string(result.Cycles) + " T-states, expected " +
                                                       RelationText(check.Relation) + std::to_string(check.Count)});
    return result;
}
