// The low-rate encoder multiplexer's input programs read from the device
// ("Read", and "Search" before its read). Everything is read into memory
// first; the keys change in one write of the settings only when the read
// is whole, so a read that fails leaves the device's programs as they were.
#include "hubdesk/devpages/CommandFrames.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/mainwin/WindowText.h"
#include <array>
#include <cstdint>
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "hubdesk/devpages/EncoderMuxPage.h"
#include "hubdesk/devpages/EncoderMuxRun.h"
#include "hubdesk/devpages/LowRateEncoderPage.h"
#include "hubdesk/mux/EncoderMuxKeys.h"
#include "hubdesk/mux/MuxPrograms.h"
#include "hubdesk/mux/ProgramRecords.h"

#include <QLabel>
#include <QProgressBar>

namespace {

// A read that cannot go on: the message is "Error!".
struct ReadBroken : std::exception {};

} // namespace

// The summary and the program records are read on the link's read
// time-out, their item heads and data alike.
void EncoderMuxPage::ReadEncoderMuxInputSummary(int, int, QString& text) {
    text = frames::EncoderMuxSummaryText(
        Exchange(frames::EncoderMuxSummaryRequest(), frames::kEncoderMuxSummaryBytes, true, DataRead::Plain));
}

void EncoderMuxPage::ReadEncoderMuxInputProgram(int, int position, QString& text) {
    text = frames::EncoderMuxProgramText(Exchange(frames::EncoderMuxProgramRequest(uint8_t(position)),
                                                  frames::kEncoderMuxProgramBytes, true, DataRead::Plain));
}

int EncoderMuxPage::ReadEncoderMuxInput() {
    if (frm.link.ConnectTcpDevice(frm.link.DeviceSection()) != 0)
        return 0;
    MuxPrograms& mux = frm.parts.mux();
    DeviceParameterPages& pages = frm.parts.devPages();
    pages.lowRatePage().RefreshLowRateMuxTree();
    mux.TreeView7->SetSelected(mux.TreeView7->Items.GetFirstNode());
    QProgressBar* bar = mux.ProgressBar11;
    const auto stepBar = [bar](int by) { bar->setValue(std::min(bar->maximum(), bar->value() + by)); };

    QString status, summary;
    std::array<QString, 4> channels;
    QStringList programs;
    int count = 0;
    bool none = false;
    try {
        ReadEncoderMuxStatus(status);
        frm.link.WaitMs(100);
        ReadEncoderMuxStatus(status);
        ReadEncoderMuxInputSummary(0, 0, summary);
        bool ok = false;
        count = frames::EndedItem(summary, QLatin1Char(';'), 2).toInt(&ok);
        if (!ok)
            throw ReadBroken{};
        // More programs than the page holds count as none.
        none = count == 0 || count > encmux::kInputPrograms;
        bar->setMaximum(none ? 12 : count);
        if (none) {
            for (int i = 0; i < 3; ++i) {
                frm.link.WaitMs(100);
                stepBar(4);
            }
        } else {
            pages.lowRatePage().ReadLowRateEncoderChannelTexts(channels);
            for (int p = 0; p < count; ++p) {
                QString text;
                ReadEncoderMuxInputProgram(0, p, text);
                programs << text;
                stepBar(1);
            }
        }
    } catch (const std::exception&) {
        bar->setValue(0);
        frm.text.Say(QStringLiteral("Error!"), QStringLiteral("错误！"));
        return 1;
    }

    if (count <= encmux::kInputPrograms) {
        // The read is whole: the keys start from their empty values (the
        // device's NIT kept here included) and take what was read. A count
        // the page cannot hold leaves the operator's settings as they were.
        const plat::IniBatch batch(frm.store.SettingsPath);
        pages.InitDeviceKeys();
        if (count > 0) {
            pages.lowRatePage().ApplyLowRateEncoderChannels(channels);
            const QStringList& keys = encmux::ProgramKeys();
            QStringList lists(keys.size());
            QString flags = QString(encmux::kInputPrograms, QLatin1Char('0'));
            for (int p = 0; p < count; ++p) {
                const QStringList f = frames::EndedItems(programs[p], QLatin1Char(';'));
                for (int k = 0; k < keys.size(); ++k)
                    lists[k] += f.value(k) + QLatin1Char(',');
                if (f.value(19) == QLatin1String("1")) {
                    mux.TakeOutputProgramNumber(f.value(6));
                    flags[p] = QLatin1Char('1');
                }
            }
            const QStringList s = frames::EndedItems(summary, QLatin1Char(';'));
            QList<QPair<QString, QString>> values;
            for (int k = 0; k < keys.size(); ++k) {
                const QString old = mux.ReadValue(keys[k]);
                const qsizetype end = old.indexOf(QLatin1Char('\\'));
                values.append({keys[k], lists[k] + (end < 0 ? QStringLiteral("\\") : old.mid(end))});
            }
            values.append({QStringLiteral("o_mux_info"), flags});
            values.append({QStringLiteral("CA_ID"), s.value(2) + QLatin1Char('\\')});
            values.append({QStringLiteral("O_EMM_PID"), s.value(3) + QLatin1Char('\\')});
            values.append({QStringLiteral("N_EMM_PID"), s.value(4) + QLatin1Char('\\')});
            values.append({QStringLiteral("pass_pid"), QString()});
            for (const auto& [key, value] : values)
                mux.WriteValue(key, value);
        }
    }
    const QStringList st = frames::EndedItems(status, QLatin1Char(';'));
    const auto rate = [this](const QString& value) {
        const QString r = frames::EncoderMuxRateText(value.toUInt());
        return frm.text.Chinese() ? QStringLiteral("  码率:") + r + QStringLiteral(" Mbps")
                             : QStringLiteral("  Rate:") + r + QStringLiteral(" Mbps");
    };
    mux.Label370->setText(rate(st.value(2)));
    mux.Label371->setText(rate(st.value(1)));
    if (none)
        frm.text.Say(QStringLiteral("Finish"), QStringLiteral("完成！"));
    {
        const plat::IniBatch batch(frm.store.SettingsPath);
        mux.ShowEncoderMuxInputTree();
        mux.RebuildEncoderMuxOutputTree();
    }
    // The programs the page cannot hold are shown as none.
    if (count > encmux::kInputPrograms)
        mux.TreeView7->Items.GetFirstNode()->DeleteChildren();
    bar->setValue(0);
    return 0;
}

void EncoderMuxPage::BitBtn72Click() {
    const encmux::CommandRun run(frm, [this] { BitBtn72Click(); }, QStringLiteral("BitBtn72Click"));
    if (run.held())
        ReadEncoderMuxInput();
}

void EncoderMuxPage::BitBtn77Click() {
    const encmux::CommandRun run(frm, [this] { BitBtn77Click(); }, QStringLiteral("BitBtn77Click"));
    if (!run.held())
        return;
    if (frm.link.ConnectTcpDevice(frm.link.DeviceSection()) != 0)
        return;
    // The read follows whatever the search found; a search the link broke
    // ends the command.
    QString found;
    SearchEncoderMuxInput(found);
    if (ReadEncoderMuxInput() == 0)
        frm.text.Say(QStringLiteral("Finish"), QStringLiteral("完成！"));
}
