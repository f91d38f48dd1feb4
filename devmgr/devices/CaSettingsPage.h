#pragma once
// The four CA tabs of the scrambling multiplexer and the IP-to-QAM unit:
// per CA set the ECMG link, the EMMG ports, SuperCASId, EMM PID and
// descriptor and the ECM id, the 0x1030 register in 280-byte records, the
// 0x1035 link lamps, the field checks, and the channel editor's CA sets
// kept in step with the fields. One page for both windows; TCaPageRules
// holds where they differ.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>

class QWidget;
class TChannelTsForm;
class TIPEdit;
class TRegisterFrame;
namespace plat {
class TButton;
class TComboBox;
class TEdit;
class TPageControl;
class TShape;
}

struct TCaPageRules {
    // The switch and EMM mode combos of CA sets 1-4.
    std::array<const char*, 4> switchNames{};
    std::array<const char*, 4> modeNames{};
    // Set, length, item 0x1030 and its data length.
    QString saveHead;
    // EMMG ports 6000 + k and 7000 + k at creation (else "0").
    bool defaultEmmgPorts = false;
    // The tabs' read and save buttons are shown (else the configuration
    // read and write carry the page).
    bool buttonsVisible = false;
    // The decimal fields are rewritten as plain numbers and the eight EMMG
    // ports kept distinct.
    bool normalisesDecimals = false;
    // The key period behind the four records (scrambling multiplexer), as
    // four hex digits; nothing when absent.
    std::function<QString()> keyPeriodHex;
    std::function<void(int seconds)> showKeyPeriod;
    // After a set was switched off and its associations dropped.
    std::function<void()> afterSwitchOff;
    // The handlers each window names its own way: the switch of CA set
    // 1-4 (ComboBox3Change.. / ComboBox1Change..), the EMM PID exit
    // (Edit13Exit / HEX_Exit) and the decimal key filter (integerKeyPress /
    // Int_KeyPress); each calls the page's shared routine.
    std::array<std::function<void()>, 4> switchChange;
    std::function<void(plat::TEdit*)> emmPidExit;
    std::function<void(plat::TEdit*, QChar&)> decimalKeyPress;
    // The handlers both windows name alike (Button22Click, Button10Click,
    // Button11Click, Int_Exit, Edit9Exit, Edit14Exit, Edit46Exit,
    // IPEdit4Exit, Hex_KeyPress): the window's own, which call the page's;
    // the page's when not given.
    std::function<void()> refreshClick;
    std::function<void()> readClick;
    std::function<void()> saveClick;
    std::function<void(plat::TEdit*)> decimalExit;
    std::function<void(plat::TEdit*)> superCasIdExit;
    std::function<void(plat::TEdit*)> descriptorExit;
    std::function<void(plat::TEdit*)> ecmIdExit;
    std::function<void(TIPEdit*)> ipExit;
    std::function<void(plat::TEdit*, QChar&)> hexKeyPress;
};

struct TCaSetControls {
    QWidget* tab = nullptr;
    plat::TComboBox* caSwitch = nullptr;
    plat::TComboBox* emmMode = nullptr;
    TIPEdit* ecmgIp = nullptr;
    plat::TEdit* ecmgPort = nullptr;
    plat::TEdit* ecmChannelId = nullptr;
    plat::TEdit* ecmId = nullptr;
    plat::TEdit* superCasId = nullptr;
    plat::TEdit* emmgTcpPort = nullptr;
    plat::TEdit* emmgUdpPort = nullptr;
    plat::TEdit* emmPid = nullptr;
    plat::TEdit* emmDescriptor = nullptr;
    plat::TShape* ecmgLamp = nullptr;
    plat::TShape* emmgLamp = nullptr;
    plat::TButton* refresh = nullptr;
    plat::TButton* read = nullptr;
    plat::TButton* save = nullptr;
};

class TCaSettingsPage {
public:
    static constexpr int RecordSize = 280;
    // The register of the four CA sets.
    static constexpr int Register = 0x1030;

    plat::TPageControl* pages = nullptr;
    std::array<TCaSetControls, 4> sets{};
    // The editor the page keeps in step (set once the editor exists).
    std::function<TChannelTsForm*()> editor;

    // The tabs on `parent`, at their defaults.
    void Create(TRegisterFrame& window, QWidget* parent, TCaPageRules rules);
    // The editor's switches and CA sets from the fields (at creation).
    void ApplyToEditor() const;

    // The save command of all four sets: the register as the device sent
    // it with the fields the user typed laid on it; nothing, after the box
    // with the field focused, when a typed field cannot be sent as it stands.
    std::optional<QString> SaveCommand();
    // The save, read and refresh buttons of the four tabs.
    void Button11Click();
    void Button10Click();
    void Button22Click();

    // ShowCaSettings and ShowCaLinkStatus: the register data (after the
    // item's id and length). The CA sets take only the bytes the item
    // carried; the editor only the sets it carried whole.
    void Show(const QByteArray& data);
    void ShowLinkStatus(const QByteArray& data);

    // ---- the fields' handlers, one per kind of field of the four tabs ----
    // What the switch handlers of the windows run for CA set 0..3.
    void SwitchChange(int set);
    void Int_Exit(plat::TEdit* edit);
    void Edit9Exit(plat::TEdit* edit);
    // What the EMM PID exit handlers of the windows run.
    void EmmPidExit(plat::TEdit* edit);
    void Edit14Exit(plat::TEdit* edit);
    void Edit46Exit(plat::TEdit* edit);
    void IPEdit4Exit(TIPEdit* edit);
    // Hex fields: hex digits and backspace; Enter runs the field's exit.
    void Hex_KeyPress(plat::TEdit* edit, QChar& key);
    // What the decimal key filters of the windows run: digits and
    // backspace; Enter runs the field's exit.
    static void DecimalKeyPress(plat::TEdit* edit, QChar& key);
    // The CA set (0..3) whose tab holds the field; -1 when none.
    int SetOf(const QWidget* field) const;
    // CheckHexRange: the text read as hex within low..high; else, when
    // asked, the "isinteger" box.
    bool CheckHexRange(const QString& text, int low, bool showMessage, int high);

private:
    TChannelTsForm* Editor() const { return editor ? editor() : nullptr; }
    void RefreshEditor() const;
    void Refuse(const char* key, QWidget* focus);
    // A port or id field as its four hex digits; else its "isint" box.
    std::optional<QString> fieldWord(plat::TEdit* edit);
    std::array<plat::TEdit*, 8> EmmgPorts() const;

    TRegisterFrame* w = nullptr;
    TCaPageRules r;
};
