#include "record_arena.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include "large_blocks.h"

namespace {

// Address space is cheap: a region holds the records of a source of several hundred
// thousand lines, and a larger run opens another.
constexpr size_t RegionBytes = size_t{64} << 20;

size_t InUnits(size_t bytes)
{
    return (bytes + RecordArena::UnitBytes - 1) / RecordArena::UnitBytes * RecordArena::UnitBytes;
}

}  // namespace

void* RecordArena::Take(size_t bytes)
{
    Locked hold(*this);
    bytes = (bytes + PieceAlignment - 1) / PieceAlignment * PieceAlignment;
    if (bytes == 0)
        bytes = PieceAlignment;
    if (static_cast<size_t>(end_ - next_) < bytes)
        OpenRegion(bytes);
    char* piece = next_;
    next_ += bytes;
    if (next_ > entered_)
        Enter(next_);
    // In ordinary pages, a large run's piece is faulted in with one call rather than a
    // fault a page: it is filled as a rule (only each list's last piece is not).
    if (!lastUnitHuge_ && expected_ >= LargeRunBytes && next_ > prepared_)
        PrefaultPages(std::max(piece, prepared_), static_cast<size_t>(next_ - std::max(piece, prepared_)));
    return piece;
}

void RecordArena::OpenRegion(size_t atLeast)
{
    if (start_)
        passed_ += static_cast<size_t>(end_ - start_);
    const size_t bytes = atLeast > RegionBytes ? InUnits(atLeast) : RegionBytes;
    void* region = ReserveRecordRegion(bytes);
    if (!region)
        throw std::bad_alloc();
    regions_.push_back({static_cast<char*>(region), bytes});
    start_ = static_cast<char*>(region);
    next_ = entered_ = prepared_ = start_;
    end_ = start_ + bytes;
}

// Decides the units from entered_ up to the one that holds end - 1: huge pages for a large
// run's first unit, and for each unit that its expected pieces reach (a bound) or fill (an
// estimate).
void RecordArena::Enter(char* end)
{
    while (entered_ < end) {
        const size_t unitStart = passed_ + static_cast<size_t>(entered_ - start_);
        const bool reached = expectedKind_ == Expected::AtMost ? expected_ > unitStart : expected_ >= unitStart + UnitBytes;
        const bool huge = expected_ >= LargeRunBytes && (unitStart == 0 || reached);
        if (!CommitRecordUnits(entered_, UnitBytes, huge))
            throw std::bad_alloc();
        lastUnitHuge_ = huge;
        hugeUnits_ += huge ? 1 : 0;
        entered_ += UnitBytes;
    }
}

void RecordArena::PrepareAhead(size_t bytes)
{
    Prepare(bytes, false, SIZE_MAX);
}

bool RecordArena::PrepareNext(size_t step, size_t until)
{
    return Prepare(step, true, until);
}

// Faults in up to bytes past the pages taken (or, pastPrepared, past those faulted in
// already), never past what the run expects to take, nor past until bytes taken in all.
bool RecordArena::Prepare(size_t bytes, bool pastPrepared, size_t until)
{
    char* from = nullptr;
    char* to = nullptr;
    {
        Locked hold(*this);
        // A bound may be far above what the run takes: only an estimate is worth faulting in.
        if (!start_ || expected_ < LargeRunBytes || expectedKind_ != Expected::About)
            return false;
        const size_t taken = passed_ + static_cast<size_t>(next_ - start_);
        const size_t limit = std::min(expected_, until);
        if (taken >= limit)
            return false;
        from = std::max(prepared_, next_);
        char* const base = pastPrepared ? from : next_;
        const size_t ahead = static_cast<size_t>(base - next_);  // of the pages taken
        if (ahead >= limit - taken)
            return false;
        to = base + std::min({bytes, limit - taken - ahead, static_cast<size_t>(end_ - base)});
        if (from >= to)
            return false;
        if (to > entered_)
            Enter(to);
        prepared_ = to;
    }
    // Outside the lock, so that the pieces go on being taken meanwhile: a piece taken there
    // before its pages are in is only faulted in by its writer, as it would be anyway.
    PrefaultPages(from, static_cast<size_t>(to - from));
    return true;
}

void RecordArena::Clear()
{
    Locked hold(*this);
    for (const Region& region : regions_)
        ReleaseRecordRegion(region.Start, region.Bytes);
    regions_.clear();
    start_ = next_ = end_ = entered_ = prepared_ = nullptr;
    passed_ = 0;
    hugeUnits_ = 0;
}
