#include "cassette_image.h"

#include <algorithm>

#include "file_access.h"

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

// 32-bit sum that wraps instead of overflowing.
int32_t WrappingSum(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

}  // namespace

void ComputeCodeChecksum(RunState& state)
{
    // The bytes never written are 0 and add nothing.
    const std::vector<uint8_t>& code = state.CodeBuffer.Written();
    size_t summed = std::min(code.size(), size_t{ChecksumEntries});
    uint32_t sum = 0;
    for (size_t i = 0; i < summed; ++i)
        sum += code[i];
    state.CodeChecksum = static_cast<int32_t>(sum);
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

std::string ReplaceExtension(std::string_view path, std::string_view extension)
{
    size_t dot = path.rfind('.');
    if (dot != std::string_view::npos && path.find_first_of("\\/", dot) == std::string_view::npos)
        path = path.substr(0, dot);
    return std::string(path).append(extension);
}

void WriteCassetteImage(RunState& state)
{
    state.OutputPath = ReplaceExtension(state.OutputPath, state.OutputExtension);
    std::vector<uint8_t> image = BuildCassetteImage(state);
    // A failed write leaves no file and is not reported: the run has no channel for it.
    state.Files->WriteFileReplacing(state.OutputPath,
                       std::string_view(reinterpret_cast<const char*>(image.data()), image.size()));
}
