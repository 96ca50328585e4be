// The generic tables of the run state: fixed capacities, entries that come into being
// as they are written, texts kept end to end. They know nothing of the assembler.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "large_blocks.h"
#include "progress_count.h"
#include "record_arena.h"

// A table of a fixed number of entries. Entries come into being as they are written,
// so that a run pays only for the entries it fills: making a table allocates nothing,
// and an entry not yet written reads as empty (a blank string, 0). The storage grows
// by doubling, never past the capacity, so references to entries last only until the
// next entry past the highest is written. Nothing is stored past the last entry:
// callers check the capacity first, and a faulty index beyond it is given a spare
// entry instead of memory outside the table.
template <class T>
class FixedTable {
public:
    explicit FixedTable(int entries) : entries_(entries) {}

    size_t size() const { return static_cast<size_t>(entries_); }

    // Room for the first entries entries (at most the capacity), for a caller that knows
    // how many it will write.
    void Reserve(size_t entries) { filled_.reserve(std::min(LargeReservation<T>(entries), size())); }

    T& operator[](size_t index)
    {
        if (index >= filled_.size()) {
            if (index >= size())
                return spare_ = T();
            if (index >= filled_.capacity())
                filled_.reserve(std::min(std::max({index + 1, 2 * filled_.capacity(), size_t{16}}), size()));
            filled_.resize(index + 1);
        }
        return filled_[index];
    }
    const T& operator[](size_t index) const { return index < filled_.size() ? filled_[index] : empty_; }

    // The entries from 0 up to the highest one written.
    typename LargeVector<T>::const_iterator begin() const { return filled_.begin(); }
    typename LargeVector<T>::const_iterator end() const { return filled_.end(); }

private:
    int entries_;
    LargeVector<T> filled_;  // entries 0 .. highest written
    T spare_{};
    T empty_{};  // what an entry not yet written reads as
};

// The loaded source lines, numbered from 0, kept end to end in the run's arena instead of
// one allocation each, beside the tools' records when the run keeps them, so that they share
// pages. Most lines have a blank label field: of those only the statement is kept, and a
// blank line takes no text at all. The loader stores each line once, and again only where
// an include file's first line takes the place of its INCLUDE line; a line never moves.
//
// The loading may go on beside pass 1, on a thread of its own: it stores the lines and
// publishes how many are loaded (Publish), and pass 1 waits for each line it takes
// (AwaitLine). A line published is read through slot directories that never move, without
// a field that the loader writes as it stores, so the two threads share nothing but the
// count.
class SourceLineStore {
public:
    static constexpr size_t FieldWidth = 40;  // the label field, columns 1 to 40

    SourceLineStore(RecordArena& arena, int entries) : entries_(entries), lines_(arena)
    {
        lines_.Spans.ReserveSlots((static_cast<size_t>(entries) >> SpanShift) + 1);
        lines_.Text.ReserveSlots((size_t{StatementOnly} >> TextShift) + 4);
        spanSlots_ = lines_.Spans.SlotDirectory();
        textSlots_ = lines_.Text.SlotDirectory();
    }
    SourceLineStore(const SourceLineStore&) = delete;
    SourceLineStore& operator=(const SourceLineStore&) = delete;

    size_t size() const { return static_cast<size_t>(entries_); }

    // Columns 1 to 40 (fewer when the line is shorter).
    std::string_view LabelField(size_t index) const
    {
        const Span span = SpanOf(index);
        return span.Length & StatementOnly ? BlankField : Stored(span).substr(0, FieldWidth);
    }

    // Column 41 to the end.
    std::string_view Statement(size_t index) const
    {
        const Span span = SpanOf(index);
        std::string_view stored = Stored(span);
        return span.Length & StatementOnly ? stored : stored.substr(std::min(stored.size(), FieldWidth));
    }

    // True when columns 1 to 40 hold only blanks.
    bool LabelFieldBlank(size_t index) const
    {
        if (SpanOf(index).Length & StatementOnly)
            return true;
        const std::string_view field = LabelField(index);
        return field.find_first_not_of(' ') == std::string_view::npos;
    }

