#include "tsgate/OutputForms.h"

#include "tsgate/Main.h"

namespace tsgate {

namespace {
SendProc g_onSend = nullptr;
} // namespace

std::vector<QPointer<TTS_Main>>& OutputForms() {
    static std::vector<QPointer<TTS_Main>> forms;
    return forms;
}

TTS_Main* FindOutputForm(int key) {
    for (const QPointer<TTS_Main>& form : OutputForms())
        if (form && form->Key == key)
            return form;
    return nullptr;
}

void SetOnSend(SendProc proc) {
    g_onSend = proc;
}

void CallOnSend() {
    if (g_onSend)
        g_onSend();
}

} // namespace tsgate
