// The four-channel encoder: its parameter item as plain data (fields, write
// ids, defaults, the write command, texts, duplicates, version and alarm),
// and its window against a fake encoder that keeps the item: the read at
// the first show, the controls, the write of what changed, the refusals
// typed with keys, the tile's alarm and the replies that do not fit.
#include "DeviceWindowFixture.h"
#include "FakeEncoder4.h"

#include "devmgr/core/StateFrame.h"
#include "devmgr/devices/Encoder_4.h"
#include "platform/CheckTree.h"
#include "platform/Codepage.h"
#include "platform/Controls.h"
#include "tests/devmgr/tseditors/EditorInput.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>

using namespace enc4;
using testsupport::FakeEncoder4;
using testsupport::ScriptedDialogs;

namespace {

// ---- the item as plain data ----

// The item ids of a write command, in order.
QList<int> ItemIds(const QString& command) {
    QList<int> ids;
    const QByteArray bytes = QByteArray::fromHex(command.toLatin1());
    // The command opens with four bytes, a command word and the length of what follows, so the
    // items start at byte 4. An item is a two-byte id, a two-byte data length, both high byte
    // first, then the data.
    int at = 4;
    // The walk ends when fewer than the four bytes of an item header are left, so an empty command
    // gives an empty list.
    while (at + 4 <= bytes.size()) {
        ids << ((uint8_t(bytes[at]) << 8) | uint8_t(bytes[at + 1]));
        // Steps over header and data together: 020E 0001 64 at byte 4 puts the next item at 4 + 4
        // + 1 = 9. The bytes pass through uint8_t because a plain char may be signed, and a byte
        // from 0x80 up would then spoil the sum.
        at += 4 + ((uint8_t(bytes[at + 2]) << 8) | uint8_t(bytes[at + 3]));
    }
    return ids;
}

// The items of a write command besides the nine always sent, as hex.
QStringList ChangedItems(const QString& command) {
    QStringList items;
    const QByteArray bytes = QByteArray::fromHex(command.toLatin1());
    int at = 4;
    while (at + 4 <= bytes.size()) {
        const int id = (uint8_t(bytes[at]) << 8) | uint8_t(bytes[at + 1]);
        const int n = (uint8_t(bytes[at + 2]) << 8) | uint8_t(bytes[at + 3]);
        // The four providers, the SDT item and the four names go out with every write, edited or
        // not. Leaving them out here means a change to one of them does not show in the result; a
        // test has to check it elsewhere, for example in the fake's block.
        const bool always = (id >= 0x0240 && id <= 0x0244) || (id >= 0x0248 && id <= 0x024B);
        if (!always)
            items << QString::fromLatin1(bytes.mid(at, 4 + n).toHex().toUpper());
        at += 4 + n;
    }
    return items;
}

} // namespace

// Checks the field table from two sides. First each field's id, offset and size are looked up in
// the fake's own slot table, then a block that differs everywhere is written and the order of the
// item ids is compared.
TEST(Encoder4Block, FieldsSitWhereTheDeviceKeepsThemAndGoOutInTheDevicesOrder) {
    // Every field and channel against the device's own layout.
    int covered = 0;
    for (int f = 0; f < FieldCount; ++f) {
        const auto field = TField(f);
        // A field shared by all channels has a single id and is asked for with channel 0 only.
        const int channels = PerChannel(field) ? kChannels : 1;
        for (int c = 0; c < channels; ++c) {
            const int id = WriteIdOf(field, c);
            bool found = false;
            // A slot covers a run of consecutive ids, so the search is for the run that holds this
            // id. An id in no run leaves found false and fails below.
            for (const testsupport::Encoder4Slot& s : testsupport::kEncoder4Slots) {
                if (id < s.firstId || id >= s.firstId + s.count)
                    continue;
                found = true;
                // Within a run each id lies one stride after the last. In a run from 0x0218 at
                // offset 24 with stride 4, id 0x0219 lies at 24 + 4 * 1 = 28.
                EXPECT_EQ(OffsetOf(field, c), s.offset + s.stride * (id - s.firstId)) << Qt::hex << id;
                EXPECT_EQ(Spec(field).size, s.size) << Qt::hex << id;
                // A field that can be written must end before byte 331, where the read-only
                // version and alarm bytes begin.
                EXPECT_LE(OffsetOf(field, c) + s.size, 331) << Qt::hex << id;
            }
            EXPECT_TRUE(found) << Qt::hex << id;
            ++covered;
        }
    }
    // Seventeen fields with four channels each, up to the providers, make 68 ids; four names, four
    // program numbers and four single fields bring them to 80. The count catches a field that
    // drops out of the enumeration, which the loops alone would pass over.
    EXPECT_EQ(covered, 80);

    // Every byte changed: every item, in the order the device takes them.
    Encoder4Block edited;
    for (uint8_t& b : edited.bytes)
        b = 0xA5;
    QList<int> expected;
    for (int base : {0x0200, 0x0204, 0x0208, 0x020C, 0x0210, 0x0214, 0x0218, 0x021C, 0x0220, 0x0224, 0x0228,
                     0x022C, 0x0230, 0x0234, 0x0238, 0x023C, 0x0240})
        for (int c = 0; c < 4; ++c)
            expected << base + c;
    // The tail is not in numeric order: the transport stream id 0x0247 goes out after the names
    // 0x0248 to 0x024B. Sorting the ids would break this expectation.
    expected << 0x0244 << 0x0245 << 0x0246 << 0x0248 << 0x0249 << 0x024A << 0x024B << 0x0247 << 0x0250 << 0x0251
             << 0x0252 << 0x0253;
    const QString all = WriteCommand(edited, Encoder4Block());
    EXPECT_EQ(ItemIds(all), expected);
    // Characters 4 to 7 are the length word. It counts the bytes after the four-byte opening, and
    // two hex digits make one byte, hence size / 2 - 4.
    EXPECT_EQ(all.mid(4, 4), hd::ToHex(quint64(all.size() / 2 - 4), 4));
}

