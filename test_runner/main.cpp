/*
 * Passes the command-line arguments after element 0 to RunTestRunner and returns its result as the
 * exit status.
 */
#include <iostream>

#include "test_runner.h"

int main(int argc, char** argv)
{
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    return RunTestRunner(arguments, std::cout, std::cerr);
}
