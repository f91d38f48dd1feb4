#pragma once
// The progress shown in the main window while the saved devices load: a
// panel over its lower middle, so the rest of the window is drawn and takes
// the user's clicks meanwhile.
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
