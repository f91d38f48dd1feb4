// "Factory Setting" from the menu: which nodes it refuses, the question,
// the reset frame on the wire, the two replies and their waits.
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mainwin/WindowText.h"
#include "tests/hubdesk/twomux/TwoMuxFixture.h"
#include "tests/support/ScriptedDialogs.h"

#include <QTimer>

#include <algorithm>

namespace {

using testsupport::FakeRule;
using testsupport::ReplyPiece;
using testsupport::ScriptedDialogs;

const QByteArray kResetFrame = hexBytes("01 01 00 04 03 35");

class FactoryResetTest : public TwoMuxFixture {
protected:
    FakeTcpDevice qam;
    std::vector<int> waits; // the waits of a second or more asked for

    // The multiplexer "Mux" beside a QAM modulator "Qam" that answers its read.
    void openBoth(bool chinese = false) {
        QByteArray block(23, '\0');
        block[0] = 1;
        qam.setGreeting(hexBytes("01 06 00 00"));
        qam.addRule(FakeRule::exact(hexBytes("01 02 00 04 03 FF 00 00"), hexBytes("01 06 00 00") + block));
        qam.start();
        openOnDevice(chinese, {"\tQAM Modulator", "\t\tQam"});
        set("Qam", "IP Address", qam.address());
        frm->link.OnWaitMs = [this](int ms) {
            if (ms >= 1000)
                waits.push_back(ms);

        };
    }
    // The device takes the frame with these replies.
    void answerReset(std::vector<ReplyPiece> replies) { dev.addRule(FakeRule::exact(kResetFrame, std::move(replies))); }
    // The user picks "Factory Setting" from the menu.
    void reset() {
        waits.clear();
        dev.clearReceived();
        ASSERT_EQ(frm->frame.N11->text(), "Factory Setting");
        frm->frame.N11->trigger();
    }
    void expectLinkFree() const {
        EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
    int resetFrames() const { return int(dev.received().count(kResetFrame)); }
};

TEST_F(FactoryResetTest, OnlyAMultiplexerNodeIsReset) {
    openBoth();
    struct Case {
        const char* node;
        int language;
        QStringList texts;
        int qamConnects; // another kind is connected and asked, then nothing more
    } cases[] = {
        {"F", 0, {"Please choose equipment!"}, 0},
        {"Two Separate Outputs Mux", 1, {"Please choose equipment!"}, 0},
        {"Qam", 0, {"Continue to Renew initial fixing?"}, 1},
        {"Qam", 1, {"Continue to Renew initial fixing?"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.node) + " language " + std::to_string(c.language));
        frm->text.LanguageFlag = c.language;
        if (QString(c.node) == "Qam")
            clickNode("Qam");
        else
            select(c.node);
        const int muxConnects = dev.connectionCount(), qamConnects = qam.connectionCount();
        qam.clearReceived();
        ScriptedDialogs dialogs;
        reset();
        EXPECT_EQ(dialogs.texts(), c.texts);
        EXPECT_EQ(dev.connectionCount(), muxConnects);
        EXPECT_EQ(qam.connectionCount(), qamConnects + c.qamConnects);
        EXPECT_EQ(resetFrames(), 0);
        EXPECT_EQ(qam.received().count(kResetFrame), 0);
        expectLinkFree();
    }
    // Nothing either while another exchange holds the link.
    clickNode("Mux");
    frm->link.DeviceBusy = 1;
    const int connects = dev.connectionCount();
    ScriptedDialogs dialogs;
    reset();
    EXPECT_EQ(dialogs.count(), 0u);
    EXPECT_EQ(dev.connectionCount(), connects);
    frm->link.DeviceBusy = 0;
}

TEST_F(FactoryResetTest, TheFrameGoesOnlyOnOkAndTheRepliesDecide) {
    openBoth();
    answerReset({{hexBytes("01 06 00 00"), 0}, {hexBytes("01 07 00 00"), 150}});
    // Cancel: connected and asked, no frame.
    {
        ScriptedDialogs dialogs;
        dialogs.answer(plat::MsgResult::Cancel);
        const int connects = dev.connectionCount();
        reset();
        ASSERT_EQ(dialogs.count(), 1u);
        EXPECT_EQ(dialogs.last().text, "Continue to Renew initial fixing?");
        EXPECT_EQ(dialogs.last().icon, plat::MsgIcon::Information);
        EXPECT_EQ(dialogs.last().buttons, plat::MsgButtons::OKCancel);
        EXPECT_EQ(dev.connectionCount(), connects + 1);
        EXPECT_EQ(resetFrames(), 0);
        expectLinkFree();
    }
    // OK, in both languages: the six bytes exactly; the second reply after
    // a delay still counts, and the link's read time-out is as it was.
    for (int language : {0, 1}) {
        SCOPED_TRACE(language);
        frm->text.LanguageFlag = language;
        ScriptedDialogs dialogs;
        reset();
        EXPECT_EQ(dialogs.texts(), (QStringList{"Continue to Renew initial fixing?", "Renew setting success!"}));
        EXPECT_EQ(dialogs.last().icon, plat::MsgIcon::None);
        EXPECT_EQ(dev.requests().last(), kResetFrame);
        EXPECT_EQ(resetFrames(), 1);
        EXPECT_EQ(frm->link.IdTCPClient.readTimeout(), 1000);
        expectLinkFree();
    }
}

TEST_F(FactoryResetTest, OnlyARefusedFirstReplyIsAnError) {
    openBoth();
    frm->link.WaitPercent = 1; // the 100 s wait for the second reply takes one
    // Waits of a second: the first reply's, then slices of the second's.
    const QStringList asked{"Continue to Renew initial fixing?"};
    struct Case {
        const char* name;
        std::vector<ReplyPiece> replies;
        std::size_t fewestWaits, mostWaits;
        QStringList texts;
    } cases[] = {
        // Refused at once: the error, and the second reply is not waited for.
        {"refused", {{hexBytes("01 06 00 01"), 0}, {hexBytes("01 07 00 00"), 0}}, 1, 1,
         asked + QStringList{"Renew initial fixing error!"}},
        // Taken, then another second reply: nothing said.
        {"other end", {{hexBytes("01 06 00 00"), 0}, {hexBytes("01 07 00 01"), 0}}, 2, 100, asked},
        // Taken, then nothing: a hundred slices of a second, nothing said.
        {"silent", {{hexBytes("01 06 00 00"), 0}}, 101, 101, asked},
        // Nothing at all: the link's read time-out, nothing said.
        {"nothing", {}, 1, 1, asked},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        dev.rules().clear();
        answerReset(std::move(c.replies));
        ScriptedDialogs dialogs;
        reset();
        EXPECT_EQ(dialogs.texts(), c.texts);
        EXPECT_GE(waits.size(), c.fewestWaits);
        EXPECT_LE(waits.size(), c.mostWaits);
        EXPECT_EQ(std::count(waits.begin(), waits.end(), 1000), std::ptrdiff_t(waits.size()));
        EXPECT_EQ(resetFrames(), 1);
        EXPECT_EQ(frm->link.IdTCPClient.readTimeout(), 1000);
        expectLinkFree();
    }
    // The link lost after the frame: the command ends, nothing said.
    dev.rules().clear();
    dev.addRule(FakeRule::drop(kResetFrame));
    ScriptedDialogs dialogs;
    reset();
    EXPECT_EQ(dialogs.texts(), asked);
    EXPECT_LE(waits.size(), 1u);
    expectLinkFree();
}

TEST_F(FactoryResetTest, TheWindowAnswersWhileTheDeviceRestores) {
    openBoth();
    frm->link.WaitPercent = 100; // the device's own time
    answerReset({{hexBytes("01 06 00 00"), 0}});
    // Once the second wait has begun, a timer is posted to the window; when it
    // fires the device finishes. It fires inside the wait it was posted in.
    int waits = 0, postedIn = -1, firedIn = -1;
    int slices = 0;
    frm->link.OnWaitMs = [&](int ms) {
        ++waits;
        // The first slice is the first reply's wait.
        if (ms != 1000 || ++slices != 2)
            return;
        postedIn = waits;
        QTimer::singleShot(0, frm.get(), [&] {
            firedIn = waits;
            dev.push(hexBytes("01 07 00 00"));
        });
    };
    ScriptedDialogs dialogs;
    dev.clearReceived();
    frm->frame.N11->trigger();
    ASSERT_GE(postedIn, 0);
    EXPECT_EQ(firedIn, postedIn);
    EXPECT_EQ(dialogs.texts(), (QStringList{"Continue to Renew initial fixing?", "Renew setting success!"}));
    EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
}

} // namespace
