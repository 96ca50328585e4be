// Proves that every row of the instruction table that a statement can reach is emitted with the
// right bytes. One source holds a statement for each such row, written as a user writes it (with
// every accepted spelling of its half index registers), each behind a label of its own; the real
// pipeline (NormaliseLine, RunPasses) assembles it, and two independent Z80 tools, the Debian
// packages pasmo and z80dasm, judge the bytes in one run each:
//  - pasmo assembles the same statements in its own spelling, with the same labels; the bytes
//    between two labels must be ours, but for the indexed BIT, which the table encodes with the
//    first of its eight opcodes, 40h + 8y, where pasmo uses 46h + 8y;
//  - z80dasm disassembles our bytes; the line at each statement's address must cover exactly the
//    statement's bytes and read as the statement.
//
// Rows that no statement reaches:
//  - every row whose template an earlier row holds too (the repeated NEG, RETN, IM 0, IM 1, the
//    seven later rows of each indexed BIT, the "CB" marker of the IY page, all "?" but the first),
//    since the lookup returns the first row of a template;
//  - the four "PREFIX" markers and "OUT (C),0": the encoder takes their operand ("CB", "0") for
//    an expression, so what it gives is "PREFIX %X" or "OUT (C),%X", which no row holds.
// The first "?" (DD 00h) and the "CB" marker of the IX page are reachable, by the statements "?"
// and "CB", though no instruction stands behind them.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "instruction_table.h"
#include "irregular_encodings.h"
#include "normalise.h"
#include "pass_driver.h"
#include "symbols.h"
#include "reference_tools.h"
#include "test_support.h"

