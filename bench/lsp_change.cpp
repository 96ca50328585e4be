// The language server's speed on a project of 100,000 lines, in this process, spoken to in
// its protocol:
// - a main source that includes four parts of a generated source; one part is opened, then
//   one line of it is changed again and again: the time from the change notification to the
//   end of its diagnostics;
// - then each request an editor sends, 100 times at different places of the open part:
//   the time from the request to the end of its answer, as the median and the slowest;
// - the same requests on the whole source opened as one file, rich in labels, beside the
//   time of assembling it (document symbols should take no longer).
//
//   quillo_bench_lsp [--lines N] [--changes N] [--requests N] [--seed S]
#include <algorithm>
#include <chrono>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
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

double Milliseconds(std::chrono::steady_clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

// A server in this process and what it last answered.
class Session {
public:
    Session()
        : server_([this](const std::string& body) {
              // What an editor would read; only the start of it is kept here, so that the
              // copy of a long answer does not count in its time.
              if (std::string_view(body).substr(0, 100).find("publishDiagnostics") != std::string_view::npos)
                  ++Published;
              else
                  LastAnswer.assign(body, 0, std::min<size_t>(body.size(), 400));
          })
    {
    }

    void Notify(const std::string& method, json params) { Handle(Message(method, std::move(params), 0)); }

    // Sends a request; its answer is then in LastAnswer.
    void Request(const std::string& method, json params) { Handle(Message(method, std::move(params), ++lastId_)); }

    void ReleaseRetired() { server_.ReleaseRetired(); }

    int Published = 0;
    std::string LastAnswer;

private:
    static std::string Message(const std::string& method, json params, int id)
    {
        json message = {{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}};
        if (id > 0)
            message["id"] = id;
        return message.dump();
    }

    void Handle(std::string message)
    {
        server_.Receive(std::move(message));
        while (server_.ProcessNext()) {
        }
    }

    LanguageServer server_;
    int lastId_ = 0;
};

struct Timings {
    std::vector<double> Wall;
    bool Offered = true;

    void Print(const char* what) const
    {
        if (!Offered) {
            std::printf("  %-34s not offered\n", what);
            return;
        }
        std::vector<double> sorted = Wall;
        std::sort(sorted.begin(), sorted.end());
        std::printf("  %-34s median %6.1f ms, slowest %6.1f ms (%zu)\n", what, sorted[sorted.size() / 2],
                    sorted.back(), sorted.size());
    }
};

json Position(int line, int character) { return {{"line", line}, {"character", character}}; }

// Places in a text where a request has something to answer: a name after CALL, JP or LD
// (hover, definition, references, rename), and the lines that hold them.
std::vector<std::pair<int, int>> NamePlaces(const std::vector<std::string_view>& lines, int wanted)

{
    std::vector<std::pair<int, int>> places;
    const int step = std::max(1, static_cast<int>(lines.size()) / (wanted * 40));
    for (int i = 0; i < static_cast<int>(lines.size()) && static_cast<int>(places.size()) < wanted; i += step) {
        std::string_view line = lines[i];
        for (std::string_view word : {"CALL ", "JP ", "JR NZ,", "DJNZ "}) {
            size_t at = line.find(word);
            if (at != std::string_view::npos && at + word.size() < line.size() &&
                std::isalpha(static_cast<unsigned char>(line[at + word.size()]))) {
                places.emplace_back(i, static_cast<int>(at + word.size() + 1));
                break;
            }
        }
    }
    return places;
}

// Every request, count times, on the document at uri.
void TimeRequests(Session& session, const std::string& uri, const std::vector<std::string_view>& lines, int count)
{
    const json document = {{"uri", uri}};
    const std::vector<std::pair<int, int>> places = NamePlaces(lines, count);
    if (places.empty()) {
        std::fprintf(stderr, "no names to ask about\n");
        std::exit(1);
    }
    auto time = [&](const char* what, const std::string& method, const std::function<json(int)>& params) {
        Timings timings;
        for (int i = 0; i < count; ++i) {
            json request = params(i);
            auto started = std::chrono::steady_clock::now();
            session.Request(method, std::move(request));
            timings.Wall.push_back(Milliseconds(std::chrono::steady_clock::now() - started));
            // QUILLO_BENCH_VERBOSE shows the first answer of each request.
            if (i == 0 && std::getenv("QUILLO_BENCH_VERBOSE"))
                std::fprintf(stderr, "%s: %.300s\n", what, session.LastAnswer.c_str());
            if (session.LastAnswer.find("\"error\":{\"code\"") != std::string::npos) {
                timings.Offered = false;
                break;
            }
        }
        timings.Print(what);
        if (std::getenv("QUILLO_BENCH_VERBOSE"))
            for (double ms : timings.Wall)
                std::fprintf(stderr, " %.0f", ms);
        if (std::getenv("QUILLO_BENCH_VERBOSE"))
            std::fprintf(stderr, "\n");
    };
    auto at = [&](int i) {
        const auto& [line, character] = places[i % places.size()];
        return json{{"textDocument", document}, {"position", Position(line, character)}};
    };
    const int lineCount = static_cast<int>(lines.size());
    time("hover", "textDocument/hover", at);
    time("hover on 20 selected lines", "textDocument/hover", [&](int i) {
        json params = at(i);
        int first = (i * 997) % std::max(1, lineCount - 20);
        params["range"] = {{"start", Position(first, 0)}, {"end", Position(first + 20, 0)}};
        return params;
    });
    time("definition", "textDocument/definition", at);
    time("references", "textDocument/references", [&](int i) {
        json params = at(i);
        params["context"] = {{"includeDeclaration", true}};
        return params;
    });
    time("prepareRename", "textDocument/prepareRename", at);
    time("rename", "textDocument/rename", [&](int i) {
        json params = at(i);
        params["newName"] = "RENAMED_" + std::to_string(i);
        return params;
    });
    time("completion after CALL", "textDocument/completion", [&](int i) {
        const auto& [line, character] = places[i % places.size()];
        return json{{"textDocument", document}, {"position", Position(line, character - 1)}};
    });
    time("completion of a mnemonic", "textDocument/completion", [&](int i) {
        return json{{"textDocument", document}, {"position", Position((i * 331) % lineCount, 0)}};
    });
    time("inlay hints (80 lines)", "textDocument/inlayHint", [&](int i) {
        int first = (i * 997) % std::max(1, lineCount - 80);
        return json{{"textDocument", document},
                    {"range", {{"start", Position(first, 0)}, {"end", Position(first + 80, 0)}}}};
    });
    time("code actions (one line)", "textDocument/codeAction", [&](int i) {
        int line = (i * 613) % lineCount;
        return json{{"textDocument", document},
                    {"range", {{"start", Position(line, 0)}, {"end", Position(line, 0)}}},
                    {"context", {{"diagnostics", json::array()}}}};
    });
    time("document symbols", "textDocument/documentSymbol",
         [&](int) { return json{{"textDocument", document}}; });
    time("semantic tokens, full", "textDocument/semanticTokens/full",
         [&](int) { return json{{"textDocument", document}}; });
    time("folding ranges", "textDocument/foldingRange", [&](int) { return json{{"textDocument", document}}; });
    time("workspace symbols", "workspace/symbol", [&](int i) {
        static const char* const Queries[] = {"INIT", "loop", "TAB", "next_0001", "x"};
        return json{{"query", Queries[i % 5]}};
    });
}

// A change of the first line of the document: a line that assembles, then a syntax error.
json FirstLineChange(const std::string& uri, int change)
{
    std::string line = change % 2 == 0 ? "        LD A," + std::to_string(change % 10) + "\n" : "        LDX A,5\n";
    json edit = {{"range", {{"start", Position(0, 0)}, {"end", Position(change == 0 ? 0 : 1, 0)}}}, {"text", line}};
    return {{"textDocument", {{"uri", uri}, {"version", change + 2}}}, {"contentChanges", json::array({edit})}};
}

std::vector<std::string_view> LinesOf(const std::string& text)
{
    std::vector<std::string_view> lines = EditorLines(text);
    if (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return lines;
}

}  // namespace

int main(int argc, char** argv)
{
    BenchSourceOptions options;
    int changes = 15;
    int requests = 100;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string_view option = argv[i];
        if (option == "--lines")
            options.Lines = std::atoi(argv[i + 1]);
        else if (option == "--changes")
            changes = std::max(1, std::atoi(argv[i + 1]));
        else if (option == "--requests")
            requests = std::max(1, std::atoi(argv[i + 1]));
        else if (option == "--seed")
            options.Seed = std::strtoull(argv[i + 1], nullptr, 10);
    }

    // The project: main.asm includes part1.inc .. part4.inc, together the generated source.
    fs::path folder = fs::temp_directory_path() / ("quillo-bench-lsp-" + std::to_string(options.Seed));
    fs::create_directories(folder);
    std::string source = GenerateBenchSource(options);
    std::vector<std::string_view> lines = LinesOf(source);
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
    // Beside it, the same number of lines rich in labels in one file.
    BenchSourceOptions rich = options;
    rich.ExtraLabelPercent = 40;
    std::string richSource = GenerateBenchSource(rich);
    fs::create_directories(folder / "one");
    std::ofstream(folder / "one" / "labels.asm", std::ios::binary) << richSource;

    Session session;
    session.Request("initialize", {{"rootUri", UriFromPath(folder.string())}, {"capabilities", json::object()}});
    session.Notify("initialized", json::object());

    // The part being edited, opened as an editor opens it.
    std::string uri = UriFromPath((folder / "part3.inc").string());
    auto started = std::chrono::steady_clock::now();
    session.Notify("textDocument/didOpen",
                   {{"textDocument", {{"uri", uri}, {"languageId", "z80"}, {"version", 1}, {"text", parts[2]}}}});
    double openMs = Milliseconds(std::chrono::steady_clock::now() - started);

    std::vector<double> times, cpuTimes;
    for (int change = 0; change < changes; ++change) {
        session.ReleaseRetired();
        int before = session.Published;
        std::clock_t cpuStarted = std::clock();
        started = std::chrono::steady_clock::now();
        session.Notify("textDocument/didChange", FirstLineChange(uri, change));
        times.push_back(Milliseconds(std::chrono::steady_clock::now() - started));
        cpuTimes.push_back(1000.0 * static_cast<double>(std::clock() - cpuStarted) / CLOCKS_PER_SEC);
        if (session.Published == before) {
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
    session.ReleaseRetired();
    std::printf("requests on the open part (%zu lines):\n", LinesOf(parts[2]).size() + 1);
    // The changes left one line more at the top of the part.
    std::string changed = "        LD A,4\n" + parts[2];
    TimeRequests(session, uri, LinesOf(changed), requests);

    // The whole source as one file: its analysis is the assembly of the file.
    std::string richUri = UriFromPath((folder / "one" / "labels.asm").string());
    session.Notify("textDocument/didOpen",
                   {{"textDocument", {{"uri", richUri}, {"languageId", "z80"}, {"version", 1}, {"text", richSource}}}});
    std::vector<double> assembly;
    for (int change = 0; change < 5; ++change) {
        session.ReleaseRetired();
        started = std::chrono::steady_clock::now();
        session.Notify("textDocument/didChange", FirstLineChange(richUri, change));
        assembly.push_back(Milliseconds(std::chrono::steady_clock::now() - started));
    }
    std::sort(assembly.begin(), assembly.end());
    session.ReleaseRetired();
    std::printf("one file of %zu lines rich in labels: a change to fresh diagnostics (its assembly) median %.1f ms\n",
                LinesOf(richSource).size(), assembly[assembly.size() / 2]);
    std::string richChanged = "        LD A,4\n" + richSource;
    TimeRequests(session, richUri, LinesOf(richChanged), requests);
    fs::remove_all(folder);
    return 0;
}
