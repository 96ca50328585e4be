#include "records.h"

#include <algorithm>
#include <charconv>

#include "hex_text.h"

namespace {

constexpr size_t ListingTextColumn = 24;  // characters before the text of a listing line

// Loading that goes on beside pass 1 keeps its own records back: they are made first, so
// that every list holds them before what the passes add, as when loading ends first.
void FinishLoadingFirst(RunState& state)
{
    if (state.LoadingBeside) [[unlikely]]
        state.LoadingBeside->Finish(state);
}

// Room for one more entry in a list numbered from 1; reports the first overflow.
template <class List>
bool MakeRoom(RunState& state, List& list, int32_t line, const char* message)
{
    if (!list.IsFull())
        return true;
    AddCapacityError(state, line, message);
    return false;
}

std::string LeftAligned(int32_t number, size_t width)
{
    std::string text = std::to_string(number);
    if (text.size() < width)
        text.append(width - text.size(), ' ');
    return text;
}

// Appends the decimal number, padded with blanks to width, without a text of its own.
void AppendLeftAligned(std::string& text, int32_t number, size_t width)
{
    char digits[16];
    size_t length = static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, number).ptr - digits);
    text.append(digits, length);
    if (length < width)
        text.append(width - length, ' ');
}

// The 24 characters in front of the text of a listing line, written into room: the line
// number padded to 6, four hex digits of the address, two blanks, each byte as two
// hex digits and a blank, then blanks, all cut to 24.
constexpr size_t PrefixRoom = 64;

std::string_view FormatListingPrefix(char (&room)[PrefixRoom], int32_t line, int32_t address, const uint8_t* bytes,
                                     int byteCount)
{
    char* at = std::to_chars(room, room + 16, line).ptr;
    while (at < room + 6)
        *at++ = ' ';
    at = WriteHexDigits(at, address, 4);
    *at++ = ' ';
    *at++ = ' ';
    for (int i = 0; i < byteCount && at + 3 <= room + PrefixRoom; ++i) {
        at = WriteHexDigits(at, bytes[i], 2);
        *at++ = ' ';
    }
    while (at < room + ListingTextColumn)
        *at++ = ' ';
    return std::string_view(room, ListingTextColumn);
}

// Appends prefix and text as one listing entry, with LineIndex as its line number.
void AppendListingEntry(RunState& state, std::string_view prefix, std::string_view text)
{
    FinishLoadingFirst(state);
    if (!MakeRoom(state, state.ListingList, state.LineIndex, TooManyListingLines))
        return;
    int entry = ++state.ListingList.Count;
    state.ListingList.Entries.Store(entry, prefix, text);
    state.ListingLineNumbers[entry] = state.LineIndex;
}

void AppendHex4(std::string& text, int32_t value)
{
    char digits[4];
    text.append(digits, WriteHexDigits(digits, value, 4));
}

}  // namespace

void AddSummaryLine(RunState& state, std::string_view text)
{
    FinishLoadingFirst(state);
    if (!MakeRoom(state, state.SummaryList, state.LineIndex, TooManySummaryLines))
        return;
    state.SummaryList.Entries[++state.SummaryList.Count] = std::string(text);
}

// The tools' copy of a record; the guard adds the column, the detail and the notes later.
void AddDiagnostic(RunState& state, Severity level, int32_t line, std::string_view message, std::string_view detail)
{
    FinishLoadingFirst(state);
    if (!state.RecordForTools || state.Diagnostics.size() >= MostDiagnostics)
        return;
    Diagnostic& diagnostic = state.Diagnostics.emplace_back();
    diagnostic.Level = level;
    diagnostic.Line = line;
    diagnostic.Message.assign(message);
    diagnostic.Detail.assign(detail);
}

