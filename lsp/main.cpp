// quillo-lsp: the language server on standard input and output. Nothing but the
// protocol is written to standard output.
#include <cerrno>
#include <cstdio>
#include <string>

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

namespace {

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
    std::string framed = FrameMessage(body);
    std::fwrite(framed.data(), 1, framed.size(), stdout);
    std::fflush(stdout);
}

}  // namespace

int main()
{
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
            if (count <= 0)
                return 1;  // the input ended without exit
            reader.Feed(std::string_view(buffer, static_cast<size_t>(count)));
            while (reader.Next(body))
                server.Receive(std::move(body));
            continue;
        }
        server.ProcessNext();
    }
    return server.ExitCode();
}
