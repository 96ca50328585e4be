// The guard's diagnostics on the fixtures of tests/data/guard, whose expectations stand in
// comments beside the lines they concern (see the README there); and programs that must
// get no diagnostic at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "file_access.h"
#include "warning_classes.h"
#include "source_generator.h"
#include "source_loading.h"
#include "guard.h"
#include "startup.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

const std::string GuardFolder = std::string(QUILLO_TEST_DATA) + "/guard/";

struct Expectation {
    Severity Level = Severity::Warning;
    std::string Token;                   // the text under the caret
    std::vector<std::string> Fragments;  // pieces the diagnostic must hold
    bool Met = false;
};

std::string Trimmed(std::string text)
{
    size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// "; warning: TOKEN -- TEXT -- TEXT ; error: TOKEN" in the comment of a line.
std::vector<Expectation> ExpectationsOf(const std::string& line)
{
    std::vector<Expectation> expectations;
    size_t at = 0;
    while (true) {
        size_t warning = line.find("; warning: ", at);
        size_t error = line.find("; error: ", at);
        size_t start = std::min(warning, error);
        if (start == std::string::npos)
            return expectations;
        Expectation expectation;
        expectation.Level = start == warning ? Severity::Warning : Severity::Error;
        size_t body = start + (start == warning ? 11 : 9);
        size_t end = std::min(line.find("; warning: ", body), line.find("; error: ", body));
        std::string text = line.substr(body, end == std::string::npos ? std::string::npos : end - body);
        size_t dashes = text.find(" -- ");
        expectation.Token = Trimmed(text.substr(0, dashes));
        while (dashes != std::string::npos) {
            size_t next = text.find(" -- ", dashes + 4);
            expectation.Fragments.push_back(
                Trimmed(text.substr(dashes + 4, next == std::string::npos ? std::string::npos : next - dashes - 4)));
            dashes = next;
        }
        expectations.push_back(expectation);
        at = body;
    }
}

// The run of a source with the warning options its first line may give ("; options: ...").
std::unique_ptr<RunState> AssembleForTools(const std::string& path)
{
    auto state = NewRunState();
    AcceptCommandLine(*state, "@" + path);
    state->RecordForTools = true;
    AssembleAndAnalyse(*state);
    WarningPolicy policy;
    const std::string source = ReadFileBytes(path);
    constexpr std::string_view Options = "; options: ";
    if (source.starts_with(Options)) {
        std::istringstream words(source.substr(Options.size(), source.find('\n') - Options.size()));
        std::string option, problem;
        while (words >> option)
            EXPECT_TRUE(ParseWarningOption(option, policy, problem)) << problem;
    }
    ApplyWarningPolicy(*state, policy);
    return state;
}

// The diagnostic's texts, its class as its header shows it, and the titles of its fixes.
std::string Everything(const Diagnostic& diagnostic)
{
    std::string text = diagnostic.Message + " | " + diagnostic.Detail;
    for (const DiagnosticNote& note : diagnostic.Notes)
        text += " | " + note.Message;
    if (!diagnostic.Class.empty())
        text += " | [-W" + diagnostic.Class + "]";
    for (const DiagnosticFix& fix : diagnostic.Fixes)
        text += " | fix: " + fix.Title;
    return text;
}

// Checks every diagnostic of the source at path against the expectations in its files.
void CheckFixture(const std::string& path)
{
    SCOPED_TRACE(path);
    auto state = AssembleForTools(path);
    ASSERT_TRUE(state->MainSourceLoaded);
    // The expectations of each loaded line, by file and line number.
    std::map<std::pair<int, int>, std::vector<Expectation>> expected;
    for (int line = 0; line < state->SourceLineCount; ++line) {
        const LineOrigin& origin = state->RawLines.Origin(line);
        expected[{origin.File, origin.Line}] = ExpectationsOf(std::string(state->RawLines[line]));
    }
    for (const Diagnostic& diagnostic : state->Diagnostics) {
        ASSERT_GE(diagnostic.Line, 0) << diagnostic.Message;
        const std::string raw(state->RawLines[diagnostic.Line]);
        const LineOrigin& origin = state->RawLines.Origin(diagnostic.Line);
        std::string where = state->OriginFiles[origin.File].Path + ":" + std::to_string(origin.Line);
        ASSERT_GE(diagnostic.Column, 1) << where << " " << Everything(diagnostic);
        ASSERT_LE(diagnostic.Column + diagnostic.Length - 1, static_cast<int>(raw.size())) << where;
        std::string underlined = Trimmed(raw.substr(diagnostic.Column - 1, diagnostic.Length));
        bool matched = false;
        for (Expectation& expectation : expected[{origin.File, origin.Line}]) {
            if (expectation.Met || expectation.Level != diagnostic.Level || expectation.Token != underlined)
                continue;
            std::string text = Everything(diagnostic);
            for (const std::string& fragment : expectation.Fragments)
                EXPECT_NE(std::string::npos, text.find(fragment)) << where << ": \"" << fragment << "\" in " << text;
            expectation.Met = matched = true;
            break;
        }
        EXPECT_TRUE(matched) << where << ": unexpected " << (diagnostic.Level == Severity::Error ? "error" : "warning")
                             << " under \"" << underlined << "\": " << Everything(diagnostic);
    }
    for (const auto& [place, expectations] : expected)
        for (const Expectation& expectation : expectations)
            EXPECT_TRUE(expectation.Met) << state->OriginFiles[place.first].Path << ":" << place.second
                                         << ": no diagnostic under \"" << expectation.Token << "\"";
}

TEST(GuardTest, FixturesGetExactlyTheDiagnosticsTheyExpect)
{
    int fixtures = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(GuardFolder)) {
        if (entry.path().extension() != ".asm")
            continue;
        ++fixtures;
        CheckFixture(entry.path().string());
    }
    CheckFixture(GuardFolder + "includes/main.asm");
    EXPECT_GE(fixtures, 10);
}

