// quillo-test on a thousand small tests: a source whose every test calls an 8-bit multiply
// (a few hundred T-states each), assembled and run whole, timed as a person runs it.
//
//   quillo_bench_tests --quillo-test PATH [--tests N] [--runs N] [--keep]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "process.h"

namespace {

namespace fs = std::filesystem;

// Zero-padded upper-case hex: digits is a minimum width, so Hex(11, 2) gives 0B and a larger value
// is not cut.
std::string Hex(int value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// N tests of MUL8 (HL = A * E) with different bytes, each checking the product and a cycle budget.
std::string TestSource(int tests)
{
    std::string text = "        ORG 8000\n";
    for (int i = 0; i < tests; ++i) {
        // Both factors are odd, so a and e each run through all 256 byte values before the pair
        // repeats at test 256. Test 0 has 11 and 3, test 1 has 48 and 104.
        const int a = (i * 37 + 11) & 0xFF;
        const int e = (i * 101 + 3) & 0xFF;
        // The extra 0 before each hex value keeps one such as FF starting with a digit. Test 0
        // expects HL=00021, as 11 * 3 is 33; the largest product, 255 * 255, still fits four
        // digits.
        text += ";@test multiplies " + std::to_string(i) + "\n;@given A=0" + Hex(a, 2) + " E=0" + Hex(e, 2) +
                "\n;@expect HL=0" + Hex(a * e, 4) + " D=0\n;@cycles <= 500\nT" + std::to_string(i) +
                ":  CALL MUL8\n        RET\n";
    }
    // Shift and add from the top bit of A: each pass doubles HL, RLA moves the next bit into
    // carry, and DE is added when it is set. D must be 0 so that DE equals E. Eight passes that
    // all add take 424 T-states with the test's CALL and RET, within the budget of 500.
    text += "MUL8:   LD HL,0\n"
            "        LD D,0\n"
            "        LD B,8\n"
            ".LOOP:  ADD HL,HL\n"
            "        RLA\n"
            "        JR NC,MUL8.SKIP\n"
            "        ADD HL,DE\n"
            ".SKIP:  DJNZ MUL8.LOOP\n"
            "        RET\n";
    return text;
}

// Sorts its own copy, so the caller's run order stays. Values must not be empty; main ensures this
// by refusing fewer than one run.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

int Usage()
{
    std::fprintf(stderr, "usage: quillo_bench_tests --quillo-test PATH [--tests N] [--runs N] [--keep]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string program;
    int tests = 1000, runs = 9;
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--quillo-test" && i + 1 < argc)
            program = argv[++i];
        else if (argument == "--tests" && i + 1 < argc)
            tests = std::atoi(argv[++i]);
        else if (argument == "--runs" && i + 1 < argc)
            runs = std::atoi(argv[++i]);
        else if (argument == "--keep")
            keep = true;
        else
            return Usage();
    }
    // atoi gives 0 for text that is no number, so that is refused here too.
    if (program.empty() || tests < 1 || runs < 1)
        return Usage();

    const fs::path folder = fs::temp_directory_path() / ("quillo-bench-tests-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const std::string source = (folder / "tests.asm").string();
    // The temporary stream closes at the end of this statement, so the source is flushed before
    // the first run reads it.
    std::ofstream(source, std::ios::binary) << TestSource(tests);

    std::vector<double> wall, cpu, peak;
    std::string summary;
    for (int run = 0; run < runs; ++run) {
        ProcessRequest request(program, {program, source});
        request.OutputFile = (folder / "out.txt").string();
        request.ErrorFile = (folder / "err.txt").string();
        const auto started = std::chrono::steady_clock::now();
        ProcessResult result = RunProcess(request);
        const auto ended = std::chrono::steady_clock::now();
        std::ifstream out(request.OutputFile);
        std::getline(out, summary);
        // One failed run ends the benchmark, so the medians cover successful runs only.
        if (result.Outcome != ProcessOutcome::Finished || result.Status != 0) {
            std::fprintf(stderr, "quillo-test ended with status %d: %s\n", result.Status, summary.c_str());
            return 1;
        }
        wall.push_back(std::chrono::duration<double, std::milli>(ended - started).count());
        cpu.push_back(result.Usage.CpuMilliseconds);
        peak.push_back(result.Usage.PeakKibibytes / 1024.0);
    }
    std::printf("quillo-test, %d tests of an 8-bit multiply (%s), median of %d runs:\n", tests, summary.c_str(), runs);
    std::printf("  wall %.1f ms, cpu %.1f ms, peak %.1f MiB\n", Median(wall), Median(cpu), Median(peak));
    if (keep)
        std::printf("  source kept in %s\n", source.c_str());
    else
        fs::remove_all(folder);
    return 0;
}