namespace {

constexpr int IxPage = 2;
constexpr int IyPage = 4;

// Our numbers are hexadecimal without a mark; a leading 0 keeps one that starts with a letter
// from reading as a name.
std::string SourceHex(int value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%X", value);
    return std::isalpha(static_cast<unsigned char>(text[0])) ? std::string("0") + text : text;
}

// The half index registers by page, as the table names them, as pasmo and z80dasm name them,
// and as our statements may name them. W and X are the source halves of 64h, 65h, 6Ch and 6Dh,
// reached by naming both halves; the IY high half keeps its table name Z only where it is the
// one half register of the statement (it is not among the names that are mapped).
struct HalfRegister {
    int Page;
    const char* TableName;
    const char* CommonName;
    std::vector<std::string> Spellings;
};
const HalfRegister HalfRegisters[] = {
    {IxPage, "HX", "IXH", {"IXH", "HX"}}, {IxPage, "LX", "IXL", {"IXL", "LX"}},
    {IxPage, "W", "IXH", {"IXH", "HX"}},  {IxPage, "X", "IXL", {"IXL", "LX"}},
    {IyPage, "Z", "IYH", {"IYH", "HY", "Z"}}, {IyPage, "Y", "IYL", {"IYL", "LY"}},
    {IyPage, "W", "IYH", {"IYH", "HY"}},  {IyPage, "X", "IYL", {"IYL", "LY"}},
};

const HalfRegister* FindHalfRegister(int page, const std::string& operand)
{
    for (const HalfRegister& half : HalfRegisters)
        if (half.Page == page && operand == half.TableName)
            return &half;
    return nullptr;
}

struct Statement {
    int Row = 0;
    std::string Source;       // as our users write it
    std::string Pasmo;        // empty where pasmo has no spelling
    std::string Disassembly;  // as z80dasm -u writes it; "$" + offset left out for a relative jump
    int Target = -1;          // the statement that a relative jump goes to
};

std::vector<std::string> SplitOperands(const std::string& operands)
{
    std::vector<std::string> parts;
    std::stringstream stream(operands);
    for (std::string part; std::getline(stream, part, ',');)
        parts.push_back(part);
    return parts;
}

std::string Joined(const std::string& mnemonic, const std::vector<std::string>& operands)
{
    std::string text = mnemonic;
    for (size_t i = 0; i < operands.size(); ++i)
        text += (i == 0 ? " " : ",") + operands[i];
    return text;
}

int OperandCount(const std::string& text)
{
    int count = 0;
    for (size_t at = text.find("%X"); at != std::string::npos; at = text.find("%X", at + 2))
        ++count;
    return count;
}

// What z80dasm -u writes for a row, given its operands in the common spelling.
std::string DisassemblerSpelling(const std::string& text, int page, std::string mnemonic,
                                 std::vector<std::string> operands)
{
    if (text == "IN (C)")
        return "in f,(c)";
    if (mnemonic == "SLL")
        mnemonic = "SLI";
    // DD CB / FD CB rotations, RES and SET that copy into a register: "rlc (ix+d) & ld b,(ix+d)".
    if (page >= 5 && operands.back()[0] != '(') {
        std::string copy = operands.back();
        operands.pop_back();
        return LowerCase(Joined(mnemonic, operands) + " & LD " + copy + "," + operands.back());
    }
    return LowerCase(Joined(mnemonic, operands));
}

// A restart address: our operand is hexadecimal, the table's decimal; z80dasm writes 0 and 8
// as digits and the others in hexadecimal.
Statement RestartStatement(int row, int address)
{
    char hex[8];
    std::snprintf(hex, sizeof hex, "%xh", address);
    Statement statement;
    statement.Row = row;
    statement.Source = "RST " + SourceHex(address);
    statement.Pasmo = "RST " + ToolHex(address, 2);
    statement.Disassembly = address < 10 ? "rst " + std::to_string(address) : std::string("rst ") + hex;
    return statement;
}

// The statements for one row, one for each choice of spellings of its half registers. Operand
// values change from statement to statement (index is the first one's place in the source), so
// that bytes taken from a wrong statement show.
std::vector<Statement> StatementsForRow(const RunState& state, int row, int index)
{
    const std::string& text = state.Instructions.Templates[row];
    const int page = PageOfRow(row);
    const int length = state.Instructions.Lengths[row];
    if (StartsWith(text, "RST "))
        return {RestartStatement(row, std::stoi(text.substr(4)))};

    size_t space = text.find(' ');
    std::string mnemonic = text.substr(0, space);
    std::vector<std::string> operands = space == std::string::npos ? std::vector<std::string>()
                                                                    : SplitOperands(text.substr(space + 1));
    int halfCount = 0;
    for (const std::string& operand : operands)
        halfCount += FindHalfRegister(page, operand) != nullptr;

    // Spelling choices: one list per operand; the statements are all their combinations.
    std::vector<std::vector<std::string>> choices;
    for (const std::string& operand : operands) {
        const HalfRegister* half = FindHalfRegister(page, operand);
        std::vector<std::string> spellings = half ? half->Spellings : std::vector<std::string>{operand};
        if (half && halfCount == 2 && spellings.back() == "Z")
            spellings.pop_back();
        choices.push_back(spellings);
    }
    std::vector<std::vector<std::string>> combinations = {{}};
    for (const std::vector<std::string>& spellings : choices) {
        std::vector<std::vector<std::string>> longer;
        for (const std::vector<std::string>& start : combinations)
            for (const std::string& spelling : spellings) {
                longer.push_back(start);
                longer.back().push_back(spelling);
            }
        combinations = longer;
    }

    std::vector<Statement> statements;
    for (const std::vector<std::string>& spelled : combinations) {
        int n = index + static_cast<int>(statements.size());
        Statement statement;
        statement.Row = row;
        std::vector<std::string> ours = spelled;
        std::vector<std::string> common = operands;
        int valueIndex = 0;
        for (size_t i = 0; i < operands.size(); ++i) {
            if (const HalfRegister* half = FindHalfRegister(page, operands[i])) {
                common[i] = half->CommonName;
                continue;
            }
            size_t at = operands[i].find("%X");
            if (at == std::string::npos)
                continue;
            if (IsRelativeJump(text)) {
                // Half of them forward, the others back to the first statement.
                statement.Target = OpcodeOfRow(row) & 8 ? 0 : n + 0x1E;
                ours[i].replace(at, 2, "T" + std::to_string(statement.Target));
                common[i].replace(at, 2, "T" + std::to_string(statement.Target));
                continue;
            }
            int value;
            int digits = 2;
            bool displacement = operands[i].find("(IX+") == 0 || operands[i].find("(IY+") == 0;
            if (displacement)
                value = 1 + n * 0x0B % 0x7F;  // 01h to 7Fh, which z80dasm writes with "+"
            else if (valueIndex == 1)
                value = (0x9A + n * 0x25) & 0xFF;
            else if (length == 3 && OperandCount(text) == 1) {
                value = (0x1234 + n * 0x0B0D) & 0xFFFF;
                digits = 4;
            } else
                value = (0x56 + n * 0x1D) & 0xFF;
            ours[i].replace(at, 2, SourceHex(value));
            common[i].replace(at, 2, ToolHex(value, digits));
            ++valueIndex;
        }
        statement.Source = Joined(mnemonic, ours);
        // pasmo 0.5.3 has no spelling for IN (C) and the register-copy forms of DD CB / FD CB.
        bool pasmoKnows = text != "IN (C)" && (page < 5 || operands.back().back() == ')');
        if (pasmoKnows)
            statement.Pasmo = Joined(mnemonic, common);
        statement.Disassembly = DisassemblerSpelling(text, page, mnemonic, common);
        statements.push_back(statement);
    }
    return statements;
}

// Rows that a lookup returns but whose template the encoder never gives.
bool IsUnreachable(const std::string& text)
{
    return StartsWith(text, "PREFIX ") || text == "OUT (C),0";
}

// Reachable rows without an instruction, checked by hand in MarkersAreReachedByTheirTextOrNeverFound.
bool IsNoInstruction(const std::string& text)
{
    return text == "?" || text == "CB";
}

void LoadSource(RunState& state, const std::vector<std::string>& lines)
{
    state.OutputExtension = ".kqt";
    for (const std::string& line : lines)
        state.SourceLines.Store(state.SourceLineCount++, NormaliseLine(state, line));
}

std::string Label(int n)
{
    return "T" + std::to_string(n);
}

// The statements of all reachable instruction rows, each on a line of its own behind the label
// T + its place, and the state that assembled them; built once for the suite.
struct Emission {
    std::unique_ptr<RunState> State = NewRunState();
    std::set<int> FirstRows;  // the rows that a lookup can return
    std::vector<Statement> Statements;
};

class InstructionEmission : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        emission = std::make_unique<Emission>();
        RunState& state = *emission->State;
        for (int row = 1; row <= InstructionRowCount; ++row) {
            const std::string& text = state.Instructions.Templates[row];
            if (FindTemplate(state, text) != row)
                continue;  // a later copy of a template: never found
            emission->FirstRows.insert(row);
            if (IsUnreachable(text) || IsNoInstruction(text))
                continue;
            for (const Statement& statement : StatementsForRow(state, row, static_cast<int>(emission->Statements.size())))
                emission->Statements.push_back(statement);
        }
        std::vector<std::string> lines;
        for (size_t n = 0; n < emission->Statements.size(); ++n)
            lines.push_back(Label(static_cast<int>(n)) + ":\t" + emission->Statements[n].Source);
        lines.push_back(Label(static_cast<int>(emission->Statements.size())) + ":");
        LoadSource(state, lines);
        RunPasses(state);
    }

    static void TearDownTestSuite() { emission.reset(); }

    int AddressOf(int n) const
    {
        int entry = FindLabel(assembled, Label(n));
        return entry ? assembled.Labels.Values[entry] : -1;
    }

    // Our bytes of statement n: from its label to the next one.
    std::vector<int> EmittedBytes(int n) const
    {
        std::vector<int> bytes;
        for (int at = AddressOf(n); at >= 0 && at < AddressOf(n + 1); ++at)
            bytes.push_back(assembled.CodeBuffer[at]);
        return bytes;
    }

    std::string TemplateOf(int row) const { return assembled.Instructions.Templates[row]; }

    std::string Name(int n) const
    {
        const Statement& statement = statements[n];
        return "row " + std::to_string(statement.Row) + " \"" + TemplateOf(statement.Row) + "\", statement " +
               std::to_string(n) + " \"" + statement.Source + "\" [" + HexBytes(EmittedBytes(n)) + "]";
    }

    static inline std::unique_ptr<Emission> emission;
    const RunState& assembled = *emission->State;
    const std::set<int>& firstRows = emission->FirstRows;
    const std::vector<Statement>& statements = emission->Statements;
    TempFolder folder;
};

