// The scrambling multiplexer's "Send Setting" sequence after its CA
// settings, the input searches of the scrambling and low-rate encoder
// multiplexers, and the encoder multiplexer's PID map grid.
#include "hubdesk/devpages/CommandFrames.h"
#include "hubdesk/SharedDeviceState.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mainwin/WindowText.h"
#include <QMainWindow>
#include "hubdesk/SectionRecords.h"
#include "platform/Controls.h"
#include <functional>
#include <QAction>
#include "hubdesk/devpages/EncoderMuxPage.h"
#include "hubdesk/devpages/ScramblerMuxPage.h"
#include "hubdesk/devpages/ScramblerMuxFrames.h"
#include "hubdesk/mux/MuxPrograms.h"
#include "hubdesk/scrconsole/ScramblerConsole.h"
#include "platform/Dialogs.h"
#include "platform/StringGrid.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QLabel>

namespace {

constexpr int kChannels = 2;
// The o_mux_info text holds one flag character per program, the channels one after the other, so a
// program's flag stands at channel * 70 + program. The third program of the second channel is at 1
// * 70 + 2 = 72, and 140 characters cover both channels.
constexpr int kProgramsPerChannel = 70;
} // namespace

ScramblerMuxPage::ScramblerMuxPage(const PageServices& f) : MuxLinkPage(f) {
    // Step marks of the device commands; kept out of sight.
    Edit39 = Named(new plat::TEdit(&frm.window), "Edit39");
    Edit5 = Named(new plat::TEdit(&frm.window), "Edit5");
    Edit39->hide();
    Edit5->hide();

    const char* names[] = {"CA11", "CA21", "CA31", "CA41"};
    // The loop runs over CaSwitches, so the array must not grow past the four names. Index 1
    // starts the switches at OFF.
    for (std::size_t i = 0; i < CaSwitches.size(); ++i) {
        CaSwitches[i] = Named(new plat::TComboBox, names[i]);
        CaSwitches[i]->Items.AddStrings({QStringLiteral("ON"), QStringLiteral("OFF")});
        CaSwitches[i]->SetItemIndex(1);
    }
    scs_out_rate = Named(new QLabel, "scs_out_rate");
    frm.parts.mux().ScramblerTab(0)->addWidget(scs_out_rate);
    BuildReadControls();
    BuildTabHandlers();
}

EncoderMuxPage::EncoderMuxPage(const PageServices& f) : MuxLinkPage(f) {
    // One row more than the map holds: row 0 is kept for the headings and the pairs start at row
    // 1.
    StringGrid3 = Named(new plat::TStringGrid(2, kPidMapRows + 1), "StringGrid3");
}

// Returns 1 only when the operator declines to send without programs. Zero covers the other
// returns, a program without its AC and commands left unacknowledged included, so it does not tell
// that the device took the settings; Unanswered holds those steps.
int ScramblerMuxPage::SendScramblerSettings() {
    MuxPrograms& mux = frm.parts.mux();
    const bool cn = frm.text.Chinese();
    const QString caption = cn ? QStringLiteral("提示") : QCoreApplication::applicationName();
    if (!mux.ReadValue(QStringLiteral("o_mux_info")).left(kChannels * kProgramsPerChannel).contains(QLatin1Char('1'))) {
        const plat::MsgResult answer =
            plat::messageBox(cn ? QStringLiteral("无节目，是否发送(Y/N)?") : QStringLiteral("No program continue(Y/N)?"),
                             caption, plat::MsgIcon::Information, plat::MsgButtons::YesNo, &frm.window);
        if (answer != plat::MsgResult::Yes) {
            Unanswered.Log(frm.link.DeviceSection());
            frm.link.EndExchange();
            return 1;
        }
    }

    mux.CollectOutputSelectionScrambler();
    frm.parts.scrConsole().PruneProgramCaEntries();
    QString uncovered;
    // Checked before the first run() below, so a refusal leaves the device with none of the
    // commands of this sequence.
    FindProgramWithoutAc(uncovered);
    if (!uncovered.isEmpty()) {
        Unanswered.Log(frm.link.DeviceSection());
        frm.text.Say(QStringLiteral("scrambled program:\"") + uncovered + QStringLiteral("\"not associated with AC!"),
                     QStringLiteral("加扰节目：”") + uncovered + QStringLiteral("“没有设置AC关联！"));
        frm.frame.SendButton->setEnabled(true);
        frm.link.EndExchange();
        return 0;
    }
    // The filtered text replaces the one in the shared state, so what is dropped here stays
    // dropped after this send.
    for (QString& associations : frm.state.CaAssociationText) {
        QString filtered;
        FilterAcListByOutput(associations, filtered);
        associations = filtered;
    }

    QProgressBar* bars[] = {mux.ProgressBar12, mux.ProgressBar13};
    auto stepBars = [&] {
        for (QProgressBar* bar : bars)
            StepBar(bar);
    };
    auto finish = [&] {
        for (QProgressBar* bar : bars)
            bar->setValue(0);
        frm.link.EndExchange();
        frm.frame.SendButton->setEnabled(true);
        return 0;
    };
    // Every command goes out whether or not the device acknowledged the one
    // before it (its routine has said "Error!"); the log names those it did
    // not. A lost link raises at the next frame.
    const auto run = [&](const QString& step, const std::function<int()>& command) {
        if (command() != 0)
            Unanswered.Note(step);
    };

    for (int channel = 0; channel < kChannels; ++channel)
        for (int ca = 0; ca < 4; ++ca)
            run(QStringLiteral("AC CH%1 CA%2").arg(channel + 1).arg(ca + 1),
                [&] { return SendScramblerCaAssociations(channel, ca); });
    // SendNitBlocks answers true for success while run() takes nonzero as failure, hence the turn.
    // A NIT that could not be built is noted under this step and the sequence goes on.
    run(QStringLiteral("NIT"), [&] { return SendNitBlocks() ? 0 : 1; });
    run(QStringLiteral("0010"), [&] { return SendScramblerCommand0010(); });

    // Read again instead of reusing the first check, since the selection has been collected in
    // between.
    const QString flags = mux.ReadValue(QStringLiteral("o_mux_info"));
    int counted = 0;
    for (int channel = 0; channel < kChannels; ++channel) {
        run(QStringLiteral("EMM CH%1").arg(channel + 1), [&] { return SendScramblerChannelEmm(channel); });
        stepBars();
        for (int program = 0; program < kProgramsPerChannel; ++program) {
            // Past the end of a short text mid() gives an empty string, so a missing flag counts
            // as not selected.
            if (flags.mid(channel * kProgramsPerChannel + program, 1) != QLatin1String("1"))
                continue;
            AckProgressFlag = 0;
            ++counted;
            run(QStringLiteral("CH%1 program %2").arg(channel + 1).arg(program + 1),
                [&] { return SendScramblerProgramRecord(channel, program); });
            if (counted % 8 == 0)
                stepBars();
        }
        stepBars();
    }
    AckProgressFlag = 1;
    run(QStringLiteral("mux"), [&] { return SetScramblerMux(); });
    for (int i = 0; i < 2; ++i)
        scs_out_rate->setText(QStringLiteral("  Rate: ") + QString::number(ReadScramblerRate(0)) +
                              QStringLiteral(" Mbps"));

    for (QProgressBar* bar : bars)
        bar->setValue(0);
    SayFinish();
    return finish();
}

