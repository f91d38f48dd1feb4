#pragma once
// The MPEG-2 and H.264 encoder windows as the user reaches them: loaded
// from Hubdesk.Dat, shown by a tree click, reading from and writing to a
// fake encoder, in both languages (one case each).
#include "DeviceWindowFixture.h"

#include "common/IPEdit.h"

#include <functional>

#include "devmgr/core/StateFrame.h"
#include "devmgr/devices/Encoder2644in1.h"
#include "devmgr/devices/Mpeg2All.h"
#include "platform/CheckTree.h"
#include "platform/Controls.h"
#include "platform/MaskEdit.h"
#include "tests/devmgr/tseditors/EditorInput.h"
#include "tests/support/DvbPsiDecoder.h"
#include "tests/support/FakeEncoder.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"
#include "tsgate/Tsgate.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTreeWidget>

using testsupport::FakeEncoder;
using testsupport::ScriptedDialogs;

namespace devmgrtest {

struct Case {
    bool h264;
    int lag;
};

inline std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    return std::string(info.param.h264 ? "H264" : "Mpeg2") + (info.param.lag == 1 ? "Chinese" : "English");
}

// Over any table whose rows name the window (h264) and the language (lag).
template <class Row>
class EncoderWindowOf : public devmgrtest::DeviceWindowTest, public ::testing::WithParamInterface<Row> {
protected:
    using ::testing::WithParamInterface<Row>::GetParam;
    using DeviceWindowTest::device;
    bool h264() const { return GetParam().h264; }
    bool chinese() const { return GetParam().lag == 1; }
    QString tr(const char* zh, const char* en) const { return QString::fromUtf8(chinese() ? zh : en); }

    // The window loaded, shown by the user and its read-all answered.
    TEncoderForm* open(uint8_t edition, const std::function<void(FakeEncoder&)>& deviceHolds = {}) {
        fake = std::make_unique<FakeEncoder>(device, h264(), edition);
        if (deviceHolds)
            deviceHolds(*fake);
        if (h264())
            w = load<TEncoder2644in1Form>(1, 4, GetParam().lag);
        else
            w = load<TForm_Mpeg2>(1, 6, GetParam().lag);
        if (!w)
            return nullptr;
        fake->clearFrames();
        showByTreeClick();
        EXPECT_TRUE(drain());
        return w;
    }
    void selectChannel(int k) {
        plat::TTreeNode* node = w->ChannelNodes[size_t(k)];
        node->MakeVisible();
        const QPoint at = w->ChanelList->visualItemRect(node).center();
        QTest::mouseClick(w->ChanelList->viewport(), Qt::LeftButton, {}, at);
    }
    // A reply the device sends by itself.
    void deviceSends(int id, const QByteArray& data) {
        QByteArray item = QByteArray::fromHex(QByteArray::number(id, 16).rightJustified(4, '0')) + char(data.size() >> 8) +
                          char(data.size() & 0xFF) + data;
        device.push(QByteArray::fromHex("0103") + char(item.size() >> 8) + char(item.size() & 0xFF) + item);
        // Taken once the window holds it as sent: its bytes and its length
        // (an item sent empty or short is no different in its bytes).
        EXPECT_TRUE(turnUntil([&] {
            return w->ItemCopies.Length(id) == int(data.size()) && w->ItemCopies.Data(id).left(data.size()) == data;
        })) << std::hex << id;
    }
    int countLog(const QString& text) const { return int(logTexts().count(text)); }

    std::unique_ptr<FakeEncoder> fake;
    TEncoderForm* w = nullptr;
};

using EncoderWindow = EncoderWindowOf<Case>;

inline const auto kEncoderCases =
    ::testing::Values(Case{false, 1}, Case{false, 2}, Case{true, 1}, Case{true, 2});

} // namespace devmgrtest
