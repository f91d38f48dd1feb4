// The eight-channel QAM modulator's NIT tab against a fake of plain
// register frames: a channel's NIT sent into its slotBytes, decoded by
// libdvbpsi, read back into the editor with its version, the switch items
// ticking and clearing the roots, and a NIT too long for a section.
#include "DeviceWindowFixture.h"
#include "FakeQamOne.h"
#include "FakeRegisterDevice.h"

#include "devmgr/devices/DVB_C_8QAM_Form.h"
#include "devmgr/tseditors/NITForm.h"
#include "platform/CheckTree.h"
#include "platform/Controls.h"
#include "tests/sectora/PsiFixtures.h"
#include "tests/support/DvbPsiDecoder.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/SectionDemux.h"

#include <QTest>

using devmgrtest::FakeQamOne;

namespace {

class EightChannelQamNit : public devmgrtest::DeviceWindowTest {
protected:
    devmgrtest::FakeRegisterDevice fake{device};
    TForm_DVB_C8QAM* w = nullptr;

    void SetUp() override {
        for (int n = 1; n <= 8; ++n) {
            fake.set((n << 8) | 0x08, QByteArray(1, char(0xFF)));
            fake.set((n << 8) | 0x09, FakeQamOne::nullPackets(5));
            fake.set((n << 8) | 0x0A, FakeQamOne::nullPackets(5));
        }
    }
    bool settle() { return settleWindow(w); }
    // The window shown by a tree click, the first show's read done.
    void open() {
        w = load<TForm_DVB_C8QAM>(7, 1);
        ASSERT_NE(w, nullptr);
        showByTreeClick();
        ASSERT_TRUE(w->ContentBuilt());
        ASSERT_TRUE(settle());
        ASSERT_NE(w->NitEditor, nullptr);
    }
};

} // namespace

TEST_F(EightChannelQamNit, AChannelsNitIsSentReadBackAndDecoded) {
    ASSERT_NO_FATAL_FAILURE(open());
    TForm_NIT* editor = w->NitEditor;
    plat::TTreeNode* root = editor->ChannelRoot(2);
    const fixtures::Bytes name(200, 'N');
    const fixtures::Bytes other(200, 'P');
    editor->LoadNit(fixtures::nit(0x3008, fixtures::descriptors({{0x40, name}, {0x80, other}}),
                                  fixtures::tsEntry(1, 0x3008)),
                    2);
    editor->NITTree->ToggleByUser(root);
    editor->CheckBox1->SetChecked(true);

    const qsizetype before = fake.frames().size();
    QTest::mouseClick(editor->Button2, Qt::LeftButton);
    EXPECT_EQ(w->OutstandingCount, 32);
    ASSERT_TRUE(settle());
    const QStringList frames = fake.frames().mid(before);
    ASSERT_EQ(frames.size(), 32);
    EXPECT_EQ(frames[0], "0101000501080001FF");
    EXPECT_TRUE(frames[1].startsWith("010103B0010903AC"));
    EXPECT_TRUE(frames[2].startsWith("010103B0010A03AC"));
    EXPECT_EQ(frames[3], "01010010010B000C" + QString(24, '0'));
    EXPECT_EQ(frames[8], "0101000503080001" "00");
    EXPECT_EQ(frames[11], "01010010030B000C" "0007" "303132" + QString(14, '0'));
    EXPECT_EQ(logTexts().mid(logTexts().size() - 2), (QStringList{"Save Nit", "Save Success!"}));
    const QByteArray slotBytes = fake.reg(0x0309) + fake.reg(0x030A);
    fixtures::SectionDemux demux;
    demux.Feed(reinterpret_cast<const uint8_t*>(slotBytes.constData()), size_t(slotBytes.size()));
    ASSERT_EQ(demux.sections().size(), 1u);
    const auto decoded = fixtures::DecodeNit({demux.sections()[0].bytes});
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->networkId, 0x3008);
    EXPECT_EQ(decoded->version, 1);

    // Read back into an emptied editor: the version read is kept.
    editor->LoadNit(nullptr, 2);
    editor->NITTree->ToggleByUser(root);
    editor->NitVersions[2] = 0;
    fake.set(0x0108, QByteArray(1, char(0x00)));
    const qsizetype second = fake.frames().size();
    QTest::mouseClick(editor->Button1, Qt::LeftButton);
    EXPECT_EQ(w->OutstandingCount, 17);
    ASSERT_TRUE(settle());
    QStringList reads = {"0102001001080208030804080508060807080808"};
    for (int n = 1; n <= 8; ++n)
        reads << "010200020" + QString::number(n) + "09" << "010200020" + QString::number(n) + "0A";
    EXPECT_EQ(fake.frames().mid(second), reads);
    EXPECT_EQ(logTexts().mid(logTexts().size() - 2), (QStringList{"Read Nit", "Save Success!"}));
    EXPECT_EQ(root->StateIndex(), plat::csChecked);
    ASSERT_EQ(root->Count(), 3);
    EXPECT_EQ(root->Item(0)->Text(), "Network_id:3008");
    EXPECT_EQ(editor->NitVersions[2], 1);
    EXPECT_EQ(editor->ChannelRoot(0)->StateIndex(), plat::csChecked);
    EXPECT_EQ(editor->ChannelRoot(1)->StateIndex(), plat::csUnchecked);

    // The switch item FF clears the third root's tick.
    fake.set(0x0308, QByteArray(1, char(0xFF)));
    QTest::mouseClick(editor->Button1, Qt::LeftButton);
    ASSERT_TRUE(settle());
    EXPECT_EQ(root->StateIndex(), plat::csUnchecked);
    EXPECT_EQ(root->ImageIndex(), NitImageRootOff);
}

