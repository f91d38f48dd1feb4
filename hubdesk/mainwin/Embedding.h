#pragma once
// The device-management window of Hubdesk_dll inside a page of the main
// window ("Other equipment").
class QWidget;

namespace embedding {

// Creates the window on the first call and shows it inside the page;
// language 1 Chinese, 2 English.
void Show(QWidget* page, int language);
// Fits the window to the page.
void Move(QWidget* page);
// Disconnects the devices of the embedded window.
void Close();

} // namespace embedding