TEST_F(InstructionEmission, EveryReachableRowHasAStatementThatAssemblesWithoutError)
{
    std::set<int> unreachable;
    std::set<int> noInstruction;
    for (int row : firstRows) {
        if (IsUnreachable(TemplateOf(row)))
            unreachable.insert(row);
        if (IsNoInstruction(TemplateOf(row)))
            noInstruction.insert(row);
    }
    std::set<int> covered;
    for (const Statement& statement : statements)
        covered.insert(statement.Row);
    // 1142 different templates: 5 unreachable, "?" and "CB" proven apart, 1135 instructions.
    EXPECT_EQ(1142u, firstRows.size());
    EXPECT_EQ((std::set<int>{1 + 0xCB, 1 + 0xDD, 1 + 0xED, 1 + 0xFD, 769 + 0x71}), unreachable);
    EXPECT_EQ((std::set<int>{513, 513 + 0xCB}), noInstruction);
    EXPECT_EQ(1135u, covered.size());

    EXPECT_EQ(0, assembled.ErrorList.Count) << assembled.ErrorList.Entries[1];
    EXPECT_EQ(static_cast<int>(statements.size()), assembled.OpcodeCount);
    EXPECT_EQ(AddressOf(static_cast<int>(statements.size())), assembled.EmittedSize);
}

