#pragma once
// A modeless dialog window of the network management program. It has no
// owner window, so it stays usable while the main window is disabled; its
// texts come in two languages (language 2 Chinese); closing it runs
// OnClose, through which its launcher enables again what it disabled.
#include "platform/Translator.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QWidget>

#include <functional>
#include <type_traits>

class TDialogForm : public QWidget {
public:
    // extraFlags: on top, no system buttons, ... beside Qt::Window.
    explicit TDialogForm(const QString& name, Qt::WindowFlags extraFlags = {})
        : QWidget(nullptr, Qt::Window | extraFlags) {
        setObjectName(name);
    }

    plat::Translator Lang{2};
    std::function<void()> OnClose;

protected:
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
        if (e->isAccepted() && OnClose)
            OnClose();
    }
};

// A window without system buttons: the dialog's own buttons close it.
inline constexpr Qt::WindowFlags kNoSystemButtons = Qt::CustomizeWindowHint | Qt::WindowTitleHint;
