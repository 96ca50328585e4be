/*
 * Answers a completion request from the words around the cursor. Completion finds the word being
 * typed, turns the part left of the cursor into a prefix, and decides from the statement's first
 * word which groups to offer. The Add helpers pass their candidates to one Items object, which
 * filters them by prefix, caps their number and builds their sort keys. Each group's sort key
 * begins with a digit, so the editor shows the groups in the order that suits the place. Operand
 * forms come from a map that is built on the first request and kept for the process.
 */
#include "completion.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "dialect.h"
#include "hex_text.h"
#include "instruction_table.h"
#include "line_facts.h"

namespace {

// Add, AddLocal and AddForm each check this cap before they append, so it bounds the whole answer
// and not each group.
constexpr int MostCompletionItems = 1000;

// The operand forms of each mnemonic as people write them ("A,n", "(IX+n),A"), in the
// instruction table's order; the table's internal rows are no mnemonics of the dialect.
// Made once a process: the table is the same for every run.
const std::map<std::string, std::vector<std::string>, std::less<>>& OperandForms(const RunState& state)
{
    // The lambda runs on the first call only; later calls get the same map whatever state they
    // pass. The comparator std::less<> lets the map be searched with a string_view without making
    // a string.
    static const std::map<std::string, std::vector<std::string>, std::less<>> forms = [&] {
        std::map<std::string, std::vector<std::string>, std::less<>> made;
        for (std::string_view mnemonic : Mnemonics)
            made[std::string(mnemonic)];
        // Row numbers start at 1. The second bound stops the loop early when fewer templates are
        // loaded than the table has rows.
        for (int row = 1; row <= InstructionRowCount && static_cast<size_t>(row) < state.Instructions.Templates.size();
             ++row) {
            const std::string& written = state.Instructions.Templates[row];
            // A template without a blank has no operands: find gives npos, substr then takes the
            // whole text as the mnemonic, and the form stays empty.
            const size_t blank = written.find(' ');
            auto entry = made.find(std::string_view(written).substr(0, blank));
            // Each mnemonic got its entry beforehand, so a row whose first word is not found is an
            // internal one and is dropped.
            if (entry == made.end())
                continue;
            std::string form;
            for (size_t i = blank == std::string::npos ? written.size() : blank + 1; i < written.size(); ++i) {
                // The two characters "%X" become one "n", and the extra step skips the "X":
                // "(IX+%X),A" gives "(IX+n),A".
                const bool operand = written.compare(i, 2, "%X") == 0;
                form += operand ? 'n' : written[i];
                i += operand ? 1 : 0;
            }
            std::vector<std::string>& list = entry->second;
            // Rows that come out as the same form are listed once, at the place of the first,
            // which keeps the table's order.
            if (std::find(list.begin(), list.end(), form) == list.end())
                list.push_back(form);
        }
        return made;
    }();
    return forms;
}

bool IsJump(std::string_view word)
{
    return word == "CALL" || word == "JP" || word == "JR" || word == "DJNZ";
}

// A form as a snippet: each "n" a place to fill in.
std::string SnippetOf(const std::string& form)
{
    std::string snippet;
    int place = 0;
    for (size_t i = 0; i < form.size(); ++i) {
        // Only an "n" with no letter on either side is a value; one inside a longer word stays
        // plain text. "(IX+n),n" becomes "(IX+${1:n}),${2:n}", and the editor steps through the
        // places in that order.
        bool value = form[i] == 'n' && (i == 0 || !std::isalpha(static_cast<unsigned char>(form[i - 1]))) &&
                     (i + 1 == form.size() || !std::isalpha(static_cast<unsigned char>(form[i + 1])));
        snippet += value ? "${" + std::to_string(++place) + ":n}" : std::string(1, form[i]);
    }
    return snippet;
}

// The global label that the local labels of a line belong to: the last label above it
// that does not begin with ".".
std::string GlobalLabelAbove(const Analysis& analysis, int lineIndex)
{
    const RunState& state = *analysis.State;
    // The search starts at the line itself, so a global label counts as the owner on its own line
    // too.
    for (int i = lineIndex; i >= 0; --i) {
        const SourceLine line = analysis.Loaded(i);
        size_t column = 0;
        for (const LineToken& token : line.Tokens) {
            if (token.KindOf() == TokenKind::Label) {
                // A local label does not end the search: the break leaves this line's tokens and
                // the outer loop goes on with the line above.
                if (line.Text[column] == '.')
                    break;
                std::string_view field = state.SourceLines.LabelField(static_cast<size_t>(i));
                // The field may carry padding and "#" after the name. "MAIN# " is cut to "MAIN",
                // so that the caller can put "." behind it and compare it with the names in the
                // label table.
                while (!field.empty() && (field.back() == ' ' || field.back() == '#'))
                    field.remove_suffix(1);
                return std::string(field);
            }
            if (!token.InLabel)
                break;
            column += token.Length;
        }
    }
    // Empty means that no global label stands above, and AddLabels then treats no label as a local
    // one of this place.
    return {};
}

// Collects the answer. The prefix is what stands left of the cursor, and typed_ is the range it
// covers. Prefix comparison is case-sensitive, and an empty prefix lets everything through.
class Items {
public:
    Items(std::string prefix, protocol::Range typed) : prefix_(std::move(prefix)), typed_(typed) {}

