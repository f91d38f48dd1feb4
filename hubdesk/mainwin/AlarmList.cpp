// The alarm rows of the main window.
#include "hubdesk/Hubdesk.h"

#include <QDateTime>
#include <QLocale>

void TFrmMain::AddAlarmRow(const QString& name, const QString& ip, const QString& text) {
    plat::TListItem* row = ListView1->Items.Add();
    row->SetCaption(name);
    row->SubItems.Add(ip);
    row->SubItems.Add(text);
    row->SubItems.Add(QLocale::system().toString(QDateTime::currentDateTime(), QLocale::ShortFormat));
}

void TFrmMain::N6Click() {
    if (plat::TListItem* row = ListView1->Selected())
        row->Delete();
}

void TFrmMain::MenuItem5Click() {
    ListView1->Items.Clear();
}

// The periodic poll of encoders, two-output multiplexers and QAM modulators
// joins here with the alarm poll; until then a tick finds nothing to ask.
void TFrmMain::Timer1Timer() {}