// The NIT read ends with the failure text when a slot piece comes short or
// not at all, the channel's NIT as it was; the next whole read is judged by
// its own pieces.
TEST_F(EightChannelQamNit, ANitReadWithAPieceShortOrMissingFails) {
    ASSERT_NO_FATAL_FAILURE(open());
    TForm_NIT* editor = w->NitEditor;
    editor->LoadNit(fixtures::nit(0x3008, {}, fixtures::tsEntry(1, 0x3008)), 2);
    plat::TTreeNode* root = editor->ChannelRoot(2);
    const QStringList held = devmgrtest::SubtreeTexts(root);
    ASSERT_FALSE(held.isEmpty());
    const auto readNit = [&](const char* trace) {
        SCOPED_TRACE(trace);
        QTest::mouseClick(editor->Button1, Qt::LeftButton);
        ASSERT_TRUE(settle());
    };

    fake.set(0x0309, FakeQamOne::nullPackets(5).left(300));
    readNit("short");
    EXPECT_EQ(logTexts().mid(logTexts().size() - 2), (QStringList{"Read Nit", "Read Failed!"}));
    EXPECT_EQ(devmgrtest::SubtreeTexts(root), held);

    fake.set(0x0309, FakeQamOne::nullPackets(5));
    fake.onGet = [](const QByteArray& frame, std::map<int, QByteArray>&) -> std::optional<QByteArray> {
        if (hd::BytesToHex(frame) == "010200020309")
            return QByteArray();
        return std::nullopt;
    };
    readNit("missing");
    EXPECT_EQ(logTexts().mid(logTexts().size() - 2), (QStringList{"Read Nit", "Read Failed!"}));
    EXPECT_EQ(devmgrtest::SubtreeTexts(root), held);

    fake.onGet = nullptr;
    readNit("whole");
    EXPECT_EQ(logTexts().mid(logTexts().size() - 2), (QStringList{"Read Nit", "Save Success!"}));
}

// A channel whose NIT is too long for a section goes as one without a NIT,
// after the editor's box: its switch as its root is ticked, ten null
// packets, table and bitmap 0; the other channels' frames are those of the
// same send with no NIT on it.
TEST_F(EightChannelQamNit, ANitTooLongForASectionLeavesItsChannelSentWithoutANit) {
    ASSERT_NO_FATAL_FAILURE(open());
    TForm_NIT* editor = w->NitEditor;
    plat::TTreeNode* root = editor->ChannelRoot(1);
    editor->LoadNit(fixtures::nit(0x3008, nullptr, fixtures::tsEntry(1, 0x3008)), 0);
    // Channel 1's NIT keeps its version from send to send.
    editor->CheckBox1->SetChecked(false);
    const fixtures::Bytes big(250, 'B');
    const auto send = [&](bool ticked, TNitInfo* nit, size_t boxes) {
        fake.set(0x0208, QByteArray(1, char(ticked ? 0xFF : 0x00)));
        fake.set(0x0209, QByteArray(5 * 188, char(0x47)));
        fake.set(0x020A, QByteArray(5 * 188, char(0x47)));
        editor->LoadNit(nit, 1);
        if ((root->StateIndex() == plat::csChecked) != ticked)
            editor->NITTree->ToggleByUser(root);
        const qsizetype before = fake.frames().size();
        testsupport::ScriptedDialogs shown;
        QTest::mouseClick(editor->Button2, Qt::LeftButton);
        EXPECT_EQ(shown.count(), boxes);
        EXPECT_EQ(w->OutstandingCount, 32);
        EXPECT_TRUE(settle());
        EXPECT_EQ(logTexts().last(), "Save Success!");
        return fake.frames().mid(before);
    };
    for (const bool ticked : {true, false}) {
        SCOPED_TRACE(ticked ? "ticked" : "not ticked");
        const QStringList without = send(ticked, nullptr, 0);
        const QStringList frames = send(
            ticked,
            fixtures::nit(0x3009, fixtures::descriptors({{0x80, big}, {0x80, big}, {0x80, big}, {0x80, big}, {0x80, big}}),
                          nullptr),
            1);
        ASSERT_EQ(frames.size(), 32);
        EXPECT_EQ(frames, without);
        EXPECT_EQ(frames[4], QStringLiteral("0101000502080001") + (ticked ? "00" : "FF"));
        EXPECT_EQ(frames[7], "01010010020B000C" + QString(24, '0'));
        EXPECT_EQ(fake.reg(0x0209) + fake.reg(0x020A), FakeQamOne::nullPackets(10));
        EXPECT_TRUE(frames[3].startsWith("01010010010B000C" "0001" "10"));
    }
}
