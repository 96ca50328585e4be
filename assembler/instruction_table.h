// The 1792 instruction templates: seven pages of 256 opcodes.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "run_state.h"

// Fills rows 1..1792 of the table and its lookup index.
void LoadInstructionTable(RunState& state);

// The first row, in row order, whose template equals text exactly; 0 when none.
int FindTemplate(const RunState& state, std::string_view text);

inline int PageOfRow(int row) { return (row - 1) / 256; }
inline int OpcodeOfRow(int row) { return (row - 1) % 256; }

// The prefix bytes in front of each page's opcodes, by page: none, CB, DD, ED, FD, DD CB, FD CB.
struct PagePrefix {
    int Count;
    std::array<uint8_t, 2> Bytes;
};
inline constexpr std::array<PagePrefix, 7> PagePrefixes = {{
    {0, {}}, {1, {0xCB}}, {1, {0xDD}}, {1, {0xED}}, {1, {0xFD}}, {2, {0xDD, 0xCB}}, {2, {0xFD, 0xCB}}}};

// The DD CB and FD CB pages, the last two.
inline constexpr int FirstIndexedBitPage = 5;
