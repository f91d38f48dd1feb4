#pragma once
// One row a device page of the main window: the kind it serves, its tabs, the
// tool buttons it offers, and what a tree click and the start-up page run for
// it (the routines of the page's subsystem). Adding a kind is adding a row.
#include "hubdesk/DeviceKind.h"

#include <QString>

#include <initializer_list>

class DeviceParameterPages;
struct PageServices;
class TFrmMain;

// The node a click or the start-up page works on.
struct KindNode {
    DeviceKind page; // the node's kept kind (devkind::Of)
    QString name;    // its text: a device's settings section
    QString typeText; // its parent's text, as the information panel shows it
};

// The tool buttons and popup items a page offers.
enum class KindTools {
    ReadSend,    // Connect, DisConnect, Read and Send Setting
    ConnectOnly, // Connect and DisConnect (the page reads by its own buttons)
    SendOnly,    // Send Setting alone (the UDP multiplexer)
};

using KindStep = void (*)(TFrmMain&, const KindNode&);

// The device "Read Setting" reads.
struct KindRead {
    const PageServices& frm;
    QString name;
    QString typeText;
    QString ip; // once the information panel shows it
    // Send and Read Setting come back on when the read ends.
    bool& buttonsDisabled;
};
using KindReadStep = void (*)(DeviceParameterPages&, KindRead&);

// The device "Send Setting" writes.
struct KindSend {
    const PageServices& frm;
    QString name;
    bool hasChildren;
    // The tool button ends on, however it was before.
    bool& sendButtonOn;
};
using KindSendStep = void (*)(DeviceParameterPages&, KindSend&);

struct KindPage {
    DeviceKind kind;
    // The first is made the active page.
    std::initializer_list<const char*> tabs;
    KindTools tools = KindTools::ReadSend;
    // A click enables the tree's, file and tool commands.
    bool commandsOn = true;
    // The scrambler console: no tool commands, and its poll goes on.
    bool console = false;
    // A window of its own: no information panel, no "Add Equipment" on its node.
    bool ownWindow = false;
    // The NIT import and export items stay as they are.
    bool keepsNitItems = false;
    // A device node newly clicked, before anything else of its kind runs:
    // the page lets go of the device it showed before (its controls emptied,
    // or rebuilt from the clicked device's keys), so nothing of that device
    // shows or is sent.
    KindStep resetForNewDevice = nullptr;
    // Any node of the kind, once the commands are set.
    KindStep select = nullptr;
    // A device node, after its information panel; with deviceEndsClick the
    // click ends there.
    KindStep selectDevice = nullptr;
    bool deviceEndsClick = false;
    // A node without children: the page's first reads.
    KindStep selectLeaf = nullptr;
    // The start-up pass: a UDP hello instead of the TCP greeting; the
    // greeting's connection kept for the reads after it; what is reset once
    // the device was visited.
    bool helloOverUdp = false;
    bool keepsGreetingLink = false;
    KindStep afterStartupVisit = nullptr;
    // The page of the device selected after the start-up pass.
    KindStep openAtStartup = nullptr;
    // "Read Setting": before the information panel (the version it shows),
    // and after it for a node without children (the page's values).
    KindReadStep readVersion = nullptr;
    KindReadStep readValues = nullptr;
    // The read disables Send and Read Setting before it connects, and its
    // first step fills its own panel: the command ends after it.
    bool readsAlone = false;
    // No "please Choose Equipment!" without a device; a failed read says
    // "Error!" and forgets the shown device instead of an alarm row.
    bool ownReadMessages = false;
    // A failed read ends "Read Setting" with nothing said and no alarm row
    // (the next click reads anew).
    bool quietReadFailure = false;
    // "Send Setting".
    KindSendStep send = nullptr;
};

// The row of a page kind; None's (the empty page) for a kind without one.
const KindPage& PageOfKind(DeviceKind kind);
