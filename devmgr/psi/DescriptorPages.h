#pragma once
// The descriptor pages that every PSI editor shows for a selected descriptor
// (network name, any other descriptor, TS id, the three delivery systems,
// service list, logical channels, CA descriptor), with their item lists.
// Each page owns its controls and shows a descriptor; the editor that hosts
// it names the controls as it likes, hooks their events and commits.
#include "sectora/PsiRecords.h"
#include "platform/Controls.h"
#include "platform/Translator.h"
#include "platform/TreeView.h"

#include <QStringList>
#include <functional>
#include <QWidget>

class QGridLayout;

namespace psi {

// Item lists of the pages' combo boxes, index = the field's value.
const QStringList& FecOuterItems();
const QStringList& CableModulationItems();
const QStringList& FecInnerItems();
const QStringList& PolarizationItems();
const QStringList& SatelliteModulationItems();
const QStringList& WestEastItems();
const QStringList& BandwidthItems();
const QStringList& ConstellationItems();
const QStringList& HierarchyItems();
const QStringList& CodeRateItems();
const QStringList& GuardIntervalItems();
const QStringList& TransmissionModeItems();
const QStringList& OtherFrequencyItems();
const QStringList& VisibleFlagItems();
// "0x01=digital television service ", ...: the 23 named service types.
const QStringList& NamedServiceTypeItems();
// "00=unknow ", "01=digital television service ", ...: one item per code
// 0x00..0x11 and 0x16..0xFF.
const QStringList& ServiceTypeCodeItems();
// "00=unknow " .. "FF=unknow": one item per code, index = code.
const QStringList& EveryServiceTypeCodeItems();
// The item of ServiceTypeCodeItems for a code; a code without an item
// (0x12..0x15) reads "12=unknow", so the two digits stay readable.
QString ServiceTypeCodeText(int serviceType);
// A line of the service list: the id padded to 5 digits, "--->", the type's item.
QString ServiceListLine(int serviceId, int serviceType);
// The index of the item whose code (the hex digits after `prefix` up to
// "=") equals code; -1 when none.
int ItemIndexByCode(const QStringList& items, int code, const QString& prefix = {});

// Which characters an edit of a PSI editor lets through (and backspace);
// every other key is dropped. Enter runs `onEnter` when one is given and is
// dropped either way.
enum class TKeyFilter { Hex, Digits, DigitsDot, DigitsMinus };
// The filter on one typed key: a key it does not let through becomes null;
// true for Enter, which it leaves as it is.
bool IsEnterKey(QChar& key, TKeyFilter keys);
void FilterKeys(plat::TEdit* edit, TKeyFilter keys, std::function<void()> onEnter = {});
// The filter on one typed key, for the key handlers that run the field's
// own exit handler on Enter (the Enter itself is dropped).
void EnterRunsExit(plat::TEdit* edit, QChar& key, TKeyFilter keys);
// FilterKeys, and the same commit when the field is left.
void CommitOnExit(plat::TEdit* edit, TKeyFilter keys, std::function<void()> commit);

// Labelled rows on a page's grid: caption, control, an optional "( HEX )"
// after it. Serves the descriptor pages and the editors' own pages.
class TPageRows {
public:
    explicit TPageRows(QWidget* page);
    QLabel* label(const QString& caption, int column = 0);
    plat::TEdit* edit(const QString& caption, int maxLength, const QString& hint = {}, bool hex = false);
    plat::TComboBox* combo(const QString& caption, const QStringList& items);
    // The rest of the page stays empty below the rows.
    void finish();

    QWidget* page;
    QGridLayout* grid;
    int row = 0;
    // The "( HEX )" beside the last hex edit.
    QLabel* lastHexLabel = nullptr;
};

class TDescriptorPage : public QWidget {
public:
    TDescriptorPage(plat::Translator& texts, QWidget* parent = nullptr);

    // Enables the controls the user may change on this page (those of an
    // output channel) or disables them (an input's read-only view).
    virtual void SetEditable(bool on) = 0;

protected:
    plat::TButton* addButton(const QString& key, int column);

