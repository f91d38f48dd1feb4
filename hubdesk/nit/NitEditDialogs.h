#pragma once
// The "NIT Edit" dialogs of a transport stream entry: TForm8 (two-output
// multiplexer page) and TForm12 (demodulator pages). The main window fills
// them for a cable or satellite stream; "OK" checks the entry, stores it in
// the [system] NIT keys of its output and refreshes the page that opened it.
#include "hubdesk/PageServices.h"
#include "hubdesk/DialogForm.h"
#include "platform/Controls.h"

#include <QStringList>

#include <functional>

class QLabel;
class TMyIniFile;

namespace nitedit {

// The section of the shared NIT keys.
inline const QString SystemSection = QStringLiteral("system");

// What a page shows of the [system] NIT keys: its network id and name, its
// cable and satellite lists, the output (1 or 2) whose keys it edits.
struct NitEditTarget {
    plat::TEdit* netId = nullptr;
    plat::TEdit* netName = nullptr;
    plat::TListView* qam = nullptr;
    plat::TListView* qpsk = nullptr;
    int output = 1;
};

// The five keys of a family ("qam" or "qpsk") of an output, in row order:
// ts_id, net_id, rf, symbol_rate, parameter.
QStringList EntryKeys(const QString& family, int output);
// The twenty entry keys of both families and outputs.
QStringList AllEntryKeys();
// The modulation and polarisation names of the dialog's list.
const QStringList& CableModes();
const QStringList& SatelliteModes(bool chinese);

// 1-based position of the n-th separator; of the last one when there are
// fewer; 0 when there is none or n < 1.
int findPostion(const QString& text, QChar separator, int n);
// Item n of a ","-ended list replaced by the value; on a list of n - 1
// items the value is appended as item n.
QString EditNit(const QString& list, const QString& value, int n);

// The page's lists emptied and refilled from the keys of the output: as
// many rows as the ts_id key has ","; row k the k-th items.
void RefillNitLists(TMyIniFile& ini, const NitEditTarget& page);
// The page's network id and name from [system] ("1" and "DTV" when missing).
void ReloadNetworkEdits(TMyIniFile& ini, const NitEditTarget& page);

// Entry k (from 1) of the page's cable or satellite family out of the five
// keys of its output, with the page's network id and name written first,
// all in one write; the network edits then reloaded from [system].
void DeleteEntry(const QString& settingsPath, const NitEditTarget& page, bool cable, int k);

// Bytes of the NIT section the two-output multiplexer builds for a network
// name of that many bytes and that many entries; and the refusal, in both
// languages, of one above 1024 bytes (empty when it fits).
int NitSectionBytes(int nameBytes, int entries);
QStringList NitOverlongMessage(int bytes);

} // namespace nitedit

class TNitEditForm : public TDialogForm {
public:
    // tableChinese: the Chinese captions of the fields and of the
    // satellite list's label, as the dialog's own table gives them.
    struct Captions {
        QStringList fields; // stream id, network id, frequency, symbol rate, mode
        QString satellite;
    };
    TNitEditForm(const PageServices& frm, const QString& name, const Captions& chinese);

    // Fills the boxes for a cable (false) or satellite (true) stream of the
    // network id given.
    void Prepare(bool satellite, const QString& networkId);
    // Fills the boxes from a page's row: caption and four sub-items; the
    // mode chosen by its name, else left as it was.
    void FillFromRow(const plat::TListItem* row);
    // A cable entry: the label names the QAM list.
    bool Cable() const;

    // "OK": checks and stores the entry (Mode 1 add, 2 edit), refreshes
    // the page and closes; a refusal leaves the dialog open.
    void Button1Click();
    void Button2Click() { close(); }
    // Closing frees the dialog; its launcher's OnClose makes the main window
    // usable again.
    void FormClose();

    int Mode = 1;
    // The page the dialog serves, asked for when "OK" stores.
    std::function<nitedit::NitEditTarget()> PageTarget;

    plat::TEdit* Edit1 = nullptr;         // transport_stream_id
    plat::TEdit* Edit2 = nullptr;         // original_network_id
    plat::TEdit* Edit3 = nullptr;         // frequency
    plat::TEdit* Edit4 = nullptr;         // symbol rate
    plat::TComboBox* ComboBox1 = nullptr; // modulation or polarisation
    QLabel* Label5 = nullptr;             // what ComboBox1 lists
    QLabel* Label6 = nullptr;             // the frequency's unit
    plat::TButton* Button1 = nullptr;     // "OK"
    plat::TButton* Button2 = nullptr;     // "Cancel"

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    // The plain English box of the dialog's refusals.
    void Refuse(const QString& text);
    PageServices frm;
};

class TForm8 : public TNitEditForm {
public:
    explicit TForm8(const PageServices& frm);
};

class TForm12 : public TNitEditForm {
public:
    explicit TForm12(const PageServices& frm);
    // 1 the six-channel demodulator's page, 2 the seven-in-one's.
    int PageVariant = 1;
};