// The reply comes in two parts: a head of 4 bytes read with the link's own timeout, then 16 bytes
// polled. When those do not arrive, by a lost link or by tries run out, the operator sees the same
// message and text stays as the caller passed it.
void ScramblerMuxPage::SearchScramblerInput(int channel, QString& text) {
    frm.link.IdTCPClient.write(frames::ScramblerInputSearchRequest(channel));
    frm.link.IdTCPClient.read(4); // a head that does not come raises
    QProgressBar* bar = frm.parts.mux().ProgressBar12;
    bool lost = false;
    const auto reply = PollReply(
        16,
        [&](int turn) {
            // A try comes after a 200 ms pause, so the bar moves about every 400 ms.
            if (turn % 2 == 0)
                StepBar(bar);
        },
        nullptr, lost);
    if (!reply) {
        frm.text.Say(QStringLiteral("   Error!"), QStringLiteral("   错误!"));
        return;
    }
    text = QString::fromLatin1(reply->mid(9, 7));
    // Channel 0 sets bit 3 (value 8) and channel 3 sets bit 0 (value 1).
    if (text == QLatin1String("hasprog"))
        frm.state.ScramblerProgramMask |= 1 << (3 - channel);
    bar->setValue(0);
}

void EncoderMuxPage::SearchEncoderMuxInput(QString& text) {
    frm.link.IdTCPClient.write(frames::EncoderMuxInputSearchRequest());
    frm.link.IdTCPClient.read(4); // a head that does not come raises
    QProgressBar* bar = frm.parts.mux().ProgressBar11;
    bool lost = false;
    const auto reply = PollReply(
        8,
        [&](int turn) {
            // Set before StepBar, which wraps at the maximum: the bar goes back to its minimum
            // after 4.
            bar->setMaximum(4);
            if (turn % 2 == 0)
                StepBar(bar);
        },
        nullptr, lost);
    if (!reply) {
        frm.text.Say(QStringLiteral("   Error!"), QStringLiteral("   错误!"));
        frm.parts.mux().BitBtn77->setEnabled(true);
        return;
    }
    text = QString::fromLatin1(reply->mid(6, 2));
    bar->setValue(0);
}

void EncoderMuxPage::ShowEncoderMuxPidMap() {
    QString pairs;
    ReadEncoderMuxPidMap(pairs);
    // The closing backslash makes the pairs an ended item, which the EndedItem call below cuts out
    // again as item 1.
    frm.state.PidMapText = pairs + QLatin1Char('\\');

    auto cell = [this](int row, int column, const QString& text) { StringGrid3->SetCells(column, row, text); };
    const bool cn = frm.text.Chinese();
    cell(0, 0, cn ? QStringLiteral("      旧PID(Hex)") : QStringLiteral("     Old_PID(Hex)"));
    cell(0, 1, cn ? QStringLiteral("      新PID(Hex)") : QStringLiteral("     New_PID(Hex)"));
    // The rows are blanked first, so a map shorter than the one shown before leaves no old pairs
    // below its end.
    for (int row = 1; row <= kPidMapRows; ++row)
        for (int column = 0; column < 2; ++column)
            cell(row, column, QString());
    const QStringList items = frames::EndedItems(frames::EndedItem(frm.state.PidMapText, QLatin1Char('\\'), 1), QLatin1Char(','));
    // A pair is eight hex digits: 01000200 shows 0100 as the old PID and 0200 as the new one.
    // Pairs past kPidMapRows are not shown but stay in PidMapText.
    for (int k = 1; k <= items.size() && k <= kPidMapRows; ++k) {
        cell(k, 0, items[k - 1].mid(0, 4));
        cell(k, 1, items[k - 1].mid(4, 4));
    }
}
