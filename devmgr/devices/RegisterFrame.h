#pragma once
// The frame of the three all-in-one multiplexer windows (the IP-output
// multiplexer, the scrambling multiplexer and the IP-to-QAM unit): the
// base's convention with the counters OutstandingCount and PollSkipCount,
// the register image with fill 0 by default, the configuration read and the
// write built as a whole plan, the completion cases when the count returns
// to 0, the connection reactions, the management network group, the version
// label and the address take-over. What the windows do differently is their
// TRegisterFrameRules and the steps of their write plan.
#include "devmgr/core/Base_Form.h"
#include "devmgr/devices/SlotFit.h"

#include <array>
#include <functional>
#include <vector>

class QGroupBox;
class TIPEdit;

// When the count returns to 0 the first case whose test holds runs.
struct TCompletionCase {
    std::function<bool()> applies;
    std::function<void()> run;
};

// A write built whole before anything is queued.
struct TWritePlan {
    QStringList commands;
    // What changes in the window once the plan stands (flags cleared,
    // versions raised); a refused plan changes nothing.
    std::vector<std::function<void()>> commits;
    // What a step changed at once for the steps after it (the version
    // the sections are built with), put back, last first, when a later
    // step refuses.
    std::vector<std::function<void()>> undo;
};
// One step of a write: adds its commands and commits to the plan; false,
// after its own message, refuses the whole write.
using TWriteStep = std::function<bool(TWritePlan&)>;

struct TRegisterFrameRules {
    // ReadConfig's gets, counted, queued after beforeRead; none: ReadConfig
    // reads nothing.
    QStringList readGets;
    std::function<void()> beforeRead;
    // Every operation is refused with "havecmd" while this holds (by
    // default: while commands are outstanding); the writes of the network
    // pages also while writeBusy holds.
    std::function<bool()> busy;
    std::function<bool()> writeBusy;
    // When set, the management network's read and write are refused while
    // this holds, in place of busy and writeBusy.
    std::function<bool()> managementBusy;
    // The count returned to 0: beforeCases, then the first case that
    // applies; when none does, "saveok", afterSave and the address take-over.
    std::function<void()> beforeCases;
    std::vector<TCompletionCase> completionCases;
    std::function<void()> afterSave;
    // A write past the busy test, before its steps (whether they refuse or
    // not); a write plan was queued.
    std::function<void()> beforeWrite;
    std::function<void()> writeQueued;
    // Connection reactions: the pages hidden while disconnected; the version
    // and identity reads after a log-in once the window was shown; the
    // window's own steps.
    bool pagesHiddenWhileDisconnected = false;
    bool identityReadsAtLogin = false;
    std::function<void()> loggedIn;
    std::function<void()> disconnected;
};

class TRegisterFrame : public TBaseForm {
    Q_OBJECT
public:
    explicit TRegisterFrame(QWidget* parent = nullptr);

    int OutstandingCount = 0;
    int PollSkipCount = 0;
    // The input pages' program reads and searches (the IP-output and the
    // scrambling multiplexer).
    bool SearchRunning = false;
    bool ReadAllRunning = false;
    int SearchAllIndex = -1;
    // The management network was written: the device's address may have
    // to be taken over once the write completes.
    bool NetworkChangePending = false;
    // The address that write gave the device.
    QString WrittenAddress;

    TRegisterFrameRules FrameRules;
    // The write's steps, in order; later pages plug their builders in here.
    std::vector<TWriteStep> WriteSteps;

    // Made at the first show.
    plat::TPageControl* PageControl1 = nullptr;
    // The management network group (not in the IP-to-QAM window).
    QGroupBox* GroupBox11 = nullptr;
    TIPEdit* ServiceIP = nullptr;
    TIPEdit* IPEdit3 = nullptr; // subnet mask
    TIPEdit* IPEdit1 = nullptr; // gateway

    void ReadConfig() override;
    void WriteConfig() override;
    void HandleDeviceMessage(TMessage& message) override;

    // True after the "havecmd" box when the window refuses an operation.
    bool Busy();
    bool WriteBusy();
    bool ManagementBusy(bool write);
    // Counted commands of an operation started while idle.
    void QueueCounted(const QStringList& commands);
    // The log line of the window's text of `key`.
    void LogKey(const char* key);
    // The window's device is the one selected in the device tree.
    bool SelectedInTree() const;

    // ---- steps the input pages fill ----
    virtual void ReadNextInput(int input);
    virtual void EnableSearchControls(bool enable);

    // ---- management network, version, identity ----
    void ReadManagementNetwork();
    void WriteManagementNetwork();
    void ShowManagementNetwork();
    // "HW:a.b.c   SW:d.e" from 0xFFF0, then into the main window's panel.
    void ShowVersion();
    void CheckIdentityItem();

protected:
    // What an output channel's 49 slots left out over an upload's plan (a
    // section of more packets than a slot code holds, the entries named in
    // `noRoom` for want of slots), as the lines of the upload's one box
    // naming the channel (1-based).
    QStringList SlotsLeftOutTexts(const TSlotsLeftOut& left, const QStringList& noRoom, int channelNumber);
    // One box naming the remap pairs ("input:in->out") an output channel's
    // 256-entry map could not take.
    void TellPidMapLeftOut(int channelNumber, const QStringList& leftOut);
    void TellPidMapLeftOut(const QString& channels, const QStringList& leftOut);
    static QString PidPairText(int inputNumber, int inputPid, int outputPid);
    // Rows of the register image; what a short item does not carry is 0
    // unless the row gives a fill of its own.
    void AddRows(std::vector<TRegisterImage::Row> rows);
    // Kept-only rows of one size, whole at it.
    void AddKeptRows(std::initializer_list<int> ids, int dataBytes);
    // 0xFFF0, 0xFFF2 and 0xFFF5; the identity checked or only kept.
    void AddNetworkRows(bool checkIdentity);
    // The case that ends the configuration read: "readok", then the
    // program read of the inputs.
    TCompletionCase ConfigurationReadCase();
    // The configuration read's registers did not all come whole: the
    // chained reads behind it do not end it as complete.
    bool ConfigurationReadFailed = false;

    // Captioned rows (label text key, control) and a row of buttons under
    // them, on `parent`.
    void AddFormRows(QWidget* parent, std::initializer_list<std::pair<const char*, QWidget*>> rows,
                 std::initializer_list<QWidget*> buttons = {});
    // Addresses of a register's data into edits (edit, data byte).
    void ShowAddresses(int id, std::initializer_list<std::pair<TIPEdit*, int>> edits);
    // The edits' addresses as hex, one after the other; nothing when one is
    // refused (AddressHex).
    std::optional<QString> AddressesHex(std::initializer_list<TIPEdit*> edits);
    // The management group with its read and save buttons, each running
    // the window's own click handler.
    QGroupBox* CreateManagementGroup(QWidget* parent, const QString& readName, plat::TButton*& read,
                                     std::function<void()> onRead, const QString& saveName, plat::TButton*& save,
                                     std::function<void()> onSave);
    // Four data bytes of a register from `at` as a dotted address.
    QString AddressAt(int id, int at) const;

    void DeviceLoggedInDone() override;
    void DeviceDisconnectedDone() override;

private:
    void CountDone();
    // The "havecmd" box when busy or while the address is being followed.
    bool RefuseWhen(bool busy);
};
