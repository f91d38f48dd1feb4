#pragma once
// Every way the user (or a call) moves the equipment tree's selection, and
// a runner that moves it at a chosen wait of a page's exchange: for the
// tables that check an exchange stays on the device it started for, and a
// page's edit made after such a move stays on the page's device.
#include "hubdesk/mainwin/DeviceLink.h"
#include "platform/EventLoop.h"
#include "platform/TreeView.h"

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace selectionmoves {

enum class Move { LeftClick, Down, Up, PageDown, End, Letter, RightPress, SetSelected, CurrentItem };

inline const std::vector<Move>& Moves() {
    static const std::vector<Move> all{Move::LeftClick, Move::Down,       Move::Up,          Move::PageDown,   Move::End,
                                       Move::Letter,    Move::RightPress, Move::SetSelected, Move::CurrentItem};
    return all;
}

inline std::string Name(Move m) {
    switch (m) {
    case Move::LeftClick: return "left click";
    case Move::Down: return "Down";
    case Move::Up: return "Up";
    case Move::PageDown: return "Page Down";
    case Move::End: return "End";
    case Move::Letter: return "typed letter";
    case Move::RightPress: return "right-button press";
    case Move::SetSelected: return "SetSelected";
    case Move::CurrentItem: return "setCurrentItem";
    }
    return "?";
}

inline plat::TTreeNode* NodeNamed(plat::TTreeView* tree, const QString& text) {
    for (plat::TTreeNode* n : tree->Items)
        if (n->Text() == text)
            return n;
    return nullptr;
}

// Moves the selection toward `target` by one path: a click, press or call
// lands on it; a key moves one step (or to the end) from where it is; a
// letter is the target's first.
inline void Apply(plat::TTreeView* tree, Move m, const QString& target) {
    plat::TTreeNode* node = NodeNamed(tree, target);
    ASSERT_NE(node, nullptr) << target.toStdString();
    tree->scrollToItem(node);
    const QPoint at = tree->visualItemRect(node).center();
    switch (m) {
    case Move::LeftClick: QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at); break;
    case Move::Down: QTest::keyClick(tree, Qt::Key_Down); break;
    case Move::Up: QTest::keyClick(tree, Qt::Key_Up); break;
    case Move::PageDown: QTest::keyClick(tree, Qt::Key_PageDown); break;
    case Move::End: QTest::keyClick(tree, Qt::Key_End); break;
    case Move::Letter: {
        // A search of its own: a letter typed within the key-search interval
        // of the one before would lengthen that search instead.
        const int interval = QApplication::keyboardInputInterval();
        QApplication::setKeyboardInputInterval(0);
        QTest::keyClicks(tree, target.left(1), Qt::NoModifier, 2);
        QApplication::setKeyboardInputInterval(interval);
        break;
    }
    case Move::RightPress:
        QTest::mousePress(tree->viewport(), Qt::RightButton, {}, at);
        QTest::mouseRelease(tree->viewport(), Qt::RightButton, {}, at);
        break;
    case Move::SetSelected: tree->SetSelected(node); break;
    case Move::CurrentItem: tree->setCurrentItem(node); break;
    }
}

// Where a key would take the selection from the current node (nullptr:
// nowhere else): one row down or up, the last row, or, for a typed
// letter, the next row whose text begins with `target`'s first letter.
inline plat::TTreeNode* Landing(plat::TTreeView* tree, Move m, const QString& target) {
    QTreeWidgetItem* from = tree->currentItem();
    if (!from)
        return nullptr;
    QTreeWidgetItem* to = nullptr;
    switch (m) {
    case Move::Down: to = tree->itemBelow(from); break;
    case Move::Up: to = tree->itemAbove(from); break;
    case Move::End:
        for (QTreeWidgetItem* i = from; i; i = tree->itemBelow(i))
            to = i;
        break;
    case Move::Letter: {
        const QString letter = target.left(1);
        // Bounded: a current node under a collapsed parent is never met again.
        QTreeWidgetItem* i = from;
        int left = tree->Items.Count() + 1;
        do {
            i = tree->itemBelow(i);
            if (!i)
                i = tree->topLevelItem(0);
            if (i && i != from && i->text(0).startsWith(letter, Qt::CaseInsensitive)) {
                to = i;
                break;
            }
        } while (i && i != from && --left > 0);
        break;
    }
    default: return nullptr;
    }
    return to == from ? nullptr : static_cast<plat::TTreeNode*>(to);
}

