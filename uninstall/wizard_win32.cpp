// The Windows side of the wizard: the program entry, the dialog procedure and the
// platform calls, one Windows function each. The decisions are in wizard.cpp.
#include <windows.h>
#include <shlobj.h>

#include "wizard.h"

// Runs the uninstall dialog and turns each platform request into a Win32 call. WinMain builds one
// session and passes its address through the modal dialog call; the dialog procedure stores it in
// the window on WM_INITDIALOG, then hands each later message to HandleWizardMessage, which calls
// back into Win32Platform. The assertions stop the build if a number in wizard.h differs from the
// Windows headers.
static_assert(MessageMove == WM_MOVE);
static_assert(MessageClose == WM_CLOSE);
static_assert(MessageInitDialog == WM_INITDIALOG);
static_assert(MessageCommand == WM_COMMAND);
static_assert(FolderDesktop == CSIDL_DESKTOP);
static_assert(FolderPrograms == CSIDL_PROGRAMS);
static_assert(FolderCommonPrograms == CSIDL_COMMON_PROGRAMS);
static_assert(FolderCommonDesktop == CSIDL_COMMON_DESKTOPDIRECTORY);
static_assert(FolderProgramFiles == CSIDL_PROGRAM_FILES);
static_assert(ButtonPushed == BST_PUSHED);
// SHGetPathFromIDListA is given no buffer size and may write up to MAX_PATH characters, so the
// buffer must hold at least that many.
static_assert(PathBufferSize >= MAX_PATH);

namespace {

class Win32Platform final : public WizardPlatform {
public:
    explicit Win32Platform(HINSTANCE instance) : instance_(instance) {}

    // Must run before the first platform call that uses dialog_, which is null until then.
    void AttachDialog(HWND dialog) { dialog_ = dialog; }

    void SetSmallIcon(int iconId, int size) override
    {
        HANDLE icon = LoadImageA(instance_, MAKEINTRESOURCEA(iconId), IMAGE_ICON, size, size, 0);
        SendMessageA(dialog_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    }

    void SetPicture(int controlId, int bitmapId) override
    {
        HBITMAP bitmap = LoadBitmapA(instance_, MAKEINTRESOURCEA(bitmapId));
        SendDlgItemMessageA(dialog_, controlId, STM_SETIMAGE, IMAGE_BITMAP,
                            reinterpret_cast<LPARAM>(bitmap));
    }

    void SetCheck(int controlId, int checked) override
    {
        SendDlgItemMessageA(dialog_, controlId, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
    }

    void SetButtonState(int controlId, int state) override
    {
        SendDlgItemMessageA(dialog_, controlId, BM_SETSTATE, static_cast<WPARAM>(state), 0);
    }

    // The :: is needed: inside the class the plain name finds this one-argument member instead of
    // the Windows function.
    void EndDialog(int result) override { ::EndDialog(dialog_, result); }

    void RepaintDialog() override { UpdateWindow(dialog_); }

    bool FindSpecialFolder(int csidl, std::string& path) override
    {
        PIDLIST_ABSOLUTE location = nullptr;
        // On failure path keeps its old value, so callers must test the result.
        if (FAILED(SHGetFolderLocation(nullptr, csidl, nullptr, 0, &location)) || location == nullptr)
            return false;
        char buffer[PathBufferSize] = {};
        BOOL found = SHGetPathFromIDListA(location, buffer);
        // The shell allocated the list, so it is freed here before the result is tested, covering
        // both outcomes.
        ILFree(location);
        if (!found)
            return false;
        path = buffer;
        return true;
    }

    void RemoveFile(const std::string& path) override { DeleteFileA(path.c_str()); }

    void RemoveFolder(const std::string& path) override { RemoveDirectoryA(path.c_str()); }

    KeyHandle OpenKey(RegistryRoot root, const std::string& name) override
    {
        HKEY key = nullptr;
        // A missing key and one that refuses full access both give 0; the caller still tries the
        // deletion by name.
        if (RegOpenKeyExA(RootKey(root), name.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
            return 0;
        return reinterpret_cast<KeyHandle>(key);
    }

    void DeleteKey(RegistryRoot root, const std::string& name) override
    {
        // Windows finishes the deletion only when the last open handle to the key is closed, hence
        // the caller's CloseKey afterwards.
        RegDeleteKeyA(RootKey(root), name.c_str());
    }

    void CloseKey(KeyHandle key) override { RegCloseKey(reinterpret_cast<HKEY>(key)); }

    void ShowInformation(const std::string& text, const std::string& caption) override
    {
        // With no owner the dialog is not disabled, so a second Remove can arrive during this
        // call; RemovalStarted stops it.
        MessageBoxA(nullptr, text.c_str(), caption.c_str(), MB_OK | MB_ICONINFORMATION);
    }

    void EndProcess(unsigned code) override { ExitProcess(code); }

private:
    static HKEY RootKey(RegistryRoot root)
    {
        return root == RegistryRoot::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    }

    HINSTANCE instance_;
    HWND dialog_ = nullptr;
};

// What the dialog procedure works on; it lives in WinMain's frame for the whole run.
struct WizardSession {
    // WinMain initialises the members by position, so this order must match its braces.
    WizardState State;
    Win32Platform Platform;
};

INT_PTR CALLBACK WizardDialogProc(HWND dialog, UINT message, WPARAM wordParameter, LPARAM longParameter)
{
    if (message == WM_INITDIALOG) {
        // Stored and attached before the message is passed on, because InitialiseDialog already
        // sends to the dialog's controls.
        SetWindowLongPtrA(dialog, DWLP_USER, longParameter);
        reinterpret_cast<WizardSession*>(longParameter)->Platform.AttachDialog(dialog);
    }
    auto* session = reinterpret_cast<WizardSession*>(GetWindowLongPtrA(dialog, DWLP_USER));
    // Messages that come before WM_INITDIALOG go to the dialog manager.
    if (session == nullptr)
        return FALSE;
    return HandleWizardMessage(session->State, session->Platform, message, wordParameter) ? TRUE : FALSE;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WizardSession session{WizardState{}, Win32Platform(instance)};
    // Returns after WM_CLOSE ends the dialog, or if it cannot be created; Cancel and a finished
    // removal exit the process from inside this call.
    DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_UNINSTALL), nullptr, WizardDialogProc,
                    reinterpret_cast<LPARAM>(&session));
    ExitProcess(0);
}
