#pragma once
// "Read Setting" and "Send Setting" of every device kind of the main window:
// the encoder status block, the modulator registers, the QPSK modulator,
// H.264 HD encoder and QAM modulator 4 in 1 page controls, the empty key
// shapes written before a fresh read, and the tree helpers the pages share.
#include "hubdesk/Subsystem.h"
#include "platform/Controls.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

class QLabel;
class QWidget;

class DeviceParameterPages : public Subsystem {
public:
    // Puts the page controls on their pages of the main window.
    explicit DeviceParameterPages(TFrmMain& frm);

    // ===== Read Setting (ReadSetting.cpp) =====
    void refurClick();
    void GetQAMSetinfo(const QString& name);
    // The QPSK modulator page's fields from the device's registers.
    void FillQpskModulatorPage();

    // ===== Device frames on the link (DeviceFrameLink.cpp) =====
    // Every failed read (time-out, lost link, bad CRC or length) throws
    // plat::SocketError; "CRC error" is shown for a bad CRC.
    // count bytes of the reply through the link's reader.
    QByteArray ReadReplyBytes(int count);
    // Writes a checksummed request; the LEN data bytes of its reply, of which
    // the reader takes the first dataBytes.
    QByteArray ReadChecksummedReply(const QByteArray& request, int dataBytes);
    void ReadDeviceIdentity(QString& text);
    // Data byte 5 of the DVB-T modulator's status reply: 1 input locked.
    int ReadDvbtModulatorStatus();
    // Entries "channel\value\"; 0 done, 1 failed ("Error!", SendButton enabled).
    int SendEncoderRegisterBatch(const QStringList& entries);
    int WriteModulatorRegisters(int mode, const std::array<int32_t, 5>& values);
    // One register read of the QPSK modulator; field 0..7 as text.
    void ReadModulatorRegister(int field, QString& text);

    // ===== Encoder status block (EncoderStatus.cpp) =====
    int ReadEncoderStatus();
    void GetEncoderStatusField(int channel, int field, QString& text);
    int StoreEncoder4Status(int mode, const QString& name);
    int StoreEncoderStatus(int mode, const QString& name);

    // ===== Empty key shapes (DeviceKeys.cpp) =====
    void InitDeviceKeys();
    void InitQam4DeviceKeys();
    // Nodes of the QAM modulator 4 in 1 page's NIT tree: 1 output, 0 input.
    void ClearQam4NitTree(int flag);
    // One channel's section (1..4) of every output NIT key emptied, the
    // other sections kept (ChannelNitReset.cpp).
    void ResetChannelNit(int channel);

    // ===== Time-table targets and tree helpers (TreeHelpers.cpp) =====
    void BuildTdtTargetList();
    void RestoreTreeSelection();
    bool IsNotTwoOutputMux(const QString& name) const;
    bool IsNotScramblerMux(const QString& name) const;

    // Encoder status block.
    std::array<uint8_t, 336> EncoderStatus{};
    std::array<uint8_t, 4> ReplyHeaderCache{};
    int EncoderStatusCached = 0;
    int StatusByteCount = 0;
    std::array<QString, 16> EncoderPidTable;
    // Set once an encoder reports hardware version 125 or above.
    bool NewerEncoder = false;
    // The frequency range of the selected QPSK modulator (code "61".."65").
    int QpskModulatorBand = 0;

    // H.264 HD encoder page.
    plat::TPageControl* PageControl46 = nullptr;
    QWidget* IpInOutTab = nullptr;
    plat::TEdit* MaskEdit1 = nullptr; // extension-board MAC, on "IP In/Out"
    // QPSK modulator page.
    plat::TEdit *qpsk1 = nullptr, *qpsk2 = nullptr, *qpsk3 = nullptr;
    plat::TComboBox *qpsk4 = nullptr, *qpsk5 = nullptr;
    QLabel* Label10M = nullptr;
    plat::TComboBox* ComboBoxIO = nullptr;
    // QAM modulator 4 in 1 page.
    plat::TPageControl* PageControl17 = nullptr;
    plat::TPageControl* PageControl18 = nullptr;
    plat::TPageControl* PageControl19 = nullptr;
    std::array<plat::TListView*, 8> ListView15_22{}; // ListView15..ListView22
};