// A key that takes the selection from the current node onto `target`: the
// one preferred when it does, else Down, a typed letter, Up or End.
inline std::optional<Move> KeyToward(plat::TTreeView* tree, const QString& target, Move preferred = Move::Down) {
    for (const Move m : {preferred, Move::Down, Move::Letter, Move::Up, Move::End}) {
        const plat::TTreeNode* to = Landing(tree, m, target);
        if (to && to->Text() == target)
            return m;
    }
    return std::nullopt;
}

// A key pressed toward `target` once, at the first turn of the window at
// which an exchange holds the link and `ready` holds (the exchange inside
// its wait): input that comes while the exchange waits. It notes the node
// the tree was asked to move onto, whatever the tree then made of it.
class KeyDuringHold {
public:
    KeyDuringHold(DeviceLink& link, plat::TTreeView* tree, QString target, Move preferred = Move::Down,
                  std::function<bool()> ready = {})
        : m_link(link), m_tree(tree), m_target(std::move(target)), m_preferred(preferred),
          m_ready(std::move(ready)) {
        m_kept = tree->OnChanging;
        tree->OnChanging = [this](plat::TTreeNode* node, bool& allow) {
            if (m_pressing && node)
                m_asked = node->Text();
            if (m_kept)
                m_kept(node, allow);
        };
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Turn(); });
        m_timer.start();
    }
    ~KeyDuringHold() {
        if (m_tree)
            m_tree->OnChanging = m_kept;
    }
    KeyDuringHold(const KeyDuringHold&) = delete;
    KeyDuringHold& operator=(const KeyDuringHold&) = delete;

    bool pressed() const { return m_key.has_value(); }
    // The key pressed, for a row's name.
    std::string key() const { return m_key ? Name(*m_key) : "no key"; }
    // The node the key asked the tree to move onto.
    QString asked() const { return m_asked; }
    // The tree took keys when it was pressed (not while the window is
    // disabled for the exchange).
    bool treeEnabled() const { return m_enabled; }
    // The checks of a key pressed: pressed while the exchange waited, and
    // toward `target` unless the tree took no keys then.
    void expectPressed() const {
        EXPECT_TRUE(pressed()) << "no key pressed while the exchange waited";
        if (m_enabled)
            EXPECT_EQ(asked(), m_target) << key();
        else
            EXPECT_EQ(asked(), QString()) << "a disabled tree";
    }

private:
    void Turn() {
        if (m_key || !m_tree || !m_link.DeviceBusy.HeldByExchange() || (m_ready && !m_ready()))
            return;
        const std::optional<Move> key = KeyToward(m_tree, m_target, m_preferred);
        if (!key)
            return;
        m_key = key;
        m_timer.stop();
        m_enabled = m_tree->isEnabled() && m_tree->window()->isEnabled();
        m_pressing = true;
        Apply(m_tree, *key, m_target);
        m_pressing = false;
    }

    DeviceLink& m_link;
    QPointer<plat::TTreeView> m_tree;
    QString m_target;
    Move m_preferred;
    std::function<bool()> m_ready;
    std::function<void(plat::TTreeNode*, bool&)> m_kept;
    std::optional<Move> m_key;
    bool m_pressing = false;
    bool m_enabled = true;
    QString m_asked;
    QTimer m_timer;
};

// The lines of one section of a settings file, as stored (empty when the
// section is not there).
inline QByteArray SectionBytes(const QString& path, const QString& section) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray all = f.readAll();
    const QByteArray head = "[" + section.toLocal8Bit() + "]";
    qsizetype from = all.startsWith(head) ? 0 : all.indexOf("\n" + head);
    if (from < 0)
        return {};
    if (from > 0)
        ++from;
    const qsizetype end = all.indexOf("\n[", from);
    return all.mid(from, end < 0 ? -1 : end + 1 - from);
}

// The text of the tree's selected node (empty: none).
inline QString SelectedText(const plat::TTreeView* tree) {
    const plat::TTreeNode* n = tree->Selected();
    return n ? n->Text() : QString();
}

