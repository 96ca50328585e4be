// The words of the dialect, in one place: the mnemonics, the directives with the operands
// they take, the registers and the conditions. The normaliser, the encoder and the pass
// driver read their words here; so do the guard's explanations, the language server's
// completion and the test that holds the editors' grammar to the dialect.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// The mnemonics of the instruction table, but its internal rows ("?", "CB", the prefix
// rows), which are no instructions. ORDER: alphabetical.
inline constexpr std::array<std::string_view, 68> Mnemonics = {
    "ADC",  "ADD",  "AND",  "BIT",  "CALL", "CCF",  "CP",   "CPD",  "CPDR", "CPI",  "CPIR", "CPL",
    "DAA",  "DEC",  "DI",   "DJNZ", "EI",   "EX",   "EXX",  "HALT", "IM",   "IN",   "INC",  "IND",
    "INDR", "INI",  "INIR", "JP",   "JR",   "LD",   "LDD",  "LDDR", "LDI",  "LDIR", "NEG",  "NOP",
    "OR",   "OTDR", "OTIR", "OUT",  "OUTD", "OUTI", "POP",  "PUSH", "RES",  "RET",  "RETI", "RETN",
    "RL",   "RLA",  "RLC",  "RLCA", "RLD",  "RR",   "RRA",  "RRC",  "RRCA", "RRD",  "RST",  "SBC",
    "SCF",  "SET",  "SLA",  "SLL",  "SRA",  "SRL",  "SUB",  "XOR",
};

// Where a directive acts.
enum class DirectiveKind : uint8_t {
    Loading,      // consumed while the line is loaded (TITLE, the processor names, CSEG, DSEG, END)
    Pass,         // carried out by the pass driver (ORG, ENTRY, INCLUDE, STRUCT, ENDS, NOERROR, NOLOG)
    Data,         // handed to the data directives; assembled in an ELSE branch too
    Conditional,  // COND, ELSE, ENDC
    Equate,       // NAME EQU value
};

struct DirectiveWord {
    std::string_view Word;      // as the statement holds it, upper case
    std::string_view Meaning;   // the directive a short name stands for (DB: DEFB), or the processor a
                                // processor directive names; empty otherwise
    DirectiveKind Kind;
    bool BeforeConditions;      // taken, with an operand, before conditional assembly: an ELSE branch passes it not over
    std::string_view Operands;  // as people write them: "nn", "n,...", "\"text\""; empty when it takes none
    std::string_view Summary;   // what it does, in a line
};

inline constexpr std::array<DirectiveWord, 32> Directives = {{
    {"ORG", "", DirectiveKind::Pass, false, "nn", "sets the address of the code that follows"},
    {"ENTRY", "", DirectiveKind::Pass, false, "nn", "the program's entry point, in the report"},
    {"INCLUDE", "", DirectiveKind::Pass, false, "\"file\"", "the lines of a file, looked for in the main source's folder"},
    {"STRUCT", "", DirectiveKind::Pass, true, "name", "names a structure"},
    {"ENDS", "", DirectiveKind::Pass, true, "", "ends a structure"},
    {"NOERROR", "", DirectiveKind::Pass, false, "", "keeps the fatal errors after it out of the report"},
    {"NOLOG", "", DirectiveKind::Pass, false, "", "writes no report"},
    {"DEFB", "", DirectiveKind::Data, true, "n,...", "stores bytes"},
    {"DEFW", "", DirectiveKind::Data, true, "nn,...", "stores words, high byte first"},
    {"DEFM", "", DirectiveKind::Data, true, "\"text\"", "stores the characters between the first and the last"},
    {"DEFS", "", DirectiveKind::Data, true, "nn", "reserves bytes"},
    {"DB", "DEFB", DirectiveKind::Data, true, "n,...", "stores bytes"},
    {"DW", "DEFW", DirectiveKind::Data, true, "nn,...", "stores words, high byte first"},
    {"DM", "DEFM", DirectiveKind::Data, true, "\"text\"", "stores the characters between the first and the last"},
    {"DS", "DEFS", DirectiveKind::Data, true, "nn", "reserves bytes"},
    {"ADD16", "", DirectiveKind::Data, true, "first,last", "stores the 16-bit sum of code buffer positions first to last"},
    {"INCBIN", "", DirectiveKind::Data, true, "\"file\"", "stores a file's bytes, looked for in the program's folder"},
    {"PAD", "", DirectiveKind::Data, true, "nn", "pads the image to a multiple of the size"},
    {"WRITEAS", "", DirectiveKind::Data, true, "\".ext\"", "the image's extension"},
    {"COND", "", DirectiveKind::Conditional, false, "n", "starts conditional assembly; the operand is not evaluated"},
    {"ELSE", "", DirectiveKind::Conditional, false, "", "statements up to ENDC are passed over"},
    {"ENDC", "", DirectiveKind::Conditional, false, "", "ends conditional assembly"},
    {"EQU", "", DirectiveKind::Equate, false, "nn", "NAME EQU value defines NAME"},
    {"TITLE", "", DirectiveKind::Loading, false, "\"name\"", "the program name in the image"},
    {"CSEG", "", DirectiveKind::Loading, false, "", "accepted and ignored"},
    {"DSEG", "", DirectiveKind::Loading, false, "", "accepted and ignored"},
    {"END", "", DirectiveKind::Loading, false, "", "accepted and ignored: the lines after it are assembled"},
    {".Z80", "Z80", DirectiveKind::Loading, false, "", "the processor named in the report"},
    {".S2650", "S2650", DirectiveKind::Loading, false, "", "the processor named in the report; the code stays Z80"},
    {".6502", "6502", DirectiveKind::Loading, false, "", "the processor named in the report; the code stays Z80"},
    {".6510", "6502", DirectiveKind::Loading, false, "", "the processor named in the report; the code stays Z80"},
    {".65XX", "6502", DirectiveKind::Loading, false, "", "the processor named in the report; the code stays Z80"},
}};