    // True when the line is all blanks, or was never stored.
    bool IsBlank(size_t index) const { return (SpanOf(index).Length & ~StatementOnly) == 0; }

    // The whole line, label field and statement.
    std::string Line(size_t index) const
    {
        return std::string(LabelField(index)).append(Statement(index));
    }

    // Nothing is stored for an index beyond the capacity, nor past 2 GiB of text.
    void Store(size_t index, std::string_view line)
    {
        if (index >= size())
            return;
        uint32_t flag = 0;
        if (line.substr(0, FieldWidth) == BlankField) {
            line.remove_prefix(FieldWidth);
            flag = StatementOnly;
        }
        if (TextBytes() + line.size() >= StatementOnly)
            return;
        const Span span{static_cast<uint32_t>(Append(line)), static_cast<uint32_t>(line.size()) | flag};
        while (lines_.Spans.size() < index)
            lines_.Spans.emplace_back();
        if (lines_.Spans.size() == index)
            lines_.Spans.push_back(span);
        else
            lines_.Spans[index] = span;
    }

    // Bytes of text held by the lines stored.
    size_t TextBytes() const { return lines_.Text.size(); }

    // Forgets every line, for a new loading; the arena keeps their memory.
    void Clear()
    {
        lines_.Spans.Forget();
        lines_.Text.Forget();
        loaded_.Restart();
        loaded_.Finish();
    }

    // The loader's side: loading begins, lines 0 .. count - 1 are stored, loading has ended.
    void BeginLoading() { loaded_.Restart(); }
    void Publish(int count) { loaded_.Raise(count); }
    int Published() const { return loaded_.Count(); }
    void EndLoading(int count)
    {
        loaded_.Raise(count);
        loaded_.Finish();
    }

    // The passes' side: waits until line index is loaded or loading has ended, and gives
    // the lines loaded then.
    int AwaitLine(int index) const { return loaded_.WaitPast(index); }
    // Waits until loading has ended.
    void AwaitEnd() const { loaded_.WaitPast(std::numeric_limits<int>::max()); }

private:
    static constexpr uint32_t StatementOnly = 0x80000000u;  // in Length: the label field is blank
    static constexpr std::string_view BlankField = "                                        ";  // 40 blanks
    static constexpr unsigned SpanShift = 13;
    static constexpr unsigned TextShift = 16;

    struct Span {
        uint32_t Offset = 0;
        uint32_t Length = 0;  // with StatementOnly
    };
    struct Lists {
        explicit Lists(RecordArena& arena) : Spans(arena), Text(arena) {}
        RecordList<Span, SpanShift> Spans;
        RecordList<char, TextShift> Text;  // each line's text in one piece
    };

    Span SpanOf(size_t index) const
    {
        // A published line is read without the list's length, which the loader writes.
        if (index < static_cast<size_t>(loaded_.Count()) || index < lines_.Spans.size())
            return spanSlots_[index >> SpanShift][index & ((size_t{1} << SpanShift) - 1)];
        return Span{};
    }

    std::string_view Stored(const Span& span) const
    {
        const size_t length = span.Length & ~StatementOnly;
        if (length == 0)
            return std::string_view();
        const char* slot = textSlots_[span.Offset >> TextShift];
        return std::string_view(slot + (span.Offset & ((uint32_t{1} << TextShift) - 1)), length);
    }

    // Where the text went.
    size_t Append(std::string_view text)
    {
        size_t offset = 0;
        if (!text.empty())
            std::memcpy(lines_.Text.AppendGroup(text.size(), offset), text.data(), text.size());
        return offset;
    }

    // Read by both threads, written only here and at construction.
    int entries_;
    Span* const* spanSlots_ = nullptr;
    char* const* textSlots_ = nullptr;
    alignas(64) ProgressCount loaded_;
    // Written by the loader as it stores.
    alignas(64) Lists lines_;
};

