// A stand-in for Windows under the wizard: files, folders and registry keys held in memory,
// and every call the wizard makes written to a log, in order.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "wizard.h"

class FakePlatform final : public WizardPlatform {
public:
    // One line per call, e.g. "RemoveFile C:\Program Files\JW\JW.exe".
    std::vector<std::string> Log;

    std::set<std::string> Files;        // full paths
    std::set<std::string> Folders;      // full paths; a folder goes only when nothing lies under it
    std::set<std::string> LockedFiles;  // cannot be deleted (the running program's own file)
    std::set<std::string> Keys;         // "HKLM\..." or "HKCU\..."; a key goes only without subkeys
    std::map<int, std::string> SpecialFolders;  // by CSIDL; a missing entry makes the lookup fail
    std::map<int, int> Marks;           // check mark of each check box

    // Runs once while the next message box shows, as the dialog's messages would.
    std::function<void()> WhileMessageShows;

    // Set by EndProcess. The real process is gone then, so later calls are not logged.
    bool ProcessEnded = false;

    void SetSmallIcon(int iconId, int size) override;
    void SetPicture(int controlId, int bitmapId) override;
    void SetCheck(int controlId, int checked) override;
    void SetButtonState(int controlId, int state) override;
    void EndDialog(int result) override;
    void RepaintDialog() override;
    bool FindSpecialFolder(int csidl, std::string& path) override;
    void RemoveFile(const std::string& path) override;
    void RemoveFolder(const std::string& path) override;
    KeyHandle OpenKey(RegistryRoot root, const std::string& name) override;
    void DeleteKey(RegistryRoot root, const std::string& name) override;
    void CloseKey(KeyHandle key) override;
    void ShowInformation(const std::string& text, const std::string& caption) override;
    void EndProcess(unsigned code) override;

private:
    void Record(const std::string& line);
    bool HasEntriesUnder(const std::string& path) const;

    std::map<KeyHandle, std::string> openKeys_;
    KeyHandle nextKey_ = 1;
};

// "HKLM\name" or "HKCU\name".
std::string KeyPath(RegistryRoot root, const std::string& name);
