#include <cstdio>

#include "launcher.h"

int main(int argc, char** argv)
{
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    // The error output flushes the account first, so that the two keep their order in one window.
    TextOut out(stdout);
    TextOut err(stderr, stdout);
    return RunLauncher(arguments, out, err);
}