TEST_F(InstructionEmission, ListingLineShowsTheEmittedBytes)
{
    std::map<int, std::string> listingOfLine;
    for (int k = 1; k <= assembled.ListingList.Count; ++k)
        listingOfLine[assembled.ListingLineNumbers[k]] = assembled.ListingList.Entries[k];
    ASSERT_EQ(statements.size(), listingOfLine.size());

    for (int n = 0; n < static_cast<int>(statements.size()); ++n) {
        // Line number padded to 6, address, two blanks, each byte and a blank, padded to 24.
        char address[8];
        std::snprintf(address, sizeof address, "%04X", AddressOf(n));
        std::string expected = std::to_string(n);
        expected.resize(6, ' ');
        expected += std::string(address) + "  " + HexBytes(EmittedBytes(n)) + " ";
        expected.resize(24, ' ');
        expected += statements[n].Source;
        EXPECT_EQ(expected, listingOfLine[n]) << Name(n);
    }
}

TEST_F(InstructionEmission, PasmoAssemblesTheSameBytes)
{
    ASSERT_NO_FATAL_FAILURE(RequireReference("pasmo", "the emitted instructions"));

    // A statement pasmo cannot spell leaves its label alone. The relative jumps and their
    // targets all lie among the unprefixed rows, so no such gap changes a displacement.
    std::string source = " org 0\n";
    for (size_t n = 0; n < statements.size(); ++n)
        source += Label(static_cast<int>(n)) + ": " + statements[n].Pasmo + "\n";
    source += Label(static_cast<int>(statements.size())) + ":\n";
    folder.Write("statements.asm", source);
    PasmoRun pasmo = RunPasmo(folder.Path().string(), "statements");
    ASSERT_EQ(0, pasmo.Status) << pasmo.Messages;
    std::map<int, int>& pasmoAddress = pasmo.AddressOfLabel;
    ASSERT_EQ(statements.size() + 1, pasmoAddress.size());
    const std::string& code = pasmo.Code;

    std::set<int> proven;
    for (int n = 0; n < static_cast<int>(statements.size()); ++n) {
        if (statements[n].Pasmo.empty())
            continue;
        std::vector<int> expected;
        for (int at = pasmoAddress[n]; at < pasmoAddress[n + 1] && at < static_cast<int>(code.size()); ++at)
            expected.push_back(static_cast<unsigned char>(code[at]));
        // The one deviation the table makes on purpose: an indexed BIT takes opcode 40h + 8y.
        int row = statements[n].Row;
        if (PageOfRow(row) >= 5 && StartsWith(TemplateOf(row), "BIT ") && !expected.empty())
            expected.back() -= 6;
        EXPECT_EQ(HexBytes(expected), HexBytes(EmittedBytes(n))) << Name(n) << ", pasmo: " << statements[n].Pasmo;
        proven.insert(row);
    }
    // Less IN (C) and the 2 * 168 register-copy forms of the DD CB / FD CB pages.
    EXPECT_EQ(1135u - 1 - 2 * 168, proven.size());
}

