// quillo-test: assembles one source in memory and runs the tests written in its comments.
#pragma once

#include <ostream>
#include <string>
#include <vector>

inline constexpr int TestsPassed = 0;
inline constexpr int TestsFailed = 1;   // a test failed, or a test directive could not be read
inline constexpr int NothingTested = 2; // no source, fatal errors, no test, an output not written

// The whole program for its arguments (without element 0); returns the exit status.
int RunTestRunner(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);
