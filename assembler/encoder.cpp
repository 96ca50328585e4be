#include "encoder.h"

#include <array>

#include "dialect.h"
#include "expressions.h"
#include "irregular_encodings.h"
#include "symbols.h"

namespace {

// Character at 1-based position p, or '\0' beyond the end.
char At(std::string_view text, int p)
{
    return p >= 1 && p <= static_cast<int>(text.size()) ? text[p - 1] : '\0';
}

// Up to length (at most 3) characters from 1-based position p of text followed by ",",
// with a last ")" read as ","; kept in probe, which the view returned looks at.
std::string_view Probe(std::string_view text, int p, int length, std::array<char, 3>& probe)
{
    int count = 0;
    for (int i = 0; i < length; ++i) {
        char c = p + i == static_cast<int>(text.size()) + 1 ? ',' : At(text, p + i);
        if (c == '\0')
            break;
        probe[count++] = c;
    }
    if (count > 0 && probe[count - 1] == ')')
        probe[count - 1] = ',';
    return std::string_view(probe.data(), count);
}

// The operands kept as written, as the scan probes them: the registers and register pairs
// of the dialect (not the index halves, which are renamed first) and the conditions, each
// followed by its comma (AF' alone), in probes of three characters and of two.
template <size_t Width>
constexpr size_t CountKeptProbes()
{
    size_t count = 0;
    for (const RegisterWord& name : Registers)
        count += name.Kind != RegisterKind::Half && (name.Name.size() == Width - 1 || name.Name.size() == Width) &&
                 (name.Name.size() == Width - 1 || name.Name.back() == '\'');
    for (std::string_view condition : Conditions)
        count += condition.size() == Width - 1 && !IsRegisterName(condition);
    return count;
}

template <size_t Width>
constexpr std::array<std::array<char, Width>, CountKeptProbes<Width>()> KeptProbes()
{
    std::array<std::array<char, Width>, CountKeptProbes<Width>()> probes{};
    size_t next = 0;
    auto add = [&](std::string_view name) {
        for (size_t i = 0; i < Width; ++i)
            probes[next][i] = i < name.size() ? name[i] : ',';
        ++next;
    };
    for (const RegisterWord& name : Registers)
        if (name.Kind != RegisterKind::Half && (name.Name.size() == Width - 1 || name.Name.size() == Width) &&
            (name.Name.size() == Width - 1 || name.Name.back() == '\''))
            add(name.Name);
    for (std::string_view condition : Conditions)
        if (condition.size() == Width - 1 && !IsRegisterName(condition))
            add(condition);
    return probes;
}

template <size_t Width, size_t N>
bool IsProbeOf(std::string_view probe, const std::array<std::array<char, Width>, N>& list)
{
    if (probe.size() != Width)
        return false;
    for (const std::array<char, Width>& entry : list)
        if (entry[0] == probe[0] && std::string_view(entry.data(), Width) == probe)
            return true;
    return false;
}

// Register, register pair, condition and bit-number operands are kept as written.
bool IsKeptOperand(std::string_view s, int p)
{
    static constexpr auto KeptThree = KeptProbes<3>();
    static constexpr auto KeptTwo = KeptProbes<2>();
    static_assert(KeptThree.size() == 12 && KeptTwo.size() == 13);
    std::array<char, 3> probe;
    if (IsProbeOf(Probe(s, p, 3, probe), KeptThree) || IsProbeOf(Probe(s, p, 2, probe), KeptTwo))
        return true;
    char digit = At(s, p);
    char after = p == static_cast<int>(s.size()) ? ' ' : At(s, p + 1);
    return digit >= '0' && digit <= '9' && after == ',';
}

// The directives taken before conditional assembly, and the first letters that they and the
// operands held in the opcode (RST, IM) begin with.
constexpr size_t CountBeforeConditions()
{
    size_t count = 0;
    for (const DirectiveWord& directive : Directives)
        count += directive.BeforeConditions;
    return count;
}

// Each with its first letter at hand: most statements differ from every one of them there.
struct DirectiveBeforeConditions {
    char First;
    std::string_view Word;
    std::string_view Meaning;
};

constexpr std::array<DirectiveBeforeConditions, CountBeforeConditions()> DirectivesBeforeConditions = [] {
    std::array<DirectiveBeforeConditions, CountBeforeConditions()> selected{};
    size_t next = 0;
    for (const DirectiveWord& directive : Directives)
        if (directive.BeforeConditions)
            selected[next++] = {directive.Word[0], directive.Word, directive.Meaning};
    return selected;
}();

constexpr uint32_t ImmediateFormLetters = [] {
    uint32_t letters = FirstLetterBit('R') | FirstLetterBit('I');  // RST, IM
    for (const DirectiveBeforeConditions& directive : DirectivesBeforeConditions)
        letters |= FirstLetterBit(directive.First);
    return letters;
}();

// Whether s can begin one of the forms of EncodeImmediateForm, by its first letter.
bool MayBeImmediateForm(std::string_view s)
{
    return !s.empty() && (ImmediateFormLetters & FirstLetterBit(s[0])) != 0;
}

// Forms answered before conditional assembly and the operand scan.
bool EncodeImmediateForm(RunState& state, std::string_view s, std::string& result)
{
    if (!state.UseReferencePaths && !MayBeImmediateForm(s))
        return false;
    if (const OperandInOpcodeForm* form = FindOperandInOpcodeForm(s)) {
        int32_t value = EvaluateOperand(state, s.substr(form->Word.size()));
        WriteOperandInOpcode(*form, value, result);
        return true;
    }
    // A short name becomes the directive it stands for; the others pass through as written.
    for (const DirectiveBeforeConditions& directive : DirectivesBeforeConditions) {
        if (!s.empty() && s[0] == directive.First && StartsWithWord(s, directive.Word)) {
            if (directive.Meaning.empty())
                result.assign(s);
            else
                result.assign(directive.Meaning).append(s.substr(directive.Word.size()));
            return true;
        }
    }
    return false;
}

// COND/ELSE/ENDC, and the statements that the ELSE branch suppresses.
bool HandleConditional(RunState& state, std::string_view s)
{
    if (s.starts_with("COND ")) {
        state.CondState = 1;  // the condition is not evaluated: the first branch is always taken
        return true;
    }
    if (s == "ELSE") {
        state.CondState = 2;
        return true;
    }
    if (s == "ENDC") {
        state.CondState = 0;
        return true;
    }
    return state.CondState == 2;
}

// The characters after which an operand, or " EQU ", may begin.
bool MayEndBeforeOperand(char c)
{
    return c == '(' || c == ',' || c == ' ' || c == '\0';
}

// Index of the first ")" or "," at or after from; npos when there is none.
size_t FindEndOfExpression(std::string_view s, size_t from)
{
    for (size_t i = from; i < s.size(); ++i)
        if (s[i] == ')' || s[i] == ',')
            return i;
    return std::string_view::npos;
}

bool IsEquate(std::string_view s, int p)
{
    // The five characters from p - 1, the statement being followed by blanks.
    static constexpr std::string_view Equ = " EQU ";
    for (int i = 0; i < 5; ++i) {
        char c = At(s, p - 1 + i);
        if ((c == '\0' ? ' ' : c) != Equ[i])
            return false;
    }
    return true;
}

// The value of the statement's expression number `number` (from 1), where the template
// takes it: the first two only are evaluated. Inlined: it runs once an operand.
[[gnu::always_inline]] inline void TakeOperand(RunState& state, int number, std::string_view expression)
{
    if (number == 1) {
        state.FirstOperand = EvaluateOperand(state, expression);
    } else if (number == 2) {
        state.SecondOperand = EvaluateOperand(state, expression);
        state.HasSecondOperand = true;
    }
}

// NAME EQU expression, the name one word without blanks, commas or parentheses: the
// operand scan would meet no operand before " EQU " and define the name there, so the
// definition is made at once. False, with nothing done, for every other statement.
bool DefineOneWordEquate(RunState& state, std::string_view s)
{
    // The " EQU " must come at the first blank, comma or parenthesis; the scan reads
    // blanks past the end of the statement.
    size_t equ = 0;
    while (equ < s.size() && s[equ] != '(' && s[equ] != ',' && s[equ] != ' ')
        ++equ;
    std::string_view rest = s.substr(equ);
    if (!rest.starts_with(" EQU ") && rest != " EQU")
        return false;
    DefineEquate(state, s.substr(0, equ), equ + 5 <= s.size() ? s.substr(equ + 5) : std::string_view());
    return true;
}

}  // namespace

