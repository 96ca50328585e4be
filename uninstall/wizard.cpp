#include "wizard.h"

namespace {

// The program files, deleted from the installation folder in this order.
constexpr const char* InstalledFiles[] = {
    "JW.exe",     "uninstall.exe", "Tapeforge.exe", "Belgrove.exe",
    "Lantry.bmp", "Lantry.txt",    "Quillo.exe",    "Quillo.ini",
    "kqt.ico",    "mrb.ico",       "jw.ico",
};

// Deleted under HKEY_CURRENT_USER whatever the boxes say, in this order.
constexpr const char* UserKeys[] = {
    "Software\\Korvane",
    "Software\\Telmaris",
    "Software\\JW",
    "Software\\Pellucid",
};

constexpr const char* UninstallKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Korvane";

// A path must fit a path buffer with its zero byte. A longer one is not cut: the cut
// text would name some other file.
bool FitsPathBuffer(const std::string& path)
{
    return path.size() < PathBufferSize;
}

void RemoveFileAt(WizardPlatform& platform, const std::string& path)
{
    if (FitsPathBuffer(path))
        platform.RemoveFile(path);
}

void RemoveFolderAt(WizardPlatform& platform, const std::string& path)
{
    if (FitsPathBuffer(path))
        platform.RemoveFolder(path);
}

bool FindFolder(WizardPlatform& platform, int csidl, std::string& path)
{
    return platform.FindSpecialFolder(csidl, path) && !path.empty();
}

// The key is opened with full access and deleted by name under its root; subkeys are not
// deleted first, so a key that has any stays.
void DeleteRegistryKey(WizardPlatform& platform, RegistryRoot root, const std::string& name)
{
    KeyHandle key = platform.OpenKey(root, name);
    platform.DeleteKey(root, name);
    if (key != 0)
        platform.CloseKey(key);
}

// The check boxes are not automatic: the flag changes here and the mark follows it.
void ToggleSelection(WizardPlatform& platform, int& flag, int controlId)
{
    flag = flag == 0 ? 1 : 0;
    platform.SetCheck(controlId, flag);
}

void InitialiseDialog(WizardState& state, WizardPlatform& platform)
{
    state.AllUsers = 1;
    state.CurrentUser = 1;
    platform.SetSmallIcon(IDI_UNINSTALL, 16);
    platform.SetPicture(IDC_LOGO, IDB_LOGO);
    platform.SetCheck(IDC_ALL_USERS, 1);
    platform.SetCheck(IDC_CURRENT_USER, 1);
}

void HandleCommand(WizardState& state, WizardPlatform& platform, int controlId)
{
    switch (controlId) {
    case IDC_CANCEL_BUTTON:
        platform.EndDialog(0);
        platform.EndProcess(0);
        break;
    case IDC_REMOVE:
        RunRemoval(state, platform);
        break;
    case IDC_ALL_USERS:
        ToggleSelection(platform, state.AllUsers, IDC_ALL_USERS);
        break;
    case IDC_CURRENT_USER:
        ToggleSelection(platform, state.CurrentUser, IDC_CURRENT_USER);
        break;
    default:
        // Escape arrives here as IDCANCEL and is ignored like any other control.
        break;
    }
}

}  // namespace

bool HandleWizardMessage(WizardState& state, WizardPlatform& platform, unsigned message,
                         std::uintptr_t wordParameter)
{
    switch (message) {
    case MessageInitDialog:
        InitialiseDialog(state, platform);
        return true;
    case MessageCommand:
        // The low 16 bits hold the control; the notification code above them does not matter.
        HandleCommand(state, platform, static_cast<int>(wordParameter & 0xFFFF));
        return true;
    case MessageClose:
        platform.EndDialog(0);
        return true;
    case MessageMove:
        platform.RepaintDialog();
        return true;
    default:
        return false;
    }
}

void RunRemoval(WizardState& state, WizardPlatform& platform)
{
    platform.SetButtonState(IDC_REMOVE, ButtonPushed);
    // The completion message leaves the dialog usable, so Remove can come again.
    if (state.RemovalStarted != 0)
        return;
    state.RemovalStarted = 1;

    if (state.AllUsers == 1)
        RemoveInstallation(platform, FolderCommonDesktop, FolderCommonPrograms);
    if (state.CurrentUser == 1)
        RemoveInstallation(platform, FolderDesktop, FolderPrograms);
    if (state.AllUsers == 1 && state.CurrentUser == 1)
        DeleteRegistryKey(platform, RegistryRoot::LocalMachine, UninstallKey);
    for (const char* key : UserKeys)
        DeleteRegistryKey(platform, RegistryRoot::CurrentUser, key);

    platform.ShowInformation(CompletionText, "");
    // The dialog is not ended first.
    platform.EndProcess(0);
}

void RemoveInstallation(WizardPlatform& platform, int desktopFolder, int programsFolder)
{
    std::string desktop;
    std::string programs;
    std::string programFiles;
    // A folder that cannot be found has no path: nothing under it is touched, rather than
    // building paths from an empty text that would name files at the root of the drive.
    bool haveDesktop = FindFolder(platform, desktopFolder, desktop);
    bool havePrograms = FindFolder(platform, programsFolder, programs);
    bool haveProgramFiles = FindFolder(platform, FolderProgramFiles, programFiles);

    // The installation root is the Program Files folder itself: it is never taken from
    // the registry, where whoever can write a value could steer what gets deleted.
    if (haveProgramFiles) {
        std::string installation = programFiles + "\\JW";
        for (const char* file : InstalledFiles)
            RemoveFileAt(platform, installation + "\\" + file);
        // Its files stay, so the folder goes only when it was empty already.
        RemoveFolderAt(platform, installation + "\\images");
        // The installation folder itself stays.
    }
    if (haveDesktop)
        RemoveFileAt(platform, desktop + "\\Halvo.lnk");
    if (havePrograms) {
        RemoveFileAt(platform, programs + "\\Korvane\\Halvo.lnk");
        RemoveFolderAt(platform, programs + "\\Korvane");
    }
}
