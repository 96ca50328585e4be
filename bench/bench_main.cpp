// The benchmark: generates large sources into a temporary folder (with
// quillo_bench_source, found beside this program), times whole runs of quillo
// on them (and of pasmo, where it is installed, on the same sources), and prints wall
// time, CPU time and peak memory, each the median of several runs.
//
//   quillo_bench --quillo PATH [--quillo-run PATH] [--runs N] [--seed S] [--pasmo PATH | --no-pasmo] [--keep]
//
// With --quillo-run, quillo-run is timed on the same sources too (its account goes to
// /dev/null), for the cost of its diagnostics next to quillo's bare run.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "report.h"
#include "process.h"

namespace {

namespace fs = std::filesystem;

struct Options {
    std::string Quillo;
    std::string QuilloRun;
    std::string Pasmo = "/usr/bin/pasmo";
    int Runs = 7;
    uint64_t Seed = 1;
    bool Keep = false;
};

// One run of a program: its figures, or Failed when it could not be started or
// did not end normally with status 0.
struct RunFigures {
    double WallMs = 0;
    double CpuMs = 0;     // user and system time of the child
    double PeakMiB = 0;   // the child's largest resident set
    bool Failed = false;
};

struct Medians {
    double WallMs = 0;
    double CpuMs = 0;
    double PeakMiB = 0;
    int Failures = 0;
};

RunFigures Run(const std::string& program, const std::vector<std::string>& arguments, bool quiet = false)
{
    RunFigures figures;
    auto started = std::chrono::steady_clock::now();
    ProcessRequest request(program, arguments);
    if (quiet)
        request.OutputFile = request.ErrorFile = "/dev/null";
    ProcessResult result = RunProcess(request);
    auto ended = std::chrono::steady_clock::now();
    if (result.Outcome == ProcessOutcome::NotStarted) {
        figures.Failed = true;
        return figures;
    }
    figures.WallMs = std::chrono::duration<double, std::milli>(ended - started).count();
    figures.CpuMs = result.Usage.CpuMilliseconds;
    figures.PeakMiB = result.Usage.PeakKibibytes / 1024.0;
    figures.Failed = result.Outcome != ProcessOutcome::Finished || result.Status != 0;
    return figures;
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

Medians MedianOf(const std::vector<RunFigures>& runs)
{
    std::vector<double> wall, cpu, peak;
    Medians medians;
    for (const RunFigures& run : runs) {
        if (run.Failed) {
            ++medians.Failures;
            continue;
        }
        wall.push_back(run.WallMs);
        cpu.push_back(run.CpuMs);
        peak.push_back(run.PeakMiB);
    }
    medians.WallMs = Median(wall);
    medians.CpuMs = Median(cpu);
    medians.PeakMiB = Median(peak);
    return medians;
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The value of a summary line of the report, "" when the report has none.
std::string SummaryValue(const std::string& report, const std::string& key)
{
    return SummaryValueOf(report, key).value_or("");
}

std::string LoadAverage()
{
    std::string text = ReadText("/proc/loadavg");
    return text.substr(0, text.find(' ', text.find(' ', text.find(' ') + 1) + 1));
}

struct Source {
    int Lines;
    std::string Path;
    int ExtraLabelPercent = 0;  // a source rich in labels when set
    Medians Quillo;
    Medians QuilloRun;
    Medians Pasmo;
    bool PasmoTimed = false;
    // Medians of the ratios of the runs made one after the other in one turn: the machine's
    // speed drifts less between them than across the whole benchmark.
    double QuilloOverPasmo = 0;  // wall time
    double RunOverQuillo = 0;    // wall time
    double RunOverQuilloPeak = 0;
};

// The median of the ratios a[i] / b[i] of the runs made in the same turn.
double MedianRatio(const std::vector<RunFigures>& a, const std::vector<RunFigures>& b, double RunFigures::*figure)
{
    std::vector<double> ratios;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (!a[i].Failed && !b[i].Failed && b[i].*figure > 0)
            ratios.push_back(a[i].*figure / b[i].*figure);
    return Median(ratios);
}

void PrintRow(const Source& source, const char* program, const Medians& medians, int runs)
{
    std::string lines = std::to_string(source.Lines) + (source.ExtraLabelPercent ? "L" : "");
    std::printf("%8s  %-7s %10.1f %10.1f %10.2f %6d", lines.c_str(), program, medians.WallMs, medians.CpuMs,
                medians.PeakMiB, runs - medians.Failures);
    if (medians.Failures)
        std::printf("  (%d failed)", medians.Failures);
    std::printf("\n");
}

bool ParseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        std::string_view option = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (option == "--no-pasmo") {
            options.Pasmo.clear();
            continue;
        }
        if (option == "--keep") {
            options.Keep = true;
            continue;
        }
        if (!value)
            return false;
        if (option == "--quillo")
            options.Quillo = fs::absolute(value).string();
        else if (option == "--quillo-run")
            options.QuilloRun = fs::absolute(value).string();
        else if (option == "--pasmo")
            options.Pasmo = value;
        else if (option == "--runs")
            options.Runs = std::max(1, std::atoi(value));
        else if (option == "--seed")
            options.Seed = std::strtoull(value, nullptr, 10);
        else
            return false;
        ++i;
    }
    return !options.Quillo.empty();
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: %s --quillo PATH [--runs N] [--seed S] [--pasmo PATH | --no-pasmo] [--keep]\n",
                     argv[0]);
        return 2;
    }
    bool withPasmo = !options.Pasmo.empty() && access(options.Pasmo.c_str(), X_OK) == 0;

    std::string pattern = (fs::temp_directory_path() / "quillo-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::fprintf(stderr, "cannot make a temporary folder\n");
        return 1;
    }
    const fs::path folder = pattern;

    // Two pairs of sizes, each the double of the other: 50000 and 100000 lines, and
    // 65536 and 131072, the source-line capacity. The smaller of a pair has the mix of
    // lines of the larger, so that only the length differs. Last, 100000 lines rich in
    // labels (about 42000, where the others hold about 15000): "100000L" in the table.
    // The generator runs as a program of its own: the peak memory that the system
    // reports for a child can include the parent's, which therefore stays small.
    std::vector<Source> sources;
    std::printf("sources (seed %llu) in %s\n", static_cast<unsigned long long>(options.Seed), folder.c_str());
    std::fflush(stdout);
    std::error_code error;
    const fs::path folderOfProgram = fs::read_symlink("/proc/self/exe", error).parent_path();
    const std::string generator = (folderOfProgram / "quillo_bench_source").string();
    struct Made {
        int Lines, BudgetLines, ExtraLabelPercent;
    };
    for (Made made : {Made{50000, 100000, 0}, {100000, 100000, 0}, {65536, 131072, 0}, {131072, 131072, 0},
                      {100000, 100000, 40}}) {
        std::string name = "bench" + std::to_string(made.Lines) + (made.ExtraLabelPercent ? "-labels" : "");
        Source source{made.Lines, (folder / (name + ".asm")).string(), made.ExtraLabelPercent, {}, {}, {}};
        RunFigures generated = Run(generator, {"quillo_bench_source", "--lines", std::to_string(made.Lines),
                                               "--budget-lines", std::to_string(made.BudgetLines), "--seed",
                                               std::to_string(options.Seed), "--extra-labels",
                                               std::to_string(made.ExtraLabelPercent), "--out", source.Path});
        if (generated.Failed) {
            std::fprintf(stderr, "cannot run %s\n", generator.c_str());
            return 1;
        }
        sources.push_back(source);
    }

    std::printf("load average before: %s\n", LoadAverage().c_str());
    bool clean = true;
    for (Source& source : sources) {
        // quillo reads only element 0 of its arguments: "@" and the source path.
        std::vector<RunFigures> quillo, quilloRun, pasmo;
        std::string stem = source.Path.substr(0, source.Path.size() - 4);
        for (int run = 0; run < options.Runs; ++run) {
            quillo.push_back(Run(options.Quillo, {"@" + source.Path}));
            if (!options.QuilloRun.empty())
                quilloRun.push_back(Run(options.QuilloRun, {"quillo-run", source.Path}, true));
            if (withPasmo)
                pasmo.push_back(Run(options.Pasmo, {"pasmo", "--bin", source.Path, stem + ".bin", stem + ".sym"}));
        }
        source.Quillo = MedianOf(quillo);
        source.QuilloRun = MedianOf(quilloRun);
        source.RunOverQuillo = MedianRatio(quilloRun, quillo, &RunFigures::WallMs);
        source.RunOverQuilloPeak = MedianRatio(quilloRun, quillo, &RunFigures::PeakMiB);
        if (withPasmo)
            source.QuilloOverPasmo = MedianRatio(quillo, pasmo, &RunFigures::WallMs);
        if (withPasmo) {
            source.Pasmo = MedianOf(pasmo);
            source.PasmoTimed = true;
        }
        std::string report = ReadText(stem + ".log");
        if (report.empty() || !SummaryValue(report, "FATALERRORS").empty()) {
            std::printf("quillo reported errors on %s\n", source.Path.c_str());
            clean = false;
        }
    }
    std::printf("load average after:  %s\n\n", LoadAverage().c_str());

    std::printf("%8s  %-7s %10s %10s %10s %6s\n", "lines", "program", "wall ms", "cpu ms", "peak MiB", "runs");
    for (const Source& source : sources) {
        PrintRow(source, "quillo", source.Quillo, options.Runs);
        if (!options.QuilloRun.empty())
            PrintRow(source, "run", source.QuilloRun, options.Runs);
        if (source.PasmoTimed)
            PrintRow(source, "pasmo", source.Pasmo, options.Runs);
    }
    std::printf("(medians of %d runs each; quillo and pasmo runs alternate)\n\n", options.Runs);

    for (const Source* main : {&sources[1], &sources[4]}) {
        const char* name = main->ExtraLabelPercent ? "100000 lines rich in labels" : "100000 lines";
        if (main->PasmoTimed && main->Pasmo.WallMs > 0)
            std::printf("%s: quillo / pasmo wall time = %.3f, median of the pairs %.3f (target: at most 0.05)\n",
                        name, main->Quillo.WallMs / main->Pasmo.WallMs, main->QuilloOverPasmo);
        else
            std::printf("%s: pasmo not timed (not installed, or --no-pasmo)\n", name);
        std::printf("%s: quillo peak memory %.2f MiB (target: under 16)\n", name, main->Quillo.PeakMiB);
        if (!options.QuilloRun.empty() && main->Quillo.WallMs > 0) {
            std::printf("%s: quillo-run / quillo wall time = %.2f, median of the pairs %.2f (target: at most 1.2)\n",
                        name, main->QuilloRun.WallMs / main->Quillo.WallMs, main->RunOverQuillo);
            std::printf("%s: quillo-run / quillo peak memory = %.2f (target: under 1.5)\n", name,
                        main->RunOverQuilloPeak);
        }
    }
    std::printf("131072 lines: quillo wall time %.1f ms (target: well under 1000)\n", sources[3].Quillo.WallMs);
    for (auto [half, full] : {std::pair{0, 1}, std::pair{2, 3}})
        std::printf("doubling %d to %d lines: wall time x%.2f, cpu time x%.2f (target: at most x2)\n",
                    sources[half].Lines, sources[full].Lines,
                    sources[full].Quillo.WallMs / sources[half].Quillo.WallMs,
                    sources[full].Quillo.CpuMs / sources[half].Quillo.CpuMs);

    if (!options.Keep) {
        std::error_code error;
        fs::remove_all(folder, error);
    }
    return clean ? 0 : 1;
}
