#pragma once
// The main window's language as the pages see it: the language switch, the
// messages in the window's language, the list captions and the guard every
// event handler runs under. The main window implements it (PageHost).
#include "platform/Translator.h"

#include <QString>

class QWidget;

class WindowText {
public:
    WindowText() = default;
    WindowText(const WindowText&) = delete;
    WindowText& operator=(const WindowText&) = delete;

    // Exceptions that leave an event handler end up here and are dropped.
    virtual void OnException() = 0;
    // Runs an event handler; whatever it throws goes to OnException.
    template <class F>
    void Guarded(F&& f) {
        try {
            f();
        } catch (...) {
            OnException();
        }
    }

    // Message in the window's language: Chinese in a box captioned "提示",
    // else the English text in a plain box; over parent (a dialog open
    // while the window is disabled), else over the window.
    virtual void Say(const QString& english, const QString& chinese, QWidget* parent = nullptr) = 0;
    bool Chinese() const { return LanguageFlag != 0; }

    int LanguageFlag = 0;
    plat::Translator Lang{2};

    // Program list captions in the window's language.
    QString ProgramCaption, ProgramNoCaption, ProgramNameCaption, ProviderCaption, EncryptCaption,
        VideoPidCaption, AudioPidCaption, PrivatePidCaption, ProgramNumberCaption, UnknownPidCaption,
        MaxTsCaption, CurrentTsCaption, SetTsCaption, SelectedPidCaption, InputChannelCaption,
        InputPidCaption, OutputPidsCaption, Ch6Caption;

protected:
    ~WindowText() = default;
};
