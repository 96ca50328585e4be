// Proves the instruction table against two independent Z80 tools (Debian packages z80dasm and pasmo).
//
// z80dasm, bytes to text: the bytes of every row (prefixes, opcode, chosen operand values) go
// into one binary, each row in a code block of its own, so that a row the tool cannot decode
// does not shift the rows after it. One run disassembles them all; the line at the start of
// each block must cover exactly the row's bytes and read as the row's template with the
// operand values put in. A "?" row must be something z80dasm does not decode either.
//
// pasmo, text to bytes: every template that a lookup can return, with the same operand values,
// goes into one source behind a label of its own. One run assembles them all; the bytes between
// two labels must be the bytes of the row that FindTemplate gives for the template.

#include "instruction_table.h"
#include "irregular_encodings.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "reference_tools.h"
#include "test_support.h"

namespace {

// The first operand is a word; its low byte also serves as byte operand, displacement and
// relative offset. The second is the immediate of LD (IX+d),n. Both bytes are positive when
// taken as signed, so displacements read "+".
constexpr int FirstValue = 0x1234;
constexpr int SecondValue = 0x56;

const std::vector<int> PagePrefixes[7] = {{}, {0xCB}, {0xDD}, {0xED}, {0xFD}, {0xDD, 0xCB}, {0xFD, 0xCB}};
constexpr int ExtendedPage = 3;
constexpr int IyPage = 4;

// The ED opcodes where the processor repeats NEG, RETN, IM 0 and IM 1. z80dasm 1.1.6 decodes
// none of them and pasmo assembles each mnemonic only to its first opcode, so no reference
// speaks for these rows. A lookup never returns them; it finds the first row of the template.
const std::set<int> UnprovenExtendedOpcodes = {
    0x4C, 0x54, 0x5C, 0x64, 0x6C, 0x74, 0x7C,  // NEG
    0x55, 0x5D, 0x65, 0x6D, 0x75, 0x7D,        // RETN
    0x4E, 0x66, 0x6E,                          // IM 0
    0x76, 0x7E,                                // IM 1
};

bool IsMarker(const std::string& text)
{
    return StartsWith(text, "PREFIX ") || text == "CB";
}

int OperandCount(const std::string& text)
{
    int count = 0;
    for (size_t at = text.find("%X"); at != std::string::npos; at = text.find("%X", at + 2))
        ++count;
    return count;
}

// The bytes of a row: prefixes, then the opcode and operands; on the DD CB and FD CB pages
// the displacement comes before the opcode.
std::vector<int> RowBytes(const RunState& state, int row)
{
    const std::string& text = state.Instructions.Templates[row];
    int length = state.Instructions.Lengths[row];
    int page = PageOfRow(row);
    std::vector<int> bytes = PagePrefixes[page];
    if (page >= 5) {
        bytes.push_back(FirstValue & 0xFF);
        bytes.push_back(OpcodeOfRow(row));
        return bytes;
    }
    bytes.push_back(OpcodeOfRow(row));
    if (length >= 2)
        bytes.push_back(FirstValue & 0xFF);
    if (length == 3)
        bytes.push_back(OperandCount(text) == 2 ? SecondValue : FirstValue >> 8);
    return bytes;
}

// The half index registers by page: HX, LX of IX and Z, Y of IY; W and X are the source
// halves of DD/FD 64h, 65h, 6Ch, 6Dh.
struct HalfRegister {
    int Page;
    const char* Operand;
    const char* Name;
};
const HalfRegister HalfRegisters[] = {
    {2, "HX", "IXH"}, {2, "W", "IXH"}, {2, "LX", "IXL"}, {2, "X", "IXL"},
    {IyPage, "Z", "IYH"}, {IyPage, "W", "IYH"}, {IyPage, "Y", "IYL"}, {IyPage, "X", "IYL"},
};

struct Statement {
    std::string Mnemonic;
    std::vector<std::string> Operands;
};

// A template in the spelling both tools share: half index registers as IXH, IXL, IYH, IYL and
// every %X replaced by its value.
Statement CommonSpelling(const std::string& text, int page, int length)
{
    Statement statement;
    size_t space = text.find(' ');
    statement.Mnemonic = text.substr(0, space);
    std::string operands = space == std::string::npos ? "" : text.substr(space + 1);
    std::stringstream stream(operands);
    for (std::string operand; std::getline(stream, operand, ',');)
        statement.Operands.push_back(operand);

    int valueIndex = 0;
    for (std::string& operand : statement.Operands) {
        for (const HalfRegister& half : HalfRegisters)
            if (half.Page == page && operand == half.Operand) {
                operand = half.Name;
                break;
            }
        size_t at = operand.find("%X");
        if (at == std::string::npos)
            continue;
        std::string value;
        if (valueIndex == 1)
            value = ToolHex(SecondValue, 2);
        else if (IsRelativeJump(text))
            value = "$+" + std::to_string((FirstValue & 0xFF) + 2);  // offset from the opcode's address
        else if (length == 3 && OperandCount(text) == 1)
            value = ToolHex(FirstValue, 4);
        else
            value = ToolHex(FirstValue & 0xFF, 2);
        operand.replace(at, 2, value);
        ++valueIndex;
    }
    return statement;
}

std::string Joined(const Statement& statement)
{
    std::string text = statement.Mnemonic;
    for (size_t i = 0; i < statement.Operands.size(); ++i)
        text += (i == 0 ? " " : ",") + statement.Operands[i];
    return text;
}

// What z80dasm -u prints for a row.
std::string DisassemblerSpelling(const std::string& text, int page, int length)
{
    if (text == "IN (C)")
        return "in f,(c)";
    Statement statement = CommonSpelling(text, page, length);
    if (statement.Mnemonic == "SLL")
        statement.Mnemonic = "SLI";
    if (statement.Mnemonic == "RST") {
        int address = std::stoi(statement.Operands[0]);
        char hex[8];
        std::snprintf(hex, sizeof hex, "%xh", address);
        statement.Operands[0] = address < 10 ? std::to_string(address) : hex;
    }
    // DD CB / FD CB rotations, RES and SET with a register copy: "rlc (ix+d) & ld b,(ix+d)".
    if (page >= 5 && !statement.Operands.empty() && statement.Operands.back()[0] != '(') {
        std::string copy = statement.Operands.back();
        statement.Operands.pop_back();
        return LowerCase(Joined(statement) + " & LD " + copy + "," + statement.Operands.back());
    }
    return LowerCase(Joined(statement));
}

// pasmo 0.5.3 has no spelling for IN (C), OUT (C),0 and the register-copy forms of DD CB / FD CB.
bool AssemblerKnows(const std::string& text, int page)
{
    if (text == "?" || IsMarker(text) || text == "IN (C)" || text == "OUT (C),0")
        return false;
    return page < 5 || text.back() == ')';
}

void WriteBinary(const std::string& path, const std::vector<int>& bytes)
{
    std::string data;
    for (int byte : bytes)
        data += static_cast<char>(byte);
    std::ofstream(path, std::ios::binary) << data;
}

std::string RowName(const RunState& state, int row)
{
    return "row " + std::to_string(row) + " \"" + state.Instructions.Templates[row] + "\" [" +
           HexBytes(RowBytes(state, row)) + "]";
}

class InstructionTableReferenceTest : public ::testing::Test {
protected:
    std::unique_ptr<RunState> state = NewRunState();
    TempFolder folder;
};

TEST_F(InstructionTableReferenceTest, Z80dasmReadsEveryRowAsItsTemplate)
{
    ASSERT_NO_FATAL_FAILURE(RequireReference("z80dasm", "the instruction table"));

    std::vector<int> image;
    std::string blockList;
    std::map<int, int> startOfRow;
    for (int row = 1; row <= InstructionRowCount; ++row) {
        if (IsMarker(state->Instructions.Templates[row]))
            continue;  // a prefix by itself is no instruction
        std::vector<int> bytes = RowBytes(*state, row);
        int start = static_cast<int>(image.size());
        image.insert(image.end(), bytes.begin(), bytes.end());
        // z80dasm decodes a DD or FD instruction with a displacement only when one more byte
        // follows it in the block, so each block ends in a NOP. A row too short would take it in.
        image.push_back(0x00);
        startOfRow[row] = start;
        blockList += "row" + std::to_string(row) + ": unlabeled start " + std::to_string(start) + " unlabeled end " +
                     std::to_string(image.size()) + " type code\n";
    }
    WriteBinary(folder / "rows.bin", image);
    folder.Write("rows.blk", blockList);
    Z80dasmRun disassembly = RunZ80dasm(folder.Path().string(), "rows", true);
    ASSERT_EQ(0, disassembly.Status) << disassembly.Messages;
    const std::map<int, DisassembledLine>& lines = disassembly.Lines;

    int provenInstructions = 0;
    int provenUndefined = 0;
    for (const auto& [row, start] : startOfRow) {
        const std::string& text = state->Instructions.Templates[row];
        int page = PageOfRow(row);
        if (page == ExtendedPage && UnprovenExtendedOpcodes.count(OpcodeOfRow(row)))
            continue;
        auto line = lines.find(start);
        ASSERT_NE(lines.end(), line) << RowName(*state, row) << ": z80dasm gave no line at " << start;
        std::string read = line->second.Text;
        if (text == "?") {
            // No instruction of this page here for z80dasm either: it falls back to bytes.
            EXPECT_TRUE(StartsWith(read, "defb ")) << RowName(*state, row) << " is an instruction for z80dasm: " << read;
            ++provenUndefined;
            continue;
        }
        // z80dasm writes the DD CB / FD CB bit tests with z other than 6 as if they copied into
        // register z ("bit 0,(ix+034h) & ld b,(ix+034h)"); BIT writes nothing, so only the test counts.
        if (StartsWith(read, "bit ") && read.find(" & ") != std::string::npos)
            read.erase(read.find(" & "));
        EXPECT_EQ(Z80dasmBytes(RowBytes(*state, row)), line->second.Bytes)
            << RowName(*state, row) << ": z80dasm decodes another length, as " << read;
        EXPECT_EQ(DisassemblerSpelling(text, page, state->Instructions.Lengths[row]), read) << RowName(*state, row);
        ++provenInstructions;
    }
    // Everything but the six marker rows and the eighteen repeated ED rows is proven.
    EXPECT_EQ(1792 - 520 - 6 - 18, provenInstructions);
    EXPECT_EQ(520, provenUndefined);
}

TEST_F(InstructionTableReferenceTest, PasmoAssemblesEveryTemplateToTheRowFound)
{
    ASSERT_NO_FATAL_FAILURE(RequireReference("pasmo", "the instruction table"));

    std::string source = " org 0\n";
    std::vector<int> rows;  // the first row of each template, in row order
    for (int row = 1; row <= InstructionRowCount; ++row) {
        const std::string& text = state->Instructions.Templates[row];
        if (FindTemplate(*state, text) != row || !AssemblerKnows(text, PageOfRow(row)))
            continue;
        rows.push_back(row);
        source += "T" + std::to_string(row) + ": " +
                  Joined(CommonSpelling(text, PageOfRow(row), state->Instructions.Lengths[row])) + "\n";
    }
    source += "T9999: nop\n";
    folder.Write("templates.asm", source);
    PasmoRun pasmo = RunPasmo(folder.Path().string(), "templates");
    ASSERT_EQ(0, pasmo.Status) << pasmo.Messages;
    std::map<int, int>& addressOfRow = pasmo.AddressOfLabel;
    const std::string& code = pasmo.Code;
    ASSERT_EQ(rows.size() + 1, addressOfRow.size());

    for (size_t i = 0; i < rows.size(); ++i) {
        int row = rows[i];
        int start = addressOfRow[row];
        int end = addressOfRow[i + 1 < rows.size() ? rows[i + 1] : 9999];
        std::vector<int> assembled;
        for (int at = start; at < end && at < static_cast<int>(code.size()); ++at)
            assembled.push_back(static_cast<unsigned char>(code[at]));
        std::vector<int> expected = RowBytes(*state, row);
        // The table encodes an indexed BIT with the first of its eight equivalent opcodes,
        // 40h + 8y; pasmo, like the processor's documentation, uses 46h + 8y.
        if (PageOfRow(row) >= 5 && StartsWith(state->Instructions.Templates[row], "BIT "))
            expected.back() += 6;
        EXPECT_EQ(HexBytes(expected), HexBytes(assembled)) << RowName(*state, row);
    }
    // 1142 different templates, less "?", the five markers, IN (C), OUT (C),0 and the
    // 2 * 168 register-copy forms of the DD CB / FD CB pages.
    EXPECT_EQ(1142u - 1 - 5 - 2 - 2 * 168, rows.size());
}

}  // namespace