    // An item whose label starts with what was typed.
    protocol::CompletionItem* Add(const std::string& label, int kind, std::string sort)
    {
        if (label.compare(0, prefix_.size(), prefix_) != 0)
            return nullptr;
        // The list is marked incomplete only when a matching item finds no room, so exactly 1000
        // matches still count as complete. The mark tells the editor to ask again as the user
        // types on, instead of filtering what it has.
        if (static_cast<int>(list_.Items.size()) >= MostCompletionItems) {
            list_.Incomplete = true;
            return nullptr;
        }
        protocol::CompletionItem& item = list_.Items.emplace_back();
        item.Label = label;
        item.Kind = kind;
        item.SortText = std::move(sort) + label;
        // The pointer leads into the vector and may dangle after the next item is added, so
        // callers fill in the details at once.
        return &item;
    }

    // A local label written from ".": the item writes it in full, GLOBAL.LOCAL.
    void AddLocal(const std::string& name, const std::string& global, int kind, std::string sort, std::string detail)
    {
        // The name must start with the global label, which AddLabels has checked. For "MAIN.LOOP"
        // under "MAIN" this leaves ".LOOP", dot included, which is what the prefix is compared
        // with.
        const std::string local = name.substr(global.size());
        if (local.compare(0, prefix_.size(), prefix_) != 0 || static_cast<int>(list_.Items.size()) >= MostCompletionItems)
            return;
        protocol::CompletionItem& item = list_.Items.emplace_back();
        item.Label = name;
        item.Kind = kind;
        item.SortText = std::move(sort) + name;
        // The editor filters by this text. Without it, a typed ".L" would be matched against
        // "MAIN.LOOP", which does not start that way.
        item.FilterText = local;
        item.Detail = std::move(detail);
        item.Edit = protocol::TextEdit{typed_, name};
    }

    // An operand form of the statement's mnemonic, in place of the operands written so far.
    void AddForm(const std::string& form, const std::string& written, const protocol::Range& range, std::string sort)
    {
        // The whole operand text so far must match, not just the last word: "(I" keeps "(IX+n),A"
        // and drops "A,n". An empty form, of an instruction without operands, has nothing to
        // insert.
        if (form.empty() || form.compare(0, written.size(), written) != 0 ||
            static_cast<int>(list_.Items.size()) >= MostCompletionItems)
            return;
        protocol::CompletionItem& item = list_.Items.emplace_back();
        item.Label = form;
        item.Kind = protocol::SnippetCompletion;
        item.Detail = "operands";
        item.SortText = std::move(sort) + form;
        item.FilterText = form;
        item.Snippet = true;
        // The edit covers the operands from their start, so the form replaces what was written
        // instead of being added behind it.
        item.Edit = protocol::TextEdit{range, SnippetOf(form)};
    }

