#pragma once
// The IP stream table of the all-in-one multiplexers: the IP-output
// multiplexer's output table (register 0x1042 in two halves of 64 entries,
// rates and overflow in 0x1044) and the IP-to-QAM unit's input table
// (0x1003, 64 entries a command, state and rates in 0x1004, with the
// device's IP stream search 0x1005/0x1011). One implementation: the rows,
// their fields and checks, add, modify, delete, save, read, refresh and the
// reply handlers; what the two tables do differently is their
// TIpTableRules.
#include "devmgr/core/RegisterImage.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>
#include <vector>

class QGroupBox;
class QWidget;
class TIPEdit;
class TRegisterFrame;
namespace plat {
class TButton;
class TComboBox;
class TEdit;
class TImageList;
class TListItem;
class TListView;
class TMaskEdit;
}

// One stream of a table, as an entry carries it.
struct TIpStreamEntry {
    int channelIndex = 0;
    bool on = false;
    std::array<uint8_t, 4> ip{};
    std::array<uint8_t, 6> mac{};
    int port = 0;
};

namespace ipstream {
// IpOutEntry, 14 bytes: channel index, on/off, IP, MAC, port.
QByteArray EncodeOutEntry(const TIpStreamEntry& e);
TIpStreamEntry DecodeOutEntry(QByteArrayView b);
// Channel index 0x80 or above, or all zero with the on/off byte zero.
bool OutEntryEmpty(QByteArrayView b);
// IpInEntry, 13 bytes: channel index, IP, port, MAC.
QByteArray EncodeInEntry(const TIpStreamEntry& e);
TIpStreamEntry DecodeInEntry(QByteArrayView b);
// Bytes 1-12 all zero (the channel byte is not looked at).
bool InEntryEmpty(QByteArrayView b);

QString IpText(const std::array<uint8_t, 4>& ip);
QString MacText(const std::array<uint8_t, 6>& mac);
// "0.00" of Mbit/s followed by "Mbps".
QString RateText(double mbps);
// The row's cells read back into an entry; nothing when a cell does not
// convert (an IP octet, a MAC group, the port).
std::optional<TIpStreamEntry> EntryOfCells(int channel, bool on, const QString& ip, const QString& mac,
                                           const QString& port);
} // namespace ipstream

struct TIpTableRules {
    // The output table: halves, the on/off list and its images (0 on, 1
    // off), a read that asks first, the multicast MAC from the address.
    bool outputTable = true;
    // Rows the table takes at most (add, take-over); the largest channel a
    // modify takes.
    std::function<int()> rowLimit;
    std::function<int()> channelLimit;
    // Save, read, refresh refuse also while this holds (a program search).
    std::function<bool()> searchRunning;
    // The rows changed: a row added (its channel, text of its nodes, image),
    // one modified (old channel), one removed (its channel); every change
    // of the row set.
    std::function<void(int channel, const QString& nodeText, int image)> rowAdded;
    std::function<void(int oldChannel, int newChannel, const QString& nodeText, int image)> rowModified;
    std::function<void(int channel)> rowRemoved;
    std::function<void()> rowsChanged;
    // The last half of a read-back arrived, or a row was modified or deleted:
    // pass-through rows of outputs without a row go.
    std::function<void()> staleRowsDropped;
    // A status item was shown (rows in list order).
    std::function<void()> statusShown;
};

class TIpStreamTable {
public:
    TIpStreamTable(TRegisterFrame& owner, TIpTableRules rules);

    TIpTableRules Rules;
    bool IpTableChanged = false;
    // What the rows hold of the device's table since they were last emptied,
    // item by item (a half, 64 slots), and the slots the operator set.
    TItemList RowsRead{64};

    // ---- controls, made by Create ----
    plat::TListView* RzListView1 = nullptr;
    plat::TComboBox* ComboBox16 = nullptr; // on/off (output table)
    plat::TEdit* Edit50 = nullptr;         // channel
    TIPEdit* IPEdit8 = nullptr;
    plat::TEdit* Edit44 = nullptr;         // port
    plat::TMaskEdit* MaskEdit3 = nullptr;
    plat::TButton* AddButton = nullptr;
    plat::TButton* ModifyButton = nullptr;
    plat::TButton* DeleteButton = nullptr;
    plat::TButton* SaveButton = nullptr;
    plat::TButton* ReadButton = nullptr;
    plat::TButton* RefreshButton = nullptr;
    QGroupBox* Fields = nullptr;

    // The list and a group of fields and buttons on `page`, the buttons named
    // as the window names them and running the window's handlers (add,
    // modify, delete, save, read, refresh).
    using TButtonSpec = std::pair<const char*, std::function<void()>>;
    void Create(QWidget* page, QWidget* listParent, const std::array<TButtonSpec, 6>& buttons);

    // ---- field checks (the windows' handlers call them) ----
    void Edit50Exit();
    void Edit44Exit();
    void MaskEdit3KeyPress(QChar& key);
    // What the number fields' key filters of the windows run: digits and
    // backspace; Enter runs the field's exit.
    static void DigitKeyPress(plat::TEdit* edit, QChar& key);
    void IPEdit8Exit();
    void RzListView1Change(plat::TListItem* item);

    // ---- operations ----
    void Add();
    void Modify();
    void Delete();
    void Save();
    void Read();
    // A read of the output table starts (the page's or the window's).
    void ReadStarts();
    void Refresh();
    // The set commands of the rows, of these halves only; nothing (after the
    // error box) when a cell does not convert.
    std::optional<QStringList> Pack(const std::vector<int>& halves = {0, 1});
    // The halves a write may send, the rest named in one box: each that
    // came whole since the table was emptied, or whose every slot the
    // operator set. The input table's items carry no half: both go when
    // every item came whole or every slot was typed, else neither.
    std::vector<int> SendableHalves();
    // One table item (0x1042 or 0x1003) merged; one status item shown.
    void ShowTable(const QByteArray& data);
    void ShowStatus(const QByteArray& data, const QByteArray& streamStatus);
    // Rows of the input table in channel order (each position swaps once).
    void SortIpInRows();
    // A row for the channel with these cells; the list's new row.
    plat::TListItem* AppendRow(int channel, int image, const QString& ip, const QString& port, const QString& mac);
    // Every row with its nodes and tables.
    void RemoveAllRows();
    // The operator added, changed or removed the rows of these channels
    // (or took one over).
    void RowsEdited(std::initializer_list<int> channels);

    int RowChannel(plat::TListItem* item) const;
    plat::TListItem* RowOfChannel(int channel) const;
    // "5 239.1.2.3:3000->01-00-5E-01-02-03".
    static QString NodeText(plat::TListItem* item);
    static bool SameStream(plat::TListItem* row, const QString& ip, const QString& port, const QString& mac);
    // The row whose IP, port and MAC equal these, other than `except`.
    plat::TListItem* DuplicateRow(const QString& ip, const QString& port, const QString& mac,
                                  plat::TListItem* except = nullptr) const;
    // The smallest channel from 1 that no row has, up to `limit`; 0 when none.
    int FreeChannel(int limit) const;

private:
    int TableRegister() const;
    // The refusal of save and refresh: outstanding commands or a search.
    bool Busy();
    void SetCell(plat::TListItem* item, int cell, const QString& text);
    std::optional<int> FieldChannel();

    TRegisterFrame& m_owner;
    // The input table's items of the running read so far (they carry no index).
    int m_itemsTaken = 0;
    // The output table's slots of each half as the device last sent it
    // whole (empty when it did not come whole since the rows were emptied):
    // a save lays the slots the operator set on them.
    std::array<QByteArray, 2> m_deviceSlots;
};
