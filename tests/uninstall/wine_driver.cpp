// Operates the uninstall wizard's dialog from a second process in the same wine prefix,
// the way a person would, and reads back what the dialog shows. Also prepares and checks
// registry keys for the end-to-end test (wine_test.sh).
//
// Every argument is one step, run in order; the first failed step ends the driver with
// status 1. Steps:
//   find:CAPTION:MS     wait up to MS for the visible top-level window CAPTION
//   layout              the controls of the wizard's dialog, their order, texts and styles
//   version:PATH        the version information of the program file PATH
//   expect:ID:0|1       check box ID shows that mark (waits up to 5 s for it)
//   pushed:ID:0|1       button ID is (1) or is not (0) drawn pushed
//   click:ID            click control ID (posted, so a modal loop in the handler cannot block us)
//   key:VK              press and release a key, sent to the dialog as real input
//   close               the close box (WM_SYSCOMMAND SC_CLOSE)
//   sleep:MS
//   alive:MS            the dialog is still there after MS
//   gone:MS             the dialog disappears within MS
//   msgbox:MS           wait up to MS for the dialog's process to show a message box
//   msgcount:N          that process shows N message boxes now
//   expectmsg:TEXT      the message box's text is TEXT exactly
//   msgok               click the message box's OK button
//   rect                print the dialog's window rectangle: left top width height
//   setkey:KEY          create registry key KEY (HKLM\... or HKCU\...)
//   setvalue:KEY|NAME|TEXT  set a string value
//   haskey:KEY / nokey:KEY  the key exists / does not
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "resource.h"

namespace {

struct DriverState {
    HWND Dialog = nullptr;
    DWORD ProcessId = 0;
    HWND MessageBox = nullptr;
};

// The part of a step after its first colon.
std::string Argument(const std::string& step)
{
    size_t colon = step.find(':');
    return colon == std::string::npos ? "" : step.substr(colon + 1);
}

// The argument split at colons ("424:1" -> {"424", "1"}).
std::vector<std::string> Fields(const std::string& text, char separator)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        size_t end = text.find(separator, start);
        fields.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            return fields;
        start = end + 1;
    }
}

int Number(const std::string& text)
{
    return static_cast<int>(std::strtol(text.c_str(), nullptr, 0));
}

// Polls condition every 20 ms until it holds or milliseconds have passed.
template <typename Condition>
bool WaitFor(int milliseconds, Condition condition)
{
    DWORD start = GetTickCount();
    for (;;) {
        if (condition())
            return true;
        if (static_cast<int>(GetTickCount() - start) >= milliseconds)
            return false;
        Sleep(20);
    }
}

