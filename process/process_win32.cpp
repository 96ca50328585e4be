#include "process.h"

#include <windows.h>

#include <cstdio>

namespace {

std::string DescribeLastError()
{
    char text[512] = {};
    DWORD code = GetLastError();
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                  text, sizeof text, nullptr);
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' || text[length - 1] == ' '))
        text[--length] = 0;
    return length > 0 ? std::string(text, length) : "error " + std::to_string(code);
}

// One argument after element 0 as the runtime library splits the command line again: in
// double quotes, with the backslashes in front of a quote (or of the closing one) doubled.
void AppendQuoted(std::string& commandLine, const std::string& argument)
{
    commandLine += " \"";
    size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
        } else if (c == '"') {
            commandLine.append(2 * backslashes + 1, '\\');
            backslashes = 0;
        } else {
            backslashes = 0;
        }
        commandLine += c;
    }
    commandLine.append(backslashes, '\\');
    commandLine += '"';
}

// A handle the child inherits as its standard output or error: the file, created or emptied.
HANDLE OpenForChild(const std::string& path)
{
    SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
    return CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

ProcessResult RunProcess(const ProcessRequest& request)
{
    ProcessResult result;
    // The runtime library reads the first token of the command line as element 0; in double
    // quotes it runs to the closing quote, blanks included. Windows paths hold no quotes.
    std::string commandLine = "\"" + (request.Arguments.empty() ? std::string() : request.Arguments[0]) + "\"";
    for (size_t i = 1; i < request.Arguments.size(); ++i)
        AppendQuoted(commandLine, request.Arguments[i]);

    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    const bool redirected = !request.OutputFile.empty() || !request.ErrorFile.empty();
    if (redirected) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput =
            request.OutputFile.empty() ? GetStdHandle(STD_OUTPUT_HANDLE) : OpenForChild(request.OutputFile);
        const bool shared = !request.ErrorFile.empty() && request.ErrorFile == request.OutputFile;
        startup.hStdError = request.ErrorFile.empty() ? GetStdHandle(STD_ERROR_HANDLE)
                            : shared                  ? startup.hStdOutput
                                                      : OpenForChild(request.ErrorFile);
    }
    auto closeRedirections = [&] {
        if (!request.OutputFile.empty() && startup.hStdOutput != INVALID_HANDLE_VALUE)
            CloseHandle(startup.hStdOutput);
        if (!request.ErrorFile.empty() && request.ErrorFile != request.OutputFile &&
            startup.hStdError != INVALID_HANDLE_VALUE)
            CloseHandle(startup.hStdError);
    };
    const char* folder = request.WorkingFolder.empty() ? nullptr : request.WorkingFolder.c_str();
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(request.Program.c_str(), commandLine.data(), nullptr, nullptr, redirected ? TRUE : FALSE, 0,
                        nullptr, folder, &startup, &process)) {
        result.Problem = DescribeLastError();
        if (redirected)
            closeRedirections();
        return result;
    }
    if (redirected)
        closeRedirections();
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // Exit codes from 0xC0000000 on are the exception codes of a crashed program.
    if (exitCode >= 0xC0000000u) {
        char code[16];
        std::snprintf(code, sizeof code, "%08lX", static_cast<unsigned long>(exitCode));
        result.Outcome = ProcessOutcome::Abnormal;
        result.Status = static_cast<int>(exitCode);
        result.Problem = std::string("exception ") + code;
        return result;
    }
    result.Outcome = ProcessOutcome::Finished;
    result.Status = static_cast<int>(exitCode);
    return result;
}
