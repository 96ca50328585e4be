#include "data_directives.h"

#include <algorithm>

#include "code_buffer.h"
#include "expressions.h"
#include "file_access.h"
#include "hex_text.h"
#include "records.h"

std::string TrimSpaces(std::string_view text)
{
    size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    size_t last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

namespace {

std::string_view DropLeading(std::string_view text, char c)
{
    while (!text.empty() && text.front() == c)
        text.remove_prefix(1);
    return text;
}

std::string_view DropTrailing(std::string_view text, char c)
{
    while (!text.empty() && text.back() == c)
        text.remove_suffix(1);
    return text;
}

}  // namespace

std::string StripQuotes(std::string_view text)
{
    std::string trimmed = TrimSpaces(text);
    std::string_view rest = trimmed;
    rest = DropLeading(rest, '\'');
    rest = DropLeading(rest, '"');
    rest = DropTrailing(rest, '"');
    rest = DropTrailing(rest, '\'');
    return std::string(rest);
}

std::string StripDoubleQuotes(std::string_view text)
{
    return std::string(DropTrailing(DropLeading(text, '"'), '"'));
}

namespace {

// The items of an argument list, one at a time: the texts between the commas, the
// last one running to the end. The list is read as if a blank followed it, so that a
// trailing comma gives one more, empty, item, and an empty list one empty item. next
// is where the next item begins, 0 at first; false when no item is left.
bool NextItem(std::string_view argument, size_t& next, std::string_view& item)
{
    if (next > argument.size())
        return false;
    size_t end = std::min(argument.find(',', next), argument.size());
    item = argument.substr(next, end - next);
    next = end + 1;
    return true;
}

// Listing lines are made in pass 2, and formatted only while the listing can
// still take them (a large INCBIN would otherwise format lines for nothing).
bool ListingWanted(const RunState& state)
{
    return state.Pass == 2 &&
           !(state.ListingList.IsFull() && IsCapacityErrorReported(state, TooManyListingLines));
}

void ListByte(RunState& state, int32_t address, int32_t value)
{
    if (!ListingWanted(state))
        return;
    uint8_t byte = static_cast<uint8_t>(value & 0xFF);
    AddListingLineFor(state, address, &byte, 1, "DB " + Hex2(value) + "H");
}

// Stores a 16-bit value high byte first, advances the counters, lists it.
void EmitWord(RunState& state, int32_t value)
{
    const int32_t address = state.LocationCounter;
    const uint8_t bytes[2] = {static_cast<uint8_t>((value >> 8) & 0xFF), static_cast<uint8_t>(value & 0xFF)};
    StoreCodeByte(state, state.CodeIndex, bytes[0]);
    StoreCodeByte(state, state.CodeIndex + 1, bytes[1]);
    AdvanceCounters(state, 2);
    if (ListingWanted(state))
        AddListingLineFor(state, address, bytes, 2, "DW " + Hex4(value) + "H");
}

}  // namespace

void AssembleDefm(RunState& state, std::string_view argument)
{
    // The first and last characters are delimiters, whatever they are.
    std::string_view string = argument.size() > 2 ? argument.substr(1, argument.size() - 2) : std::string_view();
    if (ListingWanted(state)) {
        std::string text = "DB '";
        text.append(string).push_back('\'');
        AddListingLineFor(state, state.LocationCounter, nullptr, 0, text);
    }
    for (char c : string)
        EmitByte(state, static_cast<uint8_t>(c));
}

void AssembleDefs(RunState& state, std::string_view argument)
{
    size_t next = 0;
    std::string_view first;
    NextItem(argument, next, first);
    int32_t count = EvaluateOperand(state, first);
    if (ListingWanted(state))
        AddListingLineFor(state, state.LocationCounter, nullptr, 0, "DS " + Hex4(count) + "H");
    // Nothing is stored: the reserved entries keep what they hold.
    AdvanceCounters(state, count);
}

void AssembleDefb(RunState& state, std::string_view argument)
{
    size_t next = 0;
    std::string_view item;
    while (NextItem(argument, next, item)) {
        int32_t value = EvaluateOperand(state, item);
        int32_t address = state.LocationCounter;
        EmitByte(state, value);
        ListByte(state, address, value);
    }
}

void AssembleDefw(RunState& state, std::string_view argument)
{
    size_t next = 0;
    std::string_view item;
    while (NextItem(argument, next, item)) {
        int32_t value = EvaluateOperand(state, item);
        EmitWord(state, value);
    }
}

void AssembleAdd16(RunState& state, std::string_view argument)
{
    size_t next = 0;
    std::string_view item;
    NextItem(argument, next, item);
    int32_t first = EvaluateOperand(state, item);
    int32_t last = NextItem(argument, next, item) ? EvaluateOperand(state, item) : 0;
    // Positions in the code buffer, not addresses; only those inside it count.
    EmitWord(state, SumCodeBytes(state, first, last));
}

void AssembleIncbin(RunState& state, std::string_view argument)
{
    // A byte past these is neither stored nor listed: the buffer and the listing are full by then.
    constexpr uint64_t UsableBytes = CodeBufferEntries + ListingListEntries;
    // A relative name is found from the working folder, the program's own.
    std::string name = StripQuotes(argument);
    FileContents file = state.Files->ReadFileStart(name, UsableBytes, INT64_MAX);
    if (state.RecordForTools && state.Pass == 2) {
        std::string path = state.Files->ResolveSourcePath(name);
        if (std::find(state.IncbinFiles.begin(), state.IncbinFiles.end(), path) == state.IncbinFiles.end())
            state.IncbinFiles.push_back(std::move(path));
    }
    if (file.Status == FileStatus::Missing) {
        AddError(state, state.LineIndex, "file not found: " + name);
        return;
    }
    if (file.Status != FileStatus::Ok) {
        AddError(state, state.LineIndex, "file not readable: " + name);
        return;
    }
    for (char c : file.Bytes) {
        int32_t address = state.LocationCounter;
        EmitByte(state, static_cast<uint8_t>(c));
        ListByte(state, address, static_cast<uint8_t>(c));
    }
    // The bytes left unread only move the counters on, as emitting them would.
    AdvanceCounters(state, static_cast<int64_t>(file.Size - file.Bytes.size()));
}

void SetPadSize(RunState& state, std::string_view argument)
{
    state.PadSize = EvaluateOperand(state, argument);
}

void SetOutputExtension(RunState& state, std::string_view argument)
{
    std::string extension = StripQuotes(argument);
    if (!extension.empty() && extension[0] == '.')
        state.OutputExtension = extension;
}
