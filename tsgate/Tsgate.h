#pragma once
// The exports of Tsgate, the IP output library, for the encoder windows of
// the device-management program (or any Qt host with one QApplication and
// the same hd_platform library). The host names each window by a key of
// its own (its device id); a key never shown makes every call a no-op.
//
//   ShowForm(key, parent, language, outputs, onSend)
//       onSend becomes the one "Send" callback of the library (the last call
//       wins). A new key gets a window at 0,0 inside `parent` at its design
//       size, in language 1 Chinese or else English, with 1..6 outputs
//       listed; a registered key changes nothing else.
//   GetPar(key, block)        copies 1320 bytes in and reloads the window.
//   HideForm(key)             hides the window; ShowForm does not show it again.
//   isFac(enable)             enables the source MAC edit of every window
//                             (windows created later start disabled).
//   AddTrese(key, list, clear) loads the program list ("name|pid|pid..."
//                             lines); the list stays the host's.
//   GetIPSendStr(dest, key)   copies the window's 1320 bytes out.
//
// Null pointers make a call do nothing. Call everything on the host's
// user-interface thread. The library is never unloaded once loaded.
#include <QStringList>
#include <QWidget>

#include <cstdint>

#if defined(TSGATE_BUILD)
#define TSGATE_EXPORT __attribute__((visibility("default")))
#else
#define TSGATE_EXPORT
#endif

extern "C" {
TSGATE_EXPORT void ShowForm(int key, QWidget* parent, int language, int outputs, void (*onSend)());
TSGATE_EXPORT void GetPar(int key, const uint8_t* block);
TSGATE_EXPORT void HideForm(int key);
TSGATE_EXPORT void isFac(bool enable);
TSGATE_EXPORT void AddTrese(int key, const QStringList* list, bool clear);
TSGATE_EXPORT void GetIPSendStr(uint8_t* dest, int key);
}

// Signatures for a host that binds the library at run time.
using ShowFormProc = void (*)(int key, QWidget* parent, int language, int outputs, void (*onSend)());
using GetParProc = void (*)(int key, const uint8_t* block);
using HideFormProc = void (*)(int key);
using IsFacProc = void (*)(bool enable);
using AddTreseProc = void (*)(int key, const QStringList* list, bool clear);
using GetIPSendStrProc = void (*)(uint8_t* dest, int key);