    const std::string& Prefix() const { return prefix_; }
    // Moves the list out, so this must be the last call on the object.
    protocol::CompletionList Take() { return std::move(list_); }

private:
    std::string prefix_;
    protocol::Range typed_;
    protocol::CompletionList list_;
};

// Mnemonics sort under "1" and directives under "2", so mnemonics come first in the list.
void AddStatementWords(Items& items, const RunState& state)
{
    for (const auto& [mnemonic, forms] : OperandForms(state)) {
        protocol::CompletionItem* item = items.Add(mnemonic, protocol::KeywordCompletion, "1");
        if (!item)
            continue;
        item->Detail = Counted(forms.size(), "form", "forms");
        // The forms go into a Markdown code block, one line each, such as "LD A,n"; a form without
        // operands shows the mnemonic alone.
        item->Documentation = "```\n";
        for (const std::string& form : forms)
            item->Documentation += mnemonic + (form.empty() ? "" : " " + form) + "\n";
        item->Documentation += "```";
    }
    for (const DirectiveWord& directive : Directives) {
        protocol::CompletionItem* item = items.Add(std::string(directive.Word), protocol::KeywordCompletion, "2");
        if (!item)
            continue;
        item->Detail = "directive";
        item->Documentation = "`" + std::string(directive.Word) + (directive.Operands.empty() ? "" : " ") +
                              std::string(directive.Operands) + "` " + std::string(directive.Summary);
    }
}

// Offers the label table in one of two ways. After a typed "." only the local labels of the given
// global one are offered, written in full; otherwise all labels that match the prefix are.
void AddLabels(Items& items, const Analysis& analysis, const std::string& global, const std::string& sort)
{
    const RunState& state = *analysis.State;
    const bool local = items.Prefix().starts_with(".");
    // The dot belongs to the comparison: with "MAIN." the label "MAINLOOP" is not taken for a
    // local label of "MAIN".
    const std::string ownPrefix = global.empty() ? std::string() : global + ".";
    // Label entries are numbered from 1 up to and including Count.
    for (int entry = 1; entry <= state.Labels.Count; ++entry) {
        const std::string& name = state.Labels.Names[entry];
        const int kind = analysis.IsEquate(entry) ? protocol::ConstantCompletion : protocol::FunctionCompletion;
        const bool own = !ownPrefix.empty() && name.starts_with(ownPrefix);
        if (local) {
            if (own)
                items.AddLocal(name, global, kind, sort + "0", LabelValueText(state.Labels.Values[entry]));
            continue;
        }
        // The second digit ranks within the group: with sort "0", the local labels of this place
        // get "00" and the others "01".
        if (protocol::CompletionItem* item = items.Add(name, kind, sort + (own ? "0" : "1")))
            item->Detail = LabelValueText(state.Labels.Values[entry]);
    }
}

}  // namespace

