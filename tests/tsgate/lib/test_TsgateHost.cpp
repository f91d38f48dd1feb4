// A host of Tsgate: it links only the platform, loads the library by name
// and embeds IP output windows by key through the six exports, as the
// encoder windows do.
#include "platform/Application.h"
#include "platform/Controls.h"
#include "platform/Library.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"
#include "tsgate/Tsgate.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <array>
#include <memory>

using testsupport::ScriptedDialogs;
using Block = std::array<uint8_t, 1320>;

namespace {

// All six pointers are null until tsgate() fills them; SixExportsByNameAndNothingElse checks them
// for null, while the other tests call through them without a check.
struct Exports {
    ShowFormProc ShowForm = nullptr;
    GetParProc GetPar = nullptr;
    HideFormProc HideForm = nullptr;
    IsFacProc isFac = nullptr;
    AddTreseProc AddTrese = nullptr;
    GetIPSendStrProc GetIPSendStr = nullptr;
};

// Loaded once for the whole run: the windows live in the host's widgets.
plat::Library& library() {
    // Allocated with new and never deleted, so no static destructor unloads the library at exit
    // while code or objects from it may still be in use.
    static auto* lib = new plat::Library(QStringLiteral("Tsgate"));
    return *lib;
}

const Exports& tsgate() {
    // The lambda runs once, on the first call, and each later call returns the same table. Every
    // test asserts library().isLoaded() first, so that a failed load stops the test before a
    // pointer is used.
    static const Exports e = [] {
        Exports x;
        x.ShowForm = library().resolve<ShowFormProc>("ShowForm");
        x.GetPar = library().resolve<GetParProc>("GetPar");
        x.HideForm = library().resolve<HideFormProc>("HideForm");
        x.isFac = library().resolve<IsFacProc>("isFac");
        x.AddTrese = library().resolve<AddTreseProc>("AddTrese");
        x.GetIPSendStr = library().resolve<GetIPSendStrProc>("GetIPSendStr");
        return x;
    }();
    return e;
}

// Counters tell the two callbacks apart. They are shared by the whole run, so the test that reads
// them sets both to zero first; the other tests pass sendA but never click "Send".
int sentA = 0;
int sentB = 0;
void sendA() {
    ++sentA;
}
void sendB() {
    ++sentB;
}

// Every byte set apart; then the standard, the first output's open flag.
Block fixture(uint8_t standard, uint8_t open) {
    Block b{};
    // The sum is cut to eight bits: byte 36 is 255 and byte 37 is 262 - 256 = 6. As 7 is odd, the
    // pattern repeats only after 256 bytes, so a field moved by less than that shows up in a
    // comparison.
    for (std::size_t i = 0; i < b.size(); ++i)
        b[i] = uint8_t(i * 7 + 3);
    b[4] = standard;
    b[5] = 1;
    // Output 0 starts at byte 6 and its PID count is at offset 12. Left to the pattern, byte 18
    // would be 18 * 7 + 3 = 129, which reads as a full output of 100 PIDs.
    b[6 + 12] = 3; // three PIDs on the first output
    b[1284] = open;
    return b;
}

// The library's windows inside a host widget, in creation order.
QList<QWidget*> windows(const QWidget& host) {
    // Only immediate children named TS_Main count, so other widgets the test puts into the host
    // are left out. Tests index the result to reach the window of a given ShowForm call.
    return host.findChildren<QWidget*>(QStringLiteral("TS_Main"), Qt::FindDirectChildrenOnly);
}

template <class T = QWidget>
T* control(QWidget* window, const char* name) {
    auto* c = window->findChild<T*>(QString::fromLatin1(name));
    // An ASSERT needs a function returning void, so a missing control is recorded here as a
    // failure and null is still returned.
    EXPECT_NE(c, nullptr) << name;
    return c;
}

QStringList itemTexts(QWidget* window, const char* list) {
    QStringList out;
    auto* tree = control<QTreeWidget>(window, list);
    // The test for null ends the loop at once when the list was not found, which gives an empty
    // result after the failure control() has recorded.
    for (int i = 0; tree && i < tree->topLevelItemCount(); ++i)
        out << tree->topLevelItem(i)->text(0);
    return out;
}

// The host is shown before any window goes into it, because a child widget counts as visible only
// when its parents are. Its size leaves room for the 841 by 428 window and for a control of the
// host below that.
struct Host {
    QWidget widget;
    Host() {
        widget.resize(1000, 600);
        widget.show();
    }
};

} // namespace

