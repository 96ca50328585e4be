#include "cassette_image.h"

#include <algorithm>

#include "code_buffer.h"
#include "file_access.h"
#include "paths.h"
#include "wrapping_sum.h"

namespace {

constexpr int LeaderLength = 128;
constexpr uint8_t LeaderByte = 0x80;
constexpr int SyncLength = 5;
constexpr uint8_t SyncByte = 0xFE;
constexpr uint8_t FileTypeByte = 0xF1;
constexpr size_t ProgramNameLength = 16;
constexpr int TrailerZeroCount = 20;
constexpr int ChecksumEntries = 65536;

// The image stores its 16-bit fields high byte first, split by a division that
// truncates toward zero: -1 gives 00H FFH, not FFH FFH.
void AppendHighLow(std::vector<uint8_t>& image, int32_t value)
{
    int32_t high = value / 256;
    int32_t low = value - high * 256;
    image.push_back(static_cast<uint8_t>(high & 0xFF));
    image.push_back(static_cast<uint8_t>(low & 0xFF));
}

}  // namespace

void ComputeCodeChecksum(RunState& state)
{
    state.CodeChecksum = SumCodeBytes(state, 0, ChecksumEntries - 1);
}

std::vector<uint8_t> BuildCassetteImage(const RunState& state)
{
    std::vector<uint8_t> image;
    image.insert(image.end(), LeaderLength, LeaderByte);
    image.insert(image.end(), SyncLength, SyncByte);
    image.push_back(FileTypeByte);
    std::string_view name = state.ProgramName;
    for (char c : name.substr(0, ProgramNameLength))
        image.push_back(static_cast<uint8_t>(c));
    image.push_back(0x00);
    AppendHighLow(image, state.OriginAddress);
    AppendHighLow(image, WrappingSum(state.OriginAddress, state.EmittedSize));

    // The data field runs one entry past the code. Taking the size's low 16 bits
    // keeps a negative size (a negative DEFS) inside the buffer.
    int32_t last = state.EmittedSize & 0xFFFF;
    int32_t dataLength = last + 1;
    // Only the bytes written are copied: the rest of the field is 0.
    const std::vector<uint8_t>& code = state.CodeBuffer.Written();
    size_t copied = std::min(code.size(), static_cast<size_t>(dataLength));
    image.insert(image.end(), code.begin(), code.begin() + static_cast<std::ptrdiff_t>(copied));
    image.insert(image.end(), static_cast<size_t>(dataLength) - copied, 0x00);

    if (state.PadSize > 0 && dataLength % state.PadSize != 0)
        image.insert(image.end(), state.PadSize - dataLength % state.PadSize, 0x00);

    AppendHighLow(image, state.CodeChecksum);
    image.insert(image.end(), TrailerZeroCount, 0x00);
    return image;
}

bool WriteCassetteImage(RunState& state)
{
    // Left alone when it has its extension already: the report may be reading it meanwhile.
    if (std::string path = ReplaceExtension(state.OutputPath, state.OutputExtension); path != state.OutputPath)
        state.OutputPath = std::move(path);
    std::vector<uint8_t> image = BuildCassetteImage(state);
    // A failed write leaves no file; quillo has no channel to report it, its callers may.
    return state.Files->WriteFileReplacing(state.OutputPath,
                       std::string_view(reinterpret_cast<const char*>(image.data()), image.size()));
}