std::string WindowText(HWND window)
{
    char text[512] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

std::string ClassName(HWND window)
{
    char name[256] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

struct MessageBoxSearch {
    const DriverState* State;
    std::vector<HWND> Found;
};

BOOL CALLBACK CollectMessageBox(HWND window, LPARAM parameter)
{
    auto* search = reinterpret_cast<MessageBoxSearch*>(parameter);
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    if (window != search->State->Dialog && processId == search->State->ProcessId &&
        IsWindowVisible(window) && ClassName(window) == "#32770" && WindowText(window).empty())
        search->Found.push_back(window);
    return TRUE;
}

std::vector<HWND> MessageBoxes(const DriverState& state)
{
    MessageBoxSearch search{&state, {}};
    EnumWindows(CollectMessageBox, reinterpret_cast<LPARAM>(&search));
    return search.Found;
}

bool SplitKey(const std::string& path, HKEY& root, std::string& name)
{
    if (path.rfind("HKLM\\", 0) == 0)
        root = HKEY_LOCAL_MACHINE;
    else if (path.rfind("HKCU\\", 0) == 0)
        root = HKEY_CURRENT_USER;
    else
        return false;
    name = path.substr(5);
    return true;
}

// One control of the dialog template as the wizard must show it.
struct ExpectedControl {
    int Id;
    const char* Class;
    const char* Text;
    LONG Type;  // SS_ or BS_ type
};

constexpr ExpectedControl WizardControls[] = {
    {IDC_LOGO, "Static", "", SS_BITMAP},
    {IDC_THANKS, "Static", "Thank you for using Korvane", SS_LEFT},
    {IDC_PROMPT, "Static", "Click 'Remove' to uninstall Korvane Software Program", SS_LEFT},
    {IDC_ALL_USERS, "Button", "All User Profiles", BS_CHECKBOX},
    {IDC_CURRENT_USER, "Button", "Current User Profile", BS_CHECKBOX},
    {IDC_REMOVE, "Button", "Remove", BS_DEFPUSHBUTTON},
    {IDC_CANCEL_BUTTON, "Button", "Cancel", BS_PUSHBUTTON},
};

std::string CheckLayout(const DriverState& state)
{
    LONG dialogStyle = GetWindowLongA(state.Dialog, GWL_STYLE);
    LONG wanted = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    if ((dialogStyle & wanted) != wanted || (dialogStyle & WS_MAXIMIZEBOX) != 0)
        return "dialog style " + std::to_string(dialogStyle);
    // The small icon cannot be checked from here: wine answers WM_GETICON only inside
    // the dialog's own process.

    HWND control = GetWindow(state.Dialog, GW_CHILD);
    for (const ExpectedControl& expected : WizardControls) {
        std::string which = "control " + std::to_string(expected.Id) + ": ";
        if (control == nullptr)
            return which + "missing";
        if (GetDlgCtrlID(control) != expected.Id)
            return which + "found " + std::to_string(GetDlgCtrlID(control)) + " in its place";
        if (ClassName(control) != expected.Class)
            return which + "class " + ClassName(control);
        if (WindowText(control) != expected.Text)
            return which + "text \"" + WindowText(control) + "\"";
        LONG style = GetWindowLongA(control, GWL_STYLE);
        LONG typeMask = std::string(expected.Class) == "Static" ? SS_TYPEMASK : BS_TYPEMASK;
        if ((style & typeMask) != expected.Type)
            return which + "style " + std::to_string(style);
        if ((style & (WS_CHILD | WS_VISIBLE)) != (WS_CHILD | WS_VISIBLE) || (style & WS_TABSTOP) != 0)
            return which + "window style " + std::to_string(style);
        control = GetWindow(control, GW_HWNDNEXT);
    }
    if (control != nullptr)
        return "an extra control " + std::to_string(GetDlgCtrlID(control));
    if (SendDlgItemMessageA(state.Dialog, IDC_LOGO, STM_GETIMAGE, IMAGE_BITMAP, 0) == 0)
        return "no bitmap in control 402";
    return "";
}

std::string CheckVersion(const std::string& path)
{
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    if (size == 0)
        return "no version information";
    std::vector<char> data(size);
    if (!GetFileVersionInfoA(path.c_str(), 0, size, data.data()))
        return "cannot read the version information";
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&fixed), &length) ||
        fixed->dwFileVersionMS != 0x00010000 || fixed->dwFileVersionLS != 0 ||
        fixed->dwProductVersionMS != 0x00010000 || fixed->dwProductVersionLS != 0)
        return "file or product version is not 1.0";
    const char* strings[][2] = {
        {"FileDescription", "Korvane"},
        {"OriginalFilename", "uninstall.exe"},
        {"FileVersion", "1.0"},
        {"ProductVersion", "1.0"},
    };
    for (const auto& entry : strings) {
        std::string query = std::string("\\StringFileInfo\\040904B0\\") + entry[0];
        char* value = nullptr;
        if (!VerQueryValueA(data.data(), query.c_str(), reinterpret_cast<void**>(&value), &length) ||
            std::string(value) != entry[1])
            return std::string(entry[0]) + " is not \"" + entry[1] + "\"";
    }
    return "";
}

void PressKey(const DriverState& state, WORD key)
{
    SetForegroundWindow(state.Dialog);
    INPUT inputs[2] = {};
    inputs[0].type = INPUT_KEYBOARD;
    inputs[0].ki.wVk = key;
    inputs[1] = inputs[0];
    inputs[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, inputs, sizeof(INPUT));
}