enum class RegisterKind : uint8_t {
    Byte,     // A B C D E H L, and I, R, F where an instruction names them
    Pair,     // AF AF' BC DE HL SP IX IY
    Half,     // the halves of IX and IY as people write them
};

struct RegisterWord {
    std::string_view Name;
    RegisterKind Kind;
};

inline constexpr std::array<RegisterWord, 26> Registers = {{
    {"A", RegisterKind::Byte},     {"B", RegisterKind::Byte},    {"C", RegisterKind::Byte},
    {"D", RegisterKind::Byte},     {"E", RegisterKind::Byte},    {"H", RegisterKind::Byte},
    {"L", RegisterKind::Byte},     {"F", RegisterKind::Byte},    {"I", RegisterKind::Byte},
    {"R", RegisterKind::Byte},     {"AF", RegisterKind::Pair},   {"AF'", RegisterKind::Pair},
    {"BC", RegisterKind::Pair},    {"DE", RegisterKind::Pair},   {"HL", RegisterKind::Pair},
    {"SP", RegisterKind::Pair},    {"IX", RegisterKind::Pair},   {"IY", RegisterKind::Pair},
    {"IXH", RegisterKind::Half},   {"IXL", RegisterKind::Half},  {"IYH", RegisterKind::Half},
    {"IYL", RegisterKind::Half},   {"HX", RegisterKind::Half},   {"LX", RegisterKind::Half},
    {"HY", RegisterKind::Half},    {"LY", RegisterKind::Half},
}};

inline constexpr std::array<std::string_view, 8> Conditions = {"NZ", "Z", "NC", "C", "PO", "PE", "P", "M"};

constexpr bool IsRegisterName(std::string_view word)
{
    for (const RegisterWord& name : Registers)
        if (name.Name == word)
            return true;
    return false;
}

// The entry of a directive word, or null; a short name finds its own entry.
const DirectiveWord* FindDirective(std::string_view word);

bool IsMnemonic(std::string_view word);
const RegisterWord* FindRegister(std::string_view word);
bool IsCondition(std::string_view word);

// A word of the table, checked as the program is compiled: a word that is no directive
// stops the compilation.
consteval std::string_view DirectiveText(std::string_view word)
{
    for (const DirectiveWord& directive : Directives)
        if (directive.Word == word)
            return directive.Word;
    throw "not a directive of the dialect";
}

// Whether statement begins with word followed by a blank.
inline bool StartsWithWord(std::string_view statement, std::string_view word)
{
    return statement.size() > word.size() && statement[word.size()] == ' ' && statement.starts_with(word);
}

// A set of first letters, as a bit for each of 'A' to 'Z' and one for '.'.
constexpr uint32_t FirstLetterBit(char c)
{
    return c == '.' ? 1u << 26 : (c >= 'A' && c <= 'Z') ? 1u << (c - 'A') : 0;
}

// The first letters of the directives of a kind: a statement beginning otherwise is none of them.
constexpr uint32_t FirstLettersOf(DirectiveKind kind)
{
    uint32_t letters = 0;
    for (const DirectiveWord& directive : Directives)
        if (directive.Kind == kind)
            letters |= FirstLetterBit(directive.Word[0]);
    return letters;
}
