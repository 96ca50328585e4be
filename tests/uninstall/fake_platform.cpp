/*
 * Plays the platform's part in memory: each call is first written to Log through Record, then
 * changes the sets and maps that a test filled beforehand and inspects afterwards. ProcessEnded is
 * the shared switch: once EndProcess sets it, nothing more is logged or deleted, though lookups
 * still answer. Folders and keys go only when HasEntriesUnder finds nothing below them, so
 * children must be removed before their parents.
 */
#include "fake_platform.h"

#include <cstdio>

std::string KeyPath(RegistryRoot root, const std::string& name)
{
    return (root == RegistryRoot::LocalMachine ? "HKLM\\" : "HKCU\\") + name;
}

void FakePlatform::Record(const std::string& line)
{
    if (!ProcessEnded)
        Log.push_back(line);
}

bool FakePlatform::HasEntriesUnder(const std::string& path) const
{
    // The closing backslash keeps siblings apart: C:\JW2\a does not count as lying under C:\JW.
    std::string prefix = path + "\\";
    for (const std::set<std::string>* entries : {&Files, &Folders, &Keys}) {
        // The sets are sorted, so if any entry starts with the prefix, the first one not less than
        // it does; one comparison settles each set.
        auto next = entries->lower_bound(prefix);
        if (next != entries->end() && next->compare(0, prefix.size(), prefix) == 0)
            return true;
    }
    return false;
}

void FakePlatform::SetSmallIcon(int iconId, int size)
{
    Record("SetSmallIcon " + std::to_string(iconId) + " " + std::to_string(size));
}

void FakePlatform::SetPicture(int controlId, int bitmapId)
{
    Record("SetPicture " + std::to_string(controlId) + " " + std::to_string(bitmapId));
}

void FakePlatform::SetCheck(int controlId, int checked)
{
    Record("SetCheck " + std::to_string(controlId) + " " + std::to_string(checked));
    if (!ProcessEnded)
        Marks[controlId] = checked;
}

void FakePlatform::SetButtonState(int controlId, int state)
{
    Record("SetButtonState " + std::to_string(controlId) + " " + std::to_string(state));
}

void FakePlatform::EndDialog(int result)
{
    Record("EndDialog " + std::to_string(result));
}

void FakePlatform::RepaintDialog()
{
    Record("RepaintDialog");
}

bool FakePlatform::FindSpecialFolder(int csidl, std::string& path)
{
    char line[40];
    std::snprintf(line, sizeof line, "FindSpecialFolder 0x%04X", csidl);
    Record(line);
    auto folder = SpecialFolders.find(csidl);
    if (folder == SpecialFolders.end())
        return false;
    path = folder->second;
    return true;
}

void FakePlatform::RemoveFile(const std::string& path)
{
    Record("RemoveFile " + path);
    // A locked file stays in Files, but the attempt is already in the log.
    if (!ProcessEnded && LockedFiles.count(path) == 0)
        Files.erase(path);
}

void FakePlatform::RemoveFolder(const std::string& path)
{
    Record("RemoveFolder " + path);
    if (!ProcessEnded && !HasEntriesUnder(path))
        Folders.erase(path);
}

KeyHandle FakePlatform::OpenKey(RegistryRoot root, const std::string& name)
{
    std::string key = KeyPath(root, name);
    Record("OpenKey " + key);
    // Handles count up from 1 and are not reused, so 0 can stand for a key that does not exist.
    if (Keys.count(key) == 0)
        return 0;
    openKeys_[nextKey_] = key;
    return nextKey_++;
}

void FakePlatform::DeleteKey(RegistryRoot root, const std::string& name)
{
    std::string key = KeyPath(root, name);
    Record("DeleteKey " + key);
    if (!ProcessEnded && !HasEntriesUnder(key))
        Keys.erase(key);
}

void FakePlatform::CloseKey(KeyHandle key)
{
    auto open = openKeys_.find(key);
    // Closing an unknown or already closed handle leaves "(not open)" in the log, where a test can
    // notice it.
    Record("CloseKey " + (open == openKeys_.end() ? std::string("(not open)") : open->second));
    if (open != openKeys_.end())
        openKeys_.erase(open);
}

void FakePlatform::ShowInformation(const std::string& text, const std::string& caption)
{
    Record("ShowInformation \"" + text + "\" \"" + caption + "\"");
    // One round of messages for each message box, even if the wizard shows another inside it.
    if (!ProcessEnded && WhileMessageShows) {
        // Taken out and cleared before the call, so a message box shown from inside it finds no
        // callback and cannot recurse.
        std::function<void()> messages = std::move(WhileMessageShows);
        WhileMessageShows = nullptr;
        messages();
    }
}

void FakePlatform::EndProcess(unsigned code)
{
    // Logged before the flag is set, or Record would drop this very line. The call returns, so the
    // caller's code runs on.
    Record("EndProcess " + std::to_string(code));
    ProcessEnded = true;
}
