#pragma once
// TForm10 "About": the program's name and version in the main window's
// language. Always on top, a minimize button only; closing frees it.
#include "platform/Controls.h"
#include "platform/Translator.h"

#include <QWidget>

class QLabel;

class TForm10 : public QWidget {
public:
    // chinese: the main window's language flag is not 0.
    explicit TForm10(bool chinese);

    plat::Translator Lang{2};
    QLabel* Label1 = nullptr; // the program's name
    QLabel* Label2 = nullptr; // its version
    plat::TButton* Button1 = nullptr; // "&OK"
};
