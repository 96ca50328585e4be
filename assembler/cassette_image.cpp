#include "cassette_image.h"

// Placeholder until the image writer lands.
void ComputeCodeChecksum(RunState&) {}
std::vector<uint8_t> BuildCassetteImage(const RunState&) { return {}; }
std::string ReplaceExtension(std::string_view path, std::string_view extension)
{
    return std::string(path) + std::string(extension);
}
void WriteCassetteImage(RunState&) {}
