// Runs one assembly in this process: quillo_bench_run SOURCE. The same as starting
// quillo with element 0 "@" + SOURCE, but usable under a profiler, which sets
// element 0 itself. The working folder is left as it is.
#include <cstdio>
#include <string>

#include "startup.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s SOURCE\n", argv[0]);
        return 2;
    }
    return RunQuillo(std::string("@") + argv[1]);
}
