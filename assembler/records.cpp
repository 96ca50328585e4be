#include "records.h"

#include <algorithm>

namespace {

// Room for one more entry in a list numbered from 1; reports the first overflow.
template <class T>
bool MakeRoom(RunState& state, NumberedList<T>& list, int32_t line, const char* message)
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

const char HexDigits[] = "0123456789ABCDEF";

}  // namespace

void AddSummaryLine(RunState& state, std::string_view text)
{
    if (!MakeRoom(state, state.SummaryList, state.LineIndex, TooManySummaryLines))
        return;
    state.SummaryList.Entries[++state.SummaryList.Count] = std::string(text);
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
    if (state.NoErrorFlag || state.Pass == 1)
        return;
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
    if (IsCapacityErrorReported(state, message))
        return;
    state.ReportedCapacityErrors.insert(std::string(message));
    AppendErrorRecord(state, line, message);
}

void AddWarning(RunState& state, int32_t line, std::string_view message)
{
    if (!MakeRoom(state, state.WarningList, line, TooManyWarnings))
        return;
    state.WarningList.Entries[++state.WarningList.Count] = std::to_string(line) + " " + std::string(message);
}

void AddListingLine(RunState& state, std::string_view text)
{
    if (!MakeRoom(state, state.ListingList, state.LineIndex, TooManyListingLines))
        return;
    int entry = ++state.ListingList.Count;
    state.ListingList.Entries[entry] = std::string(text);
    state.ListingLineNumbers[entry] = state.LineIndex;
}

std::string Hex2(int32_t value)
{
    return {HexDigits[(value >> 4) & 15], HexDigits[value & 15]};
}

std::string Hex4(int32_t value)
{
    return {HexDigits[(value >> 12) & 15], HexDigits[(value >> 8) & 15], HexDigits[(value >> 4) & 15],
            HexDigits[value & 15]};
}

std::string ListingPrefix(int32_t line, int32_t address)
{
    return LeftAligned(line, 6).append(Hex4(address)).append("  ");
}

std::string ListingLine(int32_t line, int32_t address, const uint8_t* bytes, int byteCount,
                        std::string_view text)
{
    std::string listing = ListingPrefix(line, address);
    for (int i = 0; i < byteCount; ++i)
        listing.append(Hex2(bytes[i])).push_back(' ');
    listing.resize(24, ' ');
    listing.append(text);
    return listing;
}

std::string OrgListingLine(int32_t line, std::string_view text)
{
    std::string listing = LeftAligned(line, 24);
    listing.resize(24, ' ');
    return listing.append(text);
}
