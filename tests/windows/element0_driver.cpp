// Starts a program the way a launcher does, with a chosen element 0, for the tests that run
// the Windows builds under wine. Each wine process takes about a second to start, so one
// driver run starts the program once for every element 0 it is given.
//
// Usage: element0_driver PROGRAM FOLDER ELEMENT0...
// Makes FOLDER the current folder (the program starts there), then runs PROGRAM for each
// ELEMENT0 in turn through the project's one CreateProcess call (RunProcess). Prints a line for each run
// that did not end with status 0; exit status 0 when every run did, 1 otherwise, 2 on misuse.
#include <windows.h>

#include <cstdio>

#include "process.h"

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fputs("usage: element0_driver PROGRAM FOLDER ELEMENT0...\n", stderr);
        return 2;
    }
    if (!SetCurrentDirectoryA(argv[2])) {
        std::fprintf(stderr, "element0_driver: cannot enter %s\n", argv[2]);
        return 2;
    }
    int failures = 0;
    for (int i = 3; i < argc; ++i) {
        ProcessResult result = RunProcess({argv[1], {argv[i]}});
        if (result.Outcome == ProcessOutcome::Finished && result.Status == 0)
            continue;
        ++failures;
        if (result.Outcome == ProcessOutcome::Finished)
            std::printf("%s: exit status %d\n", argv[i], result.Status);
        else
            std::printf("%s: %s\n", argv[i], result.Problem.c_str());
    }
    std::fflush(stdout);
    return failures == 0 ? 0 : 1;
}
