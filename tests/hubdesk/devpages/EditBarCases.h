#pragma once
// Tables of edits coupled to scroll bars: what the user types into the
// edit, the text it then shows and the position its bar takes.
#include "platform/Controls.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

struct EditBarCase {
    const char* edit;
    const char* typed;
    const char* text;
    const char* bar;
    int position;
};

// Each case typed (through `type`) into the window's edit of that name.
inline void expectEditBarCases(const QWidget* window, const std::vector<EditBarCase>& cases,
                               const std::function<void(plat::TEdit*, const QString&)>& type) {
    for (const EditBarCase& c : cases) {
        SCOPED_TRACE(std::string(c.edit) + " <- " + c.typed);
        auto* edit = window->findChild<plat::TEdit*>(QString::fromLatin1(c.edit));
        auto* bar = window->findChild<plat::TScrollBar*>(QString::fromLatin1(c.bar));
        ASSERT_NE(edit, nullptr);
        ASSERT_NE(bar, nullptr);
        type(edit, QString::fromLatin1(c.typed));
        EXPECT_EQ(edit->Text(), QString::fromLatin1(c.text));
        EXPECT_EQ(bar->Position(), c.position);
    }
}
