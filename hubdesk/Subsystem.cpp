/*
 * Creates popup menu items and wires their clicks.
 */
#include "hubdesk/Subsystem.h"
#include "hubdesk/mainwin/WindowText.h"
#include <functional>

#include <QAction>
#include <QMenu>

QAction* Subsystem::MenuItem(QMenu* menu, const char* name, const QString& caption,
                             std::function<void()> onClick) const {
    QAction* a = menu->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    a->setVisible(bool(onClick));
    // Captures the text service's address, not this object; the menu as context ends the
    // connection when it is destroyed.
    if (onClick)
        QObject::connect(a, &QAction::triggered, menu, [t = &frm.text, onClick] { t->Guarded(onClick); });
    return a;
}