// Pins the default values, then what a write holds when the block equals its base, and last what a
// single changed field adds to it.
TEST(Encoder4Block, DefaultsAndTheWriteOfWhatDiffers) {
    const Encoder4Block d = Encoder4Block::Defaults();
    struct Row {
        TField field;
        int c;
        quint32 value;
    };
    // The default PIDs are 0x100 times the channel number plus 1 to 4, for PMT, video, audio and
    // PCR, so no two channels start with a PID in common.
    const Row rows[] = {
        {VideoMode, 0, 0},         {SamplingRate, 3, 1},  {Gop, 2, 2},          {Brightness, 1, 88},
        {Contrast, 0, 145},        {Saturation, 3, 137},  {Hue, 2, 0},          {Resolution, 1, 0},
        {Layer, 0, 1},             {AudioRate, 3, 0},     {ChannelRate, 2, 8000}, {AudioMode, 1, 0},
        {PmtPid, 0, 0x0101},       {VideoPid, 0, 0x0102}, {AudioPid, 0, 0x0103}, {PcrPid, 0, 0x0104},
        {PmtPid, 3, 0x0401},       {PcrPid, 3, 0x0404},   {ProgramNumber, 0, 1}, {ProgramNumber, 3, 4},
        {SdtInsertion, 0, 0},      {TotalRate, 0, 54000}, {Switches, 0, 0x0F},  {TsId, 0, 0x0001},
    };
    for (const Row& r : rows)
        EXPECT_EQ(d.Value(r.field, r.c), r.value) << r.field << " " << r.c;
    for (int c = 0; c < kChannels; ++c) {
        EXPECT_EQ(d.Text(Provider, c), "DVB");
        EXPECT_EQ(d.Text(ProgramName, c), "1");
    }

    // Nothing changed: the provider items, the SDT item and the name items.
    const QString same = WriteCommand(d, d);
    // The length C5 is 197: eight texts of 4 + 20 bytes make 192, and the one-byte SDT item adds 4
    // + 1.
    EXPECT_TRUE(same.startsWith("010100C5")) << same.toStdString();
    EXPECT_EQ(same.size(), 8 + 2 * 197);
    EXPECT_EQ(ChangedItems(same), QStringList());
    // A text item carries the whole field: id 0240, length 0014 for 20 bytes, then DVB filled up
    // with zeros.
    EXPECT_TRUE(same.contains("024000144456420000000000000000000000000000000000"));
    EXPECT_TRUE(same.contains("02440001" "00"));

    // One change each: the item carries the field's bytes, big-endian.
    struct Change {
        TField field;
        int c;
        quint32 value;
        const char* item;
    };
    // The id is the field's first id plus the channel, counted from 0: brightness starts at
    // 0x020C, so channel index 2 gives 0x020E. A negative hue goes out as a four-byte two's
    // complement, -127 as FFFFFF81. Switches 0x0D is 0x0F without bit 1, the second channel's bit.
    const Change changes[] = {
        {Brightness, 2, 100, "020E000164"},
        {Hue, 1, quint32(-127), "02190004FFFFFF81"},
        {Switches, 0, 0x0D, "024600010D"},
        {PmtPid, 0, 0x01FF, "02300004000001FF"},
        {TsId, 0, 0xABCD, "02470002ABCD"},
        {ProgramNumber, 3, 65535, "02530002FFFF"},
        {TotalRate, 0, 99999, "024500040001869F"},
    };
    for (const Change& ch : changes) {
        // Each change starts from a fresh copy of the defaults, so exactly one item is expected
        // per row.
        Encoder4Block e = d;
        e.SetValue(ch.field, ch.c, ch.value);
        EXPECT_EQ(ChangedItems(WriteCommand(e, d)), QStringList{ch.item}) << ch.item;
    }
}

// The limit is 20 bytes in code page 936, not 20 characters. Spaces at both ends are dropped
// before the text is stored, and the rest of the field is zeroed.
TEST(Encoder4Block, TextsCountCodePageBytes) {
    struct Row {
        const char* text;
        bool stored;
        const char* bytes; // the 20 bytes kept
    };
    // An ASCII character takes one byte and a Chinese one two, so 20 letters or 10 Chinese
    // characters just fit and one more of either is refused. A text that fills the field leaves no
    // room for a closing zero, so reading it back must stop at the field's end.
    const Row rows[] = {
        {"  CCTV-1 ", true, "43435456 2D31 0000000000000000000000000000"},
        {"ABCDEFGHIJKLMNOPQRST", true, "4142434445464748494A4B4C4D4E4F5051525354"},
        {"ABCDEFGHIJKLMNOPQRSTU", false, ""},
        {"中央一台中央一台中央", true, "D6D0D1EBD2BBCCA8D6D0D1EBD2BBCCA8D6D0D1EB"},
        {"中央一台中央一台中央一", false, ""},
        {"", true, "0000000000000000000000000000000000000000"},
    };
    for (const Row& r : rows) {
        Encoder4Block b = Encoder4Block::Defaults();
        const Encoder4Block before = b;
        const QString text = QString::fromUtf8(r.text);
        EXPECT_EQ(b.SetText(Provider, 1, text), r.stored) << r.text;
        if (!r.stored) {
            // A refused text must leave the whole block as it was, with no part of it copied.
            EXPECT_EQ(b, before) << r.text;
            continue;
        }
        EXPECT_EQ(hd::BytesToHex(b.FieldBytes(Provider, 1)), QString(r.bytes).remove(' ')) << r.text;
        EXPECT_EQ(b.Text(Provider, 1), text.trimmed());
        // The neighbours keep their texts.
        EXPECT_EQ(b.Text(Provider, 0), "DVB");
        EXPECT_EQ(b.Text(Provider, 2), "DVB");
    }
}