TEST(TsgateHost, SixExportsByNameAndNothingElse) {
    ASSERT_TRUE(library().isLoaded()) << library().errorString().toStdString();
    const Exports& t = tsgate();
    EXPECT_TRUE(t.ShowForm && t.GetPar && t.HideForm && t.isFac && t.AddTrese && t.GetIPSendStr);
    // These are C++ symbols under their mangled names. A null result shows that the classes and
    // functions behind the six exports can't be reached by name from outside.
    EXPECT_EQ(library().symbol("_ZN8TTS_MainC1EP7QWidget"), nullptr);
    EXPECT_EQ(library().symbol("_ZN6tsgate14FindOutputFormEi"), nullptr);
    EXPECT_EQ(library().symbol("_ZN7TIPEditC1EP7QWidget"), nullptr);
}

// Shows which state belongs to a window and which to the library: language and output count are
// fixed per key at the first ShowForm, while one callback is shared by all windows.
TEST(TsgateHost, TwoWindowsByKeyAndTheLastCallback) {
    ASSERT_TRUE(library().isLoaded());
    const Exports& t = tsgate();
    Host host;
    t.ShowForm(101, &host.widget, 2, 6, sendA);
    t.ShowForm(102, &host.widget, 1, 6, sendB);
    const QList<QWidget*> w = windows(host.widget);
    ASSERT_EQ(w.size(), 2);
    for (QWidget* window : w) {
        EXPECT_EQ(window->geometry(), QRect(0, 0, 841, 428));
        EXPECT_TRUE(window->isVisible());
        // The form is frameless and embedded: it must be a child inside the host's widget, not a
        // top-level window of its own.
        EXPECT_FALSE(window->isWindow());
        EXPECT_EQ(itemTexts(window, "SelectList"), (QStringList{"IP 1", "IP 2", "IP 3", "IP 4", "IP 5", "IP 6"}));
    }
    EXPECT_EQ(control<QAbstractButton>(w[0], "Button3")->text(), "Send");
    EXPECT_EQ(control<QLabel>(w[0], "Label3")->text(), "IP address of the machine");
    EXPECT_EQ(control<QAbstractButton>(w[1], "Button3")->text(), "发送");
    EXPECT_EQ(control<QLabel>(w[1], "Label3")->text(), "本机IP地址");

    // "Send" in either window calls the callback of the last ShowForm.
    sentA = sentB = 0;
    QTest::mouseClick(control<QAbstractButton>(w[0], "Button3"), Qt::LeftButton);
    // The button clicked is in window 101, which was shown with sendA, yet sendB runs because
    // ShowForm for key 102 came later.
    EXPECT_EQ(sentB, 1);
    // A second ShowForm with a key in use changes the callback only.
    t.ShowForm(101, &host.widget, 1, 2, sendA);
    EXPECT_EQ(windows(host.widget).size(), 2);
    // The repeated call asked for language 1 and two outputs. The caption stays English and the
    // list keeps six entries, so both arguments were ignored for a key in use.
    EXPECT_EQ(control<QAbstractButton>(w[0], "Button3")->text(), "Send");
    EXPECT_EQ(itemTexts(w[0], "SelectList").size(), 6);
    QTest::mouseClick(control<QAbstractButton>(w[1], "Button3"), Qt::LeftButton);
    EXPECT_EQ(sentA, 1);
    EXPECT_EQ(sentB, 1);
    // A null callback is never called.
    t.ShowForm(101, &host.widget, 2, 6, nullptr);
    QTest::mouseClick(control<QAbstractButton>(w[1], "Button3"), Qt::LeftButton);
    // The sum is still one call of each from the clicks before; the click with a null callback
    // added nothing.
    EXPECT_EQ(sentA + sentB, 2);

    // Other languages give English; the output count is held to 1..6.
    t.ShowForm(103, &host.widget, 3, 0, sendA);
    t.ShowForm(104, &host.widget, 0, 9, sendA);
    const QList<QWidget*> more = windows(host.widget);
    ASSERT_EQ(more.size(), 4);
    EXPECT_EQ(control<QAbstractButton>(more[2], "Button3")->text(), "Send");
    EXPECT_EQ(itemTexts(more[2], "SelectList"), QStringList{"IP 1"});
    EXPECT_EQ(itemTexts(more[3], "SelectList").size(), 6);
}

