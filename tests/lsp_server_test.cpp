// The language server's own pieces that the client tests reach only in part: the framing
// of messages as they arrive in pieces, positions in UTF-16 units, edits of a document,
// finding the main source of an include file, completion against the dialect table, the
// names rename refuses, and quick fixes placed in the files of a program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <set>

#include "code_actions.h"
#include "completion.h"
#include "dialect.h"
#include "document_store.h"
#include "main_source.h"
#include "rename.h"
#include "request_context.h"
#include "message_framing.h"
#include "test_support.h"
#include "text_positions.h"

namespace {

// Drains the reader: Next fills body and returns true until no whole message is left. A message
// still arriving stays in the reader, so this can be called after every Feed.
std::vector<std::string> Bodies(MessageReader& reader)
{
    std::vector<std::string> bodies;
    std::string body;
    while (reader.Next(body))
        bodies.push_back(body);
    return bodies;
}

TEST(MessageFraming, MessagesSplitAnywhereOrJoinedAreReadWhole)
{
    // The second body has 8 characters but 9 bytes. Content-Length counts bytes, so a length taken
    // in characters would cut off its closing brace.
    std::string stream = FrameMessage("{\"a\":1}") + FrameMessage("{\"b\":\"\xC3\xA9\"}");
    MessageReader joined;
    joined.Feed(stream);
    EXPECT_EQ(Bodies(joined), (std::vector<std::string>{"{\"a\":1}", "{\"b\":\"\xC3\xA9\"}"}));

    MessageReader byteByByte;
    std::vector<std::string> bodies;
    for (char c : stream) {
        byteByByte.Feed(std::string_view(&c, 1));
        for (std::string& body : Bodies(byteByByte))
            bodies.push_back(body);
    }
    EXPECT_EQ(bodies, (std::vector<std::string>{"{\"a\":1}", "{\"b\":\"\xC3\xA9\"}"}));
}

TEST(MessageFraming, MalformedHeadersAreDroppedAndReadingGoesOn)
{
    MessageReader reader;
    reader.Feed("Content-Type: x\r\n\r\n");                 // no length
    reader.Feed("Content-Length: 12x\r\n\r\n");             // no number
    reader.Feed("content-length:  2\n\n{}");                // other case, LF only
    reader.Feed("Content-Length: 999999999999\r\n\r\nabc"); // beyond any body: skipped
    EXPECT_EQ(Bodies(reader), (std::vector<std::string>{"{}"}));
    // Dropped are the header without a length, the one with 12x and the huge one, whose abc is
    // taken as the start of its body.
    EXPECT_EQ(reader.DroppedHeaders(), 3);

    // An oversized body is skipped over several feeds, and the next message is read.
    MessageReader skipping(1000);
    // The body is 10 bytes over the limit of 1000 and arrives as 100 and then 910 bytes. The count
    // still to skip has to survive between feeds and end exactly at the next header, or the [1]
    // message would be lost.
    std::string huge(1010, ' ');
    skipping.Feed("Content-Length: " + std::to_string(huge.size()) + "\r\n\r\n");
    skipping.Feed(std::string_view(huge).substr(0, 100));
    skipping.Feed(std::string_view(huge).substr(100));
    skipping.Feed(FrameMessage("[1]"));
    EXPECT_EQ(Bodies(skipping), (std::vector<std::string>{"[1]"}));
}

TEST(TextPositions, ColumnsCountUtf16Units)
{
    // Byte offsets: A 0, é 1-2, B 3, the emoji 4-7, C 8, the invalid byte 9, D 10. The literal is
    // split because a hexadecimal escape takes in every hex digit that follows, and B, C and D are
    // such digits.
    const std::string line = "A\xC3\xA9" "B\xF0\x9F\x98\x80" "C\xFF" "D";  // A é B 😀 C (invalid byte) D
    struct Case { int Bytes; int Units; };
    // Only character boundaries are listed, so both directions agree. Byte 8 is unit 5: A, é and B
    // count 1 each and the emoji is a surrogate pair. The invalid byte counts as one unit.
    for (Case c : {Case{0, 0}, Case{1, 1}, Case{3, 2}, Case{4, 3}, Case{8, 5}, Case{9, 6}, Case{10, 7}, Case{11, 8}}) {
        EXPECT_EQ(Utf16Column(line, c.Bytes), c.Units) << c.Bytes;
        EXPECT_EQ(ByteColumn(line, c.Units), c.Bytes) << c.Units;
    }
    EXPECT_EQ(ByteColumn(line, 100), static_cast<int>(line.size()));
}

TEST(TextPositions, FileUrisAndPaths)
{
    EXPECT_EQ(PathFromUri("file:///tmp/my%20game/a.asm"), "/tmp/my game/a.asm");
    EXPECT_EQ(PathFromUri("FILE://localhost/x.asm"), "/x.asm");
    EXPECT_EQ(PathFromUri("untitled:Untitled-1"), "");
    EXPECT_EQ(UriFromPath("/tmp/my game/#1.asm"), "file:///tmp/my%20game/%231.asm");
    EXPECT_EQ(PathFromUri(UriFromPath("/tmp/\xC3\xA9t\xC3\xA9/a b.asm")), "/tmp/\xC3\xA9t\xC3\xA9/a b.asm");
}

TEST(DocumentStore, EditsAtPositionsOfAnyLineEnd)
{
    DocumentStore store;
    store.Open("file:///tmp/a.asm", "LD A,1\r\n\xC3\xA9X: NOP\rRET\n", 1);
    // Replace from line 1 after "éX" to line 2 after "R".
    store.Change("file:///tmp/a.asm", std::pair{1, 2}, std::pair{2, 1}, "Y", 2);
    const OpenDocument* document = store.FindByUri("file:///tmp/a.asm");
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->Text, "LD A,1\r\n\xC3\xA9XYET\n");
    EXPECT_EQ(document->Version, 2);
    store.Change("file:///tmp/a.asm", std::nullopt, std::nullopt, "NOP", 3);
    EXPECT_EQ(store.TextOf("/tmp/a.asm"), "NOP");
}

