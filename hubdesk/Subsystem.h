#pragma once
// Base of the classes that hold one part of the network management program
// (NIT editors, multiplexer programs, device parameter pages...). Each one
// reaches the main window through its narrow services (PageServices: the
// device link, settings, messages, tree, page frame...), and through them
// the other parts; a source includes the headers of the services it uses.
// The main window owns it and outlives it.
#include "hubdesk/PageServices.h"

#include <QString>

#include <functional>

class QAction;
class QMenu;

class Subsystem {
public:
    explicit Subsystem(const PageServices& frm) : frm(frm) {}
    Subsystem(const Subsystem&) = delete;
    Subsystem& operator=(const Subsystem&) = delete;
    virtual ~Subsystem() = default;

protected:
    // A control with its object name, for the pages' controls.
    template <class W>
    static W* Named(W* control, const char* name) {
        control->setObjectName(QString::fromLatin1(name));
        return control;
    }

    // A popup menu item with its name; its handler, when given, runs
    // guarded like every event of the window. An item without one starts
    // hidden: the selection handlers show the commands that fit a node.
    QAction* MenuItem(QMenu* menu, const char* name, const QString& caption, std::function<void()> onClick = {}) const;

    PageServices frm;
};
