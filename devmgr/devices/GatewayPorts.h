#pragma once
// The network front end the gigabit gateway and the eight-channel QAM
// modulator share: management port (address, mask, gateway, MAC), gigabit
// port (address, MAC), version, the IP channel table (address, UDP port,
// MAC, enable) and the channels' lock and overflow. The items are the same
// under other registers; one codec and one set of handlers over a table of
// what the two windows do differently, which each window owns and calls
// under its own names.
#include "devmgr/core/RegisterImage.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class QChar;
class QGroupBox;
class QLabel;
class QWidget;
class TBaseForm;
class TIPEdit;
namespace plat {
class TCheckBox;
class TEdit;
class TMaskEdit;
class TShape;
} // namespace plat

struct TGatewayPortRules {
    int managementRegister = 0x0100; // gigabit port + 0x10, version + 0x20
    int tableRegister = 0x0200;
    int enablesRegister = 0x0300;
    int channels = 12;
    // A channel's enable byte ticks its box when it is 1 (else: not 0).
    bool enableIsOne = true;
    // The enables write's length field as the device takes it.
    const char* enablesLength = "0010";
};

namespace gateway {

// "AA-BB-..." of six hex pairs as 12 upper-case hex digits; none otherwise.
std::optional<QString> MacHex(const QString& text);
// 0..65535 in decimal as 4 hex digits; none otherwise.
std::optional<QString> PortHex(const QString& text);
// Four bytes as dotted decimal; six as "AA-BB-CC-DD-EE-FF".
QString IpText(const QByteArray& four);
QString MacText(const QByteArray& six);
// Each byte's two hex digits read as a decimal number, joined with ".";
// none when a byte has a hex letter.
std::optional<QString> VersionText(const QByteArray& bytes);
// A 24-bit rate in thousandths: "38.014 M/S", "0 M/S".
QString RateText(quint32 thousandths);
// The sum of the MAC text's six bytes is 0.
bool MacAllZero(const QString& text);

} // namespace gateway

// One channel row's controls.
struct TGatewayChannelRow {
    plat::TCheckBox* Check = nullptr;
    QLabel* IpLabel = nullptr;
    TIPEdit* Ip = nullptr;
    QLabel* PortLabel = nullptr;
    plat::TEdit* Port = nullptr;
    QLabel* MacLabel = nullptr;
    plat::TMaskEdit* Mac = nullptr;
    plat::TShape* Lock = nullptr;
    plat::TShape* Overflow = nullptr;
    QLabel* Rate = nullptr; // none on the eight-channel QAM

    // The address, port and MAC edits and their labels.
    void EnableFields(bool on) const;
};

// Name prefixes of a row's controls (the channel number follows).
struct TGatewayRowNames {
    const char* check;
    const char* ipLabel;
    const char* ip;
    const char* portLabel;
    const char* port;
    const char* macLabel;
    const char* mac;
    const char* lock;
    const char* overflow;
};

class TGatewayPorts {
public:
    TGatewayPorts(TBaseForm& window, int& outstandingCount, TGatewayPortRules rules);

    const TGatewayPortRules Rules;
    bool IpChangePending = false;
    // The window's handlers of the address edits and MAC edits
    // (ServiceIPExit, MaskEdit1KeyPress), which call those below; set
    // before the content is made (else those below run).
    std::function<void(TIPEdit*)> AddressExit;
    std::function<void(QChar&)> MacKeyPress;

    // ---- the ports' controls, made with the window's content ----
    TIPEdit* ServiceIP = nullptr;
    TIPEdit* IPEdit3 = nullptr; // mask
    TIPEdit* IPEdit1 = nullptr; // gateway
    plat::TMaskEdit* MaskEdit1 = nullptr;
    TIPEdit* IPEdit2 = nullptr;
    plat::TMaskEdit* MaskEdit2 = nullptr;
    std::vector<TGatewayChannelRow> Rows;

    // Registers in their order, at their sizes; `show` of each display
    // routine the window gives (version: the window's own routine).
    int Register(int offset) const { return Rules.managementRegister + offset; }

    // Channel n's row (1-based) on `parent`, with its address and MAC
    // edits' handlers and the port's exit check, appended to Rows: box not
    // ticked (its tag n), edits disabled, lamps button face. The window
    // places and captions it and gives the box its click handler and the
    // port its key filter.
    TGatewayChannelRow& AddRow(QWidget* parent, int n, const TGatewayRowNames& names);
    // The management port's box ("GroupBox3": address, mask, gateway, MAC)
    // and the gigabit port's ("GroupBox2": address, MAC), each in a column
    // layout the window adds its buttons to.
    std::pair<QGroupBox*, QGroupBox*> CreatePortBoxes(QWidget* parent);

    // Run at every show: the ports' MAC addresses go back as the device
    // gave them.
    void LockPortMacs();

    // ---- commands ----
    // Each write carries the device's bytes of its register with only the
    // fields the operator typed taken from the controls.
    // The management port's write; none (after the "input" box, the edit
    // focused) when an address is not four octets.
    std::optional<QString> ManagementWrite();
    std::optional<QString> GigabitWrite();
    // The channel table and the enables, each when asked for; none when a
    // row of the table is refused (its edit focused after "isint" or
    // "input"). Every row is checked first.
    std::optional<QStringList> ChannelWrites(TRegisterImage* image = nullptr, bool table = true, bool withEnables = true);
    // ChannelWrites of what the device sent whole or the user typed, the
    // rest named in one box; an empty list when neither goes.
    std::optional<QStringList> SendableChannelWrites(TRegisterImage* image = nullptr);
    QString Read(int reg) const;

    // ---- handlers ----
    void Button1Click();
    void Button2Click();
    void ServiceIPExit(TIPEdit* edit);
    static void MaskEdit1KeyPress(QChar& key);
    bool PortExit(plat::TEdit* edit);
    // Run when a save's last completion came; clears IpChangePending.
    void AddressChangeFollowUp();

    // ---- items shown ----
    // The version into Label79 and the main window's panel; false, the
    // label as it was, when a byte has a hex letter.
    bool ShowVersion();
    void ShowManagementPort();
    void ShowGigabitPort();
    void ShowChannelTable();
    void ShowEnables();
    // Lamps and rates of the gateway's one status item; true when a ticked
    // channel reports an overflow.
    bool ShowGatewayStatus(int statusRegister);
    // The eight-channel QAM's lock item (1 green, else red) and overflow
    // item (1 red, else green).
    void ShowLocks();
    void ShowOverflows();
    static void SetLamp(plat::TShape* lamp, int state); // -1 button face, 0 red, 1 green

private:
    bool refuse(QWidget* edit, const char* key);
    // A register's data bytes as a write sends them: the device's, with the
    // fields the operator typed taken from the controls (`fromControls`).
    QString composed(int reg, const QString& fromControls) const;
    bool macAllowed(plat::TMaskEdit* edit);

    TBaseForm& m_window;
    int& m_outstanding;
};
