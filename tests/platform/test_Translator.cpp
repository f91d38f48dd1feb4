/*
 * Checks how plat::Translator finds texts by key and writes them into bound widgets when the
 * language changes. Each test fills its own translator with add, then reads back through text() or
 * from the captions of the bound objects. A language is picked by number with setLanguage or by
 * meaning with setChinese, and the number given to the constructor says which one is Chinese. The
 * widget tests need a QApplication to exist before they run.
 */
#include "platform/Controls.h"
#include "platform/Translator.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

// The shared texts of the device-management main window: 1 Chinese, 2 English.
void addMainTexts(plat::Translator& t) {
    // The last row has no English text, so asking for it in language 2 must fall back to the
    // Chinese one. The leading space in the English SelfCaption is part of the text and is
    // compared exactly.
    t.add({
        {"SelfCaption", "网络管理软件", " Network Management Software"},
        {"SaveOK", "保存成功", "Save OK"},
        {"Name", "名称:", "Name"},
        {"IP", "IP:", "IP"},
        {"Type", "类型:", "Type"},
        {"ver", "版本", "Ver"},
        {"OnlyChinese", "只有中文", ""},
    });
}

} // namespace

TEST(Translator, KeysAreFoundWithoutRegardToCase) {
    plat::Translator t(1);
    addMainTexts(t);
    struct Row {
        const char* asked;
        const char* chinese;
        const char* english;
    };
    // "Ver" is asked for a key stored as "ver" and "saveok" for one stored as "SaveOK", so case
    // must be ignored in both the stored and the asked key.
    const Row rows[] = {
        {"saveok", "保存成功", "Save OK"},    {"SAVEOK", "保存成功", "Save OK"},
        {"SaveOk", "保存成功", "Save OK"},    {"name", "名称:", "Name"},
        {"ip", "IP:", "IP"},                  {"type", "类型:", "Type"},
        {"Ver", "版本", "Ver"},               {"selfcaption", "网络管理软件", " Network Management Software"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.asked);
        EXPECT_TRUE(t.has(r.asked));
        t.setChinese(true);
        EXPECT_EQ(t.text(r.asked), QString::fromUtf8(r.chinese));
        t.setChinese(false);
        EXPECT_EQ(t.text(r.asked), QString::fromUtf8(r.english));
    }
}

TEST(Translator, MissingKeyGivesEmptyTextAndMissingTranslationTheOtherLanguage) {
    plat::Translator t(1);
    addMainTexts(t);
    t.setLanguage(2);
    EXPECT_FALSE(t.has("NoSuchKey"));
    // QString compares null and empty as equal, so this pins down only that the text is empty.
    EXPECT_EQ(t.text("NoSuchKey"), QString());
    EXPECT_EQ(t.text("OnlyChinese"), QString::fromUtf8("只有中文"));
    // Adding a key again replaces its texts, whatever the case it is given in.
    t.add("saveok", "已保存", "Saved");
    EXPECT_EQ(t.text("SaveOK"), "Saved");
}

TEST(Translator, WhichLanguageIsChineseIsPerComponent) {
    plat::Translator dialog(2);  // most windows: 1 English, 2 Chinese
    plat::Translator console(1); // the scrambler console: 1 Chinese, 2 English
    // The two columns are swapped between the translators: text 1 is English for dialog and
    // Chinese for console. setChinese(true) therefore gives language 2 in one and 1 in the other,
    // yet the same prompt.
    for (auto* t : {&dialog, &console})
        t->add("Prompt", t == &dialog ? "Prompt" : "提示", t == &dialog ? "提示" : "Prompt");
    dialog.setChinese(true);
    console.setChinese(true);
    EXPECT_EQ(dialog.language(), 2);
    EXPECT_EQ(console.language(), 1);
    EXPECT_EQ(dialog.text("prompt"), QString::fromUtf8("提示"));
    EXPECT_EQ(console.text("prompt"), QString::fromUtf8("提示"));
    EXPECT_TRUE(console.isChinese());
    console.setChinese(false);
    EXPECT_EQ(console.language(), 2);
    EXPECT_EQ(console.text("prompt"), "Prompt");
}

