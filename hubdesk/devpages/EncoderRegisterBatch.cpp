// The MPEG-2 encoders' register batch on the link, paced by the hardware
// version.
#include "hubdesk/devpages/Mpeg2EncoderPage.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/PageFrame.h"
#include <QAction>
#include "hubdesk/devpages/DeviceFrames.h"

int Mpeg2EncoderPage::SendEncoderRegisterBatch(const QStringList& entries) {
    auto failed = [this] {
        ShowPlain(QStringLiteral("Error!"));
        frm.frame.SendButton->setEnabled(true);
        return 1;
    };
    try {
        // Built whole before anything goes out: a bad entry sends nothing.
        const auto frame = frames::EncoderRegisterBatchFrame(entries);
        if (!frame)
            throw std::invalid_argument("register entry is not channel\\value\\");
        frm.link.IdTCPClient.write(*frame);
        frm.link.IdTCPClient.read(4); // not examined
        const int version = EncoderVersionForSend();
        const frames::BatchPacing pacing = frames::EncoderBatchPacing(version, int(entries.size()));
        for (int ms : pacing.pausesMs)
            frm.link.WaitMs(ms);
        if (pacing.waitCompletion && frm.link.WaitEncoderAck() != 0)
            return failed();
    } catch (const std::exception&) {
        ReplyHeaderCache.fill(0);
        return failed();
    }
    // The next status read fetches what the encoder holds now.
    ReplyHeaderCache.fill(0);
    return 0;
}

int Mpeg2EncoderPage::EncoderVersionForSend() {
    if (frm.tree.HardwareVersionText.isEmpty())
        frm.tree.HardwareVersionText = QStringLiteral("0");
    bool numeric = false;
    const int version = frm.tree.HardwareVersionText.toInt(&numeric);
    if (!numeric)
        throw std::invalid_argument("hardware version is not a number");
    return version;
}