// Sends blocks in and reads them back unchanged. The expected text of Edit2 comes from the
// pattern: bytes 1318 and 1319 are 9229 % 256 = 13 and 9236 % 256 = 20, and 13 * 256 + 20 = 3348,
// high byte first.
TEST(TsgateHost, BlocksComeBackByteForByte) {
    ASSERT_TRUE(library().isLoaded());
    const Exports& t = tsgate();
    Host host;
    t.ShowForm(201, &host.widget, 2, 6, sendA);
    QWidget* window = windows(host.widget).value(0);
    ASSERT_NE(window, nullptr);
    for (uint8_t standard : {0, 1}) {
        for (uint8_t open : {0, 1}) {
            const Block in = fixture(standard, open);
            t.GetPar(201, in.data());
            Block out{};
            // The argument order is the reverse of GetPar: here the buffer comes first and the key
            // second.
            t.GetIPSendStr(out.data(), 201);
            EXPECT_EQ(out, in) << int(standard) << int(open);
        }
    }
    // What the window shows of the last one.
    EXPECT_EQ(control<QLineEdit>(window, "Edit2")->text(), QString::number((1318 * 7 + 3) % 256 << 8 | (1319 * 7 + 3) % 256));
    EXPECT_EQ(itemTexts(window, "PIDList").size(), 3);

    // Unknown keys and null pointers change nothing.
    const Block kept = fixture(1, 1);
    // Differs from the kept block in the standard, the open flag and byte 100, which the pattern
    // sets to 703 % 256 = 191. If the call with key 999 reached window 201, the comparison with
    // kept below would fail.
    Block other = fixture(0, 0);
    other[100] = 0xEE;
    t.GetPar(999, other.data());
    t.GetPar(201, nullptr);
    Block dest;
    // A filler value that would show any byte written for the unknown key.
    dest.fill(0x5A);
    t.GetIPSendStr(dest.data(), 999);
    EXPECT_TRUE(std::all_of(dest.begin(), dest.end(), [](uint8_t b) { return b == 0x5A; }));
    t.GetIPSendStr(nullptr, 201);
    t.GetIPSendStr(dest.data(), 201);
    // The window still holds the last block of the loop, fixture(1, 1), so neither the block sent
    // to key 999 nor the null pointer replaced it.
    EXPECT_EQ(dest, kept);
    const QStringList programs{"news|0100"};
    t.AddTrese(999, &programs, true);
    t.AddTrese(201, nullptr, true);
    t.HideForm(999);
    EXPECT_TRUE(itemTexts(window, "ChanelList").isEmpty());
    EXPECT_TRUE(window->isVisible());

    // The host's program list, read in place and left to it.
    const QStringList lines{"news|0100|0101", "radio|0200"};
    // The last argument decides whether the list is emptied first: true replaces its entries,
    // false appends to them.
    t.AddTrese(201, &lines, true);
    t.AddTrese(201, &programs, false);
    EXPECT_EQ(itemTexts(window, "ChanelList"), (QStringList{"news", "radio", "news"}));
    t.AddTrese(201, &lines, true);
    EXPECT_EQ(itemTexts(window, "ChanelList"), (QStringList{"news", "radio"}));
    EXPECT_EQ(lines.size(), 2);
}

