/*
 * Builds a Z80 assembly source of a requested number of lines from a seed, so that equal options
 * give equal text. GenerateBenchSource draws a kind of chunk, has one of the Add functions fill it
 * with lines and counts, and hands it to Accept, which copies it into the Generator or refuses it.
 * Names join the Generator's lists only on acceptance, so later chunks refer to what already
 * stands above them. One random state runs through all of this: a draw added, removed or moved
 * changes the text after it. OverBudget steers the choice of chunks by the code, listing lines and
 * labels used so far.
 */
#include "source_generator.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <string_view>
#include <vector>

namespace {

// Limits that keep a source of any length inside the assembler's tables: the code
// buffer holds 65536 bytes (the code starts at 0100H), the label table 65535 names,
// the listing 76635 lines. A chunk may overshoot a budget by its own size only.
constexpr int CodeByteLimit = 56000;
// A goal of 56000 leaves 65535 - 56000 = 9535 names for the overshoot.
constexpr int LabelLimit = 56000;
constexpr int ListingLimit = 56000;
// Code that reaches its goal ends near 256 + 56000 = 56256, which leaves 9280 bytes below 65536
// for the overshoot.
constexpr int Origin = 0x100;

// splitmix64: the same numbers from every compiler and standard library.
struct Random {
    uint64_t State;