// A clean, realistic program gets no diagnostic at all: the examples, and generated sources
// in the style of well-kept programs (routines, loops, tables, local labels, every page).
TEST(GuardTest, CleanProgramsGetNoDiagnostics)
{
    std::vector<std::string> sources;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(QUILLO_EXAMPLES))
        if (entry.path().extension() == ".asm")
            sources.push_back(entry.path().string());
    // Realistic programs written to stay quiet: a header two files include, a low byte taken on purpose.
    for (const char* clean : {"clean/headers/main.asm", "clean/low_byte.asm"})
        sources.push_back(GuardFolder + clean);
    TempFolder folder;
    for (uint32_t seed : {1u, 2u, 3u}) {
        std::string name = folder / ("generated" + std::to_string(seed) + ".asm");
        BenchSourceOptions options;
        options.Lines = 6000;
        options.Seed = seed;
        folder.Write(fs::path(name).filename().string(), GenerateBenchSource(options));
        sources.push_back(name);
    }
    // INCBIN names count from the program's folder, where the examples expect to be assembled from.
    fs::path before = fs::current_path();
    fs::current_path(fs::path(QUILLO_PROGRAM).parent_path());
    for (const std::string& source : sources) {
        auto state = AssembleForTools(source);
        for (const Diagnostic& diagnostic : state->Diagnostics)
            ADD_FAILURE() << source << " line " << diagnostic.Line << ": " << Everything(diagnostic);
    }
    fs::current_path(before);
}

TEST(GuardTest, SyntaxErrorsFoundByTheFuzzerKeepEveryDiagnosticInsideItsLine)
{
    // Faults the checked build catches: the index check's warnings moved the diagnostics
    // while the syntax error's explanation still pointed at the old one; and the operands
    // of the accepted forms were read from a text that was gone.
    struct Case {
        const char* Source;
        int32_t Line;  // the line that gets the syntax error and more
    };
    const std::vector<Case> cases = {
        {"; text\nGREEORG %X( IY+       DEFM \"HELOLEL S\"\n 0\n", 1},
        {"        NOEST 38\n  LD (IY+7),HY)        JP HL\nBAD     XYZ 0,2\n        NOLOG\n", 1},
    };
    for (const Case& c : cases) {
        MemoryFolder folder;
        folder.Write("main.asm", c.Source);
        auto state = NewRunState();
        state->Files = &folder.Files;
        ASSERT_TRUE(AcceptCommandLine(*state, std::string("@").append(folder / "main.asm")));
        state->RecordForTools = true;
        AssembleAndAnalyse(*state);
        int onLine = 0;
        for (const Diagnostic& diagnostic : state->Diagnostics) {
            ASSERT_GE(diagnostic.Line, 0) << c.Source;
            ASSERT_LT(diagnostic.Line, state->SourceLineCount) << c.Source;
            onLine += diagnostic.Line == c.Line;
            if (diagnostic.Column == 0)
                continue;
            const int size = static_cast<int>(state->RawLines[static_cast<size_t>(diagnostic.Line)].size());
            EXPECT_LE(diagnostic.Column + diagnostic.Length - 1, size + 1) << c.Source << diagnostic.Message;
        }
        EXPECT_GE(onLine, 1) << c.Source;
    }
}

}  // namespace

