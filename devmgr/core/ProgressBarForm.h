#pragma once
// The progress window shown over the main window while the saved devices
// load.
#include <QWidget>

class QFrame;
class QLabel;
class QProgressBar;

class TFormProgressBar : public QWidget {
public:
    explicit TFormProgressBar(QWidget* mainWindow);

    QFrame* Panel1 = nullptr;
    QLabel* Label1 = nullptr; // caption line, emptied when shown
    QLabel* Label2 = nullptr; // the text
    QProgressBar* ProgressBar1 = nullptr;

protected:
    void showEvent(QShowEvent* e) override;

private:
    QWidget* m_mainWindow;
};
