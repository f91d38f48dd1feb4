#pragma once
// Device window: Single QAM modulator (modulator, model 1). Two hardware
// kinds, told apart by item 0x03FF: the standard kind (parameters, the input
// tree with its program read, NIT replacement and PID filter) and the
// second kind (one page of parameters written as item 0x03FF).
//
// QAM_One.cpp: the frame, the parameters of both kinds, the item rows;
// QAM_OneProgramRead.cpp: the input's programs read table by table;
// QAM_OneNitReplacement.cpp: the PSI memory with the replacement NIT and
// the PID filter.
#include "devmgr/core/Base_Form.h"
#include "devmgr/core/ReadBackArea.h"

#include <array>
#include <cstdint>

class QGroupBox;
class QLabel;
class TForm_NIT;
namespace plat {
class TCheckTree;
class TListView;
class TShape;
}

class TFormQAM_One : public TBaseForm {
    Q_OBJECT
public:
    // FormCreate.
    explicit TFormQAM_One(QWidget* parent = nullptr);
    ~TFormQAM_One() override;

    int OutstandingCount = 0;
    int PollReplyCount = 0;
    bool SecondSheetMode = false;

    // ---- the program read ----
    bool ProgramReadRunning = false;
    int ProgramReadFailures = 0;
    // The 10 data bytes of the capture request; byte 0 its sequence number.
    std::array<uint8_t, 10> SectionRequest{};
    int PmtReadCount = 0;
    int PmtTotal = 0;
    int32_t SectionVersion = 0;
    int32_t PatTransportStreamId = 0;
    // The tables last parsed, owned by the window.
    TPatInfo* PatList = nullptr;
    TSdtInfo* SdtRecord = nullptr;
    TCatInfo* CatList = nullptr;
    TNitInfo* NitRecord = nullptr;
    PPMT_INFOS PmtRecords;

    // ---- the PSI memory ----
    static constexpr int kPsiBlockSize = 1316;
    static constexpr int kPsiBlocks = 7;
    int PsiBlockCount = 0;
    // Block b at 1316 × b: the 49 packets of the device's PSI memory.
    std::array<uint8_t, 9212> PsiReadBuffer{};
    // The blocks as they come: the buffer takes them only once all seven
    // came whole; else the read fails and the NIT tree stays as it was.
    TReadBackArea PsiBlocks{*this,
                            {QStringLiteral("0x8010 PSI memory blocks"), kPsiBlockSize, kPsiBlocks},
                            [this](int, QByteArrayView blocks) { LoadPsiMemory(blocks); },
                            {}};

    // ---- controls ----
    plat::TPageControl* PageControl1 = nullptr;
    QWidget* TabSheet1 = nullptr; // standard kind
    QWidget* TabSheet4 = nullptr; // second kind
    QWidget* TabSheet2 = nullptr; // NIT replacement
    QWidget* TabSheet3 = nullptr; // PID filter

    QWidget* Panel2 = nullptr;
    plat::TCheckTree* IN_TS_TreeView = nullptr;
    QLabel* Label103 = nullptr; // hidden: the word before a program number
    plat::TButton* Button8 = nullptr;
    plat::TEdit* Edit3 = nullptr; // MHz
    plat::TComboBox* ComboBox1 = nullptr; // kHz in steps of 125
    plat::TComboBox* ComboBox2 = nullptr; // constellation
    plat::TEdit* Edit1 = nullptr;         // symbol rate
    plat::TScrollBar* ScrollBar1 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label16 = nullptr; // input rate
    QLabel* Label17 = nullptr; // output rate
    plat::TShape* Shape2 = nullptr; // lock
    plat::TShape* Shape1 = nullptr; // overflow
    plat::TButton* Button4 = nullptr;
    plat::TButton* Button3 = nullptr;
    plat::TComboBox* ComboBox3 = nullptr;
    plat::TComboBox* ComboBox4 = nullptr;
    plat::TComboBox* ComboBox5 = nullptr;

    plat::TComboBox* ComboBox6 = nullptr;
    plat::TScrollBar* ScrollBar3 = nullptr;
    QLabel* Label25 = nullptr;
    plat::TScrollBar* ScrollBar2 = nullptr;
    QLabel* Label23 = nullptr;
    plat::TComboBox* ComboBox7 = nullptr;
    plat::TEdit* Edit4 = nullptr;
    plat::TEdit* Edit2 = nullptr;
    QLabel* Label18 = nullptr;
    plat::TButton* Button2 = nullptr;
    plat::TButton* Button5 = nullptr;

    TForm_NIT* NitEditor = nullptr;

