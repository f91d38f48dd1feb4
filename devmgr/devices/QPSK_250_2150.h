#pragma once
// Device window: QPSK modulators (modulator, models 2 to 4, which differ in
// their output frequency range). One page of parameters, read as item 0x04FF
// and written as five items and the 10M state.
#include "devmgr/core/Base_Form.h"

#include <array>
#include <cstdint>
#include <functional>
#include <set>

class QLabel;
namespace plat {
class TSpinButton;
}

class TForm_QPSK : public TBaseForm {
    Q_OBJECT
public:
    // FormCreate.
    explicit TForm_QPSK(QWidget* parent = nullptr);

    // The model's output frequency range, set by AfterCreate.
    int MaxFrequencyMHz = 750;
    int MinFrequencyMHz = 250;
    int OutstandingCount = 0;
    int PollReplyCount = 0;
    // Item 0x04FF as last read (header and the first 24 data bytes), or the
    // defaults. Big-endian: frequency in Hz at 4, symbol rate at 8,
    // attenuation in 0.1 dB at 12, code rate at 16, RF at 20, 10M state at 27.
    std::array<uint8_t, 28> ParameterBlock{};
    // The data bytes the last item 0x04FF carried, and the write items the
    // user has changed.
    int ReceivedBytes = 0;
    std::set<int> TypedIds;

    plat::TPageControl* PageControl1 = nullptr;
    QWidget* TabSheet1 = nullptr;
    QLabel* Label30 = nullptr;
    plat::TEdit* Edit3 = nullptr; // MHz
    plat::TSpinButton* SpinButton1 = nullptr;
    QLabel* Label8 = nullptr;
    QLabel* Label6 = nullptr; // the range
    QLabel* Label4 = nullptr;
    plat::TScrollBar* ScrollBar1 = nullptr; // 0.5 dB steps
    QLabel* Label5 = nullptr;
    QLabel* Label1 = nullptr;
    plat::TEdit* Edit1 = nullptr; // symbol rate
    QLabel* Label2 = nullptr;
    QLabel* Label7 = nullptr;
    QLabel* Label12 = nullptr;
    plat::TComboBox* ComboBox3 = nullptr; // code rate
    QLabel* Label31 = nullptr;
    plat::TComboBox* ComboBox2 = nullptr; // RF
    QLabel* Label3 = nullptr;
    plat::TComboBox* ComboBox5 = nullptr; // 10M
    plat::TButton* Button4 = nullptr;     // Read
    plat::TButton* Button3 = nullptr;     // Save

    void AfterCreate() override;
    void ReadConfig() override;
    void WriteConfig() override;
    void HandleDeviceMessage(TMessage& message) override;

    void Button4Click();
    void Button3Click();
    void ScrollBar1Change();
    void SpinButton1UpClick();
    void SpinButton1DownClick();
    void Edit3KeyPress(QChar& key);
    void Edit1KeyPress(QChar& key);
    // The exit checks: false (after the box, the edit refilled from
    // ParameterBlock and focused) when the value is refused.
    bool Edit3Exit();
    bool Edit1Exit();

    // An item's data bytes as the controls show it.
    QByteArray ItemBytes(int id) const;
    // The parameter write and the 10M write as queued, of the items of a
    // composed write; a write without items is left out.
    static QStringList WriteCommands(const TComposedWrite& write);

protected:
    void CreateContent() override;
    // The first show reads the device.
    void FormShow() override;

private:
    // ParameterBlock into the controls.
    void ShowParameters();
    quint32 BlockValue(int at) const;
    void SetBlockValue(int at, quint32 value);
    // Edit3's text in Hz (a decimal fraction of MHz, cut toward zero).
    std::optional<qint64> FrequencyHz() const;
};