// Runs one step; returns an empty text when it passed, else what went wrong.
std::string RunStep(DriverState& state, const std::string& step)
{
    std::string name = step.substr(0, step.find(':'));
    std::string argument = Argument(step);
    std::vector<std::string> fields = Fields(argument, ':');
    bool needsDialog = name != "find" && name != "sleep" && name != "version" && name != "setkey" &&
                       name != "setvalue" && name != "haskey" && name != "nokey";
    if (needsDialog && state.Dialog == nullptr)
        return "no dialog found yet";

    if (name == "find") {
        if (fields.size() != 2)
            return "find:CAPTION:MS";
        bool found = WaitFor(Number(fields[1]), [&] {
            state.Dialog = FindWindowA(nullptr, fields[0].c_str());
            return state.Dialog != nullptr && IsWindowVisible(state.Dialog);
        });
        if (!found)
            return "no window";
        GetWindowThreadProcessId(state.Dialog, &state.ProcessId);
        return "";
    }
    if (name == "layout")
        return CheckLayout(state);
    if (name == "version")
        return CheckVersion(argument);
    if (name == "expect") {
        int wanted = Number(fields.at(1)) ? BST_CHECKED : BST_UNCHECKED;
        int id = Number(fields.at(0));
        if (WaitFor(5000, [&] { return IsDlgButtonChecked(state.Dialog, id) == static_cast<UINT>(wanted); }))
            return "";
        return "mark is " + std::to_string(IsDlgButtonChecked(state.Dialog, id));
    }
    if (name == "pushed") {
        LRESULT buttonState = SendDlgItemMessageA(state.Dialog, Number(fields.at(0)), BM_GETSTATE, 0, 0);
        bool pushed = (buttonState & BST_PUSHED) != 0;
        return pushed == (Number(fields.at(1)) != 0) ? "" : "state is " + std::to_string(buttonState);
    }
    if (name == "click") {
        HWND control = GetDlgItem(state.Dialog, Number(argument));
        if (control == nullptr)
            return "no such control";
        PostMessageA(control, BM_CLICK, 0, 0);
        return "";
    }
    if (name == "key") {
        PressKey(state, static_cast<WORD>(Number(argument)));
        return "";
    }
    if (name == "close") {
        PostMessageA(state.Dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
        return "";
    }
    if (name == "sleep") {
        Sleep(static_cast<DWORD>(Number(argument)));
        return "";
    }
    if (name == "alive") {
        Sleep(static_cast<DWORD>(Number(argument)));
        return IsWindow(state.Dialog) ? "" : "the dialog is gone";
    }
    if (name == "gone")
        return WaitFor(Number(argument), [&] { return !IsWindow(state.Dialog); }) ? "" : "the dialog is still there";
    if (name == "msgbox") {
        bool shown = WaitFor(Number(argument), [&] { return !MessageBoxes(state).empty(); });
        if (!shown)
            return "no message box";
        state.MessageBox = MessageBoxes(state).front();
        return "";
    }
    if (name == "msgcount") {
        size_t count = MessageBoxes(state).size();
        return count == static_cast<size_t>(Number(argument)) ? "" : std::to_string(count) + " shown";
    }
    if (name == "expectmsg") {
        if (state.MessageBox == nullptr)
            return "no message box";
        char text[512] = {};
        // Wine's message box keeps its text in a static control with the ID 0xFFFF.
        GetDlgItemTextA(state.MessageBox, 0xFFFF, text, sizeof text);
        std::string caption = WindowText(state.MessageBox);
        if (argument != text)
            return std::string("text is \"") + text + "\"";
        return caption.empty() ? "" : "caption is \"" + caption + "\"";
    }
    if (name == "msgok") {
        if (state.MessageBox == nullptr)
            return "no message box";
        PostMessageA(GetDlgItem(state.MessageBox, IDOK), BM_CLICK, 0, 0);
        return "";
    }
    if (name == "rect") {
        RECT rect{};
        GetWindowRect(state.Dialog, &rect);
        std::printf("%ld %ld %ld %ld\n", rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
        return "";
    }
    if (name == "setkey" || name == "setvalue" || name == "haskey" || name == "nokey") {
        std::vector<std::string> parts = Fields(argument, '|');
        HKEY root = nullptr;
        std::string keyName;
        if (!SplitKey(parts[0], root, keyName))
            return "the key must start with HKLM\\ or HKCU\\";
        HKEY key = nullptr;
        if (name == "haskey" || name == "nokey") {
            LONG status = RegOpenKeyExA(root, keyName.c_str(), 0, KEY_READ, &key);
            if (status == ERROR_SUCCESS)
                RegCloseKey(key);
            bool exists = status == ERROR_SUCCESS;
            return exists == (name == "haskey") ? "" : (exists ? "the key exists" : "the key is missing");
        }
        if (RegCreateKeyExA(root, keyName.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
            ERROR_SUCCESS)
            return "cannot create the key";
        LONG status = ERROR_SUCCESS;
        if (name == "setvalue" && parts.size() == 3)
            status = RegSetValueExA(key, parts[1].c_str(), 0, REG_SZ,
                                    reinterpret_cast<const BYTE*>(parts[2].c_str()),
                                    static_cast<DWORD>(parts[2].size() + 1));
        RegCloseKey(key);
        return status == ERROR_SUCCESS ? "" : "cannot set the value";
    }
    return "unknown step";
}

}  // namespace

int main(int argc, char** argv)
{
    DriverState state;
    for (int index = 1; index < argc; ++index) {
        std::string failure = RunStep(state, argv[index]);
        if (!failure.empty()) {
            std::printf("FAIL %s: %s\n", argv[index], failure.c_str());
            std::fflush(stdout);
            return 1;
        }
    }
    return 0;
}
