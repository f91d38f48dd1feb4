#include "devmgr/lib/HubdeskDll.h"

#include "devmgr/core/Glob.h"
#include "devmgr/core/Main.h"
#include "platform/AppFolder.h"
#include "platform/IniFile.h"

#include <QDir>
#include <QPointer>
#include <QWidget>

namespace {

// The embedded main window; it goes with the host's page when that is
// destroyed.
QPointer<TFormMain> g_form;

} // namespace

extern "C" {

void ShowF(void* parentWidget, int language) {
    HostedMode = 1;
    try {
        plat::IniFile(QDir(plat::appFolder()).filePath(QStringLiteral("Hubdesk.Dat")))
            .writeInteger(QStringLiteral("Setting"), QStringLiteral("Lag"), language);
    } catch (const std::exception&) {
        // Nothing may fly into the host: the window comes up in the
        // language the file has.
    }
    auto* parent = static_cast<QWidget*>(parentWidget);
    if (!g_form)
        g_form = new TFormMain(parent);
    g_form->setParent(parent, Qt::Widget | Qt::FramelessWindowHint);
    g_form->move(0, 0);
    g_form->show();
}

void Move(void* control) {
    auto* widget = static_cast<QWidget*>(control);
    if (!g_form || !widget)
        return;
    g_form->setGeometry(0, 0, widget->width(), widget->height());
}

void CloseF() {
    if (!g_form || !Glob)
        return;
    Glob->DisconnectAll(true);
}

} // extern "C"