TEST(Translator, SwitchingLanguageReappliesEveryBoundCaption) {
    plat::Translator t(1);
    t.add({
        {"btn", "连接", "Connect"},
        {"lbl", "名称:", "Name"},
        {"grp", "选择设备", "Select the device"},
        {"act", "删除(&D)", "Delete (&D)"},
        {"menu", "设置", "Setting"},
        {"title", "添加设备", "Device parameters"},
        {"hint", "1-128", "1-128 channels"},
        {"tab1", "设备总览", "Equipment Overview"},
        {"tab2", "参数设置", "Parameter settings"},
        {"col1", "设备信息", "  Equipment info"},
        {"custom", "中", "EN"},
    });
    // Declared after the translator, so the window and its children are destroyed while the
    // bindings to them still exist.
    QWidget window;
    auto* button = new QPushButton(&window);
    auto* label = new QLabel(&window);
    auto* group = new QGroupBox(&window);
    auto* action = new QAction(&window);
    auto* menu = new QMenu(&window);
    auto* tabs = new QTabWidget(&window);
    auto* page1 = new QWidget;
    auto* page2 = new QWidget;
    tabs->addTab(page1, "x");
    tabs->addTab(page2, "y");
    auto* list = new plat::TListView(&window);
    list->Columns.Add("c0");
    list->Columns.Add("c1");
    // The setter bound below writes here by reference, so the language must not be switched once
    // this string is gone.
    QString custom;

    t.bind(button, "btn");
    t.bind(label, "LBL");
    t.bind(group, "grp");
    t.bind(action, "act");
    t.bind(menu, "menu");
    t.bindWindowTitle(&window, "title");
    t.bindHint(button, "hint");
    // The pages are bound in the reverse of their tab order, so a match by binding order would
    // swap the two captions.
    t.bindTab(tabs, page2, "tab2");
    t.bindTab(tabs, page1, "tab1");
    t.bindColumn(list, 1, "col1");
    t.bind([&](const QString& s) { custom = s; }, "custom");

    // Reads the live captions at each call; the order must match the two expected lists below.
    auto captions = [&] {
        return QStringList{button->text(), label->text(),       group->title(),     action->text(),
                           menu->title(),  window.windowTitle(), button->toolTip(), tabs->tabText(0),
                           tabs->tabText(1), list->headerItem()->text(1), custom};
    };
    const QStringList english = {"Connect", "Name", "Select the device", "Delete (&D)", "Setting",
                                 "Device parameters", "1-128 channels", "Equipment Overview",
                                 "Parameter settings", "  Equipment info", "EN"};
    QStringList chinese = {"连接", "名称:", "选择设备", "删除(&D)", "设置", "添加设备", "1-128",
                           "设备总览", "参数设置", "设备信息", "中"};

    t.setLanguage(2);
    EXPECT_EQ(captions(), english);
    t.setLanguage(1);
    EXPECT_EQ(captions(), chinese);

    // Tabs are found by page: hiding one or adding one in front changes nothing.
    tabs->setTabVisible(0, false);
    tabs->insertTab(0, new QWidget, "new");
    t.setLanguage(2);
    // The new tab is at 0, which pushes the hidden first page to 1 and the second page to 2.
    EXPECT_EQ(tabs->tabText(0), "new");
    EXPECT_EQ(tabs->tabText(1), "Equipment Overview");
    EXPECT_EQ(tabs->tabText(2), "Parameter settings");
    // Only column 1 was bound, so column 0 keeps the caption it was made with.
    EXPECT_EQ(list->headerItem()->text(0), "c0");
}

TEST(Translator, DestroyedTargetsAreDropped) {
    plat::Translator t;
    t.add("k", "one", "two");
    auto label = std::make_unique<QLabel>();
    auto* raw = label.get();
    t.bind(raw, "k");
    QString seen;
    {
        QObject guard;
        // Binding applies the current text at once, so seen is already "one" before guard goes out
        // of scope and ends the binding.
        t.bind([&](const QString& s) { seen = s; }, "k", &guard);
    }
    label.reset();
    t.setLanguage(2); // neither the label nor the guarded setter is touched
    EXPECT_EQ(seen, "one");
}

TEST(Translator, ComboItemsSwitchKeepingTheSelectionAndFiringNothing) {
    plat::Translator t(2);
    plat::TComboBox combo;
    combo.SetStyle(plat::TComboBox::csDropDownList);
    int changes = 0;
    combo.OnChange = [&] { ++changes; };
    t.bindItems(&combo, {"Output", "Input"}, {"输出", "输入"});
    EXPECT_EQ(combo.Items.ToStringList(), QStringList({"Output", "Input"}));
    // Filling the list selects nothing by itself.
    EXPECT_EQ(combo.ItemIndex(), -1);
    combo.SetItemIndex(1);
    t.setChinese(true);
    EXPECT_EQ(combo.Items.ToStringList(), QStringList({"输出", "输入"}));
    EXPECT_EQ(combo.ItemIndex(), 1);
    EXPECT_EQ(combo.Text(), QString::fromUtf8("输入"));
    // Counted since before the binding, so neither filling the list, nor SetItemIndex, nor the
    // switch may fire OnChange.
    EXPECT_EQ(changes, 0);
}