// The key column of a fault table: `row` run with a key toward `beside`
// pressed while the exchange waits (once `ready` holds: the fault struck).
// Beside's section stays as it was, and the selection ends where the same
// row without the key left it.
inline void RunWithKeyToward(DeviceLink& link, plat::TTreeView* tree, const QString& settings, const QString& beside,
                             Move key, const QString& selectedWithout, std::function<bool()> ready,
                             const std::function<void()>& row) {
    tree->expandAll(); // every device within a key's reach
    const QByteArray before = SectionBytes(settings, beside);
    KeyDuringHold pressed(link, tree, beside, key, std::move(ready));
    row();
    pressed.expectPressed();
    EXPECT_EQ(SectionBytes(settings, beside), before) << beside.toStdString();
    EXPECT_EQ(SelectedText(tree), selectedWithout);
}

// One run of an exchange, with a move posted at its wait `at` (from 1) and
// served within that wait, as input that comes while the exchange waits.
struct MoveRun {
    int waits = 0;           // the waits the exchange made
    bool moved = false;      // the move was made
    bool duringHold = false; // and while the link was held
};

// `serve`: served within the wait's hook; else at the exchange's next
// serving of the window (a hook told of a wait that serves nothing itself).
inline MoveRun RunWithMove(DeviceLink& link, plat::TTreeView* tree, Move m, const QString& target, int at,
                           const std::function<void()>& exchange, bool serve = true) {
    MoveRun run;
    QPointer<plat::TTreeView> view(tree);
    // A wait hook the test set (a fake settled at each wait) goes on.
    const std::function<void(int)> kept = link.OnWaitMs;
    link.OnWaitMs = [&](int ms) {
        if (kept)
            kept(ms);
        if (++run.waits != at || run.moved)
            return;
        run.moved = true;
        QTimer::singleShot(0, tree, [&, view] {
            run.duringHold = link.DeviceBusy.load() != 0;
            if (view)
                Apply(view, m, target);
        });
        if (serve)
            plat::processMessages();
    };
    exchange();
    link.OnWaitMs = kept;
    return run;
}

// The waits of one run without a move.
inline int CountWaits(DeviceLink& link, const std::function<void()>& exchange) {
    int waits = 0;
    const std::function<void(int)> kept = link.OnWaitMs;
    link.OnWaitMs = [&](int ms) {
        if (kept)
            kept(ms);
        ++waits;
    };
    exchange();
    link.OnWaitMs = kept;
    return waits;
}

// The first, a middle and the last wait of an exchange of `waits` waits
// (the last one before it, so a run that needs one try less still moves).
inline std::vector<int> WaitPoints(int waits) {
    std::vector<int> points{1};
    if (waits >= 3)
        points.push_back(waits / 2);
    if (waits >= 2)
        points.push_back(std::max(2, waits - 1));
    return points;
}

// One row of the table: the exchange run from its page, the device it is
// for, the other devices (their sections must stay as they are), and what
// of its own device's section a run without a move leaves.
struct ExchangeRow {
    std::string name;
    QString device;
    QStringList others;
    std::function<void()> run;
    // Called before each run: the fakes' received bytes emptied, what the
    // run needs set again.
    std::function<void()> before = {};
    // The frames the other devices received since `before` (none allowed).
    std::function<qsizetype()> otherFrames = {};
};

// A row whose other devices are fakes of one kind: their received bytes
// emptied before each run and counted after it.
template <class Fake>
ExchangeRow RowBeside(std::string name, QString device, QStringList others, std::function<void()> run,
                      std::vector<Fake*> fakes) {
    return {std::move(name), std::move(device), std::move(others), std::move(run),
            [fakes] {
                for (Fake* f : fakes)
                    f->clearReceived();
            },
            [fakes] {
                qsizetype n = 0;
                for (Fake* f : fakes)
                    n += f->received().size();
                return n;
            }};
}

// The moves made at the wait point `point` of `points` (from 0), each
// toward the row's other device of that index.
using MovesAtWait = std::function<std::vector<std::pair<Move, int>>(int point, int points)>;

// Runs the row without a move (its own section's result kept), then with
// the moves at its first, middle and last wait: the others' sections byte
// for byte as they were, no frame to them, its own section as without the
// move, the selection on its device at the end. Returns the cases run.

