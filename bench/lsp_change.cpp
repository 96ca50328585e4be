// How soon the language server has fresh diagnostics after a change, on a project of
// 100,000 lines: a main source that includes four parts of a generated source. One part
// is opened in the server, which analyses it within the main source; then one line of it
// is changed, again and again, and the time from the change notification to the end of
// its diagnostics is taken. The server runs in this process, spoken to in its protocol.
//
//   quillo_bench_lsp [--lines N] [--changes N] [--seed S]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "language_server.h"
#include "source_generator.h"
#include "text_positions.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

constexpr int Parts = 4;

std::string Message(const std::string& method, json params, int id = 0)
{
    json message = {{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}};
    if (id > 0)
        message["id"] = id;
    return message.dump();
}

double Milliseconds(std::chrono::steady_clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

}  // namespace

int main(int argc, char** argv)
{
    BenchSourceOptions options;
    int changes = 15;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string_view option = argv[i];
        if (option == "--lines")
            options.Lines = std::atoi(argv[i + 1]);
        else if (option == "--changes")
            changes = std::max(1, std::atoi(argv[i + 1]));
        else if (option == "--seed")
            options.Seed = std::strtoull(argv[i + 1], nullptr, 10);
    }

    // The project: main.asm includes part1.inc .. part4.inc, together the generated source.
    fs::path folder = fs::temp_directory_path() / ("quillo-bench-lsp-" + std::to_string(options.Seed));
    fs::create_directories(folder);
    std::string source = GenerateBenchSource(options);
    std::vector<std::string_view> lines = EditorLines(source);
    if (!lines.empty() && lines.back().empty())
        lines.pop_back();
    std::string main;
    std::vector<std::string> parts(Parts);
    for (size_t i = 0; i < lines.size(); ++i)
        parts[i * Parts / lines.size()].append(lines[i]).append("\n");
    for (int part = 0; part < Parts; ++part) {
        std::string name = "part" + std::to_string(part + 1) + ".inc";
        std::ofstream(folder / name, std::ios::binary) << parts[part];
        main += "        INCLUDE \"" + name + "\"\n";
    }
    std::ofstream(folder / "main.asm", std::ios::binary) << main;

    int published = 0;
    LanguageServer server([&](const std::string& body) {
        if (body.find("publishDiagnostics") != std::string::npos)
            ++published;
    });
    auto handle = [&](std::string message) {
        server.Receive(std::move(message));
        while (server.ProcessNext()) {
        }
    };
    handle(Message("initialize", {{"rootUri", UriFromPath(folder.string())}, {"capabilities", json::object()}}, 1));
    handle(Message("initialized", json::object()));

    // The part being edited, opened as an editor opens it.
    std::string uri = UriFromPath((folder / "part3.inc").string());
    std::string text = parts[2];
    auto started = std::chrono::steady_clock::now();
    handle(Message("textDocument/didOpen",
                   {{"textDocument", {{"uri", uri}, {"languageId", "z80"}, {"version", 1}, {"text", text}}}}));
    double openMs = Milliseconds(std::chrono::steady_clock::now() - started);

    // Each change types a new line at the top of the part and then changes it:
    // an instruction that assembles, then a syntax error.
    std::vector<double> times, cpuTimes;
    for (int change = 0; change < changes; ++change) {
        std::string line = change % 2 == 0 ? "        LD A," + std::to_string(change % 10) + "\n" : "        LDX A,5\n";
        json edit = {{"range", {{"start", {{"line", 0}, {"character", 0}}}, {"end", {{"line", change == 0 ? 0 : 1}, {"character", 0}}}}},
                     {"text", line}};
        server.ReleaseRetired();
        int before = published;
        std::clock_t cpuStarted = std::clock();
        started = std::chrono::steady_clock::now();
        handle(Message("textDocument/didChange",
                       {{"textDocument", {{"uri", uri}, {"version", change + 2}}}, {"contentChanges", json::array({edit})}}));
        times.push_back(Milliseconds(std::chrono::steady_clock::now() - started));
        cpuTimes.push_back(1000.0 * static_cast<double>(std::clock() - cpuStarted) / CLOCKS_PER_SEC);
        if (published == before) {
            std::fprintf(stderr, "no diagnostics were published after change %d\n", change + 1);
            return 1;
        }
    }
    std::sort(times.begin(), times.end());
    std::sort(cpuTimes.begin(), cpuTimes.end());
    std::printf("language server, %zu lines in a main source and %d includes, one part open:\n", lines.size(), Parts);
    std::printf("  open (discovery and first analysis): %.1f ms\n", openMs);
    std::printf("  change to fresh diagnostics: median %.1f ms, fastest %.1f ms, slowest %.1f ms (%d changes)\n",
                times[times.size() / 2], times.front(), times.back(), changes);
    // On a busy machine the wall time counts the waits for a core; the CPU time does not.
    std::printf("  CPU time of the same: median %.1f ms, slowest %.1f ms\n", cpuTimes[cpuTimes.size() / 2],
                cpuTimes.back());
    fs::remove_all(folder);
    return 0;
}
