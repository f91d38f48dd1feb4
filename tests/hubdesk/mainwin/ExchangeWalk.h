#pragma once
// The table of every page exchange against every way the equipment tree's
// selection moves, found from the code itself: the kind table gives each
// kind's page and tabs; on each tab every button, radio button or check box
// with a handler, and every item of the popup menus its controls open, is
// pressed with the tool buttons Read and Send Setting. A press that takes the
// device link (a BusyHold on DeviceBusy, told by OnExchangeTaken) is an
// exchange, and it is run again with each move at its waits
// (selectionmoves::RunRow). A press that takes no hold is not an exchange.
#include "hubdesk/DeviceKind.h"
#include "hubdesk/PageServices.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/KindPages.h"
#include "hubdesk/mainwin/NodeKinds.h"
#include "hubdesk/mainwin/PageFrame.h"
#include "platform/Controls.h"
#include "platform/EventLoop.h"
#include "platform/FileDialogs.h"
#include "platform/TreeView.h"
#include "tests/hubdesk/MainWindowFixture.h"
#include "tests/hubdesk/SelectionMoves.h"
#include "tests/support/FakeTcpDevice.h"
#include "tests/support/ScriptedDialogs.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTreeWidget>

#include <functional>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace exchangewalk {

using selectionmoves::Move;

// Every kind the kind table gives a page of its own.
inline std::vector<DeviceKind> KindsWithPages() {
    std::vector<DeviceKind> out;
    for (int code = 1; code < 2000; ++code) {
        const auto kind = static_cast<DeviceKind>(code);
        const KindPage& page = PageOfKind(kind);
        if (page.kind == kind && page.tabs.size() > 0)
            out.push_back(kind);
    }
    return out;
}

// One control the user can press.
struct Command {
    std::string control; // the control pressed
    std::string name;    // and where
    // Brings it in front of the user (its tabs shown, its menu prepared).
    std::function<void()> prepare;
    // Presses it; false when it cannot be pressed now (hidden, disabled).
    std::function<bool()> press;
    // Puts it back as it was before the press, running nothing.
    std::function<void()> reset = {};
};

inline QString NameOf(const QObject* o) {
    if (!o->objectName().isEmpty())
        return o->objectName();
    if (const auto* b = qobject_cast<const QAbstractButton*>(o))
        return QLatin1Char('"') + b->text() + QLatin1Char('"');
    return QString::fromLatin1(o->metaObject()->className());
}

// A button the user presses: a push button, or a check or radio button
// whose click runs a handler.
inline bool IsCommand(QAbstractButton* b) {
    if (qobject_cast<QTabBar*>(b->parentWidget()))
        return false;
    if (auto* c = dynamic_cast<plat::TCheckBox*>(b))
        return bool(c->OnClick);
    if (auto* r = dynamic_cast<plat::TRadioButton*>(b))
        return bool(r->OnClick);
    return qobject_cast<QPushButton*>(b) != nullptr;
}

// A check or radio button set without running anything.
inline void SetQuietly(QAbstractButton* b, bool checked) {
    const bool exclusive = b->autoExclusive();
    const QSignalBlocker quiet(b);
    b->setAutoExclusive(false);
    b->setChecked(checked);
    b->setAutoExclusive(exclusive);
}

inline bool Pressable(QWidget* w) {
    showTabsOf(w);
    return w->isVisible() && w->isEnabled();
}

// The menu a right click at `at` (the control's, or a view's viewport's,
// coordinates) opens, shut again; null when none opens.
inline QMenu* MenuAt(QWidget* control, const QPoint& at) {
    showTabsOf(control);
    emit control->customContextMenuRequested(at);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu)
        menu->hide();
    return menu;
}

inline void MenuItems(QMenu* menu, std::vector<QAction*>& out) {
    for (QAction* a : menu->actions()) {
        if (a->isSeparator() || !a->isVisible())
            continue;
        if (a->menu())
            MenuItems(a->menu(), out);
        else
            out.push_back(a);
    }
}

