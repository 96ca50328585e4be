#include "process.h"

#include <windows.h>

#include <cstdio>

std::string QuilloFileName()
{
    return "quillo.exe";
}

std::filesystem::path NativePath(const std::string& path)
{
    int size = static_cast<int>(path.size());
    int length = MultiByteToWideChar(CP_ACP, 0, path.data(), size, nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, path.data(), size, wide.data(), length);
    return wide;
}

std::string NarrowPath(const std::filesystem::path& path)
{
    // A character that the code page lacks becomes "?", as in every ANSI call.
    const std::wstring& wide = path.native();
    int size = static_cast<int>(wide.size());
    int length = WideCharToMultiByte(CP_ACP, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.data(), size, narrow.data(), length, nullptr, nullptr);
    return narrow;
}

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

}  // namespace

ProcessResult RunWithElement0(const std::string& program, const std::string& element0)
{
    ProcessResult result;
    // The runtime library reads the first token of the command line as element 0; in double
    // quotes it runs to the closing quote, blanks included. Windows paths hold no quotes.
    std::string commandLine = "\"" + element0 + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        result.Problem = DescribeLastError();
        return result;
    }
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