// Covers how a received item is copied into the block when it is shorter or longer than the block,
// and how the version and alarm bytes past the writable fields are turned into text.
TEST(Encoder4Block, ItemsTakenWholeAndTheReadOnlyBytes) {
    Encoder4Block b = Encoder4Block::Defaults();
    const Encoder4Block before = b;
    // A short item gives the bytes it holds; the rest keep theirs.
    EXPECT_EQ(b.Take(QByteArray(333, char(7))), 333);
    // The block keeps the item's header in front of its data: id 02FF, then the length received,
    // here 014D for 333.
    EXPECT_EQ(hd::BytesToHex(QByteArrayView(b.bytes.data(), 4)), "02FF014D");
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(b.data()), 333), QByteArray(333, char(7)));
    // Byte 333 is the last one, the alarm state. With 333 bytes taken, indexes 0 to 332 change and
    // this one must stay.
    EXPECT_EQ(b.Byte(333), before.Byte(333));
    QByteArray longer(340, char(0));
    for (int i = 0; i < longer.size(); ++i)
        longer[i] = char(i);
    // Take returns the bytes it stored, so a 340-byte item gives kDataSize and the surplus is
    // dropped.
    ASSERT_EQ(b.Take(longer), kDataSize);
    // The header still holds the length that was received, 0x0154 for 340, not the number of bytes
    // kept.
    EXPECT_EQ(hd::BytesToHex(QByteArrayView(b.bytes.data(), 4)), "02FF0154");
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(b.data()), kDataSize), longer.left(kDataSize));

    struct Version {
        uint8_t major, minor;
        const char* text;
    };
    // Both version bytes are shown in hex, the second with two digits: 1 and 5 give 1.05, and 0x1A
    // and 0xB0 give 1A.B0.
    for (const Version& v : {Version{1, 5, "1.05"}, Version{0x1A, 0xB0, "1A.B0"}, Version{0, 0, "0.00"}}) {
        b.data()[331] = v.major;
        b.data()[332] = v.minor;
        EXPECT_EQ(VersionText(b), v.text);
    }
    struct Alarm {
        int state;
        bool alarm;
        const char* zh;
        const char* en;
    };
    for (const Alarm& a : {Alarm{0, false, "系统正常", "No alarm ."}, Alarm{1, true, "复用码率溢出! ", "TS rate Overflow!"},
                           Alarm{2, true, "无视频信号输入！ ", "No video signal!"}}) {
        for (bool chinese : {true, false}) {
            const auto t = AlarmText(a.state, chinese);
            ASSERT_TRUE(t);
            EXPECT_EQ(t->alarm, a.alarm);
            EXPECT_EQ(t->text, QString::fromUtf8(chinese ? a.zh : a.en));
        }
    }
    // A state outside 0 to 2 has no text at all, which lets a caller tell it from the normal
    // state.
    EXPECT_FALSE(AlarmText(3, false));
}

