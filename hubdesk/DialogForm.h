#pragma once
// A modeless dialog window of the network management program. It has no
// owner window, so it stays usable while the main window is disabled; its
// texts come in two languages (language 2 Chinese); closing it runs
// OnClose, through which its launcher enables again what it disabled.
// A dialog is never deleted under a handler of its own that serves the
// window (a wait on the device link, a box): Release() closes it at once
// and deletes it once that handler has returned.
#include "platform/Translator.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QWidget>

#include <functional>
#include <type_traits>
#include <utility>

class TDialogForm : public QWidget {
public:
    // extraFlags: on top, no system buttons, ... beside Qt::Window.
    explicit TDialogForm(const QString& name, Qt::WindowFlags extraFlags = {})
        : QWidget(nullptr, Qt::Window | extraFlags) {
        setObjectName(name);
    }

    plat::Translator Lang{2};
    std::function<void()> OnClose;

    // Made at the top of a handler that serves the window before it
    // returns; while one lives the dialog is not deleted. ended(): the
    // dialog was let go of meanwhile, and the handler ends where it stands
    // (checked after each wait).
    class Running {
    public:
        explicit Running(TDialogForm& dialog) : m_dialog(dialog) { ++dialog.m_running; }
        ~Running() {
            if (--m_dialog.m_running == 0 && m_dialog.m_released)
                m_dialog.Finish();
        }
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;
        bool ended() const { return m_dialog.m_released; }

    private:
        TDialogForm& m_dialog;
    };
    bool HandlerRunning() const { return m_running > 0; }
    bool Released() const { return m_released; }
    // The dialog goes: closed now, deleted once no handler of it runs any
    // more. `after` (a launch that replaces it) runs from the event loop
    // then; a later Release's takes its place.
    void Release(std::function<void()> after = {}) {
        if (after)
            m_after = std::move(after);
        if (!m_released) {
            m_released = true;
            close();
        }
        if (m_running == 0)
            Finish();
    }

protected:
    // Closing frees it (through Release, so never under its own handler).
    bool FreeOnClose = false;

    // A control with its object name.
    template <class W>
    static W* Named(W* w, const char* name) {
        w->setObjectName(QString::fromLatin1(name));
        return w;
    }
    // The dialog's content above its two buttons, right-aligned.
    template <class Content>
    void LayOutWithButtons(Content* content, QWidget* first, QWidget* second) {
        auto* buttons = new QHBoxLayout;
        buttons->addStretch(1);
        buttons->addWidget(first);
        buttons->addWidget(second);
        auto* layout = new QVBoxLayout(this);
        if constexpr (std::is_base_of_v<QLayout, Content>)
            layout->addLayout(content);
        else
            layout->addWidget(content);
        layout->addLayout(buttons);
    }

    void closeEvent(QCloseEvent* e) override {
        QWidget::closeEvent(e);
        if (!e->isAccepted())
            return;
        if (OnClose)
            OnClose();
        if (FreeOnClose && !m_released) {
            m_released = true;
            if (m_running == 0)
                Finish();
        }
    }

private:
    void Finish() {
        deleteLater();
        if (m_after)
            QMetaObject::invokeMethod(QCoreApplication::instance(), std::exchange(m_after, {}), Qt::QueuedConnection);
    }

    int m_running = 0;
    bool m_released = false;
    std::function<void()> m_after;
};

// A window without system buttons: the dialog's own buttons close it.
inline constexpr Qt::WindowFlags kNoSystemButtons = Qt::CustomizeWindowHint | Qt::WindowTitleHint;
