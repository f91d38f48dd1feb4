/*
 * Shows a fixed-size progress panel as a child laid over the main window. The constructor only
 * builds the controls; font, colours and position are set anew at each showing, so they follow the
 * window's size at that moment.
 */
#include "devmgr/core/ProgressBarForm.h"

#include "devmgr/core/Glob.h"

#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

TFormProgressBar::TFormProgressBar(QWidget* mainWindow)
    : QWidget(mainWindow), m_mainWindow(mainWindow) {
    setObjectName("FormProgressBar");
    Panel1 = new QFrame(this);
    Panel1->setObjectName("Panel1");
    Panel1->setFixedSize(800, 49);
    Panel1->setAutoFillBackground(true);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    auto* layout = new QVBoxLayout(Panel1);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(1);
    Label1 = new QLabel(Panel1);
    Label2 = new QLabel(Panel1);
    ProgressBar1 = new QProgressBar(Panel1);
    ProgressBar1->setFixedHeight(20);
    ProgressBar1->setTextVisible(false);
    layout->addWidget(Label1);
    layout->addWidget(Label2);
    layout->addWidget(ProgressBar1, 0, Qt::AlignBottom);
}

void TFormProgressBar::showEvent(QShowEvent* e) {
    if (Glob)
        setFont(Glob->AppFont);
    QPalette pal = Label2->palette();
    pal.setColor(QPalette::WindowText, Qt::blue);
    Label1->setPalette(pal);
    Label2->setPalette(pal);
    Label1->clear();
    // Where the panel stood on the window-sized form: centred, below the middle.
    resize(Panel1->size());
    // In a 1000 x 700 window the 800 x 49 panel lands at x = 100, y = min(651, 399) = 399; in a
    // low window the first term keeps its bottom edge inside.
    if (m_mainWindow) {
        const int w = m_mainWindow->width(), h = m_mainWindow->height();
        move(qMax(0, (w - width()) / 2), qMin(qMax(0, h - height()), h / 2 + height()));
    }
    // Siblings created later would otherwise cover it.
    raise();
    QWidget::showEvent(e);
}