TEST(MainSource, IncludeNamesResolveAgainstTheMainSourcesFolder)
{
    TempFolder folder;
    // game.asm includes sub/a.inc, which names b.inc: found beside game.asm, not in sub/.
    folder.Write("game.asm", "        INCLUDE \"sub/a.inc\"\n");
    folder.Write("sub/a.inc", "        include b.inc ; the main folder's\n");
    folder.Write("b.inc", "B:      NOP\n");
    folder.Write("sub/b.inc", "WRONG:  NOP\n");
    folder.Write("other.asm", "        INCLUDE \"sub/a.inc\"\n        INCLUDE \"c.inc\"\n");
    folder.Write("c.inc", "        NOP\n");
    DocumentStore documents;
    const std::string root = folder.Path().string();
    // other.asm reaches sub/a.inc, b.inc and c.inc, three files against two for game.asm.
    EXPECT_EQ(PathKey(FindMainSource(folder / "b.inc", documents, root, "")), PathKey(folder / "other.asm"))
        << "the source that reaches the most files";
    EXPECT_EQ(PathKey(FindMainSource(folder / "b.inc", documents, root, "game.asm")), PathKey(folder / "game.asm"));
    EXPECT_EQ(PathKey(FindMainSource(folder / "sub/b.inc", documents, root, "")), PathKey(folder / "sub/b.inc"))
        << "no source reaches it: it is its own main source";
    EXPECT_EQ(PathKey(FindMainSource(folder / "c.inc", documents, root, "game.asm")), PathKey(folder / "other.asm"))
        << "a configured main source that does not reach the file is passed over";

    // An unsaved buffer's INCLUDE lines count, not the disk's.
    documents.Open(UriFromPath(folder / "game.asm"), "        INCLUDE \"c.inc\"\n        INCLUDE \"sub/a.inc\"\n"
                                                     "        INCLUDE \"x.inc\"\n", 1);
    // On disk only other.asm includes c.inc, so reading the disk would give other.asm.
    EXPECT_EQ(PathKey(FindMainSource(folder / "c.inc", documents, root, "")), PathKey(folder / "game.asm"));
}

