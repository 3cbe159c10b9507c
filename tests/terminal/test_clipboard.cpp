/*
 * Checks copying from the screen and pasting to the line with a windowless terminal. A short paste
 * arrives in SentBytes, while a long or refused one is written to a temporary file and handed to
 * the command engine, played here by StartOperating. Message boxes are collected in boxes. The
 * send buffer, the start counter and terminalServices are shared by all tests, so the fixture
 * resets them around each one.
 */
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "app/app.h"
#include "platform/clipboard.h"
#include "render_support.h"
#include "terminal/clipboard.h"
#include "terminal/marking.h"
#include "terminal/terminal_services.h"

namespace {

// A file that cannot be opened gives an empty string; the long paste test uses this to see that
// its file is gone.
std::string ReadFile(const char* szName) {
    std::string s;
    if (FILE* f = std::fopen(szName, "rb")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            s.append(buf, n);
        std::fclose(f);
    }
    return s;
}

class Clipboard : public ::testing::Test {
  protected:
    void SetUp() override {
        t = MakeLaidOutTerminal();
        t->pfnDataSink = SentBytes::Sink;
        SentBytes::Buffer().clear();
        s_nStarts = 0;
        s_sFileAtStart.clear();
    }
    void TearDown() override {
        DeletePasteFile(t.get());
        terminalServices = TerminalServices{};
    }
    std::string Clip() {
        std::string s;
        // "(none)" tells a clipboard without text from one that holds an empty text.
        return GetClipboardText(&s) ? s : "(none)";
    }
    // The command engine as far as a paste sees it: it gets command 140 and the file.
    static void StartOperating(Terminal* t) {
        // Installed as a plain function without a fixture object, so it leaves its results in
        // statics. The file is read here because it may be deleted once the operation ends.
        ++s_nStarts;
        EXPECT_EQ(t->nCommand, CMD_SEND);
        EXPECT_TRUE(t->bPasteFile);
        s_sFileAtStart = ReadFile(t->szPasteFile);
    }
    TerminalPtr t;
    BoxRecorder boxes;
    static inline int s_nStarts = 0;
    static inline std::string s_sFileAtStart;
};

} // namespace

TEST_F(Clipboard, CopyGivesTheUnicodeOfTheScreen) {
    // The screen holds OEM characters, such as 94 for ö. The literal is split before the e because
    // a hex escape takes every hex digit that follows it.
    PutText(t.get(), 3, 0,
            "\xC9\xCD\xBB Gr\x94\xE1"
            "e");
    PutText(t.get(), 4, 0, "x");
    // The arguments run column, row, column, row, both ends included: from the start of row 3 to
    // the first cell of row 4. The blanks after "Größe" are not copied.
    BeginMarking(t.get(), 0, 3, 0, 4);
    CopyMarkedText(t.get());
    EXPECT_EQ(Clip(), "╔═╗ Größe\nx");
    EXPECT_TRUE(ClipboardHasText());
}

TEST_F(Clipboard, CopyAllOfThreeRows) {
    PutText(t.get(), 0, 0, "one");
    PutText(t.get(), 1, 0, "two");
    PutText(t.get(), 2, 0, "three");
    CopyAllText(t.get());
    EXPECT_EQ(Clip(), "one\ntwo\nthree");
}

TEST_F(Clipboard, CopyAfterTheMarkingScrolledOut) {
    PutText(t.get(), 0, 0, "kept text");
    BeginMarking(t.get(), 0, 0, 3, 0);
    EndMarkingDrag(t.get());
    for (int i = 0; i < 781; ++i)
        KsScrollUp(t.get());
    ASSERT_FALSE(t->bMarking);
    // Overwrites the clipboard, so "kept" can only come from the copy that follows, made when the
    // marking is already off. Columns 0 to 3 are its four letters.
    SetClipboardText("other");
    CopyMarkedText(t.get());
    EXPECT_EQ(Clip(), "kept");
}

// Pasted text goes out in the Windows character set, ä as E4 and € as 80, and a character it lacks
// becomes a question mark.
TEST_F(Clipboard, PasteLineEndsBecomeOneCr) {
    struct {
        const char* szClip;
        const char* szSent;
    } const cases[] = {
        {"a\r\nb", "a\rb"},
        {"a\nb\n", "a\rb\r"},                              // the desktop's own line ends
        {"a\rb", "a\rb"},                                  // a lone CR keeps what follows
        {"\xC3\xA4\xE2\x82\xAC\xE2\x98\x83", "\xE4\x80?"}, // ä € and a snowman
    };
    for (const auto& c : cases) {
        SetClipboardText(c.szClip);
        PasteFromClipboard(t.get(), false);
        EXPECT_EQ(SentBytes::Buffer(), c.szSent) << c.szClip;
        SentBytes::Buffer().clear();
    }
    EXPECT_TRUE(boxes.texts.empty());
}

