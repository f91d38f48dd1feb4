#pragma once
// "Read Setting" and "Send Setting" of every device kind of the main window,
// dispatched to the page of the selected kind; the page classes, made and
// handed out here; the empty key shapes written before a fresh read, and
// the tree and time-table helpers the pages share.
#include "hubdesk/devpages/DevicePage.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class DvbtModulatorPage;
class EncoderMuxPage;
class H264EncoderPage;
class LowRateEncoderPage;
class Mpeg2EncoderPage;
class Qam4ModulatorPage;
class QamModulatorPage;
class QpskModulatorPage;
class ScramblerMuxPage;

class DeviceParameterPages : public DevicePage {
public:
    // Puts the page controls on their pages of the main window, and makes
    // the page classes.
    explicit DeviceParameterPages(const PageServices& frm);
    ~DeviceParameterPages() override;

    // ===== The page classes (one a device page) =====
    QamModulatorPage& qamPage() const { return *m_qam; }
    QpskModulatorPage& qpskPage() const { return *m_qpsk; }
    DvbtModulatorPage& dvbtPage() const { return *m_dvbt; }
    H264EncoderPage& h264Page() const { return *m_h264; }
    Qam4ModulatorPage& qam4Page() const { return *m_qam4; }
    Mpeg2EncoderPage& mpeg2Page() const { return *m_mpeg2; }
    ScramblerMuxPage& scramblerMuxPage() const { return *m_scramblerMux; }
    EncoderMuxPage& encoderMuxPage() const { return *m_encoderMux; }
    LowRateEncoderPage& lowRatePage() const { return *m_lowRate; }

    // ===== Read Setting (ReadSetting.cpp) =====
    // Brings the selected device's page up to date from the device. A read
    // that fails on the way leaves one "Read error!" row in the alarm list.
    void refurClick();

    // ===== Send Setting (SendSetting.cpp) =====
    // Writes what the selected device's page shows into the device. Refuses
    // silently while another exchange holds the link and holds it to its
    // end; every button a branch disabled is restored however it ends.
    void N5Click();
    // The single-channel multiplexer's settings image, uploaded over UDP.
    void SendSingleMuxSetting(const QString& name);

    // ===== Empty key shapes (DeviceKeys.cpp) =====
    void InitDeviceKeys();
    void InitQam4DeviceKeys();
    // The input NIT keys of all four channels emptied before the input NIT
    // is read; output and program keys kept.
    void ResetInputNitSettingsQam4();
    // Nodes of the QAM modulator 4 in 1 page's NIT tree: 1 output, 0 input.
    void ClearQam4NitTree(int flag);

    // ===== Tree helpers (TreeHelpers.cpp) =====
    void RestoreTreeSelection();
    // The time table of output 1 ("FE") or 2 ("FF") to the multiplexer the
    // time-table client is connected to: the frame, a 4-byte reply, a pause
    // through `pause`, another 4 bytes (replies not examined). A section
    // that cannot be built or a link that fails ends it quietly; any other
    // code sends nothing. Runs on the time-table sender's thread and touches
    // only its client.
    void SendTdtToMux(const QString& code, const std::function<void(int ms)>& pause);
    // The 1132 bytes of that frame: set, class 0x03, register 0x2E or 0x2F,
    // six packets (the section on PID 0x0014, then null packets) less the
    // last four bytes. Empty for another code or a section over 183 bytes.
    static QByteArray TimeTableFrame(const QString& code, const QByteArray& section);
    bool IsNotTwoOutputMux(const QString& name) const;
    bool IsNotScramblerMux(const QString& name) const;

private:
    std::unique_ptr<QamModulatorPage> m_qam;
    std::unique_ptr<QpskModulatorPage> m_qpsk;
    std::unique_ptr<DvbtModulatorPage> m_dvbt;
    std::unique_ptr<H264EncoderPage> m_h264;
    std::unique_ptr<Qam4ModulatorPage> m_qam4;
    std::unique_ptr<Mpeg2EncoderPage> m_mpeg2;
    std::unique_ptr<ScramblerMuxPage> m_scramblerMux;
    std::unique_ptr<EncoderMuxPage> m_encoderMux;
    std::unique_ptr<LowRateEncoderPage> m_lowRate;
};
