// Checking a cassette image field by field, and taking its code out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "run_options.h"
#include "text_out.h"

struct ImageInspection {
    bool Sound = false;
    std::string Field;    // the first field found wrong ("leader", "checksum", ...); empty when sound
    std::string Problem;  // what is wrong with it

    // What could be read, in the order of the layout.
    bool HeaderRead = false;  // name, start and end
    std::string Name;
    int32_t Start = 0;
    int32_t End = 0;
    int32_t Size = 0;  // S: end - start modulo 65536, the code bytes the data field carries
    bool LayoutRead = false;  // padding and trailer placed: the file is long enough for them
    int64_t Padding = 0;
    int32_t Checksum = 0;  // the trailer's field
    int32_t CodeSum = 0;   // 16-bit sum of the data field
    bool FromFailedRun = false;  // checksum 0000 over code that sums to more: the run had fatal errors
    std::string Code;      // the S code bytes, without the byte past them
};

// Checks every field of image; never reads outside it.
ImageInspection InspectImage(std::string_view image);

// --inspect: shows the fields of options.InspectImage on out, the problem on err, and writes
// --bin and --hex from a sound image. Relative names are taken from the current folder.
// Exit status: 0 sound, 1 damaged or cut short, 2 unreadable or an output not written.
int RunInspect(const RunOptions& options, TextOut& out, TextOut& err);
