#include <string>

#include <gtest/gtest.h>

#include "terminal/engineer_window.h"

// Each item of "Send control character" in the Parameter menu puts its byte on the line, the
// way a typed character goes out.
TEST_F(EngineerWindow, ControlCharactersFromTheMenuReachTheLine) {
    struct Case {
        const char* szItem;
        char cByte;
    };
    const Case cases[] = {{"^&C", '\x03'}, {"^&Z", '\x1A'}, {"^&X", '\x18'}, {"&ESC", '\x1B'}};
    ReadLine(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szItem);
        QAction* a = MenuAction({"&Parameter", "Send control c&haracter", c.szItem});
        ASSERT_NE(a, nullptr);
        a->trigger();
        EXPECT_EQ(ReadLine(1), std::string(1, c.cByte));
    }
}

// Break raises the serial break as Ctrl+Break does, and sends no byte.
TEST_F(EngineerWindow, BreakFromTheMenuRaisesTheLineBreak) {
    QAction* a = MenuAction({"&Parameter", "Send control c&haracter", "&Break"});
    ASSERT_NE(a, nullptr);
    ReadLine(0);
    a->trigger();
    ASSERT_TRUE(PumpUntil([this] { return t->bBreak; }, 5));
    ASSERT_TRUE(PumpUntil([this] { return !t->bBreak; }, 5));
    EXPECT_EQ(ReadLine(0), "");
}
