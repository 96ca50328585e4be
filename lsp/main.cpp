// quillo-lsp: the language server on standard input and output. Nothing but the
// protocol is written to standard output.
#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <poll.h>
#include <unistd.h>
#endif

#include "language_server.h"
#include "message_framing.h"
#include "platform.h"

#ifndef QUILLO_VERSION
#define QUILLO_VERSION "unknown"
#endif

namespace {

constexpr const char* Usage =
    "Usage: quillo-lsp\n"
    "The language server of the quillo Z80 dialect: an editor starts it and speaks the\n"
    "Language Server Protocol with it on standard input and output.\n"
    "\n"
    "  --help     show this text and end\n"
    "  --version  show the version and end\n";

// Reads what the input holds, at most capacity bytes, waiting for at least one; 0 at its end.
long ReadInput(char* buffer, unsigned capacity)
{
#ifdef _WIN32
    return _read(0, buffer, capacity);
#else
    ssize_t count;
    do
        count = read(0, buffer, capacity);
    while (count < 0 && errno == EINTR);
    return static_cast<long>(count);
#endif
}

// True when more input can be read at once, so that queued messages see what follows them.
bool InputWaiting()
{
#ifdef _WIN32
    DWORD available = 0;
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    return GetFileType(input) == FILE_TYPE_PIPE && PeekNamedPipe(input, nullptr, 0, nullptr, &available, nullptr) &&
           available > 0;
#else
    pollfd input{0, POLLIN, 0};
    return poll(&input, 1, 0) > 0 && (input.revents & (POLLIN | POLLHUP));
#endif
}

void WriteOutput(const std::string& body)
{
    // The header, then the body as it is: a long answer is not copied once more.
    std::string header = FrameHeader(body.size());
    std::fwrite(header.data(), 1, header.size(), stdout);
    std::fwrite(body.data(), 1, body.size(), stdout);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        std::string_view option = argv[i];
        if (option == "--version") {
            std::printf("quillo-lsp %s\n", QUILLO_VERSION);
            return 0;
        }
        if (option == "--help") {
            std::fputs(Usage, stdout);
            return 0;
        }
        // Clients that start servers with --stdio mean what the server does anyway.
        if (option != "--stdio") {
            std::fprintf(stderr, "quillo-lsp: unknown option %s\n%s", argv[i], Usage);
            return 2;
        }
    }
#ifdef _WIN32
    // The framing counts bytes: no CR may be added or taken away.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    // INCBIN names are found from the program's folder, as quillo finds them.
    SetWorkingFolderToProgramFolder();

    LanguageServer server(WriteOutput);
    MessageReader reader;
    std::string body;
    static char buffer[1 << 16];
    while (!server.Exited()) {
        if (server.Queued() == 0 || InputWaiting()) {
            if (server.Queued() == 0)
                server.ReleaseRetired();
            long count = ReadInput(buffer, sizeof buffer);
            if (count <= 0) {
                // The input ended: the messages before its end are still handled, and
                // without an exit among them the server ends with 1.
                while (!server.Exited() && server.ProcessNext()) {
                }
                return server.Exited() ? server.ExitCode() : 1;
            }
            reader.Feed(std::string_view(buffer, static_cast<size_t>(count)));
            while (reader.Next(body))
                server.Receive(std::move(body));
            continue;
        }
        server.ProcessNext();
    }
    return server.ExitCode();
}
