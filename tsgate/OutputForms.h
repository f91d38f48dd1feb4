#pragma once
// The library's windows by host key, in creation order, and the one "Send"
// callback of the whole library (the last host to show a window set it).
#include <QPointer>

#include <vector>

class TTS_Main;

namespace tsgate {

using SendProc = void (*)();

// A window destroyed with its host's widget drops out: its key counts as
// not registered.
std::vector<QPointer<TTS_Main>>& OutputForms();
// The first window with the key, or null.
TTS_Main* FindOutputForm(int key);

void SetOnSend(SendProc proc);
// Calls the callback held now; nothing when there is none.
void CallOnSend();

} // namespace tsgate
