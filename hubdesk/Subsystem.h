#pragma once
// Base of the classes that hold one part of the network management program
// (NIT editors, multiplexer programs, device parameter pages...). Each one
// reaches the main window, and through it the other parts, by this
// reference; the main window owns it and outlives it.
#include <QString>

class TFrmMain;

class Subsystem {
public:
    explicit Subsystem(TFrmMain& frm) : frm(frm) {}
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

    TFrmMain& frm;
};