TEST(MainSource, AnIncludeWhoseBaseNameWasTakenIsNoPartOfTheMainSource)
{
    TempFolder folder;
    // Both INCLUDE lines have the base name x.inc, so their order decides: the first is taken and
    // the second adds no file.
    folder.Write("game.asm", "        INCLUDE \"a/x.inc\"\n        INCLUDE \"b/x.inc\"\n");
    folder.Write("a/x.inc", "A:      NOP\n");
    folder.Write("b/x.inc", "B:      NOP\n");
    DocumentStore documents;
    const std::string root = folder.Path().string();
    EXPECT_EQ(PathKey(FindMainSource(folder / "a/x.inc", documents, root, "")), PathKey(folder / "game.asm"));
    EXPECT_EQ(PathKey(FindMainSource(folder / "b/x.inc", documents, root, "")), PathKey(folder / "b/x.inc"))
        << "x.inc is taken once, from a/";
}

// An open document in a workspace of its own.
struct OpenProgram {
    // Members are destroyed in reverse order, so the workspace goes before the folder it works on.
    TempFolder Folder;
    Workspace Files;

    // Writes the file before opening it, so disk and buffer start with the same text. Further
    // calls add files to the same folder.
    std::string Open(const std::string& name, const std::string& text)
    {
        Folder.Write(name, text);
        Files.SetFolder(Folder.Path().string());
        std::string uri = UriFromPath(Folder / name);
        Files.Open(uri, text, 1);
        return uri;
    }
};

TEST(Completion, AStatementsFirstWordIsEveryMnemonicAndDirectiveOfTheDialectAndNothingElse)
{
    OpenProgram program;
    const std::string uri = program.Open("game.asm", "START:  NOP\n        \n");
    std::optional<RequestContext> context = ContextAt(program.Files, uri, {1, 8});
    ASSERT_TRUE(context);
    std::set<std::string> offered, expected(Mnemonics.begin(), Mnemonics.end());
    for (const DirectiveWord& directive : Directives)
        expected.insert(std::string(directive.Word));
    for (const protocol::CompletionItem& item : Completion(*context).Items)
        offered.insert(item.Label);
    EXPECT_EQ(offered, expected);
}

TEST(Rename, NamesTheDialectReadsOtherwiseAreRefused)
{
    struct Case {
        const char* Name;
        bool Local;
        const char* Reason;  // empty for a name that is taken
    };
    // ADD is refused because its letters are all hexadecimal digits, while the underscore lets
    // FACE_1 through. A leading dot depends on Local: .again is taken with it, .NEAR is refused
    // without it.
    for (Case c : std::vector<Case>{
             {"PLAYER_2", false, ""}, {"Score", false, ""}, {".again", true, ""}, {"FACE_1", false, ""},
             {"ADD", false, "hexadecimal digits"}, {"beef", false, "hexadecimal digits"}, {"C0DEH", false, "hexadecimal"},
             {"$FF", false, "begins like a number"}, {"#12", false, "begins like a number"}, {"9LIVES", false, "number"},
             {"IX", false, "register"}, {"AF'", false, "ends a name"}, {"PO", false, "condition"},
             {"A+B", false, "`+` ends a name"}, {"", false, "empty"}, {"LOOP#", false, "#"},
             {".NEAR", false, "local label"}}) {
        const std::string why = WhyNoName(c.Name, c.Local);
        // An empty reason needs its own branch: find succeeds at 0 for an empty string, so the
        // other check would pass whatever WhyNoName returned.
        if (std::string(c.Reason).empty())
            EXPECT_EQ(why, "") << c.Name;
        else
            EXPECT_NE(why.find(c.Reason), std::string::npos) << c.Name << ": " << why;
    }
}

