/*
 * Checks how a file choice travels: from the dialog into the terminal's selection, to the front of
 * the recent list of its kind, and through the settings file into the next terminal. KsFileSend
 * drives this path, and an answer function set beforehand acts as the user. Terminals made by
 * NewTerminal read the same settings section, so a second one shows what the first has stored. The
 * Mru tests cover the list functions alone, without a dialog.
 */
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/settings.h"
#include "app/temp_home.h"
#include "platform/dialog.h"
#include "platform/file_dialog.h"
#include "platform/msgbox.h"
#include "target/file_dialogs.h"
#include "terminal/terminal.h"

namespace {

// Makes a list of zero-ended strings readable: a.p and b.p become "a.p|b.p|". An empty string ends
// the list, so an empty list gives an empty text.
std::string List(const char* p) {
    std::string s;
    while (*p) {
        s += p;
        s += '|';
        p += std::strlen(p) + 1;
    }
    return s;
}

class FileDialogs : public TempHome {
  protected:
    void SetUp() override {
        TempHome::SetUp();
        // Must be set before the first terminal is made, since NewTerminal reads its settings from
        // this file.
        std::snprintf(szIniFile, sizeof szIniFile, "%s", (root / "kestrel.ini").c_str());
        SetMessageBoxHook([this](const MessageBoxCall& c) {
            boxes.push_back(c.text);
            return IDOK;
        });
        t = NewTerminal();
    }
    void TearDown() override {
        SetFileDialogHook({});
        SetMessageBoxHook({});
        // Frees the terminals a test added as well as the first one.
        for (Terminal* p : terminals)
            FreeTerminal(p);
        szIniFile[0] = 0;
        TempHome::TearDown();
    }
    Terminal* NewTerminal() {
        Terminal* p = AllocTerminal(nullptr);
        EXPECT_NE(p, nullptr);
        // Defaults first, then the stored settings on top. In the other order the defaults would
        // wipe out what was read.
        InitFileSelections(p);
        ReadFileSettings(p, "COM1");
        terminals.push_back(p);
        return p;
    }
    // The next dialog is answered by the function.
    void Answer(std::function<void(HWND, const FileDialogRequest&)> fn) {
        // The hook keeps its own copy of the function, but variables captured by reference must
        // live until the dialog has run. The answer stays in force until another one replaces it.
        SetFileDialogHook([fn](HWND hPanel, const FileDialogRequest& r) { fn(hPanel, r); });
    }
    // Chooses the names (one, or several quoted) in the folder.
    void Choose(const std::filesystem::path& folder, const std::string& sNames) {
        Answer([folder, sNames](HWND hPanel, const FileDialogRequest&) {
            FileDialogSetFolder(hPanel, folder.c_str());
            FileDialogSetFileName(hPanel, sNames.c_str());
            FileDialogClose(hPanel, IDOK);
        });
    }
    // Folders are stored with a trailing slash, which path::string() does not add.
    std::string Dir(const std::filesystem::path& p) { return p.string() + "/"; }