namespace {

// The first blank of a statement, which ends its word a few characters in: a loop costs
// less here than a call of the library's search.
size_t FirstBlank(std::string_view statement)
{
    for (size_t i = 0; i < statement.size(); ++i)
        if (statement[i] == ' ')
            return i;
    return std::string_view::npos;
}

// Whether two short texts are the same: a loop, for the same reason (std::equal calls memcmp).
bool SameText(const char* a, const char* b, size_t length)
{
    for (size_t i = 0; i < length; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

// Where text stands in the statement field: at the place it was taken from when that is the
// field itself, or the encoded copy of it (whose word may be longer: DEFB for DB); else its
// first occurrence. found tells whether it stands there at all.
size_t LocateInStatement(const RunState& state, std::string_view field, std::string_view text, bool& found)
{
    found = true;
    const char* at = text.data();
    if (at >= field.data() && at + text.size() <= field.data() + field.size())
        return static_cast<size_t>(at - field.data());
    size_t hint = 0;
    std::string_view encoded = state.StatementBuffer;
    if (at >= encoded.data() && at + text.size() <= encoded.data() + encoded.size()) {
        hint = static_cast<size_t>(at - encoded.data());
        const size_t encodedWord = FirstBlank(encoded), fieldWord = FirstBlank(field);
        if (encodedWord != std::string_view::npos && fieldWord != std::string_view::npos && hint > encodedWord &&
            hint + fieldWord >= encodedWord)
            hint = hint + fieldWord - encodedWord;
    }
    if (hint + text.size() <= field.size() && SameText(field.data() + hint, text.data(), text.size()))
        return hint;
    const size_t first = text.empty() ? std::string_view::npos : field.find(text);
    found = first != std::string_view::npos;
    return found ? first : hint;
}

}  // namespace

void RecordOperand(RunState& state, std::string_view text, int32_t value, const ExpressionReading& reading)
{
    if (!state.RecordForTools || state.Pass == 0 || state.LineIndex >= state.SourceLineCount)
        return;
    if (state.Pass == 1 && reading.Form != ExpressionReading::TermForm::Name)
        return;
    std::string_view field = state.SourceLines.Statement(static_cast<size_t>(state.LineIndex));
    OperandRecord& record = state.Operands.emplace_back();
    record.Line = state.LineIndex;
    record.Offset = static_cast<uint32_t>(LocateInStatement(state, field, text.substr(0, reading.Length), record.Located));
    record.Value = value;
    record.Reading = reading;
    record.Pass = static_cast<uint8_t>(state.Pass);
}

static void AppendErrorRecord(RunState& state, int32_t line, std::string_view message)
{
    // A full error list just drops further errors: it can never look like a clean run.
    if (state.ErrorList.IsFull())
        return;
    state.ErrorList.Entries[++state.ErrorList.Count] = LeftAligned(line, 8).append(message);
    if (state.FirstErrorLine == -1)
        state.FirstErrorLine = line;
}

void AddError(RunState& state, int32_t line, std::string_view message)
{
    if (state.Pass == 1)
        return;
    FinishLoadingFirst(state);
    if (state.NoErrorFlag) {
        AddDiagnostic(state, Severity::Warning, line, message, {});
        if (state.RecordForTools && !state.Diagnostics.empty() && state.Diagnostics.back().Line == line) {
            Diagnostic& diagnostic = state.Diagnostics.back();
            diagnostic.Suppressed = true;
            diagnostic.Notes.push_back({-1, 0, 0, "NOERROR keeps this fatal error out of the report", -1, 0});
        }
        return;
    }
    AddDiagnostic(state, Severity::Error, line, message, {});
    AppendErrorRecord(state, line, message);
}

bool IsCapacityErrorReported(const RunState& state, std::string_view message)
{
    // A handful of entries at most, looked at without building a key: a full table is met
    // again for every byte or line that does not fit.
    for (const std::string& reported : state.ReportedCapacityErrors)
        if (reported == message)
            return true;
    return false;
}

void AddCapacityError(RunState& state, int32_t line, std::string_view message)
{
    FinishLoadingFirst(state);
    if (IsCapacityErrorReported(state, message))
        return;
    state.ReportedCapacityErrors.insert(std::string(message));
    AddDiagnostic(state, Severity::Error, line, message, {});
    AppendErrorRecord(state, line, message);
}

void AddWarning(RunState& state, int32_t line, std::string_view message)
{
    FinishLoadingFirst(state);
    if (!MakeRoom(state, state.WarningList, line, TooManyWarnings))
        return;
    AddDiagnostic(state, Severity::Warning, line, message, {});
    state.WarningList.Entries[++state.WarningList.Count] = std::to_string(line) + " " + std::string(message);
}

void AddListingLine(RunState& state, std::string_view text)
{
    AppendListingEntry(state, text, {});
}

void AddListingLineFor(RunState& state, int32_t address, const uint8_t* bytes, int byteCount, std::string_view text)
{
    char prefix[PrefixRoom];
    AppendListingEntry(state, FormatListingPrefix(prefix, state.LineIndex, address, bytes, byteCount), text);
}

std::string ListingPrefix(int32_t line, int32_t address)
{
    std::string prefix;
    AppendLeftAligned(prefix, line, 6);
    AppendHex4(prefix, address);
    return prefix.append("  ");
}

std::string OrgListingLine(int32_t line, std::string_view text)
{
    std::string listing;
    listing.reserve(ListingTextColumn + text.size());
    AppendLeftAligned(listing, line, ListingTextColumn);
    listing.resize(ListingTextColumn, ' ');
    return listing.append(text);
}
