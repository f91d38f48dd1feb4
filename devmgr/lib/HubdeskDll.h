#pragma once
// The exports of Hubdesk_dll, for a host program (Qt widgets, one
// QApplication, the same hd_platform library) that embeds the
// device-management window in one of its pages.
//
//   ShowF(page, language)  first call: writes [Setting] Lag of Hubdesk.Dat in
//                          the host's application folder (1 Chinese,
//                          2 English), creates the window (devices, UDP server
//                          with read events on its listener thread) and shows
//                          it without border inside `page`; later calls write
//                          the language again and show the same window in the
//                          given page.
//   Move(control)          puts the window at 0,0 with the control's size;
//                          nothing before ShowF.
//   CloseF()               disconnects every device, each on its own; the
//                          window and the devices stay. Nothing before ShowF.
//
// Pointers are QWidget*. Call everything on the host's user-interface thread.
#if defined(HUBDESK_DLL_BUILD)
#define HUBDESK_DLL_EXPORT __attribute__((visibility("default")))
#else
#define HUBDESK_DLL_EXPORT
#endif

extern "C" {
HUBDESK_DLL_EXPORT void ShowF(void* parentWidget, int language);
HUBDESK_DLL_EXPORT void Move(void* control);
HUBDESK_DLL_EXPORT void CloseF();
}

// Signatures for a host that binds the library at run time.
using ShowFProc = void (*)(void* parentWidget, int language);
using MoveProc = void (*)(void* control);
using CloseFProc = void (*)();