// Works in three steps: find the typed word, serve the statement's first word if the cursor is at
// or before it, and otherwise offer operands by mnemonic and position.
protocol::CompletionList Completion(const RequestContext& context)
{
    const RunState& state = *context.Source->State;
    const std::vector<PlacedToken>& tokens = context.Placed.Tokens;
    // The word being typed: the token that ends at the position, or nothing yet.
    int typed = -1;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const PlacedToken& token = tokens[i];
        if (static_cast<int>(token.Column) >= context.Column)
            break;
        // The end of a token counts as inside, since the cursor stands right behind the last
        // character typed: a token at column 8 of length 2 is being typed when the cursor is at
        // 10.
        const bool inside = context.Column <= static_cast<int>(token.Column + token.Length);
        if (inside && (token.Kind() == TokenKind::Comment || token.Kind() == TokenKind::Text ||
                       token.Kind() == TokenKind::CharacterLiteral || token.Token.InLabel))
            return {};
        if (inside && (token.Kind() == TokenKind::Name || token.Kind() == TokenKind::Number ||
                       token.Kind() == TokenKind::Mnemonic))
            typed = static_cast<int>(i);
    }
    std::string prefix;
    int typedStart = context.Column;
    if (typed >= 0) {
        typedStart = static_cast<int>(tokens[typed].Column);
        // Only the part left of the cursor counts. With the cursor after "LD" in "LDIR" the prefix
        // is "LD", and the edit range covers those two characters.
        prefix = TokenText(context.Line.Text, tokens[typed]).substr(0, context.Column - typedStart);
    }
    Items items(prefix, context.RangeOnLine(typedStart, context.Column - typedStart));

    // At the statement's first word: the mnemonics and directives.
    const int word = context.Placed.Word;
    // True when the line has no statement word yet, when that word is the one being typed, or when
    // the cursor stands before it.
    if (word < 0 || word == typed || context.Column <= static_cast<int>(tokens[word].Column)) {
        if (context.Placed.WordText == "EQU")
            return {};  // the name that the line defines
        if (typed < 0 || tokens[typed].Kind() != TokenKind::Number)
            AddStatementWords(items, state);
        return items.Take();
    }
    const std::string& mnemonic = context.Placed.WordText;
    bool firstOperand = true;
    bool inExpression = false;
    int operandStart = static_cast<int>(tokens[word].Column + tokens[word].Length);
    // Reads the tokens before the typed word to learn where the cursor is. A comma ends the first
    // operand for good, while inExpression follows the last token that is not blank: in "LD
    // HL,TAB+" it is true after the comma, false after "TAB" and true again after "+".
    for (int i = word + 1; i < static_cast<int>(tokens.size()); ++i) {
        const PlacedToken& token = tokens[i];
        if (static_cast<int>(token.Column) >= typedStart)
            break;
        if (token.Kind() == TokenKind::Blank && i == word + 1)
            operandStart = static_cast<int>(token.Column + token.Length);
        if (token.Kind() == TokenKind::Comma)
            firstOperand = false;
        if (token.Kind() != TokenKind::Blank)
            inExpression = token.Kind() == TokenKind::Comma || token.Kind() == TokenKind::Operator ||
                           token.Kind() == TokenKind::OpenParenthesis;
    }
    // These words get an empty list, before labels or registers are added.
    if (mnemonic == "INCLUDE" || mnemonic == "INCBIN" || mnemonic == "TITLE" || mnemonic == "WRITEAS")
        return items.Take();

    const bool mnemonicWord = IsMnemonic(mnemonic);
    // Sets the order of the groups. After JP the labels get "0", forms and conditions "1",
    // registers "3". At the first operand of LD, outside an expression, the forms get "0", labels
    // "2" and registers "3".
    const bool labelsFirst = !mnemonicWord || IsJump(mnemonic) || inExpression;
    AddLabels(items, *context.Source,
              context.Line.LineIndex >= 0 ? GlobalLabelAbove(*context.Source, context.Line.LineIndex) : std::string(),
              labelsFirst ? "0" : "2");
    // A directive gets labels only; forms, conditions and registers belong to instructions.
    if (!mnemonicWord)
        return items.Take();
    if (firstOperand) {
        std::string written(context.Line.Text.substr(operandStart, std::max(context.Column - operandStart, 0)));
        // The forms are compared in upper case, so "(ix" also finds "(IX+n),A".
        for (char& c : written)
            c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        const protocol::Range range = context.RangeOnLine(operandStart, context.Column - operandStart);
        // The result of find is used unchecked: each word that IsMnemonic accepts must be in
        // Mnemonics, from which the map's keys are made.
        for (const std::string& form : OperandForms(state).find(mnemonic)->second)
            items.AddForm(form, written, range, IsJump(mnemonic) ? "1" : "0");
    }
    if (firstOperand && (IsJump(mnemonic) || mnemonic == "RET"))
        for (std::string_view condition : Conditions)
            if (protocol::CompletionItem* item = items.Add(std::string(condition), protocol::ValueCompletion, "1"))
                item->Detail = "condition";
    for (const RegisterWord& name : Registers)
        if (protocol::CompletionItem* item = items.Add(std::string(name.Name), protocol::VariableCompletion, "3"))
            item->Detail = "register";
    return items.Take();
}
