#include "tsgate/OutputForms.h"

#include "tsgate/Main.h"

namespace tsgate {

namespace {
// The host's send callback, one for the whole library; the last ShowForm sets it.
SendProc OnSend = nullptr;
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
    OnSend = proc;
}

void CallOnSend() {
    if (OnSend)
        OnSend();
}

} // namespace tsgate
