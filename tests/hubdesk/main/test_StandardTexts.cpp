// Qt's own texts (the standard buttons of message boxes) follow the
// program's language.
#include "tests/hubdesk/MainWindowFixture.h"

#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>

namespace {

class StandardTextsTest : public MainWindowFixture {};

TEST_F(StandardTextsTest, MessageBoxButtonsSpeakTheProgramsLanguage) {
    struct Row {
        const char* language;
        QStringList buttons; // OK, Yes, No, Cancel
    };
    // Both rows run in one process, so the English row also fails if the Chinese texts of the row
    // before it linger.
    const std::vector<Row> rows = {
        {"1", {QString::fromUtf8("确定"), QString::fromUtf8("是"), QString::fromUtf8("否"), QString::fromUtf8("取消")}},
        {"0", {"OK", "Yes", "No", "Cancel"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.language);
        set("system", "language", row.language);
        // The language is set before the window opens, and the box is built after it, as a box
        // takes its button texts when the buttons are made.
        open();
        QMessageBox box;
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        QStringList shown;
        // Asked for in the order of Row::buttons, not as laid out on screen. Mnemonics go in two
        // steps: "是(&Y)" loses the whole "(&Y)", "&Yes" only its ampersand. Removing '&' first
        // would leave "(Y)", which the pattern no longer matches.
        for (const auto b : {QMessageBox::Ok, QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel})
            shown << box.button(b)->text().remove(QRegularExpression("\\(&.\\)")).remove('&');
        EXPECT_EQ(shown, row.buttons);
        frm.reset();
    }
}

} // namespace
