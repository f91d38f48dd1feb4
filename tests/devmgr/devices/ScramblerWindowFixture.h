#pragma once
// The multiplexer-scrambler window opened from the program's own files
// against a stateful fake scrambler: two programs on input 1 (one with a
// CAT entry), three on input 2, and the user's hand on the window.
#include "DeviceWindowFixture.h"
#include "FakeScrambler.h"

#include "common/Crc32Mpeg2.h"
#include "devmgr/core/LocalFiles.h"
#include "devmgr/devices/From_JRJ_unit.h"
#include "platform/CheckTree.h"
#include "platform/Controls.h"
#include "tests/devmgr/tseditors/EditorInput.h"
#include "tests/support/ScriptedDialogs.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QTest>

namespace devmgrtest {

// The rows of a list view, "caption sub-items..." each.
inline QStringList ListRows(const plat::TListView* list) {
    QStringList rows;
    for (int i = 0; i < list->Items.Count(); ++i) {
        const plat::TListItem* item = list->Items.Item(i);
        QStringList cells{item->Caption()};
        for (int k = 0; k < item->SubItems.Count(); ++k)
            cells << item->SubItems[k];
        rows << cells.join(' ');
    }
    return rows;
}

// The lines of a local settings file as stored, "|" and what follows included.
inline QStringList StoredLines(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    QStringList lines;
    while (!f.atEnd()) {
        const auto size = UnscrambleBytes(f.read(5));
        if (!size)
            break;
        const auto line = UnscrambleBytes(f.read(QString::fromLatin1(*size).toInt(nullptr, 16)));
        if (!line)
            break;
        lines << QString::fromLatin1(*line);
    }
    return lines;
}

// An output NIT area as a device keeps it: network 0002 with transport
// streams 1 and 2 of network 0002 (a 28-byte section), stuffing after it.
inline QByteArray OutputNitArea() {
    QByteArray section = QByteArray::fromHex("40F019" "0002" "C1" "0000" "F000" "F00C" "00010002F000" "00020002F000");
    const uint32_t crc = hd::Crc32Mpeg2(reinterpret_cast<const uint8_t*>(section.constData()), size_t(section.size()));
    for (int i = 0; i < 4; ++i)
        section += char(crc >> (24 - 8 * i));
    return section.leftJustified(1024, char(0xFF));
}

// The output NIT's subtree as the window shows that area.
inline QStringList OutputNitAreaTexts() {
    return {"Network_id:0002", "Network_Descriptors", "Transport_Stream_Descriptors", "  transport_stream_id:1",
            "  transport_stream_id:2"};
}

inline void ClickRow(plat::TListView* list, int row) {
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->Items.Item(row)).center());
}

class ScramblerWindowTest : public DeviceWindowTest {
protected:
    FakeScrambler fake{device};

    void SetUp() override {
        fake.with([](FakeScrambler::State& s) {
            FakeScrambler::Channel& in1 = s.channels[0];
            in1.caIds[0] = 0x0B00, in1.inEmm[0] = 0x0101, in1.outEmm[0] = 0x0101;
            in1.catFlags = 1;
            in1.programs.push_back(FakeScrambler::program(0x10, 0, "News", 1, 0x0100, 0x0110, 0x0110, {0x0111, 0x0112}));
            in1.programs.push_back(FakeScrambler::program(0x10, 1, "Sport", 2, 0x0200, 0x0210, 0x0210, {0x0211}));
            FakeScrambler::Channel& in2 = s.channels[1];
            in2.rate = 4000;
            for (int i = 0; i < 3; ++i)
                in2.programs.push_back(FakeScrambler::program(0x11, i, QByteArray("Ch") + char('A' + i), 10 + i,
                                                              0x0300 + i, 0x0310 + i, 0x0310 + i, {0x0320 + i}));
        });
    }

    TForm_JRJ* open(int lag = 2) {
        TForm_JRJ* w = nullptr;
        openWindow(w, 4, 1, lag);
        return w;
    }
    plat::TTreeNode* pmt(TForm_JRJ* w, int channel) { return ChildNamed(w->ChannelRoot(channel), "PMT"); }
    void click(plat::TTreeView* tree, plat::TTreeNode* node) {
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, fixtures::NodePoint(tree, node));
    }
    void clickBox(plat::TCheckTree* tree, plat::TTreeNode* node) {
        fixtures::NodePoint(tree, node);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->StateImageRect(node).center());
    }
    // The user picks item `index` of a drop-down list with the keys.
    static void pick(plat::TComboBox* combo, int index) {
        combo->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(combo, Qt::Key_Home);
        for (int k = 0; k < index; ++k)
            QTest::keyClick(combo, Qt::Key_Down);
        EXPECT_EQ(combo->ItemIndex(), index);
    }
    // The toolbar's write, with no box shown: the frame of the device's
    // commands that starts with `head` (empty: none).
    QString writtenFrame(TForm_JRJ* w, const QString& head) {
        device.clearReceived();
        testsupport::ScriptedDialogs none;
        QTest::mouseClick(form->ToolButton10, Qt::LeftButton);
        EXPECT_TRUE(settleWindow(w));
        EXPECT_EQ(none.count(), 0u) << none.texts().join('\n').toStdString();
        for (const QString& frame : wire())
            if (frame.startsWith(head))
                return frame;
        return QString();
    }
    // The hex commands the device received, split by their length fields
    // (those of the key period and transport-stream writes leave bytes out).
    QStringList wire() const {
        const QByteArray bytes = device.received();
        QStringList out;
        for (qsizetype at = 0; at + 4 <= bytes.size();) {
            qsizetype n = 4 + ((uint8_t(bytes[at + 2]) << 8) | uint8_t(bytes[at + 3]));
            if (bytes.mid(at, 4) == QByteArray::fromHex("0101001A"))
                n = 32;
            else if (bytes.mid(at, 4) == QByteArray::fromHex("01010008"))
                n = 21;
            out << hd::BytesToHex(bytes.mid(at, n));
            at += n;
        }
        return out;
    }
    // Text that no key of the test keyboard gives, as an input method hands it over.
    static void typeText(plat::TEdit* edit, const QString& text, QWidget* leaveTo) {
        edit->setFocus(Qt::OtherFocusReason);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text);
        QApplication::sendEvent(edit, &press);
        leaveTo->setFocus(Qt::OtherFocusReason);
    }
    QStringList programRows(TForm_JRJ* w, int channel) {
        QStringList rows;
        plat::TTreeNode* group = pmt(w, channel);
        for (int i = 0; group && i < group->Count(); ++i) {
            plat::TTreeNode* p = group->Item(i);
            rows << QStringLiteral("%1 i%2 s%3").arg(p->Text()).arg(p->ImageIndex()).arg(p->StateIndex());
            for (int k = 0; k < p->Count(); ++k)
                rows << QStringLiteral("  %1 i%2 s%3")
                            .arg(p->Item(k)->Text())
                            .arg(p->Item(k)->ImageIndex())
                            .arg(p->Item(k)->StateIndex());
        }
        return rows;
    }
};

} // namespace devmgrtest