// Where a right click on a control lands: each node of a tree (its first
// levels), else the control's middle.
inline std::vector<std::pair<QString, QPoint>> ClickPoints(QWidget* control) {
    std::vector<std::pair<QString, QPoint>> out;
    if (auto* tree = qobject_cast<QTreeWidget*>(control)) {
        tree->expandAll();
        std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* item, int depth) {
            if (out.size() >= 24)
                return;
            tree->scrollToItem(item);
            const QRect r = tree->visualItemRect(item);
            if (r.isValid())
                out.emplace_back(item->text(0), r.center());
            if (depth < 3)
                for (int i = 0; i < item->childCount(); ++i)
                    walk(item->child(i), depth + 1);
        };
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            walk(tree->topLevelItem(i), 0);
        // Below the nodes: the menu of no node.
        const QRect all = tree->viewport()->rect();
        out.emplace_back(QString(), QPoint(all.center().x(), all.bottom() - 2));
        return out;
    }
    out.emplace_back(QString(), control->rect().center());
    return out;
}

// The page's commands, as the page shows them for the clicked device.
inline std::vector<Command> CommandsOf(PageServices& frm, const KindPage& page) {
    std::vector<Command> out;
    // The tool buttons work on what the page shows: pressed with each tab
    // of the page's own tab controls shown. A click on a tab is a command
    // too (some read what they show).
    std::vector<std::pair<std::string, QPointer<QWidget>>> shown;
    for (const char* tabName : page.tabs) {
        QWidget* tab = frm.frame.Pages.at(QString::fromLatin1(tabName));
        bool inner = false;
        for (QTabWidget* tabs : tab->findChildren<QTabWidget*>()) {
            for (int i = 0; i < tabs->count(); ++i) {
                QWidget* leaf = tabs->widget(i);
                const std::string where =
                    std::string(tabName) + " " + NameOf(tabs).toStdString() + " \"" + tabs->tabText(i).toStdString() + "\"";
                QPointer<QTabWidget> control(tabs);
                const int other = i == 0 ? 1 : 0;
                out.push_back({"tab " + where, "tab " + where,
                               [control, i, other] {
                                   if (!control)
                                       return;
                                   // Another of its tabs shown first, running nothing.
                                   showTabsOf(control);
                                   const QSignalBlocker quiet(control.data());
                                   control->setCurrentIndex(other);
                               },
                               [control, i] {
                                   if (!control || !control->isVisible() || !control->isTabEnabled(i) ||
                                       control->currentIndex() == i)
                                       return false;
                                   QTabBar* bar = control->tabBar();
                                   QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
                                   return true;
                               }});
                if (!leaf->findChildren<QTabWidget*>().isEmpty())
                    continue;
                inner = true;
                shown.emplace_back(where, leaf);
            }
        }
        if (!inner)
            shown.emplace_back(tabName, tab);
    }
    for (QAction* tool : {frm.frame.ReadButton, frm.frame.SendButton}) {
        for (const auto& [where, leaf] : shown) {
            QPointer<QAction> a(tool);
            QPointer<QWidget> at(leaf);
            const std::string control = "tool button " + tool->text().toStdString();
            out.push_back({control, control + " on " + where,
                           [at] {
                               if (at)
                                   showTabsOf(at);
                           },
                           [a] {
                               if (!a || !a->isEnabled())
                                   return false;
                               a->trigger();
                               return true;
                           }});
        }
    }
    std::set<QAction*> items;
    for (const char* tabName : page.tabs) {
        QWidget* tab = frm.frame.Pages.at(QString::fromLatin1(tabName));
        for (QAbstractButton* b : tab->findChildren<QAbstractButton*>()) {
            if (!IsCommand(b))
                continue;
            QPointer<QAbstractButton> button(b);
            const std::string control = std::string(tabName) + " " + NameOf(b).toStdString();
            auto was = std::make_shared<std::pair<bool, bool>>();
            out.push_back({control, control,
                           [button, was] {
                               if (!button)
                                   return;
                               showTabsOf(button);
                               *was = {button->isEnabled(), button->isChecked()};
                           },
                           [button] {
                               if (!button || !button->isVisible() || !button->isEnabled())
                                   return false;
                               const bool box = dynamic_cast<plat::TCheckBox*>(button.data()) ||
                                                dynamic_cast<plat::TRadioButton*>(button.data());
                               // A radio button runs its handler when the
                               // click checks it: pressed from unchecked, as
                               // after a click on another.
                               if (dynamic_cast<plat::TRadioButton*>(button.data()) && button->isChecked())
                                   SetQuietly(button, false);
                               QTest::mouseClick(button, Qt::LeftButton, {},
                                                 box ? QPoint(6, button->height() / 2) : button->rect().center());
                               return true;
                           },
                           // A button its exchange turned off (done once) or
                           // a box it ticked, as it was before the press.
                           [button, was] {
                               if (!button)
                                   return;
                               if (was->first && !button->isEnabled())
                                   button->setEnabled(true);
                               if (button->isCheckable() && button->isChecked() != was->second)
                                   SetQuietly(button, was->second);
                           }});
        }
        std::vector<QWidget*> controls{tab};
        for (QWidget* w : tab->findChildren<QWidget*>())
            controls.push_back(w);
        for (QWidget* c : controls) {
            if (c->contextMenuPolicy() != Qt::CustomContextMenu)
                continue;
            for (const auto& [node, at] : ClickPoints(c)) {
                QMenu* menu = MenuAt(c, at);
                if (!menu)
                    continue;
                std::vector<QAction*> actions;
                MenuItems(menu, actions);
                for (QAction* a : actions) {
                    if (!items.insert(a).second)
                        continue;
                    QPointer<QWidget> widget(c);
                    QPointer<QAction> item(a);
                    const QString nodeText = node;
                    const QPoint point = at;
                    const std::string control = std::string(tabName) + " " + NameOf(menu).toStdString() + " " +
                                                NameOf(a).toStdString() + " \"" + a->text().toStdString() + "\"";
                    out.push_back({control,
                                   control + (nodeText.isEmpty() ? std::string() : " on " + nodeText.toStdString()),
                                   [widget, point] {
                                       // The right click that shows the item again.
                                       if (widget)
                                           MenuAt(widget, point);
                                   },
                                   [item] {
                                       if (!item || !item->isVisible() || !item->isEnabled())
                                           return false;
                                       item->trigger();
                                       return true;
                                   }});
                }
            }
        }
    }
    return out;
}