    plat::TListView* ListView1 = nullptr;
    QGroupBox* GroupBox21 = nullptr;
    plat::TEdit* Edit14 = nullptr;
    plat::TButton* PIDADD = nullptr;
    plat::TButton* PIDDELL = nullptr;

    // ---- operations ----
    void ReadConfig() override;
    void WriteConfig() override;
    void HandleDeviceMessage(TMessage& message) override;

    void Button4Click();
    void Button2Click();
    void Button5Click();
    void Edit3KeyPress(plat::TEdit* edit, QChar& key);
    void Edit2KeyPress(QChar& key) { Edit3KeyPress(Edit2, key); }
    void Edit4KeyPress(QChar& key) { Edit3KeyPress(Edit4, key); }
    // A page change asks nothing of the device.
    void PageControl1Change() {}
    bool Edit3Exit();
    bool Edit1Exit();
    bool Edit2Exit();
    bool Edit4Exit();
    void ScrollBar1Change();
    void ScrollBar2Change();
    void ScrollBar3Change();

    // The program read.
    void Button8Click();
    void RequestPat();
    void RequestSdt();
    void RequestCat();
    void RequestNit();
    void RequestPmts();
    void ProgramReadStatus();
    void ParseProgramSection();
    plat::TTreeNode* InputRoot(int n) const;
    void ShowPatTree(int root);
    void ShowSdtTree(int root);
    void ShowCatTree(int root);
    void ShowNitTree(int root);
    void ShowPmtTree(const TPmtInfo* pmt, int root);

    // The NIT replacement and the PID filter.
    // The switch and the PID filter table go only when asked: one the
    // device did not send whole and the user did not change stays out.
    void QueueNitReplacement(bool withSwitch, bool withPidFilter, bool withPsiMemory);
    void ReadNitReplacement();
    void ShowNitReplacement();
    void CollectPsiBlock();
    void ShowPidFilter();
    void Edit14KeyPress(QChar& key);
    void PIDADDClick();
    void PIDDELLClick();
    // Entries [from, to) of the PID filter table were set by the user.
    void MarkPidEntriesTyped(int from, int to);
    // PIDs the table holds: 256 entries, one of them 0x0010 with the switch on.
    int PidListCapacity() const;

protected:
    void CreateContent() override;
    // The first show reads the device.
    void FormShow() override;
    void DeviceLoggedInDone() override;
    void DeviceDisconnectedDone() override;
    // A capture request is answered by the device's status item.
    std::vector<int> AskedItems(const QString& command) const override;

private:
    // The PSI memory's seven blocks, all come whole: the NIT among them
    // into the editor.
    void LoadPsiMemory(QByteArrayView blocks);
    // The PSI memory may be written: it came whole in its last read (a NIT
    // changed in the editor says nothing of the blocks that never came).
    bool PsiMemorySendable();
    // Busy rule: "havecmd" while commands are outstanding or the program
    // read runs.
    bool Busy();
    // With the low..high check of the trimmed text, "isint" on failure.
    bool CheckRange(const QString& text, int low, int high);
    // The number of an edit that passed CheckRange, read the same way.
    static quint64 EditValue(const plat::TEdit* edit);
    // A refused edit: its default text back, focused, all selected.
    void ResetEdit(plat::TEdit* edit, const QString& text);
    // CheckRange of the edit's text; a refused one is reset.
    bool CheckEdit(plat::TEdit* edit, int low, int high, const char* defaultText);
    // The second kind's block as the controls show it, and its write of the
    // block as a write sends it (the device's bytes but what was typed).
    QByteArray SecondKindBytes() const;
    QString SecondKindWrite();
    // The first kind's parameter register as the controls show it.
    QByteArray ParameterBytes(int id) const;
    void CreateParameterSheet();
    void CreateSecondSheet();
    void CreatePidSheet();

    void KindSwitch();
    void ShowKind();
    void ShowFrequency();
    void ShowConstellation();
    void ShowSymbolRate();
    void ShowAttenuation();
    void ShowInputRate();
    void ShowOutputRate();
    void ShowOutputRateOnTile();
    void ShowAlarms();
    void ShowAlarmsOnTile();
    void ShowVersion();
    void CheckDeviceModel();
    void ShowSecondSheet();

    // A capture request with bytes 1..9 as given, its sequence number
    // advanced; `slow` adds the resend time.
    QString NextCaptureRequest(std::array<uint8_t, 9> bytes, bool slow);
    void QueueCaptureRequest(const std::array<uint8_t, 9>& bytes, const char* table, bool slow);
    static QString CaptureRead(int sequence);
    // Drops the queued request and read of the PMT of this program.
    void DropQueuedPmtRead(int programNumber);
    // The table asked for last was not read: "ReadNo" and the next table,
    // or the read ends.
    void TableNotRead();
    void FreeTables();
};
