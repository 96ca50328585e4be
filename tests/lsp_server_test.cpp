// The language server's own pieces that the client tests reach only in part: the framing
// of messages as they arrive in pieces, positions in UTF-16 units, edits of a document,
// and finding the main source of an include file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document_store.h"
#include "main_source.h"
#include "message_framing.h"
#include "test_support.h"
#include "text_positions.h"

namespace {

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
    EXPECT_EQ(reader.DroppedHeaders(), 3);

    // An oversized body is skipped over several feeds, and the next message is read.
    MessageReader skipping(1000);
    std::string huge(1010, ' ');
    skipping.Feed("Content-Length: " + std::to_string(huge.size()) + "\r\n\r\n");
    skipping.Feed(std::string_view(huge).substr(0, 100));
    skipping.Feed(std::string_view(huge).substr(100));
    skipping.Feed(FrameMessage("[1]"));
    EXPECT_EQ(Bodies(skipping), (std::vector<std::string>{"[1]"}));
}

TEST(TextPositions, ColumnsCountUtf16Units)
{
    const std::string line = "A\xC3\xA9" "B\xF0\x9F\x98\x80" "C\xFF" "D";  // A é B 😀 C (invalid byte) D
    struct Case { int Bytes; int Units; };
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
    EXPECT_EQ(PathKey(FindMainSource(folder / "c.inc", documents, root, "")), PathKey(folder / "game.asm"));
}

}  // namespace