TEST(TsgateHost, SourceMacHiddenWindowsAndWindowsGoneWithTheirHost) {
    ASSERT_TRUE(library().isLoaded());
    const Exports& t = tsgate();
    // Held by pointer so that the test can destroy the host, and the windows in it, halfway
    // through.
    auto host = std::make_unique<Host>();
    t.ShowForm(301, &host->widget, 2, 6, sendA);
    // A QPointer turns null when its widget is deleted, which is how the test later sees that the
    // window went with its parent.
    QPointer<QWidget> first = windows(host->widget).value(0);
    ASSERT_TRUE(first);
    auto* mac = control<QLineEdit>(first, "MaskEdit2");
    EXPECT_FALSE(mac->isEnabled());
    // isFac acts on the windows that exist at the call. It is not remembered for new ones, so
    // window 302, created while the last value was true, still starts disabled.
    t.isFac(true);
    EXPECT_TRUE(mac->isEnabled());
    // A window created later starts disabled.
    t.ShowForm(302, &host->widget, 2, 6, sendA);
    QWidget* second = windows(host->widget).value(1);
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(control<QLineEdit>(second, "MaskEdit2")->isEnabled());
    t.isFac(false);
    EXPECT_FALSE(mac->isEnabled());

    // Hidden stays hidden.
    t.HideForm(302);
    EXPECT_FALSE(second->isVisible());
    t.ShowForm(302, &host->widget, 2, 6, sendA);
    // For a key in use ShowForm only sets the callback, so it doesn't bring back a window that
    // HideForm has hidden.
    EXPECT_FALSE(second->isVisible());

    // The host's widget goes (device removed): its keys count as unknown.
    const Block in = fixture(1, 1);
    t.GetPar(301, in.data());
    host.reset();
    EXPECT_FALSE(first);
    Block dest;
    dest.fill(0x11);
    // From here to HideForm the keys belong to deleted windows. Each export must find that out and
    // do nothing; using the old window would touch freed memory.
    t.GetPar(301, in.data());
    t.GetIPSendStr(dest.data(), 301);
    t.isFac(true);
    t.HideForm(302);
    EXPECT_TRUE(std::all_of(dest.begin(), dest.end(), [](uint8_t b) { return b == 0x11; }));
    t.isFac(false);
    // The key can be shown again, in a new window.
    Host again;
    t.ShowForm(301, &again.widget, 2, 6, sendA);
    ASSERT_EQ(windows(again.widget).size(), 1);
    t.GetIPSendStr(dest.data(), 301);
    // The new window starts from a block of zeros: what GetPar stored under the same key went with
    // the old window.
    EXPECT_EQ(dest, Block{});
}

TEST(TsgateHost, TheLibrarysHandlerTakesTheMacErrorAndTheHostsStays) {
    ASSERT_TRUE(library().isLoaded());
    const Exports& t = tsgate();
    QStringList host;
    // The setter returns the handler it replaces. The new one refers to the local list host, so
    // the old one has to be put back before the test returns.
    const plat::ExceptionHandler previous =
        plat::setApplicationExceptionHandler([&](std::exception_ptr) { host << "host"; });
    {
        ScriptedDialogs dialogs;
        Host h;
        auto* hostEdit = new QLineEdit(&h.widget);
        // Placed at y = 500, below the 428 pixels of the embedded window, as a focus target that
        // belongs to the host.
        hostEdit->setGeometry(0, 500, 100, 20);
        hostEdit->show();
        // Focus changes reach the edits only in an active window, and the MAC edit is committed
        // when it loses the focus.
        QApplication::setActiveWindow(&h.widget);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&h.widget));
        t.ShowForm(401, &h.widget, 2, 6, sendA);
        QWidget* window = windows(h.widget).value(0);
        ASSERT_NE(window, nullptr);
        const Block in = fixture(1, 1);
        // Loading a block fills the MAC edit completely, so the single Delete below is what makes
        // it incomplete.
        t.GetPar(401, in.data());

        auto* mac = control<QLineEdit>(window, "MaskEdit1");
        mac->setFocus();
        mac->setCursorPosition(0);
        QTest::keyClick(mac, Qt::Key_Delete);
        // Moving to a control outside the library's window triggers the commit too. The events are
        // then processed so that whatever the failed commit posted has run before the checks.
        hostEdit->setFocus();
        QApplication::processEvents();
        ASSERT_EQ(dialogs.count(), 1u);
        EXPECT_EQ(dialogs.last().text, " Please enter a valid MAC address!");
        EXPECT_EQ(dialogs.last().caption, "Device Management Software");
        EXPECT_EQ(dialogs.last().icon, plat::MsgIcon::Error);
        EXPECT_TRUE(mac->hasFocus());
        Block out{};
        t.GetIPSendStr(out.data(), 401);
        EXPECT_EQ(out, in);

        // The host's own controls still reach the host's handler.
        auto* button = new plat::TButton("Host", &h.widget);
        button->show();
        // The exception leaves the click handler of a control the host made, so it must end in the
        // handler the host installed.
        button->OnClick = [] { throw std::runtime_error("host fault"); };
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // Exactly one entry: the button's fault arrived here, and the MAC error, already shown as a
    // dialog, did not.
    EXPECT_EQ(host, QStringList{"host"});
    plat::setApplicationExceptionHandler(previous);
}