std::string EncodeStatement(RunState& state, std::string_view statement)
{
    std::string result;
    EncodeStatementInto(state, statement, result);
    return result;
}

// The statement's form decides which irregular-encoding hook it takes: RST and IM write
// their operand's value into the template, half index registers take the table's names
// before the scan, and a relative jump's target becomes its displacement as it is evaluated.
bool EncodeStatementInto(RunState& state, std::string_view statement, std::string& s, InstructionForm* form)
{
    state.SecondOperand = -1;
    state.HasSecondOperand = false;
    s.clear();
    // Most lines have no statement (comments, blank lines, labels alone): nothing to encode.
    if (statement.empty() && !state.UseReferencePaths)
        return false;
    if (EncodeImmediateForm(state, statement, s))
        return false;
    if (HandleConditional(state, statement))
        return false;

    s.assign(statement);
    HalfOperands halves = RenameHalfIndexRegisters(s);
    // " EQU " holds a Q, and the "%X" that replaces an expression holds none.
    const bool mayHoldEquate = state.UseReferencePaths || s.find('Q') != std::string::npos;
    if (!state.UseReferencePaths && mayHoldEquate && DefineOneWordEquate(state, s)) {
        s.clear();
        if (form)
            form->Equate = true;
        return form != nullptr;
    }
    const bool relativeJump = IsRelativeJump(s);
    // Whether form can describe the scan: every count and place it keeps fits.
    bool described = form != nullptr && s.size() <= InstructionForm::MostOffset;
    if (form) {
        form->RelativeJump = relativeJump;
        form->Halves = halves[0] || halves[1];
    }
    int expressions = 0;
    const int limit = static_cast<int>(s.size()) + 8;
    // The scan reads s with the expressions found so far replaced by "%X". That text is kept
    // in two pieces, so that a line with many operands is not copied once per operand:
    // `result` is the part already scanned and replaced, `rest` the part of s still ahead.
    // p is a 1-based position in result + rest, r the same position counted in rest.
    std::string result;
    std::string_view rest = s;
    size_t commasCounted = 0;  // commas of s in front of `counted`
    size_t counted = 0;
    int p = 2;
    while (p <= limit && p <= static_cast<int>(result.size() + rest.size())) {
        int r = p - static_cast<int>(result.size());
        // Only a position after a blank, a comma or a parenthesis can start an operand or
        // " EQU " (a NUL reads as a blank there): the others are passed over in one go.
        size_t before = static_cast<size_t>(r) - 2;
        while (before + 1 < rest.size() && !MayEndBeforeOperand(rest[before]))
            ++before;
        p += static_cast<int>(before) + 2 - r;
        r = static_cast<int>(before) + 2;
        if (p > limit || r > static_cast<int>(rest.size()))
            break;
        if (mayHoldEquate && IsEquate(rest, r)) {
            size_t expressionStart = static_cast<size_t>(r) + 3;
            std::string name = result + std::string(rest.substr(0, r - 2));
            DefineEquate(state, name,
                         expressionStart <= rest.size() ? rest.substr(expressionStart) : std::string_view());
            s.clear();
            return false;
        }
        if (rest[r - 2] == '\0') {
            ++p;
            continue;
        }
        std::string_view four = rest.substr(r - 2, 4);
        if (four == "(IX+" || four == "(IY+") {
            p += 3;  // the displacement starts after the "+"
            r += 3;
        }
        if (p > static_cast<int>(result.size() + rest.size()))
            break;
        // Replaced expressions hold no comma, so the commas in front of p are those of s.
        // Only a statement with half registers needs them counted.
        if (halves[0] || halves[1])
            for (size_t target = s.size() - rest.size() + r - 1; counted < target; ++counted)
                commasCounted += s[counted] == ',';
        if (At(rest, r) == '(' || IsKeptOperand(rest, r) || IsHalfOperand(commasCounted, halves)) {
            ++p;
            continue;
        }

        size_t end = FindEndOfExpression(rest, r - 1);
        size_t length = (end == std::string_view::npos ? rest.size() : end) - (r - 1);
        std::string_view expression = rest.substr(r - 1, length);
        ++expressions;
        if (described && expressions <= 2) {
            form->Offsets[expressions - 1] = static_cast<uint16_t>(expression.data() - s.data());
            form->Lengths[expressions - 1] = static_cast<uint16_t>(expression.size());
        }
        TakeOperand(state, expressions, expression);
        result.append(rest.substr(0, r - 1)).append("%X");
        rest.remove_prefix(r - 1 + length);
        if (relativeJump)
            MakeRelativeDisplacement(state);
        if (end == std::string_view::npos)
            break;
        p += 3;  // past "%X" and the "," or ")" that ended the expression
    }
    described = described && expressions <= UINT8_MAX;
    if (described)
        form->Expressions = static_cast<uint8_t>(expressions);
    if (expressions != 0) {  // else nothing was replaced: s is the result already
        result.append(rest);
        s.swap(result);
    }
    return described;
}

bool EvaluateAsScanned(RunState& state, std::string_view field, const InstructionForm& form, std::string& s)
{
    state.SecondOperand = -1;
    state.HasSecondOperand = false;
    // Its text is no COND, ELSE or ENDC, so only the ELSE branch stops it; an equate is
    // defined in pass 1 alone.
    if (state.CondState == 2 || form.Equate) {
        s.clear();
        return false;
    }
    // The scan read the expressions in the statement as renamed, and the tools' records
    // locate them there; a statement that renames nothing is read where it stands, which the
    // records find at once.
    s.assign(field);
    if (form.Halves)
        RenameHalfIndexRegisters(s);
    const std::string_view scanned = form.Halves ? std::string_view(s) : field;
    for (int expression = 1; expression <= form.Expressions; ++expression) {
        if (expression <= 2)
            TakeOperand(state, expression,
                        scanned.substr(form.Offsets[expression - 1], form.Lengths[expression - 1]));
        if (form.RelativeJump)
            MakeRelativeDisplacement(state);
    }
    return true;
}
