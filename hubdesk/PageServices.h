#pragma once
// What a page or subsystem reaches of the main window: one reference to
// each narrow service, each declared in a header of its own. A source
// includes the headers of the services it uses, not the window's
// (mainwin/PageHost.h, which builds these from the one window).
class AlarmList;
class DeviceLink;
class EquipmentView;
class PageFrame;
class PageHost;
class QMainWindow;
class SettingsStore;
class SubsystemSet;
class TimeTableService;
class UdpLink;
class WindowText;
struct SectionScratch;
struct SharedDeviceState;

struct PageServices {
    // The services of the one main window (Hubdesk.cpp).
    PageServices(PageHost& host);

    QMainWindow& window;       // parent of the pages' dialogs
    WindowText& text;          // language, messages, captions, Guarded
    EquipmentView& tree;       // the equipment tree and the selected device
    PageFrame& frame;          // pages, information panel, buttons, menus, timers
    DeviceLink& link;          // the TCP link to the selected device
    SettingsStore& store;      // Setting.vqs and the value lists
    AlarmList& alarms;         // the alarm list
    UdpLink& udp;              // the UDP socket
    TimeTableService& tdt;     // the time tables
    SectionScratch& sections;  // parsed sections and their versions
    SharedDeviceState& state;  // working values several subsystems share
    SubsystemSet& parts;       // the other subsystems
};