TEST_F(Clipboard, PasteWithoutText) {
    SetClipboardText("");
    PasteFromClipboard(t.get(), false);
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], "Clipboard Info\nPaste - no data");
    wLanguage = LANG_GERMAN_ID;
    PasteFromClipboard(t.get(), false);
    // Put back before the ASSERT below, which could leave the test early with German still set.
    wLanguage = LANG_ENGLISH_ID;
    ASSERT_EQ(boxes.texts.size(), 2u);
    EXPECT_EQ(boxes.texts[1], "Zwischenablage\nEinfügen - keine Daten");
    EXPECT_EQ(SentBytes::Buffer(), "");
}

// Either flag alone makes the paste vanish without a box or a file. It is not kept for later: once
// the engine is idle, only the new paste arrives.
TEST_F(Clipboard, PasteIsIgnoredWhileTheEngineIsBusy) {
    SetClipboardText("dir\n");
    for (int nFlag : {ENGINE_FILE_OPERATION, ENGINE_BATCH}) {
        t->nEngineFlags = ENGINE_DISPLAY | nFlag;
        PasteFromClipboard(t.get(), false);
        EXPECT_EQ(SentBytes::Buffer(), "") << nFlag;
        EXPECT_FALSE(t->bPasteFile);
    }
    EXPECT_TRUE(boxes.texts.empty());
    t->nEngineFlags = ENGINE_DISPLAY;
    PasteFromClipboard(t.get(), false);
    EXPECT_EQ(SentBytes::Buffer(), "dir\r");
}

TEST_F(Clipboard, LongPasteGoesThroughATemporaryFileAndSend) {
    terminalServices.pfnStartOperating = StartOperating;
    std::string sClip;
    // 900 lines of 10 characters make 9000 bytes. Each LF becomes one CR, so the size named in the
    // box stays the same.
    for (int i = 0; i < 900; ++i)
        sClip += "123456789\n";
    SetClipboardText(sClip);
    PasteFromClipboard(t.get(), false);
    EXPECT_EQ(SentBytes::Buffer(), "");
    EXPECT_EQ(s_nStarts, 1);
    std::string sWant;
    for (int i = 0; i < 900; ++i)
        sWant += "123456789\r";
    EXPECT_EQ(s_sFileAtStart, sWant);
    ASSERT_EQ(boxes.texts.size(), 1u);
    std::string sName = t->szPasteFile;
    std::string sTitle = sName.substr(sName.rfind('/') + 1);
    // rfind with position 0 tests whether the name begins with "ksx".
    EXPECT_EQ(sTitle.rfind("ksx", 0), 0u);
    EXPECT_EQ(boxes.texts[0],
              "Clipboard Info\nFile " + sTitle + "(" + sName + ") will be sent (9000 Bytes).");
    // The file lives until the operation ends or the window closes.
    DeletePasteFile(t.get());
    EXPECT_FALSE(t->bPasteFile);
    EXPECT_EQ(ReadFile(sName.c_str()), "");
}

TEST_F(Clipboard, RefusedShortPasteAlsoGoesAsFile) {
    terminalServices.pfnStartOperating = StartOperating;
    // With no sink and no window nothing accepts the bytes, so even this short text takes the way
    // through the file.
    t->pfnDataSink = nullptr;
    SetClipboardText("dir\r\n");
    PasteFromClipboard(t.get(), false);
    EXPECT_EQ(s_nStarts, 1);
    EXPECT_EQ(s_sFileAtStart, "dir\r");
}

TEST_F(Clipboard, TemporaryFileThatCannotBeMade) {
    terminalServices.pfnStartOperating = StartOperating;
    const char* szOld = std::getenv("TMPDIR");
    // Copied because the setenv below may invalidate the pointer that getenv returned; szOld then
    // only tells whether the variable was set.
    std::string sOld = szOld ? szOld : "";
    setenv("TMPDIR", "/nonexistent/folder", 1);
    // Forces the one-character paste to need a temporary file.
    t->pfnDataSink = nullptr;
    SetClipboardText("x");
    PasteFromClipboard(t.get(), false);
    if (szOld)
        setenv("TMPDIR", sOld.c_str(), 1);
    else
        unsetenv("TMPDIR");
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], "Clipboard\nPaste failed\nCould not create tempfile");
    EXPECT_EQ(s_nStarts, 0);
    EXPECT_FALSE(t->bPasteFile);
}
