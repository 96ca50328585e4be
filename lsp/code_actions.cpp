/*
 * Offers the edits for the diagnostics on the requested lines of one file. CodeActions picks the
 * diagnostics by the place their line came from, turns each fix into an action through MapEdits,
 * and adds an action that silences a diagnostic's class through IgnoreEdit. Positions are worked
 * out on the line as loaded and converted to protocol ranges at the end.
 */
#include "code_actions.h"

#include "published_diagnostics.h"
#include "warning_classes.h"

namespace {

// The fix's edits as the protocol writes them; false when one of them has no line.
bool MapEdits(const RequestContext& context, const std::vector<TextEdit>& edits, protocol::WorkspaceEdit& mapped)
{
    const Analysis& analysis = *context.Source;
    for (const TextEdit& edit : edits) {
        // One edit without a loaded line rejects the whole fix, since applying part of it could
        // leave the source half changed. The map may be partly filled by then, so the caller must
        // discard it on false.
        if (edit.Line < 0 || static_cast<size_t>(edit.Line) >= analysis.State->RawLines.size())
            return false;
        const SourceLine line = analysis.Loaded(edit.Line);
        auto [file, number] = analysis.PlaceOf(edit.Line);
        // Edit columns count from 1 and byte ranges from 0. An edit is filed under the file its
        // own line came from, so one fix can change several files.
        mapped.Changes[context.UriOfFile(file)].push_back(
            {BytesRange(line.Text, number, std::max(edit.Column - 1, 0), edit.Length), edit.NewText});
    }
    return !edits.empty();
}

// The edit that adds the class to the line's "quillo-ignore" comment, or adds the comment.
protocol::TextEdit IgnoreEdit(const RequestContext& context, int lineIndex, const std::string& warningClass)
{
    const Analysis& analysis = *context.Source;
    const SourceLine line = analysis.Loaded(lineIndex);
    const int number = analysis.PlaceOf(lineIndex).second;
    const int end = static_cast<int>(line.Text.size());
    size_t column = 0;
    // Summing the token lengths gives the byte column at which the comment starts.
    for (const LineToken& token : line.Tokens) {
        if (token.KindOf() != TokenKind::Comment) {
            column += token.Length;
            continue;
        }
        const std::string_view comment = line.Text.substr(column);
        const IgnoreComment ignore = ReadIgnoreComment(comment);
        if (ignore.Present) {
            // "quillo-ignore(a)" becomes "quillo-ignore(a, CLASS)".
            const size_t open = comment.find("quillo-ignore(");
            const size_t close = open == std::string_view::npos ? open : comment.find(')', open);
            if (close != std::string_view::npos) {
                // The insertion goes just before the closing parenthesis. In "; quillo-ignore(a)"
                // that is offset 17, so a comment starting at column 10 gives 27.
                const int at = static_cast<int>(column + close);
                return {BytesRange(line.Text, number, at, 0), ", " + warningClass};
            }
        }
        // The line already ends in a comment, so the marker is appended without another semicolon.
        return {BytesRange(line.Text, number, end, 0), " quillo-ignore(" + warningClass + ")"};
    }
    // Testing end first keeps back() from being called on an empty line.
    const bool blankBefore = end > 0 && (line.Text.back() == ' ' || line.Text.back() == '\t');
    return {BytesRange(line.Text, number, end, 0), std::string(blankBefore ? "" : " ") + "; quillo-ignore(" +
                                                       warningClass + ")"};
}

}  // namespace

std::vector<protocol::CodeAction> CodeActions(const RequestContext& context, const protocol::Range& range)
{
    std::vector<protocol::CodeAction> actions;
    if (context.File < 0)
        return actions;
    const Analysis& analysis = *context.Source;
    for (const Diagnostic& diagnostic : analysis.State->Diagnostics) {
        if (diagnostic.Line < 0 || static_cast<size_t>(diagnostic.Line) >= analysis.State->RawLines.size())
            continue;
        auto [file, line] = analysis.PlaceOf(diagnostic.Line);
        // Whole lines are compared, both ends included; the columns of the range play no part.
        if (file != context.File || line < range.Start.Line || line > range.End.Line)
            continue;
        std::string uri;
        const protocol::Diagnostic shown = ToProtocol(*context.Files, analysis, diagnostic, uri);
        for (const DiagnosticFix& fix : diagnostic.Fixes) {
            protocol::CodeAction action;
            action.Title = fix.Title;
            // Comparing addresses marks the first fix alone as preferred.
            action.Preferred = &fix == &diagnostic.Fixes.front();
            action.Diagnostics = {shown};
            if (MapEdits(context, fix.Edits, action.Edit))
                actions.push_back(std::move(action));
        }
        // A diagnostic without a class has nothing to name in the comment, so it gets no ignore
        // action.
        if (!diagnostic.Class.empty()) {
            protocol::CodeAction action;
            action.Title = "Ignore " + diagnostic.Class + " on this line (quillo-ignore)";
            action.Diagnostics = {shown};
            action.Edit.Changes[context.UriOfFile(file)].push_back(IgnoreEdit(context, diagnostic.Line, diagnostic.Class));
            actions.push_back(std::move(action));
        }
    }
    return actions;
}
