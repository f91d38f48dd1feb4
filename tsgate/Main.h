#pragma once
// The IP output window: edits its own copy of an encoder's IP output block
// (board network settings, standard, protocol, six outputs with their PIDs)
// as the user leaves each field, and tells the host when "Send" is clicked.
// It never talks to a device.
#include "common/IPEdit.h"
#include "platform/CheckTree.h"
#include "platform/Controls.h"
#include "platform/MaskEdit.h"
#include "platform/Translator.h"
#include "tsgate/IpOutputBlock.h"

#include <QGroupBox>
#include <QLabel>
#include <QWidget>

#include <exception>

class TTS_Main : public QWidget {
public:
    explicit TTS_Main(QWidget* parent = nullptr);
    ~TTS_Main() override;

    // Left: the board's own settings.
    QGroupBox* GroupBox5;
    QLabel *Label3, *Label37, *Label36, *Label40, *Label7, *Label4;
    TIPEdit *IPEdit1, *IPEdit3, *IPEdit4;
    plat::TMaskEdit* MaskEdit2;
    plat::TComboBox *ComboBox3, *ComboBox2;
    plat::TButton* Button3;
    // Right: the page of the standard (tabs hidden).
    plat::TPageControl* PageControl1;
    QWidget *TabSheet2, *TabSheet1;
    // DTV page.
    QLabel *Label34, *Label6, *Label5;
    TIPEdit* IPEdit5;
    plat::TEdit* Edit2;
    plat::TMaskEdit* MaskEdit3;
    // IPTV page.
    QGroupBox *GroupBox1, *GroupBox3, *GroupBox4, *GroupBox2;
    QLabel *Label1, *Label8, *Label2, *Label35, *Label39, *Label38, *Label9;
    plat::TControl<QLabel>* Label10;
    plat::TTreeView* SelectList;
    plat::TCheckBox* CheckBox1;
    TIPEdit* IPEdit2;
    plat::TMaskEdit* MaskEdit1;
    plat::TEdit *Edit30, *Edit1;
    plat::TTreeView* PIDList;
    plat::TButton *Button1, *Button2, *Button4;
    plat::TCheckTree* ChanelList;

    plat::Translator siLang_TS_Main{1};

    // State besides the controls.
    int Key = 0;
    bool Loaded = false;
    tsgate::IpOutputBlock Block;
    std::vector<QStringList> ProgramPids; // one per ChanelList entry

    // 1 Chinese, anything else English.
    void SetLanguage(int language);

    // Operations the library calls.
    void FillOutputList(int count);
    void ReloadFromBlock();
    void LoadProgramList(const QStringList& lines, bool clear);
    void UpdateProgramChecks();

    // Handlers.
    void Button3Click();
    void IPEdit1Exit(TIPEdit* edit);
    void MaskEdit2Exit(plat::TMaskEdit* edit);
    void Edit30Exit(plat::TEdit* edit);
    void Edit1KeyPress(QChar& key);
    void Edit2KeyPress(QChar& key);
    void Edit30KeyPress(QChar& key);
    void MaskEdit1KeyPress(QChar& key);
    void SelectListChanging(plat::TTreeNode* node, bool& allowChange);
    void SelectListChange(plat::TTreeNode* node);
    void CheckBox1Click();
    void ComboBox2Change();
    void ComboBox3Change();
    void Button1Click();
    void Button2Click();
    void Button4Click();
    void PIDListChange(plat::TTreeNode* node);
    // After an entry went into or out of PIDList: the count label.
    void PIDListAddition();
    void PIDListDeletion();
    void ChanelListStateChange(plat::TTreeNode* node);
    void Label10DblClick();
    void AppException(std::exception_ptr error);

    // The selected output, -1 when none.
    int SelectedOutput() const;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void CreateControls();
    void BindTexts();
    void BindHandlers();
    void ShowOutput(int output);
    void ShowOpen();
    void CommitAll();
    void ShowPidCount();
    void InsertPidEntry(int index, const QString& text);
    void RemovePidEntry(const QString& text);
    bool CheckProgram(int program);
    void UncheckProgram(int program);
    void ShowError(const QString& key);

    bool m_loadingOpen = false;
};
