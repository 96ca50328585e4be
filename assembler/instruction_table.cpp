#include "instruction_table.h"

#include <array>
#include <string>
#include <vector>

namespace {

// One row of a page: the bytes after the prefixes (opcode + operands) and the source form.
// A row nobody fills stays "?", the mark of an opcode without an instruction of its own.
struct InstructionRow {
    int Length = 1;
    std::string Template = "?";
};
using OpcodePage = std::array<InstructionRow, 256>;

// A row of a sparse page, placed at its opcode.
struct PlacedRow {
    int Opcode;
    int Length;
    const char* Template;
};

// The fields of an opcode o = 64*x + 8*y + z name their operands through these lists.
// ORDER: the position in each list is the value of the field.
constexpr std::array<const char*, 8> RegisterNames = {"B", "C", "D", "E", "H", "L", "(HL)", "A"};
constexpr std::array<const char*, 8> RotationNames = {"RLC", "RRC", "RL", "RR", "SLA", "SRA", "SLL", "SRL"};
constexpr std::array<const char*, 8> ArithmeticNames = {"ADD A,", "ADC A,", "SUB ", "SBC A,",
                                                        "AND ",   "XOR ",   "OR ",  "CP "};
constexpr std::array<const char*, 4> BitOperationNames = {"", "BIT ", "RES ", "SET "};  // by x; x = 0 rotates

constexpr int RegisterHlIndirect = 6;  // z or y = 6 is (HL), or no register on the DD CB / FD CB pages

// Page 0, 00h..3Fh, in opcode order, four opcodes a line. A length of 2 marks a one-byte
// operand (immediate, port or relative jump), 3 a 16-bit one.
const PlacedRow UnprefixedLow[] = {
    {0x00, 1, "NOP"},       {0x01, 3, "LD BC,%X"},  {0x02, 1, "LD (BC),A"},  {0x03, 1, "INC BC"},
    {0x04, 1, "INC B"},     {0x05, 1, "DEC B"},     {0x06, 2, "LD B,%X"},    {0x07, 1, "RLCA"},
    {0x08, 1, "EX AF,AF'"}, {0x09, 1, "ADD HL,BC"}, {0x0A, 1, "LD A,(BC)"},  {0x0B, 1, "DEC BC"},
    {0x0C, 1, "INC C"},     {0x0D, 1, "DEC C"},     {0x0E, 2, "LD C,%X"},    {0x0F, 1, "RRCA"},
    {0x10, 2, "DJNZ %X"},   {0x11, 3, "LD DE,%X"},  {0x12, 1, "LD (DE),A"},  {0x13, 1, "INC DE"},
    {0x14, 1, "INC D"},     {0x15, 1, "DEC D"},     {0x16, 2, "LD D,%X"},    {0x17, 1, "RLA"},
    {0x18, 2, "JR %X"},     {0x19, 1, "ADD HL,DE"}, {0x1A, 1, "LD A,(DE)"},  {0x1B, 1, "DEC DE"},
    {0x1C, 1, "INC E"},     {0x1D, 1, "DEC E"},     {0x1E, 2, "LD E,%X"},    {0x1F, 1, "RRA"},
    {0x20, 2, "JR NZ,%X"},  {0x21, 3, "LD HL,%X"},  {0x22, 3, "LD (%X),HL"}, {0x23, 1, "INC HL"},
    {0x24, 1, "INC H"},     {0x25, 1, "DEC H"},     {0x26, 2, "LD H,%X"},    {0x27, 1, "DAA"},
    {0x28, 2, "JR Z,%X"},   {0x29, 1, "ADD HL,HL"}, {0x2A, 3, "LD HL,(%X)"}, {0x2B, 1, "DEC HL"},
    {0x2C, 1, "INC L"},     {0x2D, 1, "DEC L"},     {0x2E, 2, "LD L,%X"},    {0x2F, 1, "CPL"},
    {0x30, 2, "JR NC,%X"},  {0x31, 3, "LD SP,%X"},  {0x32, 3, "LD (%X),A"},  {0x33, 1, "INC SP"},
    {0x34, 1, "INC (HL)"},  {0x35, 1, "DEC (HL)"},  {0x36, 2, "LD (HL),%X"}, {0x37, 1, "SCF"},
    {0x38, 2, "JR C,%X"},   {0x39, 1, "ADD HL,SP"}, {0x3A, 3, "LD A,(%X)"},  {0x3B, 1, "DEC SP"},
    {0x3C, 1, "INC A"},     {0x3D, 1, "DEC A"},     {0x3E, 2, "LD A,%X"},    {0x3F, 1, "CCF"},
};

// Page 0, C0h..FFh. The four prefix bytes stand here as marker rows of length 0: they are
// never an instruction by themselves. RST takes its restart address in decimal.
const PlacedRow UnprefixedHigh[] = {
    {0xC0, 1, "RET NZ"},     {0xC1, 1, "POP BC"},    {0xC2, 3, "JP NZ,%X"}, {0xC3, 3, "JP %X"},
    {0xC4, 3, "CALL NZ,%X"}, {0xC5, 1, "PUSH BC"},   {0xC6, 2, "ADD A,%X"}, {0xC7, 1, "RST 0"},
    {0xC8, 1, "RET Z"},      {0xC9, 1, "RET"},       {0xCA, 3, "JP Z,%X"},  {0xCB, 0, "PREFIX CB"},
    {0xCC, 3, "CALL Z,%X"},  {0xCD, 3, "CALL %X"},   {0xCE, 2, "ADC A,%X"}, {0xCF, 1, "RST 8"},
    {0xD0, 1, "RET NC"},     {0xD1, 1, "POP DE"},    {0xD2, 3, "JP NC,%X"}, {0xD3, 2, "OUT (%X),A"},
    {0xD4, 3, "CALL NC,%X"}, {0xD5, 1, "PUSH DE"},   {0xD6, 2, "SUB %X"},   {0xD7, 1, "RST 16"},
    {0xD8, 1, "RET C"},      {0xD9, 1, "EXX"},       {0xDA, 3, "JP C,%X"},  {0xDB, 2, "IN A,(%X)"},
    {0xDC, 3, "CALL C,%X"},  {0xDD, 0, "PREFIX DD"}, {0xDE, 2, "SBC A,%X"}, {0xDF, 1, "RST 24"},
    {0xE0, 1, "RET PO"},     {0xE1, 1, "POP HL"},    {0xE2, 3, "JP PO,%X"}, {0xE3, 1, "EX (SP),HL"},
    {0xE4, 3, "CALL PO,%X"}, {0xE5, 1, "PUSH HL"},   {0xE6, 2, "AND %X"},   {0xE7, 1, "RST 32"},
    {0xE8, 1, "RET PE"},     {0xE9, 1, "JP (HL)"},   {0xEA, 3, "JP PE,%X"}, {0xEB, 1, "EX DE,HL"},
    {0xEC, 3, "CALL PE,%X"}, {0xED, 0, "PREFIX ED"}, {0xEE, 2, "XOR %X"},   {0xEF, 1, "RST 40"},
    {0xF0, 1, "RET P"},      {0xF1, 1, "POP AF"},    {0xF2, 3, "JP P,%X"},  {0xF3, 1, "DI"},
    {0xF4, 3, "CALL P,%X"},  {0xF5, 1, "PUSH AF"},   {0xF6, 2, "OR %X"},    {0xF7, 1, "RST 48"},
    {0xF8, 1, "RET M"},      {0xF9, 1, "LD SP,HL"},  {0xFA, 3, "JP M,%X"},  {0xFB, 1, "EI"},
    {0xFC, 3, "CALL M,%X"},  {0xFD, 0, "PREFIX FD"}, {0xFE, 2, "CP %X"},    {0xFF, 1, "RST 56"},
};

// Page 2 (DDh). Only what the prefix changes is listed; every other opcode is "?".
// HX and LX are the high and low byte of IX. Where both operands are half registers
// (64h, 65h, 6Ch, 6Dh) the source is written W for the high half and X for the low half.
// Page 4 (FDh) is made from this list by renaming the index registers.
const PlacedRow IndexRows[] = {
    {0x09, 1, "ADD IX,BC"}, {0x19, 1, "ADD IX,DE"}, {0x29, 1, "ADD IX,IX"}, {0x39, 1, "ADD IX,SP"},
    {0x21, 3, "LD IX,%X"}, {0x22, 3, "LD (%X),IX"}, {0x2A, 3, "LD IX,(%X)"},
    {0x23, 1, "INC IX"}, {0x2B, 1, "DEC IX"},
    {0x24, 1, "INC HX"}, {0x25, 1, "DEC HX"}, {0x2C, 1, "INC LX"}, {0x2D, 1, "DEC LX"},
    {0x26, 2, "LD HX,%X"}, {0x2E, 2, "LD LX,%X"},
    {0x34, 2, "INC (IX+%X)"}, {0x35, 2, "DEC (IX+%X)"},
    {0x36, 3, "LD (IX+%X),%X"},  // displacement byte, then the immediate
    {0x46, 2, "LD B,(IX+%X)"}, {0x4E, 2, "LD C,(IX+%X)"}, {0x56, 2, "LD D,(IX+%X)"},
    {0x5E, 2, "LD E,(IX+%X)"}, {0x66, 2, "LD H,(IX+%X)"}, {0x6E, 2, "LD L,(IX+%X)"},
    {0x7E, 2, "LD A,(IX+%X)"},
    {0x70, 2, "LD (IX+%X),B"}, {0x71, 2, "LD (IX+%X),C"}, {0x72, 2, "LD (IX+%X),D"},
    {0x73, 2, "LD (IX+%X),E"}, {0x74, 2, "LD (IX+%X),H"}, {0x75, 2, "LD (IX+%X),L"},
    {0x77, 2, "LD (IX+%X),A"},
    {0x86, 2, "ADD A,(IX+%X)"}, {0x8E, 2, "ADC A,(IX+%X)"}, {0x96, 2, "SUB (IX+%X)"},
    {0x9E, 2, "SBC A,(IX+%X)"}, {0xA6, 2, "AND (IX+%X)"}, {0xAE, 2, "XOR (IX+%X)"},
    {0xB6, 2, "OR (IX+%X)"}, {0xBE, 2, "CP (IX+%X)"},
    {0x44, 1, "LD B,HX"}, {0x4C, 1, "LD C,HX"}, {0x54, 1, "LD D,HX"}, {0x5C, 1, "LD E,HX"},
    {0x7C, 1, "LD A,HX"},
    {0x45, 1, "LD B,LX"}, {0x4D, 1, "LD C,LX"}, {0x55, 1, "LD D,LX"}, {0x5D, 1, "LD E,LX"},
    {0x7D, 1, "LD A,LX"},
    {0x60, 1, "LD HX,B"}, {0x61, 1, "LD HX,C"}, {0x62, 1, "LD HX,D"}, {0x63, 1, "LD HX,E"},
    {0x64, 1, "LD HX,W"}, {0x65, 1, "LD HX,X"}, {0x67, 1, "LD HX,A"},
    {0x68, 1, "LD LX,B"}, {0x69, 1, "LD LX,C"}, {0x6A, 1, "LD LX,D"}, {0x6B, 1, "LD LX,E"},
    {0x6C, 1, "LD LX,W"}, {0x6D, 1, "LD LX,X"}, {0x6F, 1, "LD LX,A"},
    {0x84, 1, "ADD A,HX"}, {0x8C, 1, "ADC A,HX"}, {0x94, 1, "SUB HX"}, {0x9C, 1, "SBC A,HX"},
    {0xA4, 1, "AND HX"}, {0xAC, 1, "XOR HX"}, {0xB4, 1, "OR HX"}, {0xBC, 1, "CP HX"},
    {0x85, 1, "ADD A,LX"}, {0x8D, 1, "ADC A,LX"}, {0x95, 1, "SUB LX"}, {0x9D, 1, "SBC A,LX"},
    {0xA5, 1, "AND LX"}, {0xAD, 1, "XOR LX"}, {0xB5, 1, "OR LX"}, {0xBD, 1, "CP LX"},
    {0xCB, 1, "CB"},  // marker: the DD CB page follows; FD CB gets length 0 below
    {0xE1, 1, "POP IX"}, {0xE3, 1, "EX (SP),IX"}, {0xE5, 1, "PUSH IX"}, {0xE9, 1, "JP (IX)"},
    {0xF9, 1, "LD SP,IX"},
};

// Page 3 (EDh). Every opcode not listed is "?". The processor repeats NEG, RETN and IM at
// several opcodes; all of them are here, and a lookup finds the first.
const PlacedRow ExtendedRows[] = {
    {0x40, 1, "IN B,(C)"}, {0x48, 1, "IN C,(C)"}, {0x50, 1, "IN D,(C)"}, {0x58, 1, "IN E,(C)"},
    {0x60, 1, "IN H,(C)"}, {0x68, 1, "IN L,(C)"}, {0x78, 1, "IN A,(C)"},
    {0x70, 1, "IN (C)"},  // reads the port for the flags only
    {0x41, 1, "OUT (C),B"}, {0x49, 1, "OUT (C),C"}, {0x51, 1, "OUT (C),D"}, {0x59, 1, "OUT (C),E"},
    {0x61, 1, "OUT (C),H"}, {0x69, 1, "OUT (C),L"}, {0x79, 1, "OUT (C),A"},
    {0x71, 1, "OUT (C),0"},
    {0x42, 1, "SBC HL,BC"}, {0x52, 1, "SBC HL,DE"}, {0x62, 1, "SBC HL,HL"}, {0x72, 1, "SBC HL,SP"},
    {0x4A, 1, "ADC HL,BC"}, {0x5A, 1, "ADC HL,DE"}, {0x6A, 1, "ADC HL,HL"}, {0x7A, 1, "ADC HL,SP"},
    {0x43, 3, "LD (%X),BC"}, {0x53, 3, "LD (%X),DE"}, {0x73, 3, "LD (%X),SP"},
    {0x4B, 3, "LD BC,(%X)"}, {0x5B, 3, "LD DE,(%X)"}, {0x7B, 3, "LD SP,(%X)"},
    // The second encodings of LD (nn),HL and LD HL,(nn): no template, so the one-byte-shorter
    // unprefixed forms are always used, but the length stays that of the instruction.
    {0x63, 3, "?"}, {0x6B, 3, "?"},
    {0x44, 1, "NEG"}, {0x4C, 1, "NEG"}, {0x54, 1, "NEG"}, {0x5C, 1, "NEG"},
    {0x64, 1, "NEG"}, {0x6C, 1, "NEG"}, {0x74, 1, "NEG"}, {0x7C, 1, "NEG"},
    {0x45, 1, "RETN"}, {0x55, 1, "RETN"}, {0x5D, 1, "RETN"}, {0x65, 1, "RETN"},
    {0x6D, 1, "RETN"}, {0x75, 1, "RETN"}, {0x7D, 1, "RETN"},
    {0x4D, 1, "RETI"},
    {0x46, 1, "IM 0"}, {0x4E, 1, "IM 0"}, {0x66, 1, "IM 0"}, {0x6E, 1, "IM 0"},
    {0x56, 1, "IM 1"}, {0x76, 1, "IM 1"}, {0x7E, 1, "IM 1"},
    {0x5E, 1, "IM 2"},
    {0x47, 1, "LD I,A"}, {0x4F, 1, "LD R,A"}, {0x57, 1, "LD A,I"}, {0x5F, 1, "LD A,R"},
    {0x67, 1, "RRD"}, {0x6F, 1, "RLD"},
    {0xA0, 1, "LDI"}, {0xA1, 1, "CPI"}, {0xA2, 1, "INI"}, {0xA3, 1, "OUTI"},
    {0xA8, 1, "LDD"}, {0xA9, 1, "CPD"}, {0xAA, 1, "IND"}, {0xAB, 1, "OUTD"},
    {0xB0, 1, "LDIR"}, {0xB1, 1, "CPIR"}, {0xB2, 1, "INIR"}, {0xB3, 1, "OTIR"},
    {0xB8, 1, "LDDR"}, {0xB9, 1, "CPDR"}, {0xBA, 1, "INDR"}, {0xBB, 1, "OTDR"},
};

template <size_t N>
OpcodePage SparsePage(const PlacedRow (&rows)[N])
{
    OpcodePage page;
    for (const PlacedRow& row : rows)
        page[row.Opcode] = {row.Length, row.Template};
    return page;
}

// 40h..7Fh are the register-to-register loads (76h, which would be LD (HL),(HL), is HALT);
// 80h..BFh apply the arithmetic operation y to register z.
OpcodePage UnprefixedPage()
{
    OpcodePage page = SparsePage(UnprefixedLow);
    for (const PlacedRow& row : UnprefixedHigh)
        page[row.Opcode] = {row.Length, row.Template};
    for (int opcode = 0x40; opcode <= 0xBF; ++opcode) {
        int y = (opcode >> 3) & 7;
        int z = opcode & 7;
        if (opcode == 0x76)
            page[opcode] = {1, "HALT"};
        else if (opcode < 0x80)
            page[opcode] = {1, std::string("LD ") + RegisterNames[y] + "," + RegisterNames[z]};
        else
            page[opcode] = {1, std::string(ArithmeticNames[y]) + RegisterNames[z]};
    }
    return page;
}

// CBh: x = 0 rotates or shifts register z by rotation y; x = 1..3 test, reset or set bit y.
OpcodePage BitPage()
{
    OpcodePage page;
    for (int opcode = 0; opcode < 256; ++opcode) {
        int x = opcode >> 6;
        int y = (opcode >> 3) & 7;
        int z = opcode & 7;
        if (x == 0)
            page[opcode] = {1, std::string(RotationNames[y]) + " " + RegisterNames[z]};
        else
            page[opcode] = {1, BitOperationNames[x] + std::to_string(y) + "," + RegisterNames[z]};
    }
    return page;
}

// DD CB / FD CB: the operand is always (IX+d) or (IY+d). For z other than 6 the rotations,
// RES and SET also copy the result into register z, written as a second operand. BIT only
// reads, so all eight z of a bit number are the same test and share one template.
OpcodePage IndexedBitPage(const std::string& indexRegister)
{
    const std::string operand = "(" + indexRegister + "+%X)";
    OpcodePage page;
    for (int opcode = 0; opcode < 256; ++opcode) {
        int x = opcode >> 6;
        int y = (opcode >> 3) & 7;
        int z = opcode & 7;
        std::string text = x == 0 ? std::string(RotationNames[y]) + " " + operand
                                  : BitOperationNames[x] + std::to_string(y) + "," + operand;
        if (x != 1 && z != RegisterHlIndirect)
            text += std::string(",") + RegisterNames[z];
        page[opcode] = {2, text};  // the displacement byte and the opcode
    }
    return page;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// FDh addresses IY exactly where DDh addresses IX; its halves are named Z (high) and Y (low).
// W and X, the source halves of 64h/65h/6Ch/6Dh, keep their names.
OpcodePage IyPage(const OpcodePage& ixPage)
{
    OpcodePage page = ixPage;
    for (InstructionRow& row : page) {
        ReplaceAll(row.Template, "IX", "IY");
        ReplaceAll(row.Template, "HX", "Z");
        ReplaceAll(row.Template, "LX", "Y");
    }
    page[0xCB].Length = 0;  // the FD CB marker has length 0 where the DD CB one has 1
    return page;
}

// The seven pages in row order; page p holds rows 256*p + 1 .. 256*p + 256.
std::vector<OpcodePage> InstructionPages()
{
    OpcodePage ixPage = SparsePage(IndexRows);
    return {UnprefixedPage(), BitPage(), ixPage, SparsePage(ExtendedRows), IyPage(ixPage),
            IndexedBitPage("IX"), IndexedBitPage("IY")};
}

size_t FirstRowSlot(std::string_view text)
{
    return HashText(text) & (InstructionTable::RowSlotCount - 1);
}

size_t NextRowSlot(size_t slot)
{
    return (slot + 1) & (InstructionTable::RowSlotCount - 1);
}

// What the run states' InstructionTable views.
struct BuiltInstructionTable {
    std::vector<std::string> Templates;
    std::vector<int> Lengths;
    std::vector<int16_t> RowSlots;
};

BuiltInstructionTable BuildInstructionTable()
{
    BuiltInstructionTable table;
    table.Templates.resize(InstructionTableEntries);
    table.Lengths.resize(InstructionTableEntries);
    int row = 0;
    for (const OpcodePage& page : InstructionPages()) {
        for (const InstructionRow& entry : page) {
            ++row;
            table.Lengths[row] = entry.Length;
            table.Templates[row] = entry.Template;
        }
    }
    // Rows are placed in order and a template already placed is passed over, so that a
    // lookup finds the first row of a repeated template, as the ordered search does.
    table.RowSlots.assign(InstructionTable::RowSlotCount, 0);
    for (row = 1; row <= InstructionRowCount; ++row) {
        size_t slot = FirstRowSlot(table.Templates[row]);
        while (table.RowSlots[slot] != 0 && table.Templates[table.RowSlots[slot]] != table.Templates[row])
            slot = NextRowSlot(slot);
        if (table.RowSlots[slot] == 0)
            table.RowSlots[slot] = static_cast<int16_t>(row);
    }
    return table;
}

}  // namespace

void LoadInstructionTable(RunState& state)
{
    // Built on first use and never changed after: every run views the same rows.
    static const BuiltInstructionTable built = BuildInstructionTable();
    state.Instructions.Templates = built.Templates;
    state.Instructions.Lengths = built.Lengths;
    state.Instructions.RowSlots = built.RowSlots;
}

int FindTemplate(const RunState& state, std::string_view text)
{
    if (state.UseReferencePaths) {
        if (state.Instructions.Templates.size() <= static_cast<size_t>(InstructionRowCount))
            return 0;  // not loaded
        for (int row = 1; row <= InstructionRowCount; ++row)
            if (state.Instructions.Templates[row] == text)
                return row;
        return 0;
    }
    const InstructionTable& table = state.Instructions;
    if (table.RowSlots.empty())
        return 0;
    for (size_t slot = FirstRowSlot(text); table.RowSlots[slot] != 0; slot = NextRowSlot(slot))
        if (table.Templates[table.RowSlots[slot]] == text)
            return table.RowSlots[slot];
    return 0;
}