// The windows a press opened (a dialog, an editor) shut again, so the next
// press finds the page as the user has it.
inline void CloseOtherWindows(QWidget* main) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != main && w->isVisible() && !qobject_cast<QMenu*>(w))
            w->close();
    if (QWidget* popup = QApplication::activePopupWidget())
        popup->hide();
}

// What one press did: the holds it took of the link and the waits it made
// while it ran.
struct Probe {
    bool pressed = false;
    int holds = 0;
    int waits = 0;
    int served = 0; // the link's read or write served the window
};

// The times the link's own reads and writes served the window while an
// exchange held it (the fixture's wait hook counts them).
inline int LinkServed = 0;

inline Probe ProbePress(PageServices& frm, const Command& c) {
    Probe p;
    DeviceLink& link = frm.link;
    link.OnExchangeTaken = [&](const ExchangeDevice&) { ++p.holds; };
    const std::function<void(int)> kept = link.OnWaitMs;
    link.OnWaitMs = [&](int ms) {
        if (kept)
            kept(ms);
        ++p.waits;
    };
    const int servedBefore = LinkServed;
    p.pressed = c.press();
    p.served = LinkServed - servedBefore;
    link.OnWaitMs = kept;
    link.OnExchangeTaken = nullptr;
    // Whatever it left running ends before the next press.
    plat::pumpUntil([&] { return link.DeviceBusy.load() == 0; }, 5000);
    return p;
}

// How a kind's device is faked.
struct Bench {
    DeviceKind kind;
    QString kindText; // its kind node's text
    // Starts the device's fake (kept in `keep`); returns its address.
    std::function<QString(std::shared_ptr<void>& keep)> start;
    // Once the window is open (its wait hook, a twin of its own for Kay):
    // the frames a fake of its own got besides Kay's and Zed's, and how
    // they are emptied.
    struct Others {
        std::function<void()> clear;
        std::function<qsizetype()> frames;
    };
    std::function<Others(PageServices& frm, const QString& settings, std::shared_ptr<void>& keep)> opened = {};
    // Its exchanges also run as the turn of a command that found the
    // multiplexer held by the time-table sender.
    bool afterTimeTableSender = false;
};