namespace {

// The run of a source held in memory, over the disk's files.
std::unique_ptr<RunState> AssembleText(MemoryFileSystem& files, const std::string& path)
{
    auto state = NewRunState();
    state->Files = &files;
    AcceptCommandLine(*state, "@" + path);
    state->RecordForTools = true;
    AssembleAndAnalyse(*state);
    return state;
}

TEST(GuardTest, TextWithoutItsClosingQuoteSaysWhatIsStored)
{
    MemoryFileSystem files;
    files.Write("/memory/text.asm", "        ORG 8000H\n        DEFM \"HELLO\n");
    auto state = AssembleText(files, "/memory/text.asm");
    ASSERT_EQ(1u, state->Diagnostics.size());
    const Diagnostic& diagnostic = state->Diagnostics[0];
    EXPECT_EQ("unclosed-text", diagnostic.Class);
    // DEFM takes the first and the last character as the quotes: H, E, L, L are stored.
    EXPECT_NE(std::string::npos, diagnostic.Message.find("stores \"HELL\"")) << diagnostic.Message;
    ASSERT_EQ(1u, diagnostic.Fixes.size());
    const TextEdit& edit = diagnostic.Fixes[0].Edits.at(0);
    EXPECT_EQ(20, edit.Column);  // just after the O
    EXPECT_EQ(0, edit.Length);
    EXPECT_EQ("\"", edit.NewText);
}

// The counts of a run's diagnostics by what they are: their class, or the report's message.
std::map<std::string, int> Kinds(const RunState& state)
{
    std::map<std::string, int> kinds;
    for (const Diagnostic& diagnostic : state.Diagnostics)
        ++kinds[diagnostic.Class.empty() ? diagnostic.Message.substr(0, diagnostic.Message.find(':')) : diagnostic.Class];
    return kinds;
}

// Every fix the guard offers on its fixtures, applied alone: its diagnostic goes, and no
// other comes.
TEST(GuardTest, EveryFixTurnsItsDiagnosticOffAndBringsNoOther)
{
    std::vector<std::string> fixtures;
    for (const fs::directory_entry& entry : fs::directory_iterator(GuardFolder))
        if (entry.path().extension() == ".asm")
            fixtures.push_back(entry.path().string());
    int fixesApplied = 0;
    for (const std::string& fixture : fixtures) {
        MemoryFileSystem disk(&RealFiles());
        auto state = AssembleText(disk, fixture);
        const std::map<std::string, int> before = Kinds(*state);
        for (const Diagnostic& diagnostic : state->Diagnostics) {
            for (const DiagnosticFix& fix : diagnostic.Fixes) {
                SCOPED_TRACE(fixture + ": " + diagnostic.Message + ": " + fix.Title);
                // The fix's edits, from the end of each line back, in the files they name.
                std::map<std::string, std::vector<std::string>> files;
                std::vector<TextEdit> edits = fix.Edits;
                std::sort(edits.begin(), edits.end(), [](const TextEdit& a, const TextEdit& b) {
                    return a.Line != b.Line ? a.Line > b.Line : a.Column > b.Column;
                });
                for (const TextEdit& edit : edits) {
                    const LineOrigin& origin = state->RawLines.Origin(static_cast<size_t>(edit.Line));
                    const std::string path = state->OriginFiles[static_cast<size_t>(origin.File)].Path;
                    if (!files.count(path))
                        files[path] = SplitSourceLines(ReadFileBytes(path));
                    std::string& line = files[path][static_cast<size_t>(origin.Line - 1)];
                    ASSERT_LE(static_cast<size_t>(edit.Column - 1 + edit.Length), line.size());
                    line.replace(static_cast<size_t>(edit.Column - 1), static_cast<size_t>(edit.Length), edit.NewText);
                }
                MemoryFileSystem fixed(&RealFiles());
                for (const auto& [path, lines] : files) {
                    std::string text;
                    for (const std::string& line : lines)
                        text += line + "\n";
                    fixed.Write(path, text);
                }
                auto again = AssembleText(fixed, fixture);
                std::map<std::string, int> expected = before;
                const std::string kind =
                    diagnostic.Class.empty() ? diagnostic.Message.substr(0, diagnostic.Message.find(':')) : diagnostic.Class;
                if (--expected[kind] == 0)
                    expected.erase(kind);
                EXPECT_EQ(expected, Kinds(*again));
                ++fixesApplied;
            }
        }
    }
    EXPECT_GE(fixesApplied, 15);
}

TEST(WarningClasses, OptionsAndCommentsDecideWhatIsShownAndWhatIsFatal)
{
    MemoryFileSystem files;
    files.Write("/memory/main.asm", "        ORG 8000H\n"
                                    "        LD A,100\n"
                                    "        CALL CLAER\n"
                                    "        LD HL,-1       ; quillo-ignore ( negation-8bit , byte-cut )\n");
    auto levels = [&](std::vector<std::string> options) {
        auto state = AssembleText(files, "/memory/main.asm");
        WarningPolicy policy;
        std::string problem;
        for (const std::string& option : options)
            EXPECT_TRUE(ParseWarningOption(option, policy, problem)) << problem;
        ApplyWarningPolicy(*state, policy);
        std::string text;
        for (const Diagnostic& diagnostic : state->Diagnostics)
            text += diagnostic.Class + (diagnostic.Level == Severity::Error ? ":error " : ":warning ");
        return text;
    };
    EXPECT_EQ("byte-cut:warning name-as-number:error ", levels({}));
    EXPECT_EQ("byte-cut:error name-as-number:error ", levels({"-Werror"}));
    EXPECT_EQ("byte-cut:warning name-as-number:warning ", levels({"-Werror", "-Wno-error=byte-cut",
                                                                  "-Wno-error=name-as-number"}));
    EXPECT_EQ("name-as-number:error ", levels({"-w"}));
    EXPECT_EQ("byte-cut:warning ", levels({"-Wno-name-as-number"}));
    EXPECT_EQ("byte-cut:error name-as-number:error ", levels({"-Werror=byte-cut"}));
}

TEST(WarningClasses, IgnoreCommentsNameTheirClasses)
{
    EXPECT_FALSE(ReadIgnoreComment("; the low byte").Present);
    EXPECT_TRUE(ReadIgnoreComment("; quillo-ignore").Present);
    EXPECT_TRUE(ReadIgnoreComment("; quillo-ignore").Classes.empty());
    EXPECT_EQ((std::set<std::string>{"byte-cut", "offset-digits"}),
              ReadIgnoreComment(";low byte quillo-ignore(byte-cut, offset-digits)").Classes);
}

// The README and quillo-run(1) list every class with a line that gets it.
TEST(WarningClasses, TheManualAndTheReadmeListEveryClass)
{
    const std::string readme = ReadFileBytes(std::string(QUILLO_SOURCE_DIR) + "/README.md");
    const std::string page = ReadFileBytes(std::string(QUILLO_SOURCE_DIR) + "/docs/man/quillo-run.1.in");
    for (const WarningClass& entry : WarningClasses()) {
        const std::string name(entry.Name);
        EXPECT_NE(std::string::npos, readme.find("| `" + name + "`")) << name;
        std::string escaped = name;
        for (size_t at = escaped.find('-'); at != std::string::npos; at = escaped.find('-', at + 2))
            escaped.replace(at, 1, "\\-");
        EXPECT_NE(std::string::npos, page.find(".B " + escaped)) << name;
    }
}

}  // namespace
