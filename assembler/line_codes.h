// Where each line's bytes went in pass 2, for the tools. Pass 2 keeps a LineCode for each
// line it assembles; a line it passes over as blank (or a comment alone) moves no counter
// and emits nothing, so its code is the place of the next line kept, or of the end, with
// no bytes. Most lines of a source are such lines: keeping a code only for the others
// halves what the store takes. The lines kept are marked a bit a line, with the count of
// those before each run of 64, so that any line's code is found in a few steps.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "diagnostics.h"
#include "record_arena.h"

class LineCodeStore {
public:
    explicit LineCodeStore(RecordArena& arena) : codes_(arena) {}

    // The lines covered: the loaded lines once pass 2 has ended, 0 before.
    size_t size() const { return ended_ ? lines_ : 0; }
    bool empty() const { return size() == 0; }

    // The code of line, which must be below size().
    LineCode operator[](size_t line) const
    {
        const Run& run = runs_[line >> 6];
        const unsigned bit = line & 63;
        const LineCode& kept = codes_[run.Before + static_cast<size_t>(std::popcount(run.Kept & ((uint64_t{1} << bit) - 1)))];
        if ((run.Kept >> bit) & 1)
            return kept;
        return PassedOver(kept);
    }

    // The codes of lines read in increasing order, each found from the one read before
    // instead of counted afresh.
    class Walk {
    public:
        explicit Walk(const LineCodeStore& store) : store_(store) {}

        // line must not be below the one read last.
        LineCode operator[](size_t line)
        {
            // The codes kept from next_ up to line come before line's.
            while (next_ < line) {
                const size_t run = next_ >> 6;
                const unsigned from = next_ & 63;
                const unsigned to = run == (line >> 6) ? static_cast<unsigned>(line & 63) : 64;
                const uint64_t marks = store_.runs_[run].Kept >> from;
                const uint64_t span = to - from == 64 ? ~uint64_t{0} : (uint64_t{1} << (to - from)) - 1;
                entry_ += static_cast<size_t>(std::popcount(marks & span));
                next_ += to - from;
            }
            const LineCode& at = store_.codes_[entry_];
            if ((store_.runs_[line >> 6].Kept >> (line & 63)) & 1) {
                next_ = line + 1;
                ++entry_;
                return at;
            }
            return PassedOver(at);
        }

    private:
        const LineCodeStore& store_;
        size_t next_ = 0;   // the first line not counted yet
        size_t entry_ = 0;  // the code of the first line kept from next_ on
    };

    // Pass 2, for lines lines, of which about kept are to be kept: none is yet. Their room
    // is taken at once, rather than a slot at a time as pass 2 goes.
    void Begin(size_t lines, size_t kept)
    {
        lines_ = lines;
        ended_ = false;
        codes_.Shrink(0);
        codes_.Reserve(kept + 1);
        runs_.assign(lines / 64 + 1, Run{});
    }

    // The code of line, which pass 2 assembles: lines come in order, each once.
    LineCode& Keep(size_t line)
    {
        runs_[line >> 6].Kept |= uint64_t{1} << (line & 63);
        return codes_.emplace_back();
    }

    // The code kept last, when it is line's; else nullptr.
    LineCode* KeptFor(size_t line)
    {
        if (codes_.empty() || line >= lines_ || ((runs_[line >> 6].Kept >> (line & 63)) & 1) == 0)
            return nullptr;
        return &codes_.back();
    }

    // Pass 2 has ended with the counters at address and codeIndex: the place of the lines
    // after the last one kept.
    void End(uint16_t address, uint32_t codeIndex)
    {
        LineCode& end = codes_.emplace_back();
        end.Address = address;
        end.CodeIndex = codeIndex;
        size_t count = 0;
        for (Run& run : runs_) {
            run.Before = static_cast<uint32_t>(count);
            count += static_cast<size_t>(std::popcount(run.Kept));
        }
        ended_ = true;
    }

private:
    // A line passed over stands where the next line kept begins, or the end.
    static LineCode PassedOver(const LineCode& next)
    {
        LineCode code;
        code.Address = next.Address;
        code.CodeIndex = next.CodeIndex;
        return code;
    }

    // 64 lines: a bit a line whose code is kept, and the codes kept before them.
    struct Run {
        uint64_t Kept = 0;
        uint32_t Before = 0;
    };
    RecordList<LineCode, 12> codes_;  // the lines kept in order, then the end
    std::vector<Run> runs_;
    size_t lines_ = 0;
    bool ended_ = false;
};