    plat::Translator& m_texts;
    TPageRows m_rows{this};
};

class TNetworkNamePage : public TDescriptorPage {
public:
    explicit TNetworkNamePage(plat::Translator& texts, QWidget* parent = nullptr);
    plat::TEdit* NameEdit; // 40 characters
    void Show(const TDescriptorInfo* d);
    void SetEditable(bool on) override;
};

// Any descriptor without a page of its own: tag and payload as hex.
class TUserDescriptorPage : public TDescriptorPage {
public:
    explicit TUserDescriptorPage(plat::Translator& texts, QWidget* parent = nullptr);
    plat::TEdit* TagEdit;  // 2 hex digits
    plat::TEdit* DataEdit; // 512 hex digits
    void Show(const TDescriptorInfo* d);
    void SetEditable(bool on) override;
};

class TTsIdPage : public TDescriptorPage {
public:
    explicit TTsIdPage(plat::Translator& texts, QWidget* parent = nullptr);
    plat::TEdit* TsIdEdit;
    plat::TEdit* OriginalNetworkIdEdit;
    void Show(int transportStreamId, int originalNetworkId);
    void SetEditable(bool on) override;
    // For an editor that reads and shows the transport_stream_id in decimal.
    void ShowTsIdInDecimal();

private:
    QLabel* m_tsIdHexLabel = nullptr;
};

class TCableDeliveryPage : public TDescriptorPage {
public:
    explicit TCableDeliveryPage(plat::Translator& texts, QWidget* parent = nullptr);
    plat::TEdit* FrequencyEdit;
    plat::TComboBox* FecOuterCombo;
    plat::TComboBox* ModulationCombo;
    plat::TEdit* SymbolRateEdit;
    plat::TComboBox* FecInnerCombo;
    void Show(const TDescriptorInfo* d);
    void SetEditable(bool on) override;
    // Its number fields run commit on exit and Enter, its combos on change.
    void HookCommit(const std::function<void()>& commit);
};

class TSatelliteDeliveryPage : public TDescriptorPage {
public:
    explicit TSatelliteDeliveryPage(plat::Translator& texts, QWidget* parent = nullptr);
    plat::TEdit* FrequencyEdit;
    plat::TEdit* OrbitalPositionEdit;
    plat::TComboBox* WestEastCombo;
    plat::TComboBox* PolarizationCombo;
    plat::TComboBox* ModulationCombo;
    plat::TEdit* SymbolRateEdit;
    plat::TComboBox* FecInnerCombo;
    void Show(const TDescriptorInfo* d);
    void SetEditable(bool on) override;
    // Its number fields run commit on exit and Enter, its combos on change.
    void HookCommit(const std::function<void()>& commit);
};

class TTerrestrialDeliveryPage : public TDescriptorPage {
public:
    explicit TTerrestrialDeliveryPage(plat::Translator& texts, QWidget* parent = nullptr);
    plat::TEdit* CentreFrequencyEdit;
    plat::TComboBox* BandwidthCombo;
    plat::TComboBox* ConstellationCombo;
    plat::TComboBox* HierarchyCombo;
    plat::TComboBox* CodeRateHpCombo;
    plat::TComboBox* CodeRateLpCombo;
    plat::TComboBox* GuardIntervalCombo;
    plat::TComboBox* TransmissionModeCombo;
    plat::TComboBox* OtherFrequencyCombo;
    void Show(const TDescriptorInfo* d);
    void SetEditable(bool on) override;
    // Its number fields run commit on exit and Enter, its combos on change.
    void HookCommit(const std::function<void()>& commit);
};

class TServiceListPage : public TDescriptorPage {
public:
    explicit TServiceListPage(plat::Translator& texts, QWidget* parent = nullptr);
    plat::TTreeView* ServiceList; // one line a service, image 4
    plat::TEdit* ServiceIdEdit;
    plat::TComboBox* ServiceTypeCombo;
    plat::TButton* AddButton;
    plat::TButton* DelButton;
    // A service id that is a number out of 0..65535 leaves the focus where
    // it is (on Add); else the id edit takes it, as for a text that is no number.
    bool OutOfRangeKeepsFocus = false;
    // After a delete the first remaining line becomes selected.
    bool DeleteSelectsFirst = false;
    // The lines of the descriptor; then the fields ready for a new entry.
    void Show(const TDescriptorInfo* d);
    void SetEditable(bool on) override;
    QStringList Lines() const;
};

class TLogicalChannelPage : public TDescriptorPage {
public:
    explicit TLogicalChannelPage(plat::Translator& texts, QWidget* parent = nullptr);
    plat::TListView* ChannelList;
    plat::TEdit* ServiceIdEdit;
    plat::TComboBox* VisibleCombo;
    plat::TEdit* NumberEdit;
    plat::TButton* AddButton;
    plat::TButton* DelButton;
    void Show(const TDescriptorInfo* d);
    void SetEditable(bool on) override;
    // Service ids and numbers read as the integer check reads them: decimal
    // or "$" hex (else decimal digits only).
    bool NumbersTakeHexForm = false;
};

class TCaDescriptorPage : public TDescriptorPage {
public:
    explicit TCaDescriptorPage(plat::Translator& texts, QWidget* parent = nullptr);
    plat::TEdit* SystemIdEdit;
    plat::TEdit* PidEdit;
    plat::TEdit* PrivateDataEdit;
    void Show(const TDescriptorInfo* d);
    void SetEditable(bool on) override;
};

} // namespace psi