// A table of texts kept end to end in one block instead of one allocation each, for
// the long lists of short lines; the text grows as it is stored. An entry not yet
// written reads as empty; an entry written again leaves its old text unused.
class TextTable {
public:
    explicit TextTable(int entries) : spans_(entries) {}

    size_t size() const { return spans_.size(); }

    std::string_view operator[](size_t index) const
    {
        const Span& span = spans_[index];
        return std::string_view(text_).substr(span.Offset, span.Length);
    }

    // Room for entries entries (at most the capacity) and bytes of text, so that they are
    // stored without moving.
    void Reserve(size_t entries, size_t bytes)
    {
        spans_.Reserve(entries);
        text_.reserve(bytes);
    }

    // Stores first followed by second. Nothing is stored for an index beyond the
    // capacity, nor past 4 GiB of text.
    void Store(size_t index, std::string_view first, std::string_view second = {})
    {
        size_t length = first.size() + second.size();
        if (index >= size() || text_.size() + length > UINT32_MAX)
            return;
        spans_[index] = {static_cast<uint32_t>(text_.size()), static_cast<uint32_t>(length)};
        text_.append(first).append(second);
    }

private:
    struct Span {
        uint32_t Offset = 0;
        uint32_t Length = 0;
    };
    FixedTable<Span> spans_;
    LargeText text_;  // the texts stored, one after the other
};

// A byte buffer of a fixed size in which a byte never written reads as 0. The storage
// grows, by doubling, to cover the highest byte written through operator[], so that a
// run that emits a few bytes touches a few pages. The iterators and data() stand for the
// whole buffer: taking them makes the storage cover every byte (the contents read the
// same, which is why the const ones may do it too).
class ZeroedBytes {
public:
    explicit ZeroedBytes(size_t size) : size_(size) {}

    size_t size() const { return size_; }

    // A faulty index beyond the size is given a spare byte instead of memory outside.
    uint8_t& operator[](size_t index)
    {
        if (index >= size_)
            return spare_ = 0;
        Cover(index + 1);
        return bytes_[index];
    }
    uint8_t operator[](size_t index) const { return index < bytes_.size() ? bytes_[index] : 0; }

    uint8_t* data() { return Whole(); }
    const uint8_t* data() const { return Whole(); }
    uint8_t* begin() { return Whole(); }
    uint8_t* end() { return Whole() + size_; }
    const uint8_t* begin() const { return Whole(); }
    const uint8_t* end() const { return Whole() + size_; }

    // The bytes from the first up to the highest written; all beyond read as 0.
    const std::vector<uint8_t>& Written() const { return bytes_; }

private:
    void Cover(size_t count) const
    {
        if (count <= bytes_.size())
            return;
        if (count > bytes_.capacity())
            bytes_.reserve(std::min(std::max({count, 2 * bytes_.capacity(), size_t{4096}}), size_));
        bytes_.resize(count);
    }
    uint8_t* Whole() const
    {
        Cover(size_);
        return bytes_.data();
    }

    size_t size_;
    mutable std::vector<uint8_t> bytes_;  // bytes 0 .. highest written
    uint8_t spare_ = 0;
};

// A list numbered from 1: Count is the number of the last filled entry.
template <class Table>
struct NumberedTable {
    Table Entries;  // entry 0 is never filled
    int Count = 0;  // filled entries, 1..Count

    explicit NumberedTable(int entries) : Entries(entries) {}
    int Capacity() const { return static_cast<int>(Entries.size()) - 1; }
    bool IsFull() const { return Count >= Capacity(); }
};
template <class T>
using NumberedList = NumberedTable<FixedTable<T>>;

// FNV-1a, folded, for the hash slots of the tables: their keys are short texts, for
// which this is cheaper than the library's hash.
inline size_t HashText(std::string_view text)
{
    uint64_t hash = 0xCBF29CE484222325ull;
    for (char c : text)
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
    return static_cast<size_t>(hash ^ (hash >> 29));
}
