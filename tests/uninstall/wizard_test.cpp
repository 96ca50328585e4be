/*
 * Sends window message numbers straight into HandleWizardMessage and checks its answer, the flags
 * in the wizard's state, and what a fake platform recorded and still holds. The fake writes each
 * requested call as a line of text in its log and keeps files, folders and registry keys as sets,
 * so a test can compare both the order of the requests and what is left afterwards. A fixture
 * installs the product on the fake machine; a test then changes that machine where needed, opens
 * the dialog, clicks, and compares. The changes must come before the Remove click, and tests that
 * loop over a table must reset the machine for each case.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "fake_platform.h"
#include "wizard.h"

namespace {

using Lines = std::vector<std::string>;
using Paths = std::set<std::string>;

const std::string ProgramFiles = "C:\\Program Files";
const std::string Installation = "C:\\Program Files\\JW";
const std::string Images = "C:\\Program Files\\JW\\images";
const std::string CommonDesktop = "C:\\Users\\Public\\Desktop";
const std::string CommonPrograms = "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs";
const std::string UserDesktop = "C:\\Users\\ann\\Desktop";
const std::string UserPrograms = "C:\\Users\\ann\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs";
const std::string UninstallKey = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Korvane";
// The order matters: RoutineCalls turns this list into the expected log, which is compared line by
// line. The running program's own file is listed too, because its removal is requested even though
// it fails.
const Lines ProductFiles = {"JW.exe",     "uninstall.exe", "Tapeforge.exe", "Belgrove.exe",
                            "Lantry.bmp", "Lantry.txt",    "Quillo.exe",    "Quillo.ini",
                            "kqt.ico",    "mrb.ico",       "jw.ico"};
// Kept in the order in which the wizard deletes them. The test with a missing key also relies on
// the second, third and fourth entries following one another.
const Lines UserKeys = {"HKCU\\Software\\Korvane", "HKCU\\Software\\Telmaris", "HKCU\\Software\\JW",
                        "HKCU\\Software\\Pellucid"};

// The wizard on a machine where the product is installed, running from its own file.
class UninstallWizard : public testing::Test {
protected:
    void SetUp() override { InstallProduct(); }

    // Starts again on a freshly installed machine, for tables of cases.
    void Reset()
    {
        // Both objects are replaced, because flags, log lines and deletions from the previous case
        // would otherwise leak into the next one.
        State = WizardState{};
        Platform = FakePlatform{};
        InstallProduct();
    }

    // Expects a fresh platform: files are inserted into the existing set, not assigned, so
    // leftovers from an earlier run would stay among them.
    void InstallProduct()
    {
        // Maps a folder number to its path. A test makes a lookup fail by erasing an entry, or
        // succeed without a path by emptying it.
        Platform.SpecialFolders = {
            {FolderCommonDesktop, CommonDesktop}, {FolderCommonPrograms, CommonPrograms},
            {FolderProgramFiles, ProgramFiles},   {FolderDesktop, UserDesktop},
            {FolderPrograms, UserPrograms},
        };
        Platform.Folders = {ProgramFiles,           Installation, Images, CommonDesktop, CommonPrograms,
                            CommonPrograms + "\\Korvane", UserDesktop, UserPrograms, UserPrograms + "\\Korvane"};
        for (const std::string& file : ProductFiles)
            Platform.Files.insert(Installation + "\\" + file);
        // Not in ProductFiles, so it must survive each removal; it shows that files are deleted by
        // name and not by clearing the folder.
        Platform.Files.insert(Installation + "\\Notes.txt");
        Platform.Files.insert(CommonDesktop + "\\Halvo.lnk");
        Platform.Files.insert(CommonPrograms + "\\Korvane\\Halvo.lnk");
        Platform.Files.insert(UserDesktop + "\\Halvo.lnk");
        Platform.Files.insert(UserPrograms + "\\Korvane\\Halvo.lnk");
        // Plays the file of the running program: a request to remove it is logged, but the file
        // stays.
        Platform.LockedFiles.insert(Installation + "\\uninstall.exe");
        // The second key does not belong to the product and must still be there after a removal.
        Platform.Keys = {UninstallKey, "HKCU\\Software\\Other"};
        Platform.Keys.insert(UserKeys.begin(), UserKeys.end());
    }

    // The result is the handler's answer to the dialog: true when it dealt with the message, false
    // when it left it alone.
    bool Send(unsigned message, std::uintptr_t wordParameter = 0)
    {
        return HandleWizardMessage(State, Platform, message, wordParameter);
    }

    // Opening sets both flags and marks. The log is cleared afterwards, so an exact comparison
    // starts with the first call that a click causes.
    void OpenDialog()
    {
        Send(MessageInitDialog);
        Platform.Log.clear();
    }

    // A click: BN_CLICKED is notification code 0.
    bool Click(int controlId) { return Send(MessageCommand, static_cast<std::uintptr_t>(controlId)); }

    // Calls of the log from the first one that starts with prefix, up to the one before `end`.
    Lines LogSlice(const std::string& prefix, const std::string& end) const
    {
        // An `end` that matches no line, such as "no end", makes the slice run to the end of the
        // log; a prefix that matches nothing gives an empty slice.
        Lines slice;
        bool inside = false;
        for (const std::string& line : Platform.Log) {
            // Searching backwards from position 0 can match only at the start of the line, so this
            // is a prefix test.
            if (!inside && line.rfind(prefix, 0) == 0)
                inside = true;
            // Tested after the start and before the line is stored, so the closing line itself is
            // left out.
            if (inside && line.rfind(end, 0) == 0)
                break;
            if (inside)
                slice.push_back(line);
        }
        return slice;
    }

    WizardState State;
    FakePlatform Platform;
};

// What the removal routine asks for, in order, for one profile.
Lines RoutineCalls(int desktopCsidl, int programsCsidl, const std::string& desktop, const std::string& programs)
{
    char lookup[40];
    Lines calls;
    // The three lookups are expected together, before the first deletion.
    for (int csidl : {desktopCsidl, programsCsidl, FolderProgramFiles}) {
        std::snprintf(lookup, sizeof lookup, "FindSpecialFolder 0x%04X", csidl);
        calls.push_back(lookup);
    }
    // These are requests, not successes: with both boxes on, the second profile's run asks again
    // for files the first has already deleted.
    for (const std::string& file : ProductFiles)
        calls.push_back("RemoveFile " + Installation + "\\" + file);
    calls.push_back("RemoveFolder " + Images);
    calls.push_back("RemoveFile " + desktop + "\\Halvo.lnk");
    calls.push_back("RemoveFile " + programs + "\\Korvane\\Halvo.lnk");
    // Comes after the shortcut's removal, because a folder that still holds something is not
    // removed.
    calls.push_back("RemoveFolder " + programs + "\\Korvane");
    return calls;
}

// The calls for a key that exists; a missing key gets no CloseKey line.
Lines KeyCalls(const std::string& key)
{
    return {"OpenKey " + key, "DeleteKey " + key, "CloseKey " + key};
}

void Append(Lines& lines, const Lines& more)
{
    lines.insert(lines.end(), more.begin(), more.end());
}

TEST_F(UninstallWizard, OpeningChecksBothBoxesAndShowsThePictures)
{
    // Sent directly and not through OpenDialog, which would clear the very lines checked below.
    EXPECT_TRUE(Send(MessageInitDialog));
    EXPECT_EQ(1, State.AllUsers);
    EXPECT_EQ(1, State.CurrentUser);
    EXPECT_EQ(0, State.RemovalStarted);
    EXPECT_EQ((Lines{"SetSmallIcon 17 16", "SetPicture 402 401", "SetCheck 424 1", "SetCheck 425 1"}),
              Platform.Log);
}

TEST_F(UninstallWizard, CheckBoxFlipsItsFlagAndItsMarkTogether)
{
    OpenDialog();
    // One click and the two flags expected after it. From 1,1 the clicks lead through 0,1 then 0,0
    // then 1,0 then 1,1 and back to 0,1.
    struct Step {
        std::uintptr_t WordParameter;
        int AllUsers;
        int CurrentUser;
    };
    // The notification code in the high word does not matter (5 is BN_DOUBLECLICKED).
    const Step steps[] = {
        {424, 0, 1}, {425, 0, 0}, {(5u << 16) | 424u, 1, 0}, {425, 1, 1}, {424, 0, 1},
    };
    for (const Step& step : steps) {
        EXPECT_TRUE(Send(MessageCommand, step.WordParameter));
        EXPECT_EQ(step.AllUsers, State.AllUsers);
        EXPECT_EQ(step.CurrentUser, State.CurrentUser);
        EXPECT_EQ(step.AllUsers, Platform.Marks[IDC_ALL_USERS]);
        EXPECT_EQ(step.CurrentUser, Platform.Marks[IDC_CURRENT_USER]);
    }
    // Five clicks, five lines: a click changes one mark and asks for nothing else.
    EXPECT_EQ(5u, Platform.Log.size());
}

TEST_F(UninstallWizard, EachMessageHasItsOwnAnswer)
{
    struct Case {
        unsigned Message;
        std::uintptr_t WordParameter;
        bool Handled;
        Lines Calls;
    };
    const Case cases[] = {
        {MessageCommand, 404, true, {"EndDialog 0", "EndProcess 0"}},  // Cancel
        {MessageClose, 0, true, {"EndDialog 0"}},                      // the close box; WinMain exits
        {MessageCommand, 2, true, {}},                                 // Escape (IDCANCEL) does nothing
        {MessageCommand, 1, true, {}},                                 // IDOK is not Remove
        {MessageCommand, 410, true, {}},
        {MessageMove, 0, true, {"RepaintDialog"}},
        {0x000F, 0, false, {}},  // WM_PAINT
        {0x0100, 13, false, {}},  // WM_KEYDOWN
    };
    for (const Case& test : cases) {
        Reset();
        // Copied after Reset, so it describes this case's own machine; none of these messages may
        // delete a file.
        Paths files = Platform.Files;
        OpenDialog();
        EXPECT_EQ(test.Handled, Send(test.Message, test.WordParameter)) << test.Message;
        EXPECT_EQ(test.Calls, Platform.Log) << test.Message << " " << test.WordParameter;
        EXPECT_EQ(files, Platform.Files);
        EXPECT_EQ(0, State.RemovalStarted);
    }
}

TEST_F(UninstallWizard, RemoveWithBothBoxesRunsBothProfilesThenDeletesTheKeys)
{
    OpenDialog();
    EXPECT_TRUE(Click(IDC_REMOVE));

    Lines expected = {"SetButtonState 405 4"};
    // The folder numbers are written out here, so the expected log pins their values. The common
    // profile is cleared before the user's.
    Append(expected, RoutineCalls(0x0019, 0x0017, CommonDesktop, CommonPrograms));
    Append(expected, RoutineCalls(0x0000, 0x0002, UserDesktop, UserPrograms));
    Append(expected, KeyCalls(UninstallKey));
    for (const std::string& key : UserKeys)
        Append(expected, KeyCalls(key));
    Append(expected, {"ShowInformation \"Process Complete\" \"\"", "EndProcess 0"});
    EXPECT_EQ(expected, Platform.Log);

    // The running program's file, a file not of the product and the installation folder stay.
    EXPECT_EQ((Paths{Installation + "\\uninstall.exe", Installation + "\\Notes.txt"}), Platform.Files);
    EXPECT_EQ((Paths{ProgramFiles, Installation, CommonDesktop, CommonPrograms, UserDesktop, UserPrograms}),
              Platform.Folders);
    EXPECT_EQ((Paths{"HKCU\\Software\\Other"}), Platform.Keys);
    EXPECT_EQ(1, State.RemovalStarted);
}

TEST_F(UninstallWizard, TheBoxesChooseTheProfilesAndTheMachineKey)
{
    const std::string running = Installation + "\\uninstall.exe";
    const std::string notes = Installation + "\\Notes.txt";
    struct Case {
        const char* Name;
        std::vector<int> Clear;  // boxes clicked off before Remove
        Paths FilesLeft;
    };
    // Either box alone is enough to delete the program files; only the shortcuts of the other
    // profile stay. The last case copies Platform.Files before the loop starts, while the
    // installation is still untouched.
    const Case cases[] = {
        {"all users only",
         {IDC_CURRENT_USER},
         {running, notes, UserDesktop + "\\Halvo.lnk", UserPrograms + "\\Korvane\\Halvo.lnk"}},
        {"current user only",
         {IDC_ALL_USERS},
         {running, notes, CommonDesktop + "\\Halvo.lnk", CommonPrograms + "\\Korvane\\Halvo.lnk"}},
        {"neither", {IDC_ALL_USERS, IDC_CURRENT_USER}, Platform.Files},
    };
    for (const Case& test : cases) {
        Reset();
        OpenDialog();
        for (int box : test.Clear)
            Click(box);
        Click(IDC_REMOVE);

        EXPECT_EQ(test.FilesLeft, Platform.Files) << test.Name;
        // The machine's uninstall key goes only with both boxes; the user keys go always.
        EXPECT_EQ((Paths{UninstallKey, "HKCU\\Software\\Other"}), Platform.Keys) << test.Name;
        EXPECT_EQ((Lines{"ShowInformation \"Process Complete\" \"\"", "EndProcess 0"}),
                  LogSlice("ShowInformation", "no end"))
            << test.Name;
        // With neither box no folder is even looked up.
        EXPECT_EQ(test.Clear.size() == 2, LogSlice("FindSpecialFolder", "OpenKey").empty()) << test.Name;
    }
}

TEST_F(UninstallWizard, SecondRemoveWhileTheMessageShowsRemovesNothingMore)
{
    OpenDialog();
    // Runs while the first Remove is still inside its message call, so the click below is nested
    // in it. A file and a key are put back first, so that a second removal would show.
    Platform.WhileMessageShows = [this] {
        Platform.Files.insert(Installation + "\\Quillo.exe");
        Platform.Keys.insert("HKCU\\Software\\Korvane");
        EXPECT_TRUE(Click(IDC_REMOVE));
    };
    Click(IDC_REMOVE);

    // The nested click still sets the button's state, but shows no second message and does not end
    // the process; the outer one does that afterwards.
    EXPECT_EQ((Lines{"ShowInformation \"Process Complete\" \"\"", "SetButtonState 405 4", "EndProcess 0"}),
              LogSlice("ShowInformation", "no end"));
    EXPECT_EQ(1u, Platform.Files.count(Installation + "\\Quillo.exe"));
    EXPECT_EQ(1u, Platform.Keys.count("HKCU\\Software\\Korvane"));
}

TEST_F(UninstallWizard, CancelWhileTheMessageShowsEndsTheProgramAtOnce)
{
    OpenDialog();
    Platform.WhileMessageShows = [this] { Click(IDC_CANCEL_BUTTON); };
    Click(IDC_REMOVE);

    // EndProcess appears once: the Remove handler waiting on the message must not add its own
    // after Cancel's.
    EXPECT_EQ((Lines{"ShowInformation \"Process Complete\" \"\"", "EndDialog 0", "EndProcess 0"}),
              LogSlice("ShowInformation", "no end"));
}

TEST_F(UninstallWizard, FoldersThatAreNotEmptyStay)
{
    Platform.Files.insert(Images + "\\splash.bmp");
    Platform.Files.insert(UserPrograms + "\\Korvane\\Manual.lnk");
    OpenDialog();
    Click(IDC_REMOVE);

    EXPECT_EQ(1u, Platform.Folders.count(Images));
    EXPECT_EQ(1u, Platform.Files.count(Images + "\\splash.bmp"));
    EXPECT_EQ(1u, Platform.Folders.count(UserPrograms + "\\Korvane"));
    // The counterexample: this folder held only the product's shortcut, so it is empty by then and
    // goes.
    EXPECT_EQ(0u, Platform.Folders.count(CommonPrograms + "\\Korvane"));
    EXPECT_EQ(1u, Platform.Folders.count(Installation));
}

TEST_F(UninstallWizard, KeysWithSubkeysStayAndMissingKeysAreNotClosed)
{
    Platform.Keys.insert("HKCU\\Software\\JW\\Settings");
    Platform.Keys.erase("HKCU\\Software\\Telmaris");
    OpenDialog();
    Click(IDC_REMOVE);

    EXPECT_EQ((Paths{"HKCU\\Software\\JW", "HKCU\\Software\\JW\\Settings", "HKCU\\Software\\Other"}),
              Platform.Keys);
    // Deletion is attempted even when the key could not be opened, but then nothing is closed. A
    // key whose deletion fails because of its subkey is still closed.
    EXPECT_EQ((Lines{"OpenKey HKCU\\Software\\Telmaris", "DeleteKey HKCU\\Software\\Telmaris",
                     "OpenKey HKCU\\Software\\JW", "DeleteKey HKCU\\Software\\JW", "CloseKey HKCU\\Software\\JW"}),
              LogSlice("OpenKey HKCU\\Software\\Telmaris", "OpenKey HKCU\\Software\\Pellucid"));
}

TEST_F(UninstallWizard, FailedFolderLookupSkipsOnlyTheDeletionsUnderThatFolder)
{
    struct Case {
        int Csidl;
        bool EmptyPath;  // the lookup succeeds but gives no path
        Paths Kept;      // besides the two files that always stay
    };
    Paths installed;
    for (const std::string& file : ProductFiles)
        installed.insert(Installation + "\\" + file);
    const Case cases[] = {
        {FolderProgramFiles, false, installed},
        {FolderProgramFiles, true, installed},
        {FolderCommonDesktop, false, {CommonDesktop + "\\Halvo.lnk"}},
        {FolderCommonPrograms, false, {CommonPrograms + "\\Korvane\\Halvo.lnk"}},
        {FolderDesktop, true, {UserDesktop + "\\Halvo.lnk"}},
        {FolderPrograms, false, {UserPrograms + "\\Korvane\\Halvo.lnk"}},
    };
    for (const Case& test : cases) {
        Reset();
        // Joining names to an empty path would give "RemoveFile \JW\JW.exe"; the search for a
        // space followed by a backslash below catches that.
        if (test.EmptyPath)
            Platform.SpecialFolders[test.Csidl] = "";
        else
            Platform.SpecialFolders.erase(test.Csidl);
        OpenDialog();
        Click(IDC_REMOVE);

        Paths kept = test.Kept;
        // Already present in the cases that keep all installed files; inserting it again into a
        // set changes nothing.
        kept.insert(Installation + "\\uninstall.exe");
        kept.insert(Installation + "\\Notes.txt");
        EXPECT_EQ(kept, Platform.Files) << test.Csidl;
        // Nothing is named from the root of a drive.
        for (const std::string& line : Platform.Log)
            EXPECT_EQ(std::string::npos, line.find(" \\")) << line;
        // A failed lookup does not stop the run, which still reaches its normal end.
        EXPECT_EQ("EndProcess 0", Platform.Log.back());
    }
}

TEST_F(UninstallWizard, PathsTooLongForTheBufferAreSkippedNotCut)
{
    // 1010 characters: "\JW\JW.exe" makes 1020 and fits with its zero byte, "\JW\uninstall.exe" makes 1027.
    std::string longRoot = "C:\\" + std::string(1007, 'p');
    // No files exist under this root, so the test judges the requests in the log and not what is
    // left.
    Platform.SpecialFolders[FolderProgramFiles] = longRoot;
    OpenDialog();
    Click(IDC_REMOVE);

    // Covers the first profile's run only, ending at its desktop shortcut. The longest path kept
    // has 1021 characters ("\JW\kqt.ico" adds 11), the shortest one skipped 1024 ("\JW\Quillo.exe"
    // adds 14).
    Lines removals = LogSlice("RemoveFile " + longRoot, "RemoveFile " + CommonDesktop);
    EXPECT_EQ((Lines{"RemoveFile " + longRoot + "\\JW\\JW.exe", "RemoveFile " + longRoot + "\\JW\\kqt.ico",
                     "RemoveFile " + longRoot + "\\JW\\mrb.ico", "RemoveFile " + longRoot + "\\JW\\jw.ico",
                     "RemoveFolder " + longRoot + "\\JW\\images"}),
              removals);
}

}  // namespace