TEST(CodeActions, FixesArePlacedInTheFileOfTheirLineInUtf16UnitsAndEveryClassCanBeIgnored)
{
    OpenProgram program;
    const std::string mainText = "        ORG 8000\n        INCLUDE \"lib.inc\"\n"
                                 "        NOP ; wait\n        NOP ; quillo-ignore(a) for now\n";
    program.Folder.Write("main.asm", mainText);
    const std::string libUri = program.Open("lib.inc", "        DEFB \"\xC3\xA9\",1\n");  // a 2-byte character before the 1
    const std::string main = program.Open("main.asm", mainText);
    const Analysis* analysis = program.Files.AnalysisFor(main);
    ASSERT_NE(analysis, nullptr);
    const int lib = analysis->FileOfKey(PathKey(program.Folder / "lib.inc"));
    // Diagnostics name a line by its index in the loaded program, so the 0-based lines of each
    // file are converted here. File 0 is main.asm.
    const int byte = analysis->LineIndexAt(lib, 0);
    const int wait = analysis->LineIndexAt(0, 2), ignored = analysis->LineIndexAt(0, 3);
    ASSERT_GE(byte, 0);
    // Diagnostics with fixes as the guard gives them: edits at 1-based byte columns of loaded lines.
    Diagnostic cut;
    cut.Level = Severity::Warning;
    cut.Line = byte;
    // In 1-based bytes é fills 15 and 16, the closing quote is 17, the comma 18 and the 1 is at
    // 19. In 0-based UTF-16 units the 1 is at 17, since é counts once.
    cut.Column = 19;
    cut.Length = 1;
    cut.Class = "byte-cut";
    cut.Fixes = {{"Write 01H", {{byte, 19, 1, "01H"}}}};
    Diagnostic waiting = cut, again = cut;
    waiting.Line = wait;
    waiting.Fixes.clear();
    again.Line = ignored;
    again.Fixes.clear();
    // Replaces whatever the analysis found with these three. The requests below must see this same
    // analysis, so no document may change from here on.
    const_cast<Analysis*>(analysis)->State->Diagnostics = {cut, waiting, again};

    // Flattens the edits to "title @file:line:start-end text". The requested range is empty at
    // character 0, so a diagnostic is picked by its line, not by its column.
    auto edits = [&](const std::string& uri, int line) {
        std::optional<RequestContext> context = ContextOf(program.Files, uri);
        std::vector<std::string> found;
        for (const protocol::CodeAction& action : CodeActions(*context, {{line, 0}, {line, 0}}))
            for (const auto& [target, list] : action.Edit.Changes)
                for (const protocol::TextEdit& edit : list)
                    found.push_back(action.Title + " @" + target.substr(target.rfind('/') + 1) + ":" +
                                    std::to_string(edit.Span.Start.Line) + ":" + std::to_string(edit.Span.Start.Character) +
                                    "-" + std::to_string(edit.Span.End.Character) + " " + edit.NewText);
        return found;
    };
    EXPECT_EQ(edits(libUri, 0), (std::vector<std::string>{
                                    "Write 01H @lib.inc:0:17-18 01H",
                                    "Ignore byte-cut on this line (quillo-ignore) @lib.inc:0:18-18  ; quillo-ignore(byte-cut)"}));
    // The line already has a comment, so the mark is added at its end, character 18, without a
    // second semicolon.
    EXPECT_EQ(edits(main, 2),
              (std::vector<std::string>{"Ignore byte-cut on this line (quillo-ignore) @main.asm:2:18-18  quillo-ignore(byte-cut)"}));
    // Character 29 is the closing parenthesis: quillo-ignore(a) becomes quillo-ignore(a,
    // byte-cut).
    EXPECT_EQ(edits(main, 3),
              (std::vector<std::string>{"Ignore byte-cut on this line (quillo-ignore) @main.asm:3:29-29 , byte-cut"}));
    EXPECT_TRUE(edits(main, 0).empty());
}

}  // namespace