inline int RunRow(DeviceLink& link, plat::TTreeView* tree, const QString& settings, const ExchangeRow& row,
                  const MovesAtWait& movesAt) {
    auto prepare = [&] {
        if (row.before)
            row.before();
        EXPECT_TRUE(tree->Selected() && tree->Selected()->Text() == row.device) << row.name;
    };
    prepare();
    const int waits = CountWaits(link, row.run);
    EXPECT_GT(waits, 0) << row.name;
    const QByteArray own = SectionBytes(settings, row.device);
    int cases = 0;
    const std::vector<int> points = WaitPoints(waits);
    for (std::size_t point = 0; point < points.size(); ++point) {
        const int at = points[point];
        for (const auto& [m, otherIndex] : movesAt(int(point), int(points.size()))) {
            {
                const QString other = row.others.value(otherIndex);
                prepare();
                std::vector<QByteArray> kept;
                for (const QString& o : row.others)
                    kept.push_back(SectionBytes(settings, o));
                const MoveRun run = RunWithMove(link, tree, m, other, at, row.run);
                const std::string what = row.name + ", " + Name(m) + " toward " + other.toStdString() + " at wait " +
                                         std::to_string(at) + " of " + std::to_string(waits);
                if (!run.moved) {
                    // A run that needed fewer tries than the first: only the last point may miss.
                    EXPECT_GE(at, waits - 1) << what;
                    continue;
                }
                ++cases;
                EXPECT_TRUE(run.duringHold) << what;
                for (std::size_t i = 0; i < kept.size(); ++i)
                    EXPECT_EQ(SectionBytes(settings, row.others[int(i)]), kept[i]) << what << ": " << row.others[int(i)].toStdString();
                EXPECT_EQ(SectionBytes(settings, row.device), own) << what;
                if (row.otherFrames)
                    EXPECT_EQ(row.otherFrames(), 0) << what;
                EXPECT_EQ(tree->Selected() ? tree->Selected()->Text() : QString(), row.device) << what;
                EXPECT_EQ(link.DeviceBusy.load(), 0) << what;
            }
        }
    }
    return cases;
}

// Every move of `moves` at each wait point.
inline int RunRow(DeviceLink& link, plat::TTreeView* tree, const QString& settings, const ExchangeRow& row,
                  const std::vector<Move>& moves = Moves()) {
    return RunRow(link, tree, settings, row, [&](int, int) {
        std::vector<std::pair<Move, int>> out;
        for (const Move m : moves)
            for (int i = 0; i < row.others.size(); ++i)
                out.emplace_back(m, i);
        return out;
    });
}

// ---- Page edits made while no exchange runs

// The moves that change the selection without the click that changes the
// page.
inline const std::vector<Move>& MovesWithoutClick() {
    static const std::vector<Move> moves{Move::Down,       Move::Up,          Move::Letter,
                                         Move::RightPress, Move::SetSelected, Move::CurrentItem};
    return moves;
}

// Moves the selection onto `target`: an arrow key step by step (through
// the kind nodes on the way), every other move straight onto it. The
// equipment tree selects nothing on a right-button press: the selection
// stays then.
inline void MoveOnto(plat::TTreeView* tree, Move m, const QString& target) {
    const plat::TTreeNode* from = tree->Selected();
    for (int step = 0; step < 16; ++step) {
        Apply(tree, m, target);
        if (tree->Selected() && tree->Selected()->Text() == target)
            return;
        if (m != Move::Down && m != Move::Up)
            break;
    }
    if (m == Move::RightPress && tree->Selected() == from)
        return;
    ADD_FAILURE() << Name(m) << " did not reach " << target.toStdString();
}

// One page edit: `prepare` puts the page where the edit starts (run from
// the same settings file each time), `edit` is the user's edit. An edit
// that wants a device node selected changes nothing while a kind node or
// frequency point is.
struct PageEdit {
    std::string name;
    std::function<void()> prepare;
    std::function<void()> edit;
    bool wantsDeviceNode = false;
};

// Where a page edit runs: the tree, the settings file, the page's device
// and every device of the tree, the targets of each move, and the device
// whose page is shown.
struct PageEditPlace {
    plat::TTreeView* tree;
    QString settings;
    QString page;
    QStringList devices;
    std::function<QStringList(Move)> targets;
    std::function<QString()> shownDevice;
};

// The targets around a page's device with one of its kind above and below
// it and one of another kind above and below everything: an arrow key goes
// toward those on its side, every other move onto each of them.
inline std::function<QStringList(Move)> TargetsAround(const QString& sameAbove, const QString& sameBelow,
                                                      const QString& otherAbove, const QString& otherBelow) {
    return [=](Move m) {
        if (m == Move::Down)
            return QStringList{sameBelow, otherBelow};
        if (m == Move::Up)
            return QStringList{sameAbove, otherAbove};
        return QStringList{sameAbove, sameBelow, otherAbove, otherBelow};
    };
}

