/*
 * Carries the host's calls to the windows in the shared registry: ShowForm registers a key, GetPar
 * then overwrites that window's block, and GetIPSendStr reads it back.
 */
#include "tsgate/Tsgate.h"

#include "tsgate/Main.h"
#include "tsgate/OutputForms.h"

#include <algorithm>
#include <cstring>

using namespace tsgate;

extern "C" {

void ShowForm(int key, QWidget* parent, int language, int outputs, void (*onSend)()) {
    SetOnSend(onSend);
    if (FindOutputForm(key))
        return;
    auto* form = new TTS_Main(nullptr);
    OutputForms().push_back(form);
    form->Key = key;
    form->SetLanguage(language);
    // Inside the host's page at its design size; it goes with that page.
    form->setParent(parent, parent ? Qt::Widget : Qt::Window | Qt::FramelessWindowHint);
    form->move(0, 0);
    // With six outputs at most, 0 becomes 1 and 9 becomes 6.
    form->FillOutputList(std::clamp(outputs, 1, OutputCount));
    form->show();
}

void GetPar(int key, const uint8_t* block) {
    if (!block)
        return;
    if (TTS_Main* form = FindOutputForm(key)) {
        // The caller's buffer must hold BlockSize bytes; edits already in the block are lost.
        std::memcpy(form->Block.Bytes.data(), block, BlockSize);
        form->ReloadFromBlock();
    }
}

void HideForm(int key) {
    // The window stays registered, so its block can still be loaded and read while hidden.
    if (TTS_Main* form = FindOutputForm(key))
        form->hide();
}

void isFac(bool enable) {
    // Destroyed windows remain in the list as null pointers.
    for (const auto& form : OutputForms())
        if (form)
            form->MaskEdit2->SetEnabled(enable);
}

void AddTrese(int key, const QStringList* list, bool clear) {
    if (!list)
        return;
    if (TTS_Main* form = FindOutputForm(key))
        form->LoadProgramList(*list, clear);
}

void GetIPSendStr(uint8_t* dest, int key) {
    if (!dest)
        return;
    // An unknown key leaves dest untouched.
    if (const TTS_Main* form = FindOutputForm(key))
        std::memcpy(dest, form->Block.Bytes.data(), BlockSize);
}

} // extern "C"
