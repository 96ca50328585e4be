// The cassette image: leader, header, code, padding and checksum trailer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "run_state.h"

// Sum of CodeBuffer[0..65535] into CodeChecksum.
void ComputeCodeChecksum(RunState& state);

// The whole image as bytes.
std::vector<uint8_t> BuildCassetteImage(const RunState& state);

// Gives OutputPath the image extension and writes the image there.
// False when the file could not be written.
bool WriteCassetteImage(RunState& state);