// A device of fixed answers on a fake of its own: it greets, and answers
// its reads and sets by the rules.
inline Bench Answering(DeviceKind kind, const char* kindText, std::vector<testsupport::FakeRule> (*rules)()) {
    return {kind, QString::fromLatin1(kindText), [rules](std::shared_ptr<void>& keep) {
                auto d = std::make_shared<testsupport::FakeTcpDevice>();
                d->setGreeting(testsupport::hexBytes("01 06 00 00"));
                for (testsupport::FakeRule& r : rules())
                    d->addRule(std::move(r));
                d->start();
                keep = d;
                return d->address();
            }};
}

// The walk over one kind: the device "Jay" at its fake, a second "Kay" of
// its kind and "Zed" of another kind at fakes that count what they get.
class ExchangeWalkFixture : public MainWindowFixture {
public:
    // The moves at a wait, toward Kay (0) or Zed (1): every move at the
    // middle one (and at each of an exchange of one or two waits), toward
    // the two in turn; two at the first and the last, one toward each.
    // Every move toward both at every wait would run for many minutes.
    static std::vector<std::pair<Move, int>> MovesAt(int point, int points) {
        std::vector<std::pair<Move, int>> out;
        if (points < 3 || point == 1) {
            int i = 0;
            for (const Move m : selectionmoves::Moves())
                out.emplace_back(m, i++ % 2);
            return out;
        }
        if (point == 0)
            return {{Move::Down, 0}, {Move::Letter, 1}};
        return {{Move::Up, 0}, {Move::End, 1}};
    }

protected:
    testsupport::FakeTcpDevice kay, zed;
    std::shared_ptr<void> jay;
    Bench::Others others;
    int rows = 0;
    int exchanges = 0;
    QStringList notExchanges;
    QStringList unserved; // held the link, served nothing while it ran

    void open(const Bench& b) {
        const QString otherKind =
            b.kind == DeviceKind::QamModulator ? QStringLiteral("DVB-T Modulator") : QStringLiteral("QAM Modulator");
        writeTree({"F", "\t" + b.kindText, "\t\tJay", "\t\tKay", "\t" + otherKind, "\t\tZed"});
        for (testsupport::FakeTcpDevice* d : {&kay, &zed}) {
            d->setGreeting(testsupport::hexBytes("01 06 00 00"));
            d->start();
        }
        const QString address = b.start(jay);
        set("system", "language", "0");
        openShown();
        frm->link.IdTCPClient.setReadTimeout(300);
        // As the window's own hook, counting what it serves during an exchange.
        frm->link.IdTCPClient.setWaitHook([this] {
            if (frm && frm->link.DeviceBusy.load() != 0)
                ++LinkServed;
            plat::processMessages();
        });
        set("Jay", "IP Address", address);
        set("Kay", "IP Address", kay.address());
        set("Zed", "IP Address", zed.address());
        if (b.opened)
            others = b.opened(*frm, settingsPath(), jay);
        frm->tree.TreeView1->expandAll();
        ASSERT_EQ(devkind::Of(node("Jay")), b.kind) << b.kindText.toStdString();
    }

    void clickJay() {
        testsupport::ScriptedDialogs dialogs;
        dialogs.allowUnusedAnswers();
        clickNode("Jay");
        plat::pumpUntil([&] { return frm->link.DeviceBusy.load() == 0; }, 5000);
        CloseOtherWindows(&frm->window);
    }

    // The command brought in front of the user, and whatever that ran over.
    void prepare(const Command& c) {
        if (c.reset)
            c.reset();
        c.prepare();
        plat::pumpUntil([&] { return frm->link.DeviceBusy.load() == 0; }, 5000);
        CloseOtherWindows(&frm->window);
    }

