// The uninstall wizard's decisions: what each dialog message does and what the removal
// deletes, in which order. They are written against WizardPlatform, the few Windows calls
// the wizard makes, so that the Win32 backend (wizard_win32.cpp) stays a thin layer and
// the tests can run the same decisions against a recording fake.
#pragma once

#include <cstdint>
#include <string>

#include "resource.h"

// Messages the dialog procedure acts on, numbered as Windows numbers them
// (wizard_win32.cpp checks each against <windows.h>).
inline constexpr unsigned MessageMove = 0x0003;        // WM_MOVE
inline constexpr unsigned MessageClose = 0x0010;       // WM_CLOSE
inline constexpr unsigned MessageInitDialog = 0x0110;  // WM_INITDIALOG
inline constexpr unsigned MessageCommand = 0x0111;     // WM_COMMAND

// Special folders, by their CSIDL values.
inline constexpr int FolderDesktop = 0x0000;               // CSIDL_DESKTOP
inline constexpr int FolderPrograms = 0x0002;              // CSIDL_PROGRAMS
inline constexpr int FolderCommonPrograms = 0x0017;        // CSIDL_COMMON_PROGRAMS
inline constexpr int FolderCommonDesktop = 0x0019;         // CSIDL_COMMON_DESKTOPDIRECTORY
inline constexpr int FolderProgramFiles = 0x0026;          // CSIDL_PROGRAM_FILES

// BM_SETSTATE value that draws the Remove button pressed (BST_PUSHED).
inline constexpr int ButtonPushed = 4;

// Size of the wizard's path buffers, the terminating zero byte included.
inline constexpr std::size_t PathBufferSize = 1024;

inline constexpr const char* CompletionText = "Process Complete";

enum class RegistryRoot { LocalMachine, CurrentUser };

// An open registry key as the platform knows it; 0 is no key.
using KeyHandle = std::uintptr_t;

// What the wizard asks of Windows. Each call is one Windows operation; no result is
// looked at except the special-folder lookup and the key open, whose handle is closed.
class WizardPlatform {
public:
    virtual ~WizardPlatform() = default;

    // LoadImageA of the icon at size x size, then WM_SETICON with ICON_SMALL.
    virtual void SetSmallIcon(int iconId, int size) = 0;
    // LoadBitmapA, then STM_SETIMAGE with IMAGE_BITMAP into the control.
    virtual void SetPicture(int controlId, int bitmapId) = 0;
    // BM_SETCHECK: 1 checked, 0 cleared.
    virtual void SetCheck(int controlId, int checked) = 0;
    // BM_SETSTATE with the given value.
    virtual void SetButtonState(int controlId, int state) = 0;
    virtual void EndDialog(int result) = 0;
    // UpdateWindow on the dialog.
    virtual void RepaintDialog() = 0;

    // SHGetFolderLocation then SHGetPathFromIDListA. False when either fails.
    virtual bool FindSpecialFolder(int csidl, std::string& path) = 0;
    // DeleteFileA.
    virtual void RemoveFile(const std::string& path) = 0;
    // RemoveDirectoryA: the folder goes only when it is empty.
    virtual void RemoveFolder(const std::string& path) = 0;

    // RegOpenKeyExA with KEY_ALL_ACCESS. 0 when the key cannot be opened.
    virtual KeyHandle OpenKey(RegistryRoot root, const std::string& name) = 0;
    // RegDeleteKeyA: the key goes only when it has no subkeys.
    virtual void DeleteKey(RegistryRoot root, const std::string& name) = 0;
    // RegCloseKey.
    virtual void CloseKey(KeyHandle key) = 0;

    // MessageBoxA without owner window, information icon and an OK button. While it shows,
    // the dialog still receives messages, so the wizard may be entered again from here.
    virtual void ShowInformation(const std::string& text, const std::string& caption) = 0;
    // ExitProcess: does not return on Windows.
    virtual void EndProcess(unsigned code) = 0;
};

// The wizard's run state, one for the life of the process.
struct WizardState {
    int AllUsers = 0;        // 1 while "All User Profiles" is checked
    int CurrentUser = 0;     // 1 while "Current User Profile" is checked
    int RemovalStarted = 0;  // set by the first Remove, never cleared
};

// The dialog procedure's decisions. Returns what the dialog procedure returns:
// true for a message it handled, false for one it leaves to the dialog manager.
bool HandleWizardMessage(WizardState& state, WizardPlatform& platform, unsigned message,
                         std::uintptr_t wordParameter);

// Remove: deletes the product once per run, shows the completion message and ends the process.
void RunRemoval(WizardState& state, WizardPlatform& platform);

// The removal routine for one profile: its desktop and programs folders, given by CSIDL,
// and the Program Files folder under which the installation folder lies.
void RemoveInstallation(WizardPlatform& platform, int desktopFolder, int programsFolder);
