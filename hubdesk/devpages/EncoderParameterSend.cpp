// The set side of the MPEG-2 encoders: one frame with the changed
// parameters, the waits the encoder's version asks for, and the fixed-width
// text fields the callers copy into their frames.
#include "hubdesk/devpages/Mpeg2EncoderPage.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/DeviceKind.h"
#include <array>
#include <vector>
#include <cstdint>
#include <QAction>
#include "hubdesk/devpages/DeviceFrames.h"
#include "platform/Codepage.h"

#include <stdexcept>

namespace {

template <std::size_t N>
void place(std::array<uint8_t, N>& field, const QByteArray& bytes) {
    std::copy_n(reinterpret_cast<const uint8_t*>(bytes.constData()), std::min<std::size_t>(bytes.size(), N),
                field.begin());
}

} // namespace

int Mpeg2EncoderPage::SendEncoderParameters(const std::vector<int32_t>& flags, const std::vector<int32_t>& values) {
    auto failed = [this] {
        ShowPlain(QStringLiteral("Error!"));
        frm.frame.SendButton->setEnabled(true);
        return 1;
    };
    try {
        const QByteArray items = frames::EncoderParameterItems(flags, values);
        EncoderParameterBytes = int(items.size());
        if (items.isEmpty())
            return 0;
        frm.link.IdTCPClient.write(frames::DeviceCommandFrame(0x01, uint16_t(items.size()), items));
        // Not examined; a device that does not answer raises on the link's
        // read time-out, and the send fails without a reader's alarm row.
        frm.link.IdTCPClient.read(4);
        const int version = EncoderVersionForSend();
        if (version < 122 || version == 126) {
            frm.link.WaitMs(2000);
            const int q = (int(items.size()) + 4) / 6;
            for (int step : {4, 12, 18, 24})
                if (q > step)
                    frm.link.WaitMs(3000);
        }
        // Without the completion the stored status block stays as it was.
        if ((version == 122 || version > 126) && frm.link.WaitTcpAck() != 0)
            return failed();
    } catch (const std::exception&) {
        ReplyHeaderCache.fill(0);
        return failed();
    }
    // The next status read fetches what the encoder holds now.
    ReplyHeaderCache.fill(0);
    return 0;
}

int Mpeg2EncoderPage::SendSdtInsertFlag() {
    const bool single = frm.tree.DeviceTypeCode == DeviceKind::Mpeg2Encoder;
    const bool insert = (single ? d_std_in : std_in)[0]->Checked();
    std::vector<int32_t> flags(69, 0), values(145, 0);
    flags[68] = 1;
    // The device's own switch unless the operator chose one.
    values[144] = int32_t(Values.Sent(EncoderField(single, 17), [insert] { return insert ? 0 : 1; }));
    return SendEncoderParameters(flags, values) != 0 ? 1 : 0;
}

void Mpeg2EncoderPage::PutProgramName(const QString& text) {
    ProgramNameField.fill(0x20);
    place(ProgramNameField, plat::toCp936Cut(text, int(ProgramNameField.size())));
}

void Mpeg2EncoderPage::PutProviderName(const QString& text) {
    ProviderField.fill(0xFF);
    place(ProviderField, plat::toCp936Cut(text, int(ProviderField.size())));
}

bool Mpeg2EncoderPage::PutLongText(const QString& text) {
    const QByteArray bytes = plat::toCp936(text);
    if (bytes.size() > qsizetype(LongTextField.size()))
        return false;
    place(LongTextField, bytes);
    return true;
}