    // Every command of the kind's page pressed; each that takes the link is
    // run again with the moves at its waits. A tool button pressed on several
    // tabs that waits and answers alike on them is the same exchange: its
    // rows run on the first.
    void walk(const Bench& b) {
        SCOPED_TRACE(b.kindText.toStdString());
        rows = exchanges = 0;
        notExchanges.clear();
        unserved.clear();
        std::set<std::string> driven, heldOnly, alike;
        open(b);
        if (HasFatalFailure())
            return;
        plat::ScriptedFileDialogService files; // every file dialog cancelled
        clickJay();
        const std::vector<Command> commands = CommandsOf(*frm, PageOfKind(b.kind));
        for (const Command& c : commands) {
            SCOPED_TRACE(c.name);
            testsupport::ScriptedDialogs dialogs;
            dialogs.allowUnusedAnswers();
            if (frm->tree.SelectedNodeText() != "Jay" || frm->tree.ShownDeviceName != "Jay")
                clickJay();
            prepare(c);
            dialogs.clear();
            const Probe p = ProbePress(*frm, c);
            CloseOtherWindows(&frm->window);
            const QString boxes = dialogs.texts().join('|');
            // EXCHANGE_WALK_LOG=1 lists every press and what it did.
            if (qEnvironmentVariableIsSet("EXCHANGE_WALK_LOG"))
                std::cout << "  " << c.name << ": pressed " << p.pressed << ", holds " << p.holds << ", waits "
                          << p.waits << ", boxes " << boxes.toStdString() << std::endl;
            if (p.holds == 0) {
                notExchanges << QString::fromStdString(c.name) + (p.pressed ? "" : " (not pressable)");
                continue;
            }
            if (p.waits == 0) {
                if (p.served == 0) {
                    // Its device answered at once and nothing of the window
                    // ran meanwhile: no move can come inside it.
                    unserved << QString::fromStdString(c.name);
                    continue;
                }
                // It served the window but never at a wait of the link: it
                // must wait so somewhere else.
                heldOnly.insert(c.control);
                continue;
            }
            ++exchanges;
            driven.insert(c.control);
            if (!alike.insert(c.control + " " + std::to_string(p.waits) + " " + boxes.toStdString()).second)
                continue;
            selectionmoves::ExchangeRow row = selectionmoves::RowBeside<testsupport::FakeTcpDevice>(
                c.name, "Jay", {"Kay", "Zed"},
                [this, &c] {
                    c.press();
                    plat::pumpUntil([&] { return frm->link.DeviceBusy.load() == 0; }, 5000);
                    CloseOtherWindows(&frm->window);
                },
                {&kay, &zed});
            row.before = [this, &c, clear = row.before] {
                prepare(c);
                clear();
                if (others.clear)
                    others.clear();
            };
            row.otherFrames = [this, count = row.otherFrames] {
                return count() + (others.frames ? others.frames() : 0);
            };
            rows += selectionmoves::RunRow(frm->link, frm->tree.TreeView1, settingsPath(), row, MovesAt);
            if (!b.afterTimeTableSender)
                continue;
            // The sender holds the multiplexer at the press: the command
            // waits its turn and runs once the sender lets go.
            row.name = c.name + ", its turn after the time-table sender";
            row.run = [this, &c] {
                EXPECT_TRUE(frm->link.TryTakeTwoMuxBusy());
                c.press();
                EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
                frm->link.ReleaseTwoMuxBusy();
                plat::pumpUntil([&] { return frm->link.DeviceBusy.load() == 0 && frm->link.TwoMuxBusy.load() == 0; },
                                5000);
                plat::processMessages();
                plat::pumpUntil([&] { return frm->link.DeviceBusy.load() == 0; }, 5000);
                CloseOtherWindows(&frm->window);
            };
            rows += selectionmoves::RunRow(frm->link, frm->tree.TreeView1, settingsPath(), row, MovesAt);
        }
        for (const std::string& control : heldOnly)
            EXPECT_TRUE(driven.count(control)) << b.kindText.toStdString() << ": " << control
                                               << " took the device link but made no wait to move the selection at";
        std::cout << "[ exchanges ] " << b.kindText.toStdString() << ": " << exchanges << " exchanges, " << rows
                  << " rows; held the link without serving the window: " << unserved.join("; ").toStdString()
                  << "; not exchanges: " << notExchanges.join("; ").toStdString() << std::endl;
        RecordProperty(("rows " + b.kindText).toStdString(), rows);
    }
};

} // namespace exchangewalk