    Terminal* t = nullptr;
    std::vector<Terminal*> terminals;
    std::vector<std::string> boxes;
};

TEST(Mru, AnEqualEntryMovesUpAndTheEleventhDropsTheOldest) {
    static char list[MRU_ENTRIES][FILE_LIST_LEN];
    std::memset(list, 0, sizeof list);
    MruAdd("\"/a\"", list, MRU_ENTRIES);
    MruAdd("\"/b\"", list, MRU_ENTRIES);
    MruAdd("\"/c\"", list, MRU_ENTRIES);
    // The list was c, b, a. Moving b up gives b, c, a, with no second b and no gap behind it.
    MruAdd("\"/b\"", list, MRU_ENTRIES);
    EXPECT_STREQ(list[0], "\"/b\"");
    EXPECT_STREQ(list[1], "\"/c\"");
    EXPECT_STREQ(list[2], "\"/a\"");
    EXPECT_STREQ(list[3], "");
    // The text to add lies in the array that is being shifted. MruAdd must not lose it when the
    // entries above move down over it.
    MruAdd(list[2], list, MRU_ENTRIES); // an entry of the list itself
    EXPECT_STREQ(list[0], "\"/a\"");
    EXPECT_STREQ(list[1], "\"/b\"");

    std::memset(list, 0, sizeof list);
    // Entries f0 to f10 are one more than the list holds. The newest is in slot 0, f1 in the last
    // slot, and f0 has dropped out.
    for (int i = 0; i < 11; ++i)
        MruAdd(("\"/f" + std::to_string(i) + "\"").c_str(), list, MRU_ENTRIES);
    EXPECT_STREQ(list[0], "\"/f10\"");
    EXPECT_STREQ(list[9], "\"/f1\"");
}

// The offset points at the first file name. In /x/my file.txt it is 3, behind the folder. With
// several files it is 4, as the folder /d/ gets a zero of its own. A bare name has offset 0.
TEST(Mru, TextBecomesADialogResult) {
    struct Case {
        const char* szMru;
        std::string sList;
        int nOffset;
    } const cases[] = {
        {"\"/x/my file.txt\"", std::string("/x/my file.txt\0", 15), 3},
        {"\"/d/\" \"a.p\" \"b c.p\"", std::string("/d/\0a.p\0b c.p\0", 14), 4},
        {"plain.txt", std::string("plain.txt\0", 10), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szMru);
        char szBuf[64];
        // Filled with x so that a missing end mark shows; in a zeroed buffer it would go
        // unnoticed.
        std::memset(szBuf, 'x', sizeof szBuf);
        int nOffset = -1;
        ASSERT_TRUE(MruToSelection(szBuf, sizeof szBuf, &nOffset, c.szMru));
        // Compares one byte more than the names, to include the extra zero that closes the list.
        EXPECT_EQ(std::string(szBuf, c.sList.size() + 1), c.sList + '\0');
        EXPECT_EQ(nOffset, c.nOffset);
    }
}

// The path has 16 characters and the buffer 8. The call must refuse it and show a box instead of
// cutting the name.
TEST_F(FileDialogs, MruTextThatDoesNotFitIsRefused) {
    char szBuf[8];
    int nOffset = 0;
    EXPECT_FALSE(MruToSelection(szBuf, sizeof szBuf, &nOffset, "\"/a/long-name.txt\""));
    ASSERT_EQ(boxes.size(), 1u);
    // The text is compared exactly as the program spells it.
    EXPECT_EQ(boxes[0], "MRU to OFN: lenght overflow");
}

TEST_F(FileDialogs, MultiFileSelectionRoundTripsThroughTheSettingsFile) {
    std::filesystem::path src = root / "my src";
    WriteFile(src / "a.p", "A");
    WriteFile(src / "b.p", "B");
    Answer([&](HWND hPanel, const FileDialogRequest& r) {
        EXPECT_STREQ(r.szTitle, "Files(s) to send");
        EXPECT_STREQ(r.szOkText, "&Send");
        EXPECT_TRUE(r.bMultiSelect);
        EXPECT_TRUE(r.bFileMustExist);
        EXPECT_FALSE(r.bSave);
        EXPECT_EQ(r.nFilterIndex, 2);
        EXPECT_EQ(r.nFilters, 10);
        EXPECT_EQ(r.pTemplate->nId, 103);
        EXPECT_EQ(FileDialogFolder(hPanel), "./");
        FileDialogSetFolder(hPanel, src.c_str());
        FileDialogSetFileName(hPanel, "\"a.p\" \"b.p\"");
        FileDialogClose(hPanel, IDOK);
    });
    ASSERT_EQ(KsFileSend(t, CMD_SEND), 1);
    EXPECT_EQ(t->nCommand, CMD_SEND);
    EXPECT_EQ(std::string(t->szSelectionDir), Dir(src));
    EXPECT_EQ(t->nFileCount, 2);
    EXPECT_EQ(t->nFilesRemaining, 2);
    // nNextEntry skips the folder at the front of szFileNames and leads to the first name still to
    // be handled.
    EXPECT_EQ(List(t->szFileNames + t->nNextEntry), "a.p|b.p|");
    std::string sEntry = "\"" + Dir(src) + "\" \"a.p\" \"b.p\"";
    EXPECT_EQ(t->fileKinds[FILE_KIND_SEND].szMru[0], sEntry);
    std::string sIni = ReadFile(szIniFile);
    EXPECT_NE(sIni.find("SendFile=a.p|b.p|"), std::string::npos) << sIni;

    // Takes everything from the settings file, so the checks below prove that it was written and
    // read back, not merely kept in memory.
    Terminal* t2 = NewTerminal();
    EXPECT_EQ(t2->fileKinds[FILE_KIND_SEND].szMru[0], sEntry);
    EXPECT_EQ(List(t2->fileKinds[FILE_KIND_SEND].szLastFiles), "a.p|b.p|");
    // The next dialog starts with both names; the MRU button takes the whole entry.
    Answer([&](HWND hPanel, const FileDialogRequest& r) {
        EXPECT_EQ(std::string(r.szInitialDir), Dir(src));
        // Names taken from the last selection end with a blank, unlike the text built from a list
        // entry.
        EXPECT_EQ(FileDialogFileName(hPanel), "\"a.p\" \"b.p\" ");
        EXPECT_EQ(GetDlgItemCount(hPanel, 1040), 1); // the empty entries are not offered
        EXPECT_EQ(GetDlgItemSelection(hPanel, 1040), 0);
        // The button also closes the dialog with success; no other call in this answer does.
        PressDlgButton(hPanel, 1065);
    });
    ASSERT_EQ(KsFileSend(t2, CMD_SEND), 1);
    EXPECT_EQ(std::string(t2->szSelectionDir), Dir(src));
    EXPECT_EQ(t2->nFileCount, 2);
    EXPECT_EQ(List(t2->szFileNames + t2->nNextEntry), "a.p|b.p|");
    EXPECT_EQ(t2->fileKinds[FILE_KIND_SEND].szMru[0], sEntry);
    // Choosing the same files again moves the entry onto itself and does not fill a second slot.
    EXPECT_STREQ(t2->fileKinds[FILE_KIND_SEND].szMru[1], "");
    EXPECT_TRUE(boxes.empty());
}

// As long as no kind has a folder of its own, the first choice sets it for all of them. A later
// choice changes only its own kind: sending from s leaves loading at r.
TEST_F(FileDialogs, TheFirstChosenFolderIsSharedUntilEachKindIsUsed) {
    for (const FileDialogBlock& fs : t->fileKinds) {
        EXPECT_STREQ(fs.szInitialDir, "./");
        EXPECT_FALSE(fs.bDirSet);
    }
    Choose(root / "r", "in.txt");
    ASSERT_EQ(KsFileSend(t, CMD_RECEIVE), 1);
    // A single file is stored as one full path, without the separate folder part used for several
    // files.
    EXPECT_EQ(std::string(t->szFileNames), (root / "r" / "in.txt").string());
    EXPECT_STREQ(t->szFileTitle, "in.txt");
    for (const FileDialogBlock& fs : t->fileKinds)
        EXPECT_EQ(std::string(fs.szInitialDir), Dir(root / "r"));
    Choose(root / "s", "a.p");
    ASSERT_EQ(KsFileSend(t, CMD_SEND), 1);
    EXPECT_EQ(std::string(t->fileKinds[FILE_KIND_SEND].szInitialDir), Dir(root / "s"));
    EXPECT_EQ(std::string(t->fileKinds[FILE_KIND_LOAD].szInitialDir), Dir(root / "r"));
    // The settings carry it to the next terminal.
    Terminal* t2 = NewTerminal();
    EXPECT_EQ(std::string(t2->fileKinds[FILE_KIND_LOAD].szInitialDir), Dir(root / "r"));
    EXPECT_TRUE(t2->fileKinds[FILE_KIND_LOAD].bDirSet);
    // A receive command keeps its recent files under FILE_KIND_GET.
    EXPECT_STREQ(t2->fileKinds[FILE_KIND_GET].szMru[0],
                 ("\"" + (root / "r" / "in.txt").string() + "\"").c_str());
}

// Automatic start (457) needs append (456), so clearing append clears both and setting automatic
// start sets both. Raw (1030) and ASCII (1029) exclude each other. After all presses append,
// automatic start, raw and hex (1116) are on.
TEST_F(FileDialogs, CaptureOptionsAreCoupledAndReadBack) {
    t->bCaptureAppend = true;
    t->bCaptureAuto = true;
    Answer([](HWND hPanel, const FileDialogRequest& r) {
        EXPECT_TRUE(r.bSave);
        EXPECT_STREQ(r.szTitle, "File for protocol");
        EXPECT_TRUE(IsDlgButtonChecked(hPanel, 457));
        EXPECT_TRUE(IsDlgButtonChecked(hPanel, 1029));
        PressDlgButton(hPanel, 456); // no append: no automatic start either
        EXPECT_FALSE(IsDlgButtonChecked(hPanel, 457));
        PressDlgButton(hPanel, 457); // automatic start implies append
        EXPECT_TRUE(IsDlgButtonChecked(hPanel, 456));
        PressDlgButton(hPanel, 1030);
        EXPECT_FALSE(IsDlgButtonChecked(hPanel, 1029));
        PressDlgButton(hPanel, 1116);
        FileDialogSetFileName(hPanel, "cap.log");
        FileDialogClose(hPanel, IDOK);
    });
    ASSERT_EQ(KsFileSend(t, 143), 1);
    EXPECT_TRUE(t->bCaptureAppend);
    EXPECT_TRUE(t->bCaptureAuto);
    EXPECT_TRUE(t->bCaptureRaw);
    EXPECT_FALSE(t->bCaptureAscii);
    EXPECT_FALSE(t->bCaptureEmul);
    EXPECT_TRUE(t->bCaptureHex);
    std::string sIni = ReadFile(szIniFile);
    EXPECT_NE(sIni.find("CaptureRaw=1"), std::string::npos);
    EXPECT_NE(sIni.find("CaptureASCII=0"), std::string::npos);
}

// Capture may be chosen while a file is being sent. The dialog then must not replace nCommand,
// which the running send still depends on. Without a running operation KsFileSend stores its own
// command there.
TEST_F(FileDialogs, CaptureChosenDuringASendLeavesTheSendAlone) {
    t->nCommand = CMD_SEND;
    t->nEngineFlags |= ENGINE_FILE_OPERATION;
    Answer([this](HWND hPanel, const FileDialogRequest& r) {
        EXPECT_STREQ(r.szTitle, "File for protocol");
        EXPECT_EQ(t->nCommand, CMD_SEND);
        FileDialogSetFileName(hPanel, "cap.log");
        FileDialogClose(hPanel, IDOK);
    });
    ASSERT_EQ(KsFileSend(t, 143), 1);
    EXPECT_EQ(t->nCommand, CMD_SEND);
    // Ends the pretended send before TearDown frees the terminal.
    t->nEngineFlags &= ~ENGINE_FILE_OPERATION;
}

TEST_F(FileDialogs, SendEofIsOnlyOfferedForTheRawSend) {
    Answer([](HWND hPanel, const FileDialogRequest&) {
        EXPECT_FALSE(IsDlgItemEnabled(hPanel, 1076));
        // In the send panel 456 is the raw option, while the capture panel uses the same number
        // for append. Pressing it enables the EOF option, which can then be chosen.
        PressDlgButton(hPanel, 456);
        EXPECT_TRUE(IsDlgItemEnabled(hPanel, 1076));
        PressDlgButton(hPanel, 1076);
        PressDlgButton(hPanel, 459);
        TypeDlgItemText(hPanel, 1037, "/usr/tgt");
        FileDialogSetFileName(hPanel, "a.p");
        FileDialogClose(hPanel, IDOK);
    });
    ASSERT_EQ(KsFileSend(t, CMD_SEND), 1);
    EXPECT_TRUE(t->bSendRaw);
    EXPECT_TRUE(t->bSendEof);
    EXPECT_TRUE(t->bKeepSendingOnRx);
    EXPECT_STREQ(t->szSendDir, "/usr/tgt");
    EXPECT_NE(ReadFile(szIniFile).find("SendRtos=0"), std::string::npos);
}

TEST_F(FileDialogs, PickingAnMruEntryMakesItsFilesTheSelection) {
    std::strcpy(t->fileKinds[FILE_KIND_LOAD].szMru[0], "\"/e/f.sr\"");
    std::strcpy(t->fileKinds[FILE_KIND_LOAD].szMru[1], "\"/d/\" \"a.sr\" \"b.sr\"");
    Answer([](HWND hPanel, const FileDialogRequest&) {
        // At first the last entry is selected, here number 1 of two. Choosing an entry fills in
        // folder and names at once, before the dialog is closed.
        EXPECT_EQ(GetDlgItemSelection(hPanel, 1039), 1);
        ChooseDlgItem(hPanel, 1039, 0);
        EXPECT_EQ(FileDialogFolder(hPanel), "/e/");
        EXPECT_EQ(FileDialogFileName(hPanel), "f.sr");
        ChooseDlgItem(hPanel, 1039, 1);
        EXPECT_EQ(FileDialogFolder(hPanel), "/d/");
        EXPECT_EQ(FileDialogFileName(hPanel), "\"a.sr\" \"b.sr\"");
        FileDialogClose(hPanel, IDOK);
    });
    ASSERT_EQ(KsFileSend(t, CMD_LOAD), 1);
    EXPECT_STREQ(t->szSelectionDir, "/d/");
    EXPECT_EQ(List(t->szFileNames + t->nNextEntry), "a.sr|b.sr|");
    EXPECT_STREQ(t->fileKinds[FILE_KIND_LOAD].szMru[0], "\"/d/\" \"a.sr\" \"b.sr\"");
    // The accepted entry has moved to the front and pushed the other one down; neither is lost or
    // doubled.
    EXPECT_STREQ(t->fileKinds[FILE_KIND_LOAD].szMru[1], "\"/e/f.sr\"");
}

// Both return 0, but a cancel is silent, while a command without a file dialog of its own reports
// itself in a box.
TEST_F(FileDialogs, CancelAndUnknownKindsStartNothing) {
    Answer([](HWND hPanel, const FileDialogRequest&) { FileDialogClose(hPanel, IDCANCEL); });
    EXPECT_EQ(KsFileSend(t, CMD_EXECUTE), 0);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(KsFileSend(t, 146), 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "KsFileSend without OFN!");
}

TEST_F(FileDialogs, FreshSettingsHaveTheDocumentedDefaults) {
    // One filter number for each kind, in the order of the FILE_KIND values.
    const int nIndex[FILE_KINDS] = {2, 4, 1, 8, 1};
    for (int k = 0; k < FILE_KINDS; ++k)
        EXPECT_EQ(t->fileKinds[k].nFilterIndex, nIndex[k]) << k;
    EXPECT_TRUE(t->bCaptureAscii);
    EXPECT_FALSE(t->bSendRaw);
    // Entries stored without quotes are quoted when read.
    WritePrivateProfileString("COM1", "CaptureMRU0", "/var/log/k.log", szIniFile);
    Terminal* t2 = NewTerminal();
    EXPECT_STREQ(t2->fileKinds[FILE_KIND_CAPTURE].szMru[0], "\"/var/log/k.log\"");
    // Writing what is stored already leaves the file as it is.
    WriteFileSettings(t2);
    std::string sBefore = ReadFile(szIniFile);
    struct stat stBefore, stAfter;
    ASSERT_EQ(stat(szIniFile, &stBefore), 0);
    WriteFileSettings(t2);
    ASSERT_EQ(stat(szIniFile, &stAfter), 0);
    // Contents alone would not show a needless write. A file that was replaced by an equal new one
    // gives itself away by another inode number.
    EXPECT_EQ(stBefore.st_ino, stAfter.st_ino);
    EXPECT_EQ(ReadFile(szIniFile), sBefore);
}

} // namespace
