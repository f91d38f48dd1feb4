#pragma once
// The device dialog: name and IP address of a device to add (mode 0), to
// change (mode 1), or to take over without the user after a device window
// wrote a new address into the device (mode 2).
#include "platform/Controls.h"
#include "platform/Translator.h"

#include <QDialog>

class QLabel;
class TIPEdit;
namespace plat {
class TTreeView;
}

class TAddFromS : public QDialog {
public:
    enum Mode { AddMode = 0, ModifyMode = 1, ReapplyMode = 2 };

    // index: the device's position in the device list, or -1.
    TAddFromS(QWidget* parent, int category, int model, int mode, int index, plat::TTreeView* tree);

    QLabel* Label2 = nullptr;
    plat::TEdit* Edit1 = nullptr; // name
    QLabel* Label3 = nullptr;
    TIPEdit* Edit2 = nullptr; // IP address
    plat::TButton* Button1 = nullptr; // OK
    plat::TButton* Button2 = nullptr; // cancel
    plat::Translator siLang_AddFromS{1};

    int Category;
    int Model;
    int Mode;
    int Index;
    // Set once the device was added or changed.
    bool Done = false;

    // OK: checks the fields and adds or changes the device; the dialog
    // closes when that worked and stays open otherwise.
    void Button1Click();
    void Edit2Exit();

private:
    // The device the dialog was opened for (modes 1 and 2): found again by
    // it, so a device removed meanwhile moves no other one under Index.
    int m_deviceId = 0;
    bool Modify(const QString& name, const QString& ip);
    bool Add(const QString& name, const QString& ip);
    void Error(const char* key);
    void Info(const char* key);

    plat::TTreeView* m_tree;
};
