#pragma once
// The scrambler's access-criteria table: the list dialog (rows of number,
// AC index and AC value, kept in ".tod" files, sent whole to the scrambler)
// and its row dialog.
#include "hubdesk/scrconsole/ScramblerProtocol.h"

#include <QDialog>
#include <QList>

#include <optional>

class TJrjFormMain;
namespace plat {
class TButton;
class TEdit;
class TListView;
} // namespace plat

// ".tod" files: a 32-bit row count, then per row its number, AC index and
// AC value, each a 32-bit byte count and UTF-8 bytes (little-endian).
QByteArray EncodeTodFile(const QList<scr::AcEntry>& rows);
// Nothing when the bytes are not in that layout.
std::optional<QList<scr::AcEntry>> DecodeTodFile(const QByteArray& bytes);

class TFrmACTable : public QDialog {
public:
    explicit TFrmACTable(TJrjFormMain& console);
    plat::TListView* TodoList1 = nullptr;
    plat::TButton *AdvGlowButton1 = nullptr, *AdvGlowButton2 = nullptr, *AdvGlowButton3 = nullptr,
                  *AdvGlowButton4 = nullptr, *AdvGlowButton5 = nullptr, *AdvGlowButton6 = nullptr,
                  *AdvGlowButton7 = nullptr;

    QList<scr::AcEntry> Rows() const;
    void SetRows(const QList<scr::AcEntry>& rows);
    void AddRow(const scr::AcEntry& row);
    void ChangeSelectedRow(const scr::AcEntry& row);

    void AdvGlowButton3Click(); // add
    void AdvGlowButton4Click(); // edit
    void TodoList1DblClick() { AdvGlowButton4Click(); }
    void AdvGlowButton5Click(); // delete
    void AdvGlowButton6Click(); // load
    void AdvGlowButton7Click(); // save
    void AdvGlowButton2Click(); // send
    void AdvGlowButton1Click(); // exit
    bool Chinese() const;

private:
    TJrjFormMain& console;
};

class TFrmEditAC : public QDialog {
public:
    TFrmEditAC(TFrmACTable& list, bool addMode, const QString& caption);
    plat::TEdit *edtNumber = nullptr, *EditIndex = nullptr, *EdtAC = nullptr;
    plat::TButton *AdvGlowButton2 = nullptr, *AdvGlowButton1 = nullptr;
    bool AddMode = true;

    void AdvGlowButton2Click();
    void AdvGlowButton1Click();

private:
    TFrmACTable& list;
};