// Duplicates are judged against the values the block holds, other channels included. The value a
// field already holds itself does not count, so entering it again is accepted.
TEST(Encoder4Block, PidAndProgramDuplicates) {
    const Encoder4Block d = Encoder4Block::Defaults();
    struct Row {
        int c;
        TField field;
        const char* pid;
        bool taken;
    };
    // The one sharing allowed is between a channel's PCR and its own video PID, and it holds in
    // both directions. The PCR may not share with the PMT or audio PID, nor any of these with
    // another channel's PIDs.
    const Row rows[] = {
        {0, PcrPid, "0102", false},   // its own video PID
        {0, VideoPid, "0104", false}, // its own PCR PID
        {0, PcrPid, "0101", true},    // its own PMT PID
        {0, PcrPid, "0103", true},    // its own audio PID
        {0, AudioPid, "0102", true},  // its own video PID
        {0, PcrPid, "0204", true},    // channel 2's PCR PID
        {0, VideoPid, "0202", true},  // channel 2's video PID
        {1, PmtPid, "0201", false},   // what it holds already
        {3, AudioPid, "1FFE", false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(IsDuplicate(d, r.c, r.field, r.pid), r.taken) << r.c << " " << r.pid;
    // Channel index 0 holds program 1, so the number is in use for channel index 1 but free for
    // channel index 0 itself.
    EXPECT_TRUE(ProgramInUse(d, 1, "0001"));
    EXPECT_FALSE(ProgramInUse(d, 0, "0001"));
    EXPECT_FALSE(ProgramInUse(d, 0, "0005"));
}

// ---- the window ----

namespace {

// A block as the device keeps it, each channel's values told apart.
QByteArray DeviceBlockBytes(uint8_t alarm = 0) {
    // Starts from zeros, so a text shorter than its field is already padded and bytes that no put
    // reaches stay 0.
    QByteArray b(kDataSize, char(0));
    // Writes a number high byte first: 40000 in four bytes becomes 00 00 9C 40.
    const auto put = [&b](int at, int size, quint32 v) {
        for (int i = 0; i < size; ++i)
            b[at + i] = char(v >> (8 * (size - 1 - i)));
    };
    const auto text = [&b](int at, const QString& t) {
        const QByteArray bytes = plat::toCp936(t);
        // Replaces as many bytes as it puts in, so the array keeps its size and the later offsets
        // stay right.
        b.replace(at, bytes.size(), bytes);
    };
    for (int c = 0; c < 4; ++c) {
        // Gives each channel its own hundred of PIDs: 0111 to 0114 for the first, 0411 to 0414 for
        // the fourth. A value shown for the wrong channel is then seen at once, and no two PIDs
        // collide.
        const quint32 base = 0x100 * quint32(c + 1);
        put(c, 1, quint32(c % 3));         // video mode
        put(4 + c, 1, quint32((c + 2) % 3)); // sampling rate
        put(8 + c, 1, 3);                  // IBBP
        put(12 + c, 1, quint32(90 + c));   // brightness
        put(16 + c, 1, quint32(100 + c));  // contrast
        put(20 + c, 1, quint32(110 + c));  // saturation
        // Only the first channel gets a negative hue, stored as FFFFFFFB, to check that the sign
        // survives the way to the scroll bar and its label.
        put(24 + 4 * c, 4, quint32(c == 0 ? -5 : c)); // hue
        put(40 + c, 1, quint32(c));        // resolution
        put(44 + c, 1, 1);                 // Layer2
        put(48 + c, 1, quint32(c % 3));    // audio bit rate
        put(52 + 4 * c, 4, quint32(4000 + 1000 * c));
        put(68 + c, 1, quint32(c));        // audio mode
        put(72 + 4 * c, 4, base + 0x11);
        put(88 + 4 * c, 4, base + 0x12);
        put(104 + 4 * c, 4, base + 0x13);
        put(120 + 4 * c, 4, base + 0x14);
        text(136 + 20 * c, QStringLiteral("Prov%1").arg(c + 1));
        text(222 + 20 * c, c == 0 ? QString::fromUtf8("中央一台") : QStringLiteral("Name%1").arg(c + 1));
        put(323 + 2 * c, 2, quint32(c + 1));
    }
    put(216, 1, 1);
    put(217, 4, 40000);
    // One bit for each channel, the first in bit 0; 0x0F means all four are on.
    put(221, 1, 0x0F);
    put(321, 2, 0x00AB);
    put(331, 1, 1);
    put(332, 1, 5);
    put(333, 1, alarm);
    return b;
}

// Types over what the edit held, key by key (characters no key of the test
// keyboard gives come as an input method hands them over), then Enter.
void TypeKeys(plat::TEdit* edit, const QString& text) {
    edit->setFocus(Qt::OtherFocusReason);
    // Clearing by key before typing also covers the empty text: the edit is then left empty when
    // Enter is pressed.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    for (QChar ch : text) {
        if (ch.unicode() < 0x80) {
            QTest::keyClick(edit, char(ch.unicode()));
        } else {
            // A press with key code 0 brings only its text, which is what the edit has to take in
            // for a character without a key.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(edit, &press);
        }
    }
    QTest::keyClick(edit, Qt::Key_Return);
}

// Runs each window test in both languages. The test parameter is the language handed to load, and
// tr picks the expected text by the same value, so the tests name both texts side by side.
class Encoder4Window : public devmgrtest::DeviceWindowTest, public ::testing::WithParamInterface<int> {
protected:
    bool chinese() const { return GetParam() == 1; }
    QString tr(const char* zh, const char* en) const { return QString::fromUtf8(chinese() ? zh : en); }

    // Loaded from Hubdesk.Dat, shown by the user's click, its read answered.
    void open(int lag) {
        // The fake has to stand before the window is shown, because the first show already sends
        // the read that it must answer.
        fake = std::make_unique<FakeEncoder4>(device, DeviceBlockBytes());
        w = load<TEncoder_4_Form>(1, 1, lag);
        ASSERT_NE(w, nullptr);
        // Drops what arrived while loading, so that the first test can expect the read and nothing
        // else.
        device.clearReceived();
        showByTreeClick();
        ASSERT_TRUE(w->ContentBuilt());
        ASSERT_TRUE(idle());
    }
    bool idle() {
        // All three are needed: -1 says no answer is awaited, but a command may still wait in the
        // queue or the channel may not be free for the next one.
        return turnUntil([&] { return w->OutstandingCount == -1 && w->CommandQueue.Count() == 0 && channel->ReadyToSend; },
                         400);
    }
    void selectChannel(int c) {
        const QPoint at = fixtures::NodePoint(w->ChanelList, w->ChannelNodes[size_t(c)]);
        QTest::mouseClick(w->ChanelList->viewport(), Qt::LeftButton, {}, at);
    }
    void clickBox(int c) {
        plat::TTreeNode* node = w->ChannelNodes[size_t(c)];
        node->MakeVisible();
        QTest::mouseClick(w->ChanelList->viewport(), Qt::LeftButton, {},
                          w->ChanelList->StateImageRect(node).center());
    }
    // The user's "Save All Configuration" and the exchange to its end.
    QStringList save() {
        // Cleared before the click, so the list returned holds just this save: normally two writes
        // and the read-back.
        fake->clearFrames();
        QTest::mouseClick(form->ToolButton10, Qt::LeftButton);
        EXPECT_TRUE(idle());
        return fake->frames();
    }
    // A block the device sends by itself, shown once the window keeps it.
    void deviceSends(const QByteArray& data) {
        device.push(FakeEncoder4::Reply(data));
        // Waits on the device's copy in the window, so the data pushed must differ from what is
        // kept there. With equal data the wait could end before the reply was handled.
        EXPECT_TRUE(turnUntil([&] {
            return QByteArray(reinterpret_cast<const char*>(w->DeviceBlock.data()), kDataSize) == data.left(kDataSize);
        }));
    }

    std::unique_ptr<FakeEncoder4> fake;
    TEncoder_4_Form* w = nullptr;
};

// For tests of the traffic and the link, which do not depend on the language; they load the window
// in English only.
class Encoder4Link : public devmgrtest::DeviceWindowTest {};

INSTANTIATE_TEST_SUITE_P(Lag, Encoder4Window, ::testing::Values(1, 2),
                         [](const auto& info) { return info.param == 1 ? std::string("Chinese") : std::string("English"); });

} // namespace

// Follows one edit from the first read to the device and back: read, show, change channel, edit,
// save, read again.
TEST_P(Encoder4Window, ReadShowsTheBlockAndSaveSendsTheChangedBrightnessTwice) {
    open(GetParam());
    // The read command: 0102, a length of two bytes, and the id 02FF of the item that holds the
    // whole block.
    EXPECT_EQ(receivedHex(), "0102000202FF");
    EXPECT_EQ(w->windowTitle(), QString::fromUtf8("4路编码器"));
    EXPECT_FALSE(w->PageControl1->TabVisible(w->TabSheet3));
    EXPECT_EQ(w->GroupBox12->title(), tr("参数设置", "Parameter Setting"));
    EXPECT_EQ(w->ChannelNodes[1]->Text(), tr("通道2", "Channel 2"));

    // Channel 1, selected at creation, from the device's block.
    struct Shown {
        const char* name;
        QString text;
    };
    // Looks a control up by its object name and reads it by its kind. A missing name gives
    // "(none)", so the row fails with its name instead of crashing.
    const auto textOf = [&](const char* name) -> QString {
        QObject* o = w->findChild<QObject*>(QLatin1String(name));
        if (auto* combo = qobject_cast<QComboBox*>(o))
            return combo->currentText();
        if (auto* edit = qobject_cast<QLineEdit*>(o))
            return edit->text();
        if (auto* label = qobject_cast<QLabel*>(o))
            return label->text();
        return "(none)";
    };
    const Shown channel1[] = {
        {"ComboBox1", "Automatic"}, {"ComboBox3", "IBBP"},     {"ComboBox2", "D1"},
        {"Label10", "90"},          {"Label11", "100"},        {"Label12", "110"},
        {"Label13", "-5"},          {"ComboBox4", "Layer2"},   {"ComboBox5", "48K"},
        {"ComboBox7", "128Kbps"},   {"ComboBox6", tr("立体声", "Stereo")},
        {"Edit2", "0111"},          {"Edit4", "0112"},         {"Edit5", "0113"},
        {"Edit3", "0114"},          {"Edit1", "1"},            {"Edit6", QString::fromUtf8("中央一台")},
        {"Edit7", "Prov1"},         {"Edit8", "4000"},         {"Edit9", "40000"},
        {"Edit10", "00AB"},
    };
    for (const Shown& s : channel1)
        EXPECT_EQ(textOf(s.name), s.text) << s.name;
    EXPECT_EQ(w->ScrollBar4->Position(), -5);
    // The block holds 1 at the SDT byte, which is the second of the two buttons; the first one
    // stands for 0.
    EXPECT_TRUE(w->RadioButton4->Checked());
    EXPECT_FALSE(w->RadioButton3->Checked());
    for (plat::TTreeNode* node : w->ChannelNodes) {
        EXPECT_EQ(node->StateIndex(), plat::csChecked);
        EXPECT_EQ(node->ImageIndex(), 1);
    }
    EXPECT_EQ(logTexts().mid(logTexts().size() - 2),
              (QStringList{tr("读取参数...", "Read Programs...."), tr("读取完成！", "Read Complete!")}));
    EXPECT_EQ(w->Label79->text(), "1.05");
    EXPECT_EQ(form->Label8->text(), "1.05");
    EXPECT_EQ(record->StateTile->StatusText, tr("系统正常", "No alarm ."));
    EXPECT_EQ(record->StateTile->StatusColour, TFormStates::LampOnline);

    // Channel 3: its captions and values.
    selectChannel(2);
    EXPECT_EQ(w->GroupBox3->title(), tr("3:视频参数", "3:Video Parameters"));
    EXPECT_EQ(w->GroupBox2->title(), tr("3:音频参数", "3:Audio Parameters"));
    EXPECT_EQ(w->GroupBox4->title(), tr("3:系统参数", "3:System Parameters"));
    for (const Shown& s : {Shown{"Edit2", "0311"}, Shown{"Edit3", "0314"}, Shown{"Edit1", "3"},
                           Shown{"Label10", "92"}, Shown{"ComboBox2", "SIF"}, Shown{"Edit7", "Prov3"},
                           Shown{"ComboBox6", tr("双声道", "Dual Audio")}, Shown{"Edit8", "6000"}})
        EXPECT_EQ(textOf(s.name), s.text) << s.name;

    // Its brightness to 100 with clicks on the scroll bar's right arrow.
    const QPoint arrow(w->ScrollBar1->width() - 3, w->ScrollBar1->height() / 2);
    for (int i = 0; i < 8; ++i)
        QTest::mouseClick(w->ScrollBar1, Qt::LeftButton, {}, arrow);
    EXPECT_EQ(w->Label10->text(), "100");

    fake->clearFrames();
    QTest::mouseClick(form->ToolButton10, Qt::LeftButton);
    // Set by the click itself, before any answer from the device has come in.
    EXPECT_TRUE(w->Writing);
    EXPECT_EQ(logTexts().last(), tr("正在发送配置......", "Sending  Config......"));
    // The first acknowledgement logs nothing yet.
    ASSERT_TRUE(turnUntil([&] { return w->OutstandingCount == 1; }));
    EXPECT_EQ(logTexts().last(), tr("正在发送配置......", "Sending  Config......"));
    ASSERT_TRUE(idle());
    const QStringList frames = fake->frames();
    // The write, its repeat, and the read that brings the stored block back.
    ASSERT_EQ(frames.size(), 3);
    EXPECT_EQ(frames[0], frames[1]);
    EXPECT_EQ(frames[2], "0102000202FF");
    EXPECT_TRUE(frames[0].startsWith("010100CA")) << frames[0].toStdString();
    EXPECT_EQ(ChangedItems(frames[0]), QStringList{"020E000164"});
    // The changed item comes first because items go out in the device's order, and the nine items
    // sent with every write follow it. The length CA is 197 for those nine plus 5 for the
    // brightness.
    EXPECT_EQ(ItemIds(frames[0]), (QList<int>{0x020E, 0x0240, 0x0241, 0x0242, 0x0243, 0x0244, 0x0248, 0x0249,
                                              0x024A, 0x024B}));
    // Saved once, after the second acknowledgement; the read-back logs nothing.
    const QStringList log = logTexts();
    EXPECT_EQ(log.mid(log.size() - 2),
              (QStringList{tr("正在发送配置......", "Sending  Config......"), tr("保存成功!", "Save Success!")}));
    EXPECT_FALSE(w->Writing);
    EXPECT_EQ(w->OutstandingCount, -1);
    // Brightness begins at byte 12, so channel 3 has byte 14. The fake's block shows that the item
    // was stored in the right place.
    EXPECT_EQ(uint8_t(fake->block()[14]), 100);
    // After the read-back both copies agree, so a further save would find nothing changed.
    EXPECT_EQ(w->DeviceBlock, w->EditedBlock);
}

// Types into each edit with Enter and checks four things: the box, the focus, the text left in the
// edit and the bytes in the edited block.
TEST_P(Encoder4Window, RefusalsTypedWithKeys) {
    open(GetParam());
    struct Row {
        int channel;
        // A pointer to member names the edit, so the table can be written without the window at
        // hand.
        plat::TEdit* TEncoder_4_Form::*edit;
        const char* typed;
        const char* zh; // the box, none when empty
        const char* en;
        const char* shown;
        TField field;
        const char* stored; // the field's bytes afterwards
    };
    using F = TEncoder_4_Form;
    // The rows build on each other, so their order matters: 1FF is a duplicate for the PCR because
    // the first row made it the PMT PID. PCR 112 passes since it is the channel's own video PID.
    // Program "01" is compared as a number and meets channel 1's program 1. A refused rate shows
    // 6000 or 38000 while the block still holds 4000 (0FA0) or 40000 (9C40).
    const Row rows[] = {
        {0, &F::Edit2, "1ff", "", "", "01FF", PmtPid, "000001FF"},
        {0, &F::Edit2, "1fff", "请输入正确的Pid！", "Please enter the correct Pid!", "01FF", PmtPid, "000001FF"},
        {0, &F::Edit2, "1g-f", "请输入正确的Pid！", "Please enter the correct Pid!", "01FF", PmtPid, "000001FF"},
        {0, &F::Edit3, "112", "", "", "0112", PcrPid, "00000112"},
        {0, &F::Edit3, "211", "您输入的Pid已经重复！", "Pid you entered has been repeated!", "0112", PcrPid, "00000112"},
        {0, &F::Edit3, "1ff", "您输入的Pid已经重复！", "Pid you entered has been repeated!", "0112", PcrPid, "00000112"},
        {0, &F::Edit4, "", "请输入正确的Pid！", "Please enter the correct Pid!", "0112", VideoPid, "00000112"},
        {1, &F::Edit1, "01", "您输入的节目号已经重复！", "Program No you entered has been repeated!", "2", ProgramNumber, "0002"},
        {1, &F::Edit1, "0", "请输入正确的整数 ！", "Please enter the correct integer !", "2", ProgramNumber, "0002"},
        {1, &F::Edit1, "4a0", "", "", "40", ProgramNumber, "0028"},
        {0, &F::Edit7, "ABCDEFGHIJKLMNOPQRSTU", "字符长度不能超过20！", "The length of the string can not exceed 20 !",
         "Prov1", Provider, "50726F7631000000000000000000000000000000"},
        {0, &F::Edit6, "中央一台中央一台中央一", "字符长度不能超过20！", "The length of the string can not exceed 20 !",
         "中央一台", ProgramName, "D6D0D1EBD2BBCCA8000000000000000000000000"},
        {0, &F::Edit6, " CCTV ", "", "", " CCTV ", ProgramName, "4343545600000000000000000000000000000000"},
        {0, &F::Edit8, "16000", "请输入正确的整数 ！", "Please enter the correct integer !", "6000", ChannelRate, "00000FA0"},
        {0, &F::Edit8, "15000", "", "", "15000", ChannelRate, "00003A98"},
        {0, &F::Edit9, "999", "请输入正确的整数 ！", "Please enter the correct integer !", "38000", TotalRate, "00009C40"},
        {0, &F::Edit10, "", "", "", "0000", TsId, "0000"},
        {0, &F::Edit10, "1a", "", "", "001A", TsId, "001A"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.typed);
        selectChannel(r.channel);
        plat::TEdit* edit = w->*r.edit;
        // The edit must be on the page in front to take the focus and the keys, so its page is
        // found first and brought forward.
        w->PageControl1->SetActivePage(w->TabSheet1->isAncestorOf(edit) ? w->TabSheet1 : w->TabSheet2);
        // Made anew for each row, so the count covers only the boxes of that row.
        ScriptedDialogs boxes;
        TypeKeys(edit, QString::fromUtf8(r.typed));
        if (*r.en) {
            EXPECT_EQ(boxes.texts(), QStringList{tr(r.zh, r.en)});
            if (boxes.count())
                EXPECT_EQ(boxes.last().icon, plat::MsgIcon::Error);
            // After a refusal the user stays in the edit with its text selected and can type over
            // it directly.
            EXPECT_TRUE(edit->hasFocus());
            EXPECT_EQ(edit->selectedText(), edit->Text());
        } else {
            EXPECT_EQ(boxes.count(), 0u);
        }
        EXPECT_EQ(edit->Text(), QString::fromUtf8(r.shown));
        // Checks the bytes and not only the text, since the two may differ: " CCTV " stays with
        // its spaces in the edit but is stored without them.
        EXPECT_EQ(hd::BytesToHex(w->EditedBlock.FieldBytes(r.field, r.channel)), r.stored);
    }
    // Leaving an edit commits to the channel still selected.
    selectChannel(0);
    // The edit loses the focus to the channel list before another channel is chosen. Were the
    // commit to come after the change, 1234 would land in channel 4's PID, which must still be
    // 0411.
    fixtures::TypeInto(w->Edit2, "1234", w->ChanelList);
    selectChannel(3);
    EXPECT_EQ(w->EditedBlock.Value(PmtPid, 0), 0x1234u);
    EXPECT_EQ(w->EditedBlock.Value(PmtPid, 3), 0x0411u);
    EXPECT_EQ(w->Edit2->Text(), "0411");
}

TEST_P(Encoder4Window, AlarmStatesOnTheTileAndABlockWithNoChannelSelected) {
    open(GetParam());
    struct Row {
        uint8_t alarm;
        const char* zh;
        const char* en;
        bool red;
    };
    // The unknown state 9 comes right after 1 so that unchanged can be told from reset: the tile
    // must still show the overflow text in the alarm colour. Each block also differs from the one
    // before, as deviceSends needs.
    for (const Row& r : {Row{2, "无视频信号输入！ ", "No video signal!", true},
                         Row{1, "复用码率溢出! ", "TS rate Overflow!", true},
                         Row{9, "复用码率溢出! ", "TS rate Overflow!", true}, // unknown: unchanged
                         Row{0, "系统正常", "No alarm .", false}}) {
        deviceSends(DeviceBlockBytes(r.alarm));
        EXPECT_EQ(record->StateTile->StatusText, tr(r.zh, r.en)) << int(r.alarm);
        EXPECT_EQ(record->StateTile->StatusColour, r.red ? TFormStates::AlarmColour : TFormStates::LampOnline);
    }

    // Selecting channel 3 first fills the controls and captions with its values, so the step back
    // to channel 1 below is a visible change.
    selectChannel(2);
    w->ChanelList->SetSelected(nullptr);
    ASSERT_EQ(w->SelectedChannel(), -1);
    QByteArray block = DeviceBlockBytes();
    // The lowest byte of the first PMT PID, which turns 0111 into 0177.
    block[72 + 3] = char(0x77); // channel 1's PMT PID 0177
    // 0x0B is 1011 in binary, with bit 2 clear.
    block[221] = 0x0B;          // channel 3 off
    deviceSends(block);
    // With no channel selected, an arriving block selects the first one and fills the controls
    // from it.
    EXPECT_EQ(w->SelectedChannel(), 0);
    EXPECT_EQ(w->Edit2->Text(), "0177");
    EXPECT_EQ(w->GroupBox3->title(), tr("1:视频参数", "1:Video Parameters"));
    EXPECT_EQ(w->ChannelNodes[2]->StateIndex(), plat::csUnchecked);
    EXPECT_EQ(w->ChannelNodes[2]->ImageIndex(), 0);
    EXPECT_EQ(w->ChannelNodes[3]->StateIndex(), plat::csChecked);
}

// A right click on each channel of the channel list opens no popup and
// leaves the channel switches, and what the next save sends, as they were.
TEST_P(Encoder4Window, ARightClickOnEveryChannelOpensNothing) {
    open(GetParam());
    // Stands over the whole test, the save included, so a box opened at any step is counted.
    ScriptedDialogs boxes;
    const Encoder4Block before = w->EditedBlock;
    for (int c = 0; c < 4; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(fixtures::RightClickShown(w->ChanelList, w->ChannelNodes[size_t(c)]), QStringList{});
        EXPECT_EQ(w->ChannelNodes[size_t(c)]->StateIndex(), plat::csChecked);
    }
    EXPECT_EQ(w->EditedBlock, before);
    EXPECT_EQ(ChangedItems(save().value(0)), QStringList{});
    EXPECT_TRUE(boxes.texts().isEmpty());
}

// Each row makes one kind of change by mouse or keys and saves it. The read-back makes the saved
// block the new base, so the next row's write must hold only its own change.
TEST_F(Encoder4Link, WritesCarryWhatTheUserChanged) {
    auto fake = std::make_unique<FakeEncoder4>(device, DeviceBlockBytes());
    auto* w = load<TEncoder_4_Form>(1, 1, 2);
    ASSERT_NE(w, nullptr);
    showByTreeClick();
    const auto idle = [&] {
        return turnUntil([&] { return w->OutstandingCount == -1 && w->CommandQueue.Count() == 0 && channel->ReadyToSend; },
                         400);
    };
    ASSERT_TRUE(idle());
    const auto select = [&](int c) {
        QTest::mouseClick(w->ChanelList->viewport(), Qt::LeftButton, {},
                          fixtures::NodePoint(w->ChanelList, w->ChannelNodes[size_t(c)]));
    };
    struct Row {
        const char* what;
        std::function<void()> act;
        QStringList items;
    };
    // Edits pile up from row to row, as do the selected channel and the combo positions. The fifth
    // row relies on that: going back to Layer2 sends the layer alone, because the mono mode that
    // Layer1 brought stays. The SDT change in the last row is missing from its list because that
    // item is sent with every write.
    const Row rows[] = {
        {"nothing", [] {}, {}},
        {"hue of channel 2 to its lowest",
         [&] {
             select(1);
             w->ScrollBar4->setFocus();
             QTest::keyClick(w->ScrollBar4, Qt::Key_Home);
             EXPECT_EQ(w->Label13->text(), "-127");
         },
         {"02190004FFFFFF81"}},
        {"channel 2 unchecked",
         [&] {
             plat::TTreeNode* node = w->ChannelNodes[1];
             QTest::mouseClick(w->ChanelList->viewport(), Qt::LeftButton, {},
                               w->ChanelList->StateImageRect(node).center());
             EXPECT_EQ(node->ImageIndex(), 0);
         },
         {"024600010D"}},
        {"Layer1 at 128Kbps is mono",
         [&] {
             select(0);
             QTest::keyClick(w->ComboBox4, Qt::Key_Up);
             EXPECT_EQ(w->ComboBox6->Text(), "Single Audio");
         },
         {"0220000100", "022C000103"}},
        {"Layer2 again keeps mono",
         [&] {
             QTest::keyClick(w->ComboBox4, Qt::Key_Down);
             EXPECT_EQ(w->ComboBox6->Text(), "Single Audio");
         },
         {"0220000101"}},
        {"SDT inserted, GOP IP, a PID typed but not left",
         [&] {
             w->TabSheet2->show();
             w->PageControl1->SetActivePage(w->TabSheet2);
             // A click near the left edge hits the round button itself, whatever the width of the
             // caption.
             QTest::mouseClick(w->RadioButton3, Qt::LeftButton, {}, QPoint(4, w->RadioButton3->height() / 2));
             w->PageControl1->SetActivePage(w->TabSheet1);
             QTest::keyClick(w->ComboBox3, Qt::Key_Home);
             // The PID edit still has the focus when the save button is clicked, so the save
             // itself has to take in the typed text before it builds the command.
             w->Edit5->setFocus();
             w->Edit5->selectAll();
             QTest::keyClicks(w->Edit5, "1abc");
         },
         {"0208000101", "0238000400001ABC"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        r.act();
        // Cleared after the edits and before the click, so the frames below belong to this row's
        // save.
        fake->clearFrames();
        QTest::mouseClick(form->ToolButton10, Qt::LeftButton);
        ASSERT_TRUE(idle());
        const QStringList frames = fake->frames();
        ASSERT_EQ(frames.size(), 3);
        QStringList expected = r.items;
        EXPECT_EQ(ChangedItems(frames[0]), expected);
        EXPECT_EQ(frames[0], frames[1]);
        if (r.items.isEmpty())
            EXPECT_TRUE(frames[0].startsWith("010100C5"));
    }
    // The SDT choice is checked here, in the stored block: it was 1 at the start and the first
    // button sets 0.
    EXPECT_EQ(uint8_t(fake->block()[216]), 0);
}

// Hands the window replies with a wrong length, then leaves it without answers, and last cuts the
// link, checking at each step what it keeps and which state it returns to.
TEST_F(Encoder4Link, RepliesThatDoNotFitAndTheLink) {
    auto fake = std::make_unique<FakeEncoder4>(device, DeviceBlockBytes());
    auto* w = load<TEncoder_4_Form>(1, 1, 2);
    ASSERT_NE(w, nullptr);
    showByTreeClick();
    ASSERT_TRUE(turnUntil([&] { return w->OutstandingCount == -1 && channel->ReadyToSend; }, 400));
    const Encoder4Block before = w->EditedBlock;

    // An item whose length runs past the reply is not taken.
    QByteArray other = DeviceBlockBytes();
    other[72 + 3] = char(0x55);
    const QString whole = hd::BytesToHex(FakeEncoder4::Reply(other));
    // Twenty hex digits less are ten bytes less, while the item's length word still names the full
    // size. Nothing of it may reach either copy of the block.
    w->WalkReply(whole.left(whole.size() - 20), w->OutstandingCount, w->PollCount);
    EXPECT_EQ(w->EditedBlock, before);
    EXPECT_EQ(w->DeviceBlock, before);
    EXPECT_EQ(w->Edit2->Text(), "0111");
    // A short one gives the bytes it holds.
    other[333] = char(2);
    // This reply is built from 333 bytes, so its length word is true and the item is taken. The
    // alarm state 2 at byte 333 is not in it, and the block keeps 0 there.
    w->WalkReply(hd::BytesToHex(FakeEncoder4::Reply(other.left(333))), w->OutstandingCount, w->PollCount);
    EXPECT_EQ(w->Edit2->Text(), "0155");
    EXPECT_EQ(w->EditedBlock.Byte(333), 0);
    other[72 + 3] = char(0x66);
    other[333] = char(0);
    // A longer one from the device gives its first 334 bytes.
    device.push(FakeEncoder4::Reply(other + QByteArray(6, char(0x33))));
    ASSERT_TRUE(turnUntil([&] { return w->Edit2->Text() == "0166"; }));
    EXPECT_EQ(w->DeviceBlock.Value(PmtPid, 0), 0x0166u);
    EXPECT_EQ(w->EditedBlock.Byte(333), 0);
    EXPECT_EQ(w->OutstandingCount, -1);

    // Busy: both operations refused with the information box.
    device.rules().clear();
    QTest::mouseClick(form->ToolButton10, Qt::LeftButton);
    EXPECT_EQ(w->OutstandingCount, 2);
    {
        ScriptedDialogs boxes;
        w->ReadConfig();
        QTest::mouseClick(form->ToolButton10, Qt::LeftButton);
        // One box for the read and one for the save, both with the same text.
        EXPECT_EQ(boxes.texts(), QStringList(2, "Other Operation is in Progress, Please hold on..."));
        EXPECT_EQ(boxes.last().icon, plat::MsgIcon::Information);
    }
    // The link goes: idle again, and a read is taken.
    device.dropConnections();
    // A lost link must reset the count and the writing flag; otherwise each later operation would
    // be refused as still in progress.
    ASSERT_TRUE(turnUntil([&] { return w->OutstandingCount == -1; }));
    EXPECT_FALSE(w->Writing);
    EXPECT_EQ(logTexts().last(), "Connection  failed!");
    EXPECT_EQ(record->Node->ImageIndex(), 0);
    // Emptied first so that the snapshot shows the new read alone. With the link down the read is
    // accepted and waits in the queue.
    w->CommandQueue.Clear();
    w->ReadConfig();
    EXPECT_EQ(w->OutstandingCount, 1);
    EXPECT_EQ(w->CommandQueue.Snapshot(), QStringList{"0102000202FF"});
}

// The version and the alarm state show only as an item carried them (a
// first item cut before them shows no version and no "No alarm ."); an item
// cut after a whole one leaves every field it did not carry out of the save,
// named in the box, whatever the whole one left there; so does a read
// answered with the completion alone.
struct Encoder4CutRow {
    // One case of cut replies. The lengths decide which bytes arrive: the version lies at 331 and
    // 332, the alarm state at 333, and the writable fields end before 331.
    const char* name;
    int first;  // bytes of the item at the first show (-1: whole)
    int second; // bytes of the item the user's read brings (0: no read; kCompletionAlone: none)
    const char* version;
    const char* tile; // the tile's text afterwards (null: no alarm text)
};

// Runs the one test below for each row, in English.
class Encoder4Cut : public devmgrtest::DeviceWindowTest, public ::testing::WithParamInterface<Encoder4CutRow> {
protected:
    std::unique_ptr<FakeEncoder4> fake;
};

INSTANTIATE_TEST_SUITE_P(
    Items, Encoder4Cut,
    ::testing::Values(Encoder4CutRow{"CutBeforeTheVersion", 331, 0, "1.0.0.0", nullptr},
                      Encoder4CutRow{"CutBeforeTheAlarm", 333, 0, "1.05", nullptr},
                      Encoder4CutRow{"Whole", -1, 0, "1.05", "No video signal!"},
                      Encoder4CutRow{"WholeThenCutInsideTheNames", -1, 200, "1.05", "No video signal!"},
                      Encoder4CutRow{"WholeThenTheCompletionAlone", -1, FakeEncoder4::kCompletionAlone, "1.05",
                                     "No video signal!"}),
    [](const auto& info) { return std::string(info.param.name); });

// Reads, perhaps a second time with less data, then saves without editing. What the last read did
// not carry must be missing from the write and reported in a box, and the device must keep its
// block.
TEST_P(Encoder4Cut, WhatAnItemDidNotCarryIsNeitherShownNorSaved) {
    const Encoder4CutRow& r = GetParam();
    {
        // Alarm state 2 is used because an alarm byte that did not arrive could pass for 0, the
        // normal state. Only a byte really carried gives "No video signal!".
        const QByteArray block = DeviceBlockBytes(2);
        fake = std::make_unique<FakeEncoder4>(device, block);
        // Set before the window is shown, so the cut already applies to its first read.
        fake->sendOnly(r.first);
        auto* w = load<TEncoder_4_Form>(1, 1, 2);
        ASSERT_NE(w, nullptr);
        // The data frame ends a get, the completion after it the exchange; a
        // completion alone does both.
        const bool alone = r.second == FakeEncoder4::kCompletionAlone;
        const auto idle = [&] {
            return turnUntil(
                [&] {
                    return (w->OutstandingCount == -1 || (alone && w->OutstandingCount == 0)) &&
                           w->CommandQueue.Count() == 0 && channel->ReadyToSend;
                },
                400);
        };
        showByTreeClick();
        ASSERT_TRUE(idle());
        if (r.second) {
            fake->sendOnly(r.second);
            // Counted before the second read, so an earlier entry in the log is not taken for the
            // new one.
            const qsizetype failedBefore = logTexts().count("Read Failed!");
            QTest::mouseClick(form->ToolButton9, Qt::LeftButton);
            ASSERT_TRUE(idle());
            // A read that brought nothing is a failed one, never a success.
            if (alone) {
                EXPECT_EQ(logTexts().count("Read Failed!"), failedBefore + 1) << logTexts().join('|').toStdString();
            }
        }
        EXPECT_EQ(w->Label79->text(), r.version);
        if (r.tile) {
            EXPECT_EQ(record->StateTile->StatusText, r.tile);
        } else {
            // Without the alarm byte the tile may show some other text, but must not claim that
            // all is well.
            EXPECT_NE(record->StateTile->StatusText, "No alarm .");
        }
        // The last read decides. After 200 bytes the data ends inside the fourth provider text,
        // which fills 196 to 215, so the SDT byte at 216 and the fields behind it were not
        // carried. Bytes from the earlier whole read do not count.
        const int carried = r.second == FakeEncoder4::kCompletionAlone ? 0
                            : r.second                                   ? r.second
                            : r.first < 0                                ? kDataSize
                                                                         : r.first;
        fake->clearFrames();
        ScriptedDialogs boxes;
        QTest::mouseClick(form->ToolButton10, Qt::LeftButton);
        ASSERT_TRUE(idle());
        // Works out the expected ids from the field table, so a field added later is covered too.
        // For a length of 331 or more the list is empty and no box is due.
        QList<int> notCarried;
        for (int f = 0; f < FieldCount; ++f)
            for (int c = 0; c < (PerChannel(TField(f)) ? kChannels : 1); ++c)
                if (!FieldWithin(TField(f), c, carried))
                    notCarried << WriteIdOf(TField(f), c);
        const QStringList frames = fake->frames();
        // A save with nothing to send may give no frame at all, so the first one is looked at only
        // if there is one.
        if (!frames.isEmpty()) {
            for (const int id : ItemIds(frames[0])) {
                EXPECT_FALSE(notCarried.contains(id)) << Qt::hex << id;
            }
        }
        // Nothing was edited, so a write must change nothing on the device. A default value sent
        // in place of one not received, such as brightness 88 for 90, would show up here.
        EXPECT_EQ(fake->block(), block);
        EXPECT_EQ(boxes.count(), notCarried.isEmpty() ? 0u : 1u) << boxes.texts().join('|').toStdString();
    }
}