TEST_F(InstructionEmission, Z80dasmReadsTheBytesAsTheStatement)
{
    ASSERT_NO_FATAL_FAILURE(RequireReference("z80dasm", "the emitted instructions"));

    // Our code as it stands in the buffer, and a NOP after it: z80dasm decodes an indexed
    // instruction only when one more byte follows it.
    std::string image;
    for (int at = 0; at < assembled.EmittedSize; ++at)
        image += static_cast<char>(assembled.CodeBuffer[at]);
    image += '\0';
    folder.Write("code.bin", image);
    Z80dasmRun disassembly = RunZ80dasm(folder.Path().string(), "code");
    ASSERT_EQ(0, disassembly.Status) << disassembly.Messages;
    const std::map<int, DisassembledLine>& lines = disassembly.Lines;

    std::set<int> proven;
    for (int n = 0; n < static_cast<int>(statements.size()); ++n) {
        const Statement& statement = statements[n];
        auto line = lines.find(AddressOf(n));
        ASSERT_NE(lines.end(), line) << Name(n) << ": z80dasm gave no line at its address";
        std::string read = line->second.Text;
        // A DD CB / FD CB bit test with opcode 40h + 8y reads as if it copied into B
        // ("bit 0,(ix+034h) & ld b,(ix+034h)"); BIT writes nothing, so only the test counts.
        if (StartsWith(read, "bit ") && read.find(" & ") != std::string::npos)
            read.erase(read.find(" & "));
        std::string expected = statement.Disassembly;
        if (statement.Target >= 0) {
            int offset = AddressOf(statement.Target) - AddressOf(n);
            std::string target = (offset < 0 ? "$" : "$+") + std::to_string(offset);
            expected = expected.substr(0, expected.rfind(LowerCase(Label(statement.Target)))) + target;
        }
        EXPECT_EQ(Z80dasmBytes(EmittedBytes(n)), line->second.Bytes)
            << Name(n) << ": z80dasm decodes another length, as " << read;
        EXPECT_EQ(expected, read) << Name(n);
        proven.insert(statement.Row);
    }
    EXPECT_EQ(1135u, proven.size());
}

// The statements "?" and "CB" reach the first "?" row (DD 00h) and the "CB" marker of the IX page
// (DD CBh), each of length 1 after its prefix. The operand of a "PREFIX" marker and of
// "OUT (C),0" is taken for an expression, so those rows are never found: a syntax error, listed
// with the text the encoder gave.
TEST_F(InstructionEmission, MarkersAreReachedByTheirTextOrNeverFound)
{
    auto state = NewRunState();
    LoadSource(*state, {" ?", " CB", " PREFIX CB", " PREFIX DD", " PREFIX ED", " PREFIX FD", " OUT (C),0"});
    RunPasses(*state);
    std::vector<int> emitted(state->CodeBuffer.begin(), state->CodeBuffer.begin() + state->EmittedSize);
    EXPECT_EQ("DD 00 DD CB", HexBytes(emitted));
    std::vector<std::string> listing;
    for (int i = 1; i <= state->ListingList.Count; ++i)
        listing.emplace_back(state->ListingList.Entries[i]);
    EXPECT_EQ((std::vector<std::string>{
                  "0     0000  DD 00       ?",
                  "1     0002  DD CB       CB",
                  "2     0004              PREFIX %X",
                  "3     0004              PREFIX %X",
                  "4     0004              PREFIX %X",
                  "5     0004              PREFIX %X",
                  "6     0004              OUT (C),%X",
              }),
              listing);
    EXPECT_EQ(5, state->ErrorList.Count);
}

}  // namespace