// Only nodes that are no device's (kind nodes, frequency points): an arrow
// key goes to those on its side, a letter to those it reaches first, every
// other move onto each of them.
inline std::function<QStringList(Move)> NodesOffDevices(const QStringList& above, const QStringList& below,
                                                        const QStringList& byLetter) {
    return [=](Move m) {
        if (m == Move::Down)
            return below;
        if (m == Move::Up)
            return above;
        if (m == Move::Letter)
            return byLetter;
        return above + below;
    };
}

// Each device's lines as stored.
inline std::map<QString, std::string> Sections(const PageEditPlace& at) {
    std::map<QString, std::string> out;
    for (const QString& d : at.devices)
        out[d] = SectionBytes(at.settings, d).toStdString();
    return out;
}

// The edit with the selection on the page's device, then after every move
// onto every target: the other devices' sections byte for byte as before
// the edit, the page's device's as the edit left it without the move.
// Returns the moved runs; `stored` tells whether the edit stored into the
// page's device at all (no moved runs when it did not).
inline int RunPageEdit(const PageEditPlace& at, const PageEdit& e, bool* stored = nullptr) {
    QByteArray file;
    {
        QFile f(at.settings);
        if (f.open(QIODevice::ReadOnly))
            file = f.readAll();
    }
    auto start = [&] {
        QFile f(at.settings);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(file);
        f.close();
        at.tree->SetSelected(NodeNamed(at.tree, at.page));
        e.prepare();
    };
    start();
    const std::map<QString, std::string> before = Sections(at);
    e.edit();
    const std::map<QString, std::string> reference = Sections(at);
    for (const QString& d : at.devices) {
        if (d != at.page) {
            EXPECT_EQ(reference.at(d), before.at(d)) << e.name << ", not moved: " << d.toStdString();
        }
    }
    const bool stores = reference.at(at.page) != before.at(at.page);
    if (stored)
        *stored = stores;
    int runs = 0;
    for (const Move m : stores ? MovesWithoutClick() : std::vector<Move>{}) {
        for (const QString& target : at.targets(m)) {
            const std::string what = e.name + ", " + Name(m) + " onto " + target.toStdString();
            start();
            MoveOnto(at.tree, m, target);
            // The move changed the selection, not the page.
            EXPECT_EQ(at.shownDevice(), at.page) << what;
            const bool refused = e.wantsDeviceNode && (!at.tree->Selected() || at.tree->Selected()->Level() != 2);
            e.edit();
            const std::map<QString, std::string> after = Sections(at);
            for (const QString& d : at.devices) {
                EXPECT_EQ(after.at(d), d == at.page && !refused ? reference.at(d) : before.at(d))
                    << what << ": " << d.toStdString();
            }
            ++runs;
        }
    }
    QFile f(at.settings);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(file);
    f.close();
    at.tree->SetSelected(NodeNamed(at.tree, at.page));
    return runs;
}

// Edits that each store into the page's device: every one run after every
// move onto every target.
inline void RunPageEdits(const PageEditPlace& at, const std::vector<PageEdit>& edits) {
    int moves = 0;
    for (const Move m : MovesWithoutClick())
        moves += int(at.targets(m).size());
    for (const PageEdit& e : edits) {
        bool stored = false;
        EXPECT_EQ(RunPageEdit(at, e, &stored), moves) << e.name;
        EXPECT_TRUE(stored) << e.name;
    }
}

// The tables of a page whose device stands in the tree
// F / QAM Modulator: Kam / <kind>: Ant, <page>, <below> / DVB-T Modulator: Zed,
// no kind node beginning with the devices' letters: every move onto each
// device around the page's, then onto each node that is no device's.
inline void RunPageEditsAround(plat::TTreeView* tree, const QString& settings, const QString& page,
                               const QString& below, const QString& kind, const std::function<QString()>& shownDevice,
                               const std::vector<PageEdit>& edits) {
    const QStringList devices{"Kam", "Ant", page, below, "Zed"};
    RunPageEdits({tree, settings, page, devices, TargetsAround("Ant", below, "Kam", "Zed"), shownDevice}, edits);
    RunPageEdits({tree, settings, page, devices + QStringList{"F", "QAM Modulator", kind, "DVB-T Modulator"},
                  NodesOffDevices({kind, "F"}, {"DVB-T Modulator"}, {"F", "QAM Modulator"}), shownDevice},
                 edits);
}

} // namespace selectionmoves