    // The state steps on before it is mixed, so a seed of 0 works like any other. The type is
    // unsigned, so overflow simply wraps.
    uint64_t Next()
    {
        uint64_t z = (State += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1; n must be above zero, since the remainder by zero is undefined.
    int Below(int n) { return static_cast<int>(Next() % static_cast<uint64_t>(n)); }
    // Both ends are included: Between(1, 6) is 1 + Below(6), so 1 to 6.
    int Between(int low, int high) { return low + Below(high - low + 1); }
    // Chance(0) is never true and Chance(100) always is, yet both use up a random number.
    bool Chance(int percent) { return Below(100) < percent; }
    template <class T, size_t N>
    const T& Pick(const std::array<T, N>& items) { return items[Below(static_cast<int>(N))]; }
    // The list must not be empty, as Below(0) would divide by zero; callers test for that first or
    // use the free function Pick.
    template <class T>
    const T& Pick(const std::vector<T>& items) { return items[Below(static_cast<int>(items.size()))]; }
};

// A few lines that belong together (a routine, a table, an EQU block, a comment),
// with what they add to the figures. A chunk that does not fit is dropped whole.
struct Chunk {
    std::vector<std::string> Lines;
    BenchSourceFigures Figures;
    std::string PendingLabel;  // written in front of the next statement
    // These five lists stay apart from the Generator's until Accept, so a dropped chunk leaves no
    // undefined names behind and a routine cannot pick itself as a target.
    std::vector<std::string> NewRoutines;
    std::vector<std::string> NewTables;
    std::vector<std::string> NewAddresses;
    std::vector<std::string> NewPorts;
    std::vector<std::string> NewConstants;
};

struct Generator {
    Random Rng;
    int TargetLines = 0;
    // The length over which the limits are spread. It may exceed TargetLines: 1000 lines with
    // BudgetLines at 100000 get the density of code and labels of the longer source.
    int BudgetLines = 0;
    int ExtraLabelPercent = 0;
    // Totals of accepted chunks only; what the chunk in work has used must be added by whoever
    // needs it.
    BenchSourceFigures Figures;
    // One counter serves the names of all topics, so no two names share a number.
    int NameCount = 0;
    // Names defined so far, by what they stand for; later chunks refer to them.
    std::vector<std::string> Routines;
    std::vector<std::string> Tables;
    std::vector<std::string> Addresses;  // 16-bit variable addresses
    std::vector<std::string> Ports;
    std::vector<std::string> Constants;  // 8-bit values
    std::string Text;
};

constexpr std::array<std::string_view, 7> Registers = {"B", "C", "D", "E", "H", "L", "A"};
constexpr std::array<std::string_view, 4> Pairs = {"BC", "DE", "HL", "SP"};
// PUSH and POP take AF in the place where the other 16-bit instructions take SP.
constexpr std::array<std::string_view, 4> StackPairs = {"BC", "DE", "HL", "AF"};
constexpr std::array<std::string_view, 8> Conditions = {"NZ", "Z", "NC", "C", "PO", "PE", "P", "M"};
// JR knows just these four conditions, unlike JP, CALL and RET.
constexpr std::array<std::string_view, 4> JrConditions = {"NZ", "Z", "NC", "C"};
// Each entry includes the comma or space before its operand, so that the operand can simply be
// appended.
constexpr std::array<std::string_view, 8> Operations = {"ADD A,", "ADC A,", "SUB ", "SBC A,",
                                                        "AND ",   "XOR ",   "OR ",  "CP "};
constexpr std::array<std::string_view, 7> Rotations = {"RLC", "RRC", "RL", "RR", "SLA", "SRA", "SRL"};
constexpr std::array<std::string_view, 3> BitOperations = {"BIT", "RES", "SET"};
// The halves of the index registers, reached through undocumented Z80 opcodes.
constexpr std::array<std::string_view, 4> HalfRegisters = {"IXH", "IXL", "IYH", "IYL"};
constexpr std::array<std::string_view, 16> Words = {
    "the",    "screen", "buffer", "pointer", "count", "table",  "sprite", "loop",
    "update", "keys",   "sound",  "timer",   "frame", "player", "score",  "copy"};
constexpr std::array<std::string_view, 12> Topics = {"DRAW", "MOVE", "INIT", "SCAN", "PLAY", "COPY",
                                                     "FILL", "TEST", "CALC", "SEND", "READ", "WAIT"};

// The extra 0 in front keeps a number from starting with a letter and being read as a name:
// Hex(0xFE, 2) gives "0FEH" and Hex(0x100, 4) gives "00100H".
std::string Hex(int value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "0%0*XH", digits, value);
    return text;
}

std::string Byte(Random& rng) { return Hex(rng.Below(256), 2); }
std::string Word(Random& rng) { return Hex(rng.Below(65536), 4); }
// The displacement of an index register is a signed byte, so a positive one must stay below 128.
std::string Displacement(Random& rng) { return Hex(rng.Below(128), 2); }

// The counter is raised before use, so the first name of a source ends in 00001. The underscore
// matters beyond looks: LowerCaseKeywords knows a name by it.
std::string NewName(Generator& g, std::string_view topic)
{
    char text[32];
    // A string_view need not end in a null character, hence the explicit length.
    std::snprintf(text, sizeof text, "%.*s_%05d", static_cast<int>(topic.size()), topic.data(), ++g.NameCount);
    return text;
}

// Mnemonics, registers and numbers in lower case; names (which hold "_") and
// quoted texts as written, since pasmo tells names apart by their case.
std::string LowerCaseKeywords(std::string_view text)
{
    // For example, "LD A,'Q'" becomes "ld a,'Q'", "CALL DRAW_00012" becomes "call DRAW_00012" and
    // "0FEH" becomes "0feh".
    std::string result;
    size_t i = 0;
    while (i < text.size()) {
        size_t end = i;
        while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_'))
            ++end;
        // An empty run means a separator; it is copied as it is, which also moves i on and keeps
        // the loop from standing still.
        if (end == i) {
            result.push_back(text[i++]);
            continue;
        }
        std::string_view token = text.substr(i, end - i);
        // Only a single quote directly before the token counts, so the second AF in "EX AF,AF'" is
        // still lowered.
        bool quoted = i > 0 && text[i - 1] == '\'';
        if (token.find('_') != std::string_view::npos || quoted)
            result.append(token);
        else
            for (char c : token)
                result.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        i = end;
    }
    return result;
}

std::string Indent(Random& rng)
{
    static constexpr std::array<std::string_view, 3> Indents = {"\t", "        ", "    "};
    return std::string(rng.Pick(Indents));
}

// Lines enter a chunk only through here, which keeps Figures.Lines equal to the number of lines
// held; Accept tests the fit by that figure.
void AddLine(Chunk& chunk, std::string line)
{
    chunk.Lines.push_back(std::move(line));
    ++chunk.Figures.Lines;
}

// Budgets grow with the lines written, so that code and labels spread over the
// whole source and end below their limits.
bool OverBudget(const Generator& g, int used, int limit)
{
    // With 100000 budget lines and a limit of 56000 this is 0.56, so after 1000 accepted lines
    // anything above 560 is over budget. For 56000 lines or fewer it is capped at 1, one unit a
    // line. The limit is kept only while the lines written do not exceed BudgetLines.
    double perLine = std::min(1.0, static_cast<double>(limit) / g.BudgetLines);
    return used > perLine * g.Figures.Lines;
}

// With ExtraLabelPercent at 0 the first test stops before any draw, so the option leaves the
// random sequence of an ordinary source untouched.
void AddComment(Generator& g, Chunk& chunk)
{
    // A source rich in labels marks places on lines of their own where others comment.
    if (g.ExtraLabelPercent > 0 && g.Rng.Chance(g.ExtraLabelPercent) &&
        !OverBudget(g, g.Figures.Labels + chunk.Figures.Labels, LabelLimit)) {
        // Written at once instead of being left pending, since no statement need follow a comment.
        AddLine(chunk, NewName(g, "L") + ":");
        ++chunk.Figures.Labels;
        return;
    }
    std::string line = g.Rng.Chance(30) ? Indent(g.Rng) + ";" : ";";
    // Zero words leave a bare semicolon or, half of the time, a rule of 10 to 60 dashes.
    int words = g.Rng.Between(0, 9);
    for (int i = 0; i < words; ++i)
        line.append(" ").append(g.Rng.Pick(Words));
    if (words == 0 && g.Rng.Chance(50))
        line.append(std::string(g.Rng.Between(10, 60), '-'));
    AddLine(chunk, line);
}

// Holds the name back until AddStatement writes it. A second call before that would replace the
// first name, which is already counted and may be the target of a jump, so a statement must come
// between two calls.
void DefineLabel(Chunk& chunk, const std::string& name)
{
    chunk.PendingLabel = name;
    ++chunk.Figures.Labels;
}

// One statement: the pending label in front of it, or on a line of its own.
void AddStatement(Generator& g, Chunk& chunk, std::string statement, bool mayLowerCase = true)
{
    // Done before a label is put in front, so that only the statement changes its case.
    if (mayLowerCase && g.Rng.Chance(15))
        statement = LowerCaseKeywords(statement);
    std::string line;
    // An extra label is made only when none is pending, because a chunk can hold back just one.
    if (g.ExtraLabelPercent > 0 && chunk.PendingLabel.empty() && g.Rng.Chance(g.ExtraLabelPercent) &&
        !OverBudget(g, g.Figures.Labels + chunk.Figures.Labels, LabelLimit))
        DefineLabel(chunk, NewName(g, "L"));
    if (!chunk.PendingLabel.empty()) {
        // A label on its own line makes two lines of one statement, so the length of a chunk is
        // known only once it is built.
        if (g.Rng.Chance(40)) {
            AddLine(chunk, chunk.PendingLabel + ":");
            line = Indent(g.Rng);
        } else {
            line = chunk.PendingLabel + ":" + (g.Rng.Chance(50) ? "\t" : " ");
        }
        chunk.PendingLabel.clear();
    } else {
        line = Indent(g.Rng);
    }
    line.append(statement);
    if (g.Rng.Chance(20)) {
        line.append(g.Rng.Chance(50) ? "\t; " : "   ; ").append(g.Rng.Pick(Words));
        line.append(" ").append(g.Rng.Pick(Words));
    }
    AddLine(chunk, line);
}

// The size in bytes is taken on the caller's word and not derived from the text; a wrong size for
// a new instruction would falsify the code budget.
void AddInstruction(Generator& g, Chunk& chunk, std::string text, int bytes)
{
    AddStatement(g, chunk, std::move(text));
    chunk.Figures.CodeBytes += bytes;
    chunk.Figures.ListingLines += 1;
    chunk.Figures.Instructions += 1;
}

// While there are no names the fallback is returned and no random number is used.
std::string Pick(Random& rng, const std::vector<std::string>& names, const std::string& fallback)
{
    return names.empty() ? fallback : rng.Pick(names);
}

// A name with an offset of one decimal digit, which both assemblers read alike.
std::string WithOffset(Random& rng, std::string name)
{
    if (rng.Chance(25))
        name.append("+").append(std::to_string(rng.Between(1, 9)));
    return name;
}

// Of ten draws, two ask for a named constant, one for a quoted character such as 'Q' or '7', and
// the rest for a hexadecimal byte. Until a constant exists, the first two give a byte as well.
std::string Immediate(Generator& g)
{
    int kind = g.Rng.Below(10);
    if (kind < 2 && !g.Constants.empty())
        return g.Rng.Pick(g.Constants);
    if (kind == 2)
        return std::string("'") + static_cast<char>(g.Rng.Chance(50) ? 'A' + g.Rng.Below(26) : '0' + g.Rng.Below(10)) +
               "'";
    return Byte(g.Rng);
}

// Plain addresses run from C000H to EFFFH. They also stand in while no variable has been defined,
// in which case the chance is not drawn.
std::string Address(Generator& g)
{
    return g.Addresses.empty() || g.Rng.Chance(20) ? Hex(0xC000 + g.Rng.Below(0x3000), 4)
                                                   : WithOffset(g.Rng, g.Rng.Pick(g.Addresses));
}

std::string Index(Random& rng) { return rng.Chance(50) ? "IX" : "IY"; }

// One instruction of a page chosen at random: every page of the opcode table is met.
// The random choices are made one statement at a time, so that every compiler makes
// them in the same order.
void AddRandomInstruction(Generator& g, Chunk& chunk)
{
    // These values are drawn first even if the instruction chosen below has no use for them.
    Random& r = g.Rng;
    const std::string reg(r.Pick(Registers));
    const std::string other(r.Pick(Registers));
    const std::string pair(r.Pick(Pairs));
    const std::string operation(r.Pick(Operations));
    const bool either = r.Chance(50);
    // Of 100 draws, 52 give opcodes without a prefix, 12 rotations and bit operations, 20
    // instructions with an index register, 6 the two combined, and 10 the ED group. A draw of 70,
    // for instance, falls below 84 and uses IX or IY.
    int page = r.Below(100);
    if (page < 52) {
        switch (r.Below(16)) {
        case 0: return AddInstruction(g, chunk, "LD " + reg + "," + other, 1);
        case 1: return AddInstruction(g, chunk, "LD " + reg + "," + Immediate(g), 2);
        case 2: return AddInstruction(g, chunk, "LD " + pair + "," + Address(g), 3);
        case 3: {
            std::string address = Address(g);
            return AddInstruction(g, chunk, either ? "LD A,(" + address + ")" : "LD (" + address + "),A", 3);
        }
        // HL has a form without a prefix here, 3 bytes long; the same load of BC, DE or SP in the
        // ED group takes 4.
        case 4: {
            std::string address = Address(g);
            return AddInstruction(g, chunk, either ? "LD HL,(" + address + ")" : "LD (" + address + "),HL", 3);
        }
        case 5: return AddInstruction(g, chunk, operation + reg, 1);
        case 6: return AddInstruction(g, chunk, operation + Immediate(g), 2);
        case 7: return AddInstruction(g, chunk, (either ? "INC " : "DEC ") + reg, 1);
        case 8: return AddInstruction(g, chunk, (either ? "INC " : "DEC ") + pair, 1);
        case 9: {
            std::string stacked(r.Pick(StackPairs));
            return AddInstruction(g, chunk, (either ? "PUSH " : "POP ") + stacked, 1);
        }
        case 10: {
            static constexpr std::array<std::string_view, 14> Single = {
                "EX DE,HL", "EXX", "RLCA", "RRCA", "RLA", "RRA", "DAA", "CPL", "SCF", "CCF", "NOP",
                "EX AF,AF'", "EX (SP),HL", "ADD HL,DE"};
            return AddInstruction(g, chunk, std::string(r.Pick(Single)), 1);
        }
        case 11: return AddInstruction(g, chunk, either ? "LD (HL)," + reg : "LD " + reg + ",(HL)", 1);
        case 12: {
            std::string port = Pick(r, g.Ports, "0FEH");
            return AddInstruction(g, chunk, either ? "OUT (" + port + "),A" : "IN A,(" + port + ")", 2);
        }
        case 13: return AddInstruction(g, chunk, "RST " + Hex(8 * r.Below(8), 2), 1);
        // The eight restart addresses lie 8 apart: 8 * 7 = 56 is written 038H.
        case 14: return AddInstruction(g, chunk, either ? "LD A,(DE)" : "LD (BC),A", 1);
        default: return AddInstruction(g, chunk, "ADD HL," + pair, 1);
        }
    }
    if (page < 64) {
        // Drawn ahead of the choice of a rotation, which ignores it; moving the draw would change
        // the source that a seed gives.
        int bit = r.Below(8);
        std::string operand = r.Chance(20) ? "(HL)" : reg;
        if (r.Chance(40))
            return AddInstruction(g, chunk, std::string(r.Pick(Rotations)) + " " + operand, 2);
        std::string operationOnBit(r.Pick(BitOperations));
        return AddInstruction(g, chunk, operationOnBit + " " + std::to_string(bit) + "," + operand, 2);
    }
    if (page < 84) {
        std::string index = Index(r);
        std::string at = "(" + index + "+" + Displacement(r) + ")";
        switch (r.Below(9)) {
        case 0: return AddInstruction(g, chunk, "LD " + reg + "," + at, 3);
        case 1: return AddInstruction(g, chunk, "LD " + at + "," + reg, 3);
        case 2: return AddInstruction(g, chunk, "LD " + at + "," + Byte(r), 4);
        // Prefix, opcode, displacement and value make 4 bytes; the other forms with a displacement
        // in this switch have no value and take 3.
        case 3: return AddInstruction(g, chunk, operation + at, 3);
        case 4: return AddInstruction(g, chunk, "LD " + index + "," + Address(g), 4);
        case 5: return AddInstruction(g, chunk, (either ? "PUSH " : "POP ") + index, 2);
        case 6: return AddInstruction(g, chunk, "ADD " + index + ",DE", 2);
        case 7: return AddInstruction(g, chunk, (either ? "INC " : "DEC ") + at, 3);
        default: return AddInstruction(g, chunk, "LD A," + std::string(r.Pick(HalfRegisters)), 2);
        }
    }
    if (page < 90) {
        int bit = r.Below(8);
        std::string index = Index(r);
        // Two prefix bytes, the displacement and the opcode make 4 bytes, whichever operation is
        // picked.
        std::string at = "(" + index + "+" + Displacement(r) + ")";
        if (r.Chance(30))
            return AddInstruction(g, chunk, std::string(r.Pick(Rotations)) + " " + at, 4);
        std::string operationOnBit(r.Pick(BitOperations));
        return AddInstruction(g, chunk, operationOnBit + " " + std::to_string(bit) + "," + at, 4);
    }
    switch (r.Below(8)) {
    case 0: {
        static constexpr std::array<std::string_view, 12> Block = {
            "LDIR", "LDDR", "LDI", "LDD", "CPIR", "CPI", "NEG", "RLD", "RRD", "OTIR", "INIR", "RETI"};
        return AddInstruction(g, chunk, std::string(r.Pick(Block)), 2);
    }
    case 1: return AddInstruction(g, chunk, "IM " + std::to_string(r.Below(3)), 2);
    case 2: return AddInstruction(g, chunk, "IN " + reg + ",(C)", 2);
    case 3: return AddInstruction(g, chunk, "OUT (C)," + reg, 2);
    case 4: return AddInstruction(g, chunk, (either ? "SBC HL," : "ADC HL,") + pair, 2);
    // Only the chosen arm is evaluated, so a single address is drawn either way.
    case 5: return AddInstruction(g, chunk, either ? "LD (" + Address(g) + "),DE" : "LD BC,(" + Address(g) + ")", 4);
    case 6: return AddInstruction(g, chunk, either ? "LD A,I" : "LD R,A", 2);
    default: return AddInstruction(g, chunk, "LD SP,(" + Address(g) + ")", 4);
    }
}

// Adds at least one line, as the main loop needs from a chunk to come to its end.
void AddCommentBlock(Generator& g, Chunk& chunk)
{
    int lines = g.Rng.Between(1, 6);
    for (int i = 0; i < lines; ++i)
        AddComment(g, chunk);
    if (g.Rng.Chance(60))
        AddLine(chunk, "");
}

// Definitions add lines and labels but no code bytes or listing lines, so they remain usable when
// the code budget is spent.
void AddEquBlock(Generator& g, Chunk& chunk)
{
    int count = g.Rng.Between(2, 7);
    for (int i = 0; i < count; ++i) {
        std::string value;
        std::string name;
        switch (g.Rng.Below(3)) {
        case 0:
            name = NewName(g, "VAR");
            // The name referred to stands higher up in the same block, so VAR_00008 may be
            // VAR_00007+2. The new name joins the list only after its value is made and so cannot
            // refer to itself.
            value = chunk.NewAddresses.empty() || g.Rng.Chance(50) ? Hex(0xC000 + g.Rng.Below(0x3000), 4)
                                                                 : chunk.NewAddresses.back() + "+2";
            chunk.NewAddresses.push_back(name);
            break;
        case 1:
            name = NewName(g, "PORT");
            value = Byte(g.Rng);
            chunk.NewPorts.push_back(name);
            break;
        default:
            name = NewName(g, "K");
            value = Byte(g.Rng);
            chunk.NewConstants.push_back(name);
            break;
        }
        std::string line = name + (g.Rng.Chance(50) ? "\tEQU\t" : " EQU ") + value;
        if (g.Rng.Chance(30))
            line.append("\t; ").append(g.Rng.Pick(Words));
        AddLine(chunk, line);
        ++chunk.Figures.Labels;
    }
}

// A run of random instructions, now and then with a forward JR over part of it.
void AddBody(Generator& g, Chunk& chunk, int count)
{
    // The JR and the instructions it skips both use up steps: with a count of 6 and a JR at i = 0
    // over 3 instructions, the loop goes on at i = 4 and adds two more. A JR at i = 3 over 5
    // passes the count and gives 9 in all.
    for (int i = 0; i < count; ++i) {
        if (g.Rng.Chance(8) && i + 2 < count) {
            std::string skip = NewName(g, "SKIP");
            AddInstruction(g, chunk, "JR " + std::string(g.Rng.Pick(JrConditions)) + "," + skip, 2);
            // At least one instruction separates the jump from its label, and five of at most 4
            // bytes make 20, well within the reach of a relative jump.
            int skipped = g.Rng.Between(1, 5);
            for (int j = 0; j < skipped; ++j)
                AddRandomInstruction(g, chunk);
            // The body may end with this label still pending, so the caller must add a statement
            // next.
            DefineLabel(chunk, skip);
            i += skipped;
            continue;
        }
        AddRandomInstruction(g, chunk);
    }
}

// Targets of CALL and of the closing JP come from accepted routines, so they lie above this one.
// Each body is followed by an instruction, which takes up a label the body may have left pending.
void AddRoutine(Generator& g, Chunk& chunk)
{
    Random& r = g.Rng;
    if (r.Chance(70)) {
        AddComment(g, chunk);
        AddComment(g, chunk);
    }
    std::string name = NewName(g, r.Pick(Topics));
    DefineLabel(chunk, name);
    AddBody(g, chunk, r.Between(1, 6));
    if (!g.Routines.empty() && r.Chance(50))
        AddInstruction(g, chunk, "CALL " + r.Pick(g.Routines), 3);
    if (r.Chance(60)) {
        // A counted loop: B times round a short body.
        AddInstruction(g, chunk, "LD B," + Immediate(g), 2);
        std::string loop = NewName(g, "LOOP");
        // The load of B has just written any older pending label, so this one falls on the first
        // instruction of the loop body.
        DefineLabel(chunk, loop);
        AddBody(g, chunk, r.Between(1, 6));
        AddInstruction(g, chunk, "DJNZ " + loop, 2);
    } else {
        // A loop on BC, left when it reaches zero.
        AddInstruction(g, chunk, "LD BC," + Word(r), 3);
        std::string loop = NewName(g, "NEXT");
        DefineLabel(chunk, loop);
        AddBody(g, chunk, r.Between(1, 5));
        // DEC on a register pair sets no flags, so B and C are combined in A to give JR NZ
        // something to test.
        AddInstruction(g, chunk, "DEC BC", 1);
        AddInstruction(g, chunk, "LD A,B", 1);
        AddInstruction(g, chunk, "OR C", 1);
        AddInstruction(g, chunk, "JR NZ," + loop, 2);
    }
    if (r.Chance(30))
        AddInstruction(g, chunk, "RET " + std::string(r.Pick(Conditions)), 1);
    AddBody(g, chunk, r.Between(0, 4));
    if (r.Chance(15) && !g.Routines.empty())
        AddInstruction(g, chunk, "JP " + r.Pick(g.Routines), 3);
    else
        AddInstruction(g, chunk, "RET", 1);
    chunk.NewRoutines.push_back(name);
    if (r.Chance(50))
        AddLine(chunk, "");
}

// The listing lines are passed separately because they follow neither the bytes nor the
// statements: DEFW with 4 items counts as 8 bytes and 4 listing lines, DEFS with 16 bytes as one
// line.
void AddData(Generator& g, Chunk& chunk, std::string statement, int bytes, int listingLines)
{
    // Lower case is turned off because LowerCaseKeywords does not recognise the double quotes
    // around a DEFM text and would change its letters.
    AddStatement(g, chunk, std::move(statement), false);
    chunk.Figures.CodeBytes += bytes;
    chunk.Figures.ListingLines += listingLines;
}

void AddTable(Generator& g, Chunk& chunk)
{
    Random& r = g.Rng;
    std::string name = NewName(g, "TABLE");
    DefineLabel(chunk, name);
    // At least one data line follows, so the label of the table does get written.
    int lines = r.Between(1, 4);
    for (int i = 0; i < lines; ++i) {
        switch (r.Below(6)) {
        case 0:
        case 1: {
            int items = r.Between(1, 8);
            std::string text = r.Chance(30) ? "DB " : "DEFB ";
            for (int j = 0; j < items; ++j)
                text.append(j ? "," : "").append(r.Chance(15) && !g.Constants.empty() ? r.Pick(g.Constants) : Byte(r));
            AddData(g, chunk, text, items, items);
            break;
        }
        case 2:
        case 3: {
            int items = r.Between(1, 4);
            std::string text = r.Chance(30) ? "DW " : "DEFW ";
            for (int j = 0; j < items; ++j) {
                int kind = r.Below(3);
                // A kind with nothing to name yet falls through to a random word. This table is
                // not in the list itself, so it never points into itself.
                std::string item = kind == 0 && !g.Routines.empty()  ? r.Pick(g.Routines)
                                   : kind == 1 && !g.Tables.empty() ? WithOffset(r, r.Pick(g.Tables))
                                                                    : Word(r);
                text.append(j ? "," : "").append(item);
            }
            AddData(g, chunk, text, 2 * items, items);
            break;
        }
        case 4: {
            std::string message;
            int words = r.Between(1, 5);
            for (int j = 0; j < words; ++j)
                message.append(j ? " " : "").append(r.Pick(Words));
            for (char& c : message)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            // The message holds only letters and spaces, so nothing in it can close the quote, and
            // its length is its size in bytes.
            AddData(g, chunk, "DEFM \"" + message + "\"", static_cast<int>(message.size()), 1);
            break;
        }
        default: {
            int count = r.Between(1, 16);
            AddData(g, chunk, std::string(r.Chance(30) ? "DS " : "DEFS ") + Hex(count, 2), count, 1);
            break;
        }
        }
    }
    chunk.NewTables.push_back(name);
}

// Takes the chunk when it fits in the lines left; false when it does not.
bool Accept(Generator& g, Chunk& chunk)
{
    // An exact fit is taken: 98 lines and a chunk of 2 fill a target of 100. A refusal leaves
    // text, totals and lists as they were.
    if (g.Figures.Lines + chunk.Figures.Lines > g.TargetLines)
        return false;
    for (const std::string& line : chunk.Lines)
        g.Text.append(line).push_back('\n');
    g.Figures.Lines += chunk.Figures.Lines;
    g.Figures.Labels += chunk.Figures.Labels;
    g.Figures.CodeBytes += chunk.Figures.CodeBytes;
    g.Figures.ListingLines += chunk.Figures.ListingLines;
    g.Figures.Instructions += chunk.Figures.Instructions;
    auto append = [](std::vector<std::string>& to, const std::vector<std::string>& from) {
        to.insert(to.end(), from.begin(), from.end());
    };
    append(g.Routines, chunk.NewRoutines);
    append(g.Tables, chunk.NewTables);
    append(g.Addresses, chunk.NewAddresses);
    append(g.Ports, chunk.NewPorts);
    append(g.Constants, chunk.NewConstants);
    return true;
}

}  // namespace

std::string GenerateBenchSource(const BenchSourceOptions& options, BenchSourceFigures* figures)
{
    Generator g;
    g.Rng.State = options.Seed;
    g.TargetLines = std::max(options.Lines, 0);
    // Without a budget length of its own a source spreads the limits over its requested lines. The
    // floor of 1 is there because OverBudget divides by this.
    g.BudgetLines = std::max(options.BudgetLines > 0 ? options.BudgetLines : options.Lines, 1);
    g.ExtraLabelPercent = options.ExtraLabelPercent;
    g.Text.reserve(static_cast<size_t>(g.TargetLines) * 24);

    Chunk start;
    // Apart from this line the target length only decides where the chunks stop, so sources that
    // differ just in Lines, with the same BudgetLines set, begin with the same chunks.
    AddLine(start, "; benchmark source, " + std::to_string(g.TargetLines) + " lines, seed " +
                       std::to_string(options.Seed));
    AddLine(start, "\tORG " + Hex(Origin, 4));
    start.Figures.ListingLines = 1;
    Accept(g, start);  // a source too short for it is all comments

    // The first chunk that does not fit ends the loop; no smaller one is tried in its place.
    for (;;) {
        Chunk chunk;
        bool codeFull = OverBudget(g, g.Figures.CodeBytes, CodeByteLimit) ||
                        OverBudget(g, g.Figures.ListingLines, ListingLimit);
        bool labelsFull = OverBudget(g, g.Figures.Labels, LabelLimit);
        int kind = g.Rng.Below(100);
        if (codeFull) {
            // More lines than the code can fill: the rest is documentation, now and
            // then a block of definitions, as in a heavily commented source.
            if (kind < 12 && !labelsFull)
                AddEquBlock(g, chunk);
            else if (kind < 25)
                AddLine(chunk, "");
            else
                AddCommentBlock(g, chunk);
        } else if (kind < 14 || (kind >= 30 && labelsFull)) {
            // Once the label budget is spent, kinds 30 and up become comments too, since a routine
            // or a table cannot do without a label.
            AddCommentBlock(g, chunk);
        } else if (kind < 22) {
            AddLine(chunk, "");
        } else if (kind < 30) {
            labelsFull ? AddCommentBlock(g, chunk) : AddEquBlock(g, chunk);
        } else if (kind < 80) {
            // Kinds 30 to 79, half of the draws while both budgets last.
            AddRoutine(g, chunk);
        } else {
            AddTable(g, chunk);
        }
        if (!Accept(g, chunk))
            break;
    }
    // The last lines are comments, whatever chunk would have come next.
    while (g.Figures.Lines < g.TargetLines) {
        // This goes past AddLine and Accept, so the line count is raised by hand.
        g.Text.append("; end of source\n");
        ++g.Figures.Lines;
    }
    // Copied after the filling, so that Lines equals TargetLines; a null pointer means the figures
    // are not wanted.
    if (figures)
        *figures = g.Figures;
    // A member of a local object is not moved on return by itself; without std::move the whole
    // text would be copied.
    return std::move(g.Text);
}
