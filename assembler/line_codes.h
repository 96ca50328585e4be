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
        const size_t word = line >> 6;
        const unsigned bit = line & 63;
        const uint64_t marks = kept_[word];
        const LineCode& kept = codes_[before_[word] + static_cast<size_t>(std::popcount(marks & ((uint64_t{1} << bit) - 1)))];
        if ((marks >> bit) & 1)
            return kept;
        LineCode passedOver;  // the place of the next line kept, or of the end
        passedOver.Address = kept.Address;
        passedOver.CodeIndex = kept.CodeIndex;
        return passedOver;
    }

    // Pass 2, for lines lines: none is kept yet.
    void Begin(size_t lines)
    {
        lines_ = lines;
        ended_ = false;
        codes_.Shrink(0);
        kept_.assign(lines / 64 + 1, 0);
        before_.assign(lines / 64 + 1, 0);
    }

    // The code of line, which pass 2 assembles: lines come in order, each once.
    LineCode& Keep(size_t line)
    {
        kept_[line >> 6] |= uint64_t{1} << (line & 63);
        return codes_.emplace_back();
    }

    // The code kept last, when it is line's; else nullptr.
    LineCode* KeptFor(size_t line)
    {
        if (codes_.empty() || line >= lines_ || ((kept_[line >> 6] >> (line & 63)) & 1) == 0)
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
        for (size_t word = 0; word < kept_.size(); ++word) {
            before_[word] = static_cast<uint32_t>(count);
            count += static_cast<size_t>(std::popcount(kept_[word]));
        }
        ended_ = true;
    }

private:
    RecordList<LineCode, 12> codes_;   // the lines kept in order, then the end
    std::vector<uint64_t> kept_;       // a bit a line: its code is kept
    std::vector<uint32_t> before_;     // for each 64 lines, the codes kept before them
    size_t lines_ = 0;
    bool ended_ = false;
};
