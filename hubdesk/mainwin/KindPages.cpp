/*
 * Holds one table record per device kind, which says what the main window does for that kind: the
 * tabs it owns, the flags for its tools and commands, and the callbacks for a tree click, the
 * start-up pass, a read and a send. PageOfKind finds the record, and the caller runs the callbacks
 * that are set. The callbacks keep no state of their own; they work on the main form, or on the
 * KindRead or KindSend they are given. Many follow one order: show the page, reset what the last
 * device left, then read. The helpers ahead of the table serve kinds that differ in little more
 * than a tab, a channel count or a band.
 */
#include "hubdesk/mainwin/KindPages.h"
#include "hubdesk/Hubdesk.h"
#include "hubdesk/PageServices.h"
#include "hubdesk/demod/DemodPages.h"
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "hubdesk/devpages/DvbtModulatorPage.h"
#include "hubdesk/devpages/H264EncoderPage.h"
#include "hubdesk/devpages/LowRateEncoderPage.h"
#include "hubdesk/devpages/Mpeg2EncoderPage.h"
#include "hubdesk/devpages/ScramblerMuxPage.h"
#include "hubdesk/devpages/Qam4ModulatorPage.h"
#include "hubdesk/devpages/QamModulatorPage.h"
#include "hubdesk/devpages/QpskModulatorPage.h"
#include "hubdesk/mainwin/Embedding.h"
#include "hubdesk/mux/MuxPrograms.h"
#include "hubdesk/nit/NitEditors.h"
#include "hubdesk/scrconsole/ScramblerConsole.h"
#include "hubdesk/singlemux/SingleMux.h"
#include "hubdesk/twomux/TwoOutputMux.h"
#include "hubdesk/mainwin/NodeKinds.h"

#include <QGuiApplication>
#include <QScreen>

#include <stdexcept>

namespace {

using K = DeviceKind;
// A single backslash, the separator in the stored program lists; repeated(4) makes a list of empty
// entries.
const QString kBs = QStringLiteral("\\");

// Gives an empty string when the settings hold no address under this name, so the panel is then
// filled with a blank address.
QString ipOf(TFrmMain& f, const QString& name) {
    return f.OpenSettings().ReadString(name, QStringLiteral("IP Address"), QString());
}

// The information panel as the first page after the start-up pass fills
// it: the rows of the pass's TCP visits.
void startupInfoPanel(TFrmMain& f, const KindNode& n) {
    f.FillInfoPanel(n.typeText, ipOf(f, n.name), QStringLiteral("  硬件版本V "));
}

// A page that reads by "Read Setting": the four buttons, the popup items, the tab.
void readPage(TFrmMain& f, const KindNode& n) {
    f.SetToolButtons(true, true, true, true);
    f.SetPopupReadSend(true, true);
    f.ShowDevicePages(n.page);
}

// A page that reads by its own buttons.
void demodPage(TFrmMain& f, const KindNode& n) {
    // Differs from readPage in the last two tool buttons and the two popup items, which are off
    // here because the page has its own read buttons.
    f.SetToolButtons(true, true, false, false);
    f.SetPopupReadSend(false, false);
    f.ShowDevicePages(n.page);
}

void readSetting(TFrmMain& f, const KindNode& n) {
    readPage(f, n);
    f.devPages().refurClick();
}

// Unlike readSetting this leaves the buttons, the popup and the shown tab alone and just runs the
// read.
void refurAtStartup(TFrmMain& f, const KindNode&) {
    f.devPages().refurClick();
}

// The six- and seven-channel demodulators at start-up: fresh program keys,
// channel 1, and the hardware version from field 4 of its transport-stream data.
void startupDemodPage(TFrmMain& f, const KindNode& n, int channels, void (DemodPages::*channelClick)(),
                      void (DemodPages::*readTsData)(QString&)) {
    // The keys are reset before the channel read; the other way round, the reset would wipe what
    // the read had stored.
    f.demod().ResetDemodProgramKeys(n.name, channels);
    (f.demod().*channelClick)();
    QString data;
    // A device that did not answer the channel read has no TS data either.
    if (f.IdTCPClient.connected()) {
        // The read is tried just when the channel read left the link up. An exception ends here,
        // so one device that fails does not break off the start-up pass.
        try {
            (f.demod().*readTsData)(data);
        } catch (const std::exception&) {
            // The reader fills data by reference and may have got part of the way before it threw;
            // a partial answer must not be parsed for a version.
            data.clear();
        }
    }
    // Runs with empty data too, so the version text of the device visited before is replaced and
    // does not show up in this one's panel.
    f.HardwareVersionText = f.GetField(data, QLatin1Char(';'), 4);
    startupInfoPanel(f, n);
}

// The six- and seven-channel demodulators on a click: fresh program keys,
// channel 1 chosen, the programs shown and read.
void clickDemodPage(TFrmMain& f, const KindNode& n, int channels, plat::TRadioButton* DemodPages::*firstChannel,
                    void (DemodPages::*channelClick)(), void (DemodPages::*showPrograms)(),
                    void (DemodPages::*readPrograms)()) {
    // Unlike the start-up variant this shows the tab and checks the first channel's button, and it
    // reads no hardware version. The key reset has to stay ahead of channelClick and readPrograms,
    // which work on the fresh keys. The member pointers must belong to the same demodulator as the
    // channel count.
    demodPage(f, n);
    f.demod().ResetDemodProgramKeys(n.name, channels);
    (f.demod().*firstChannel)->SetChecked(true);
    (f.demod().*channelClick)();
    f.FillInfoPanel(n.typeText, ipOf(f, n.name));
    (f.demod().*showPrograms)();
    (f.demod().*readPrograms)();
}

void qpskLeaf(TFrmMain& f, const KindNode& n) {
    // The reset comes before the connect, so the QPSK page is cleared even when the connect fails
    // and the tab does not change.
    f.devPages().qpskPage().ResetForNewDevice();
    if (f.ConnectTcpDevice(n.name) != 0)
        return; // the previous page stays
    f.devPages().qpskPage().ReadQpskVersionAndIo();
    f.FillInfoPanel(n.typeText, ipOf(f, n.name));
    // The five QPSK kinds share one tab and one page object, so the band has to be set again on
    // each click, or the page would keep that of the QPSK device shown before.
    f.devPages().qpskPage().QpskModulatorBand = devkind::QpskBand(n.page);
    readPage(f, n);
}

// The tree click and the start-up pass: a read that fails leaves the page
// as it is, and the next click reads again.
void qamRead(TFrmMain& f, const KindNode& n) {
    // The catch covers the click and the start-up pass. The table's readValues calls GetQAMSetinfo
    // directly, so there an exception goes on to the caller.
    try {
        f.devPages().qamPage().GetQAMSetinfo(n.name);
    } catch (const std::exception&) {
        // With the name cleared, a click on the same device counts as a new one and is not skipped
        // as already shown.
        f.ShownDeviceName.clear();
    }
}

// Fits the page's method to the signature the table needs; the five QPSK records share this
// function and qpskSend.
void qpskRead(DeviceParameterPages& p, KindRead& r) {
    p.qpskPage().ReadQpskModulator(r.typeText, r.ip);
}

void qpskSend(DeviceParameterPages& p, KindSend& s) {
    p.qpskPage().SendQpskModulator(s.name);
}

// The band is set first because the read and the fill after it work for the band on the page.
// Unlike qpskLeaf, this makes no connect of its own and leaves the tab alone.
void qpskAtStartup(TFrmMain& f, const KindNode& n) {
    f.devPages().qpskPage().QpskModulatorBand = devkind::QpskBand(n.page);
    f.devPages().refurClick();
    f.devPages().qpskPage().FillQpskModulatorPage();
}

// The answer for a kind without a record: it shows TabSheet35, has its commands off and sets no
// callbacks, so a caller gets a valid page and need not test for null.
const KindPage kNone{.kind = K::None, .tabs = {"TabSheet35"}, .commandsOn = false};

// Designated initializers must follow the order in which KindPage declares its members, and a
// member left out keeps its default. A kind should have one record: PageOfKind stops at the first
// match, so a second one would not be reached.
const KindPage kPages[] = {
    {.kind = K::Mpeg2Encoder4,
     .tabs = {"TabSheet1", "TabSheet6", "TabSheet7", "TabSheet8", "TabSheet9"},
     .selectLeaf =
         [](TFrmMain& f, const KindNode& n) {
             readPage(f, n);
             // This kind owns five tabs, and a click returns to the first of them whichever was
             // open before.
             f.PageControl1->SetActivePage(f.Pages.at(QStringLiteral("TabSheet1")));
             // The last argument tells the two MPEG-2 records apart: false here, true for the
             // encoder with a single tab. The send callbacks pass the same values, so the two must
             // be changed together.
             f.devPages().mpeg2Page().ResetForNewDevice(n.name, false);
             f.devPages().refurClick();
         },
     .keepsGreetingLink = true,
     .openAtStartup =
         [](TFrmMain& f, const KindNode&) { f.PageControl1->SetActivePage(f.Pages.at(QStringLiteral("TabSheet1"))); },
     .readVersion = [](DeviceParameterPages& p, KindRead&) { p.mpeg2Page().ReadEncoderStatusVersion(28, 334); },
     .readValues =
         [](DeviceParameterPages& p, KindRead& r) {
             // Zeroed before the store, so that StoreEncoder4Fields does not start from a status
             // cached by an earlier read.
             p.mpeg2Page().EncoderStatusCached = 0;
             p.mpeg2Page().StoreEncoder4Fields(r.name);
         },
     .send = [](DeviceParameterPages& p, KindSend& s) { p.mpeg2Page().SendMpeg2Encoder(s.name, false); }},
    {.kind = K::Mpeg2Encoder,
     .tabs = {"TabSheet5"},
     .selectLeaf =
         [](TFrmMain& f, const KindNode& n) {
             readPage(f, n);
             f.devPages().mpeg2Page().ResetForNewDevice(n.name, true);
             f.devPages().refurClick();
         },
     .keepsGreetingLink = true,
     .readVersion = [](DeviceParameterPages& p, KindRead&) { p.mpeg2Page().ReadEncoderStatusVersion(26, 336); },
     .readValues =
         [](DeviceParameterPages& p, KindRead& r) {
             p.mpeg2Page().EncoderStatusCached = 0;
             p.mpeg2Page().StoreEncoderFields(r.name);
         },
     .send =
         [](DeviceParameterPages& p, KindSend& s) {
             // A device with children is passed over and nothing is sent; the record of the
             // four-channel encoder has no such test.
             if (!s.hasChildren)
                 p.mpeg2Page().SendMpeg2Encoder(s.name, true);
         }},
    {.kind = K::TwoOutputMux,
     .tabs = {"TabSheet2"},
     .tools = KindTools::ConnectOnly,
     .keepsNitItems = true,
     .resetForNewDevice = [](TFrmMain& f, const KindNode&) { f.twoMux().ResetForNewDevice(); },
     .selectDevice =
         [](TFrmMain& f, const KindNode& n) {
             f.ShowDevicePages(n.page);
             f.twoMux().SelectTwoMuxProgramNodes();
             const QString ip = ipOf(f, n.name);
             // Filled before the connect, so the type and address already stand there while the
             // device is being reached. The fill is repeated further down because MuxQuery may
             // have changed HardwareVersionText.
             f.FillInfoPanel(n.typeText, ip);
             if (f.ConnectTcpDevice(n.name) == 0) {
                 try {
                     // The version text is handed over to be filled in. Only a SocketError is
                     // absorbed here; other exceptions leave the callback.
                     f.twoMux().MuxQuery(QStringLiteral("80"), 0, f.HardwareVersionText);
                 } catch (const plat::SocketError&) {
                     // No identity: the page opens without a version.
                 }
             }
             f.FillInfoPanel(n.typeText, ip);
             // Whatever the connection gave: the programs are read afresh.
             f.twoMux().ResetTwoMuxPrograms(n.name);
         },
     .selectLeaf =
         [](TFrmMain& f, const KindNode& n) {
             demodPage(f, n);
             f.twoMux().SelectTwoMuxProgramNodes();
         },
     .keepsGreetingLink = true,
     .openAtStartup =
         [](TFrmMain& f, const KindNode& n) {
             f.WaitMs(100);
             const QString tdt1 = f.OpenSettings().ReadString(n.name, QStringLiteral("TDT1"), QStringLiteral("1"));
             f.WaitMs(100);
             const QString tdt2 = f.OpenSettings().ReadString(n.name, QStringLiteral("TDT2"), QStringLiteral("1"));
             // A missing key reads as "1", so the timer stays off for a device with neither entry.
             // One "0" is enough to turn it on: "0" and "1" enable it, "1" and "1" do not.
             f.Timer4->SetEnabled(tdt1 == QLatin1String("0") || tdt2 == QLatin1String("0"));
             f.twoMux().SelectTwoMuxProgramNodes();
             // The page opens on its first tab ("CH Data"), whose programs
             // are read afresh.
             f.twoMux().WriteTwoMuxProgramKeys(n.name, false);
         },
     .send =
         [](DeviceParameterPages&, KindSend& s) {
             // The button flag is raised only when the send reports success; otherwise it keeps
             // the value the caller gave it.
             if (s.frm.parts.twoMux().SendTwoOutputMux(s.name))
                 s.sendButtonOn = true;
         }},
    {.kind = K::SingleMux,
     .tabs = {"TabSheet32"},
     .tools = KindTools::SendOnly,
     .keepsNitItems = true,
     .resetForNewDevice =
         [](TFrmMain& f, const KindNode& n) {
             // Skipped when no device is remembered or the same one is chosen again, so its trees
             // and tables survive a second click. Example: after scrambling multiplexer A, a click
             // on single multiplexer B enters the block, but A's tables stay because A is of
             // another kind.
             if (!f.TablesDeviceName.isEmpty() && f.TablesDeviceName != n.name) {
                 // A remembered scrambling multiplexer or QAM modulator 4 in 1
                 // keeps lists of other shapes: the single-channel empty
                 // values would spoil them.
                 if (devkind::OfDevice(f.TreeView1, f.TablesDeviceName) == K::SingleMux)
                     f.nit().ResetDeviceTables(f.TablesDeviceName);
                 f.singleMux().ClearMuxTreeNodes();
                 // Must come after ResetDeviceTables, which still needs the name of the device
                 // that is being left.
                 f.TablesDeviceName = n.name;
                 // Only the nodes at level 1 get their image set back; the other levels keep
                 // theirs.
                 for (plat::TTreeNode* node : f.singleMux().TreeView5->Items)
                     if (node->Level() == 1)
                         node->SetImageIndex(4);
             }
             // Outside the block above, so it runs also when the same device is chosen again.
             f.singleMux().ResetForNewDevice(n.name);
         },
     .selectDevice =
         [](TFrmMain& f, const KindNode& n) {
             f.SetToolButtons(false, false, false, true);
             f.SetPopupReadSend(false, false);
             f.ShowDevicePages(n.page);
             f.ConnectUdpDevice(n.name);
             // The socket is not kept: it is closed straight after the connect, and the panel
             // needs just the address left in UdpDeviceAddress.
             f.CloseUdpSocket();
             // A fixed text: the version of this kind is not read from the device.
             f.HardwareVersionText = QStringLiteral("203");
             f.FillInfoPanel(n.typeText, f.UdpDeviceAddress, QStringLiteral("  硬件版本:V "));
             f.N3->setVisible(false);
             f.PopRead->setVisible(false);
             f.PopSend->setVisible(false);
             f.N7->setVisible(true);
             f.N4->setVisible(true);
             // The property views show what the trees hold for this device,
             // never the rows (an address) of the one shown before.
             f.singleMux().TreeView5Click();
             f.singleMux().TreeView6Click();
         },
     .deviceEndsClick = true,
     .helloOverUdp = true,
     .send =
         [](DeviceParameterPages& p, KindSend& s) {
             if (!s.hasChildren)
                 p.SendSingleMuxSetting(s.name);
         }},
    {.kind = K::QamModulator,
     .tabs = {"TabSheet3"},
     .selectLeaf =
         [](TFrmMain& f, const KindNode& n) {
             readPage(f, n);
             // Reset before the read, because qamRead swallows a failure: the page then stands
             // empty and does not show the values of the device before it under the new name.
             f.devPages().qamPage().ResetForNewDevice();
             qamRead(f, n);
         },
     .openAtStartup = qamRead,
     .readValues = [](DeviceParameterPages& p, KindRead& r) { p.qamPage().GetQAMSetinfo(r.name); },
     .quietReadFailure = true,
     .send =
         [](DeviceParameterPages& p, KindSend& s) {
             // Without a connection nothing is sent, and the callback returns with the send state
             // unchanged.
             if (s.frm.link.ConnectTcpDevice(s.name) != 0)
                 return;
             p.qamPage().SetQAMSetinfo(s.name);
         }},
    {.kind = K::QpskModulator250,
     .tabs = {"TabSheet4"},
     .selectLeaf = qpskLeaf,
     .openAtStartup = qpskAtStartup,
     .readValues = qpskRead,
     .send = qpskSend},
    {.kind = K::QpskModulator450,
     .tabs = {"TabSheet4"},
     .selectLeaf = qpskLeaf,
     .openAtStartup = qpskAtStartup,
     .readValues = qpskRead,
     .send = qpskSend},
    {.kind = K::QpskModulator950,
     .tabs = {"TabSheet4"},
     .selectLeaf = qpskLeaf,
     .openAtStartup = qpskAtStartup,
     .readValues = qpskRead,
     .send = qpskSend},
    {.kind = K::QpskModulator67,
     .tabs = {"TabSheet4"},
     .selectLeaf = qpskLeaf,
     .openAtStartup = qpskAtStartup,
     .readValues = qpskRead,
     .send = qpskSend},
    {.kind = K::QpskModulator1700,
     .tabs = {"TabSheet4"},
     .selectLeaf = qpskLeaf,
     .openAtStartup = qpskAtStartup,
     .readValues = qpskRead,
     .send = qpskSend},
    {.kind = K::QpskDemodulator4,
     .tabs = {"TabSheet17"},
     .tools = KindTools::ConnectOnly,
     .resetForNewDevice = [](TFrmMain& f, const KindNode&) { f.demod().ResetForNewDevice(4); },
     .selectLeaf =
         [](TFrmMain& f, const KindNode& n) {
             demodPage(f, n);
             // Gives the six keys the same value, four backslashes with nothing between them, so
             // that no program of an earlier visit is left when CH1Click runs.
             WriteKeys(f.OpenSettings(), n.name,
                       {"iprogram_id", "iprogram_name", "i_pmt_pid", "i_pcr_pid", "i_video_pid", "i_audio_pid"},
                       kBs.repeated(4));
             f.demod().CH1->SetChecked(true);
             f.demod().CH1Click();
             f.FillInfoPanel(n.typeText, ipOf(f, n.name));
         },
     .openAtStartup =
         [](TFrmMain& f, const KindNode& n) {
             // The same clearing as on a click, but the page is not shown and the channel button
             // is not checked.
             WriteKeys(f.OpenSettings(), n.name,
                       {"iprogram_id", "iprogram_name", "i_pmt_pid", "i_pcr_pid", "i_video_pid", "i_audio_pid"},
                       kBs.repeated(4));
             f.demod().CH1Click();
             startupInfoPanel(f, n);
         }},
    {.kind = K::QpskDemodulator6,
     .tabs = {"TabSheet18"},
     .tools = KindTools::ConnectOnly,
     .keepsNitItems = true,
     .resetForNewDevice = [](TFrmMain& f, const KindNode&) { f.demod().ResetForNewDevice(6); },
     .selectLeaf =
         [](TFrmMain& f, const KindNode& n) {
             // The count 6, the first channel's button and the handlers form one set; the record
             // for seven channels passes its own set to the same helper.
             clickDemodPage(f, n, 6, &DemodPages::ch61, &DemodPages::ch61Click, &DemodPages::ShowDemodPrograms,
                            &DemodPages::BitBtn37Click);
         },
     .openAtStartup =
         [](TFrmMain& f, const KindNode& n) {
             startupDemodPage(f, n, 6, &DemodPages::ch61Click, &DemodPages::ReadDemodTsData);
         }},
    // A code of its own it has not: a click sets None and leaves the commands.
    {.kind = K::QpskDemodulator7,
     .tabs = {"TabSheet25"},
     .commandsOn = false,
     .resetForNewDevice = [](TFrmMain& f, const KindNode&) { f.demod().ResetForNewDevice(7); },
     .selectLeaf =
         [](TFrmMain& f, const KindNode& n) {
             clickDemodPage(f, n, 7, &DemodPages::ch71, &DemodPages::ch71Click, &DemodPages::ShowDemod7Programs,
                            &DemodPages::BitBtn55Click);
         },
     .openAtStartup =
         [](TFrmMain& f, const KindNode& n) {
             // The read of the transport-stream data must be the seven-channel one, since the
             // helper takes the hardware version from its answer.
             startupDemodPage(f, n, 7, &DemodPages::ch71Click, &DemodPages::ReadDemod7TsData);
         }},
    {.kind = K::Scrambler,
     .tabs = {"jrj"},
     .commandsOn = false,
     .console = true,
     .ownWindow = true,
     .select =
         [](TFrmMain& f, const KindNode& n) {
             f.ShowDevicePages(n.page);
             // The console belongs to no single device, so no device counts as shown, and the next
             // click on one opens its page afresh.
             f.ShownDeviceName.clear();
             f.ListView7->Items.Clear();
             f.scrConsole().ShowScramblerConsole();
         }},
    {.kind = K::ScramblerMux,
     .tabs = {"TabSheet36"},
     .keepsNitItems = true,
     .select =
         [](TFrmMain& f, const KindNode& n) {
             f.ShowDevicePages(n.page);
             f.PopRead->setEnabled(false);
             // The settings are reset on a change of device only, so a second click on the same
             // multiplexer keeps them. TablesDeviceName is shared with the single multiplexer, so
             // a visit there counts as a change as well. The page reset and the read below run on
             // every click.
             if (n.name != f.TablesDeviceName) {
                 f.TablesDeviceName = n.name;
                 f.mux().ResetScramblerSettings();
             }
             f.devPages().scramblerMuxPage().ResetForNewDevice();
             f.devPages().refurClick();
         },
     .selectLeaf =
         [](TFrmMain& f, const KindNode& n) {
             f.SetToolButtons(true, true, true, true);
             // The tool buttons are on while the popup's read and send are off; this callback
             // shows the page and starts no read.
             f.SetPopupReadSend(false, false);
             f.ShowDevicePages(n.page);
         },
     .afterStartupVisit = [](TFrmMain& f, const KindNode& n) { f.ResetScramblerKeysAtStartup(n.name); },
     .openAtStartup =
         [](TFrmMain& f, const KindNode& n) {
             // Without the name test of the click: the start-up pass resets the settings in any
             // case.
             f.mux().ResetScramblerSettings();
             startupInfoPanel(f, n);
             // Overwrites the stored entry with 140 zero characters, so nothing from an earlier
             // session is left in it.
             f.OpenSettings().WriteString(n.name, QStringLiteral("o_mux_info"), QStringLiteral("0").repeated(140));
             // No settings are read here; the flag records that the first read is still to be
             // done.
             f.ScramblerFirstReadDue = true;
         },
     .readVersion = [](DeviceParameterPages& p, KindRead& r) { p.scramblerMuxPage().ReadScramblerSetting(r.name); },
     .ownReadMessages = true,
     .send =
         [](DeviceParameterPages& p, KindSend& s) {
             if (s.hasChildren)
                 return;
             // Raised before the send, so it holds even if the send throws. The two-output
             // multiplexer does it the other way and raises it after a success.
             s.sendButtonOn = true;
             p.scramblerMuxPage().SendScramblerMux(s.name);
         }},
    {.kind = K::H264Encoder,
     .tabs = {"TabSheet46"},
     .selectLeaf =
         [](TFrmMain& f, const KindNode& n) {
             readPage(f, n);
             f.devPages().h264Page().ResetForNewDevice();
             // The page is shown and reset already, so a device that can't be reached leaves an
             // empty page open, where qpskLeaf would stay on the previous one.
             if (f.ConnectTcpDevice(n.name) == 0)
                 f.devPages().refurClick();
         },
     .openAtStartup = refurAtStartup,
     // Sets the version the panel shows.
     .readVersion = [](DeviceParameterPages& p, KindRead&) { p.h264Page().ReadH264EncoderSettings(); },
     .send =
         [](DeviceParameterPages& p, KindSend& s) {
             if (s.hasChildren)
                 return;
             // As with the scrambling multiplexer, set ahead of the send and so independent of its
             // outcome.
             s.sendButtonOn = true;
             p.h264Page().SendH264Encoder(s.name);
         }},
    {.kind = K::LowRateEncoderMux,
     .tabs = {"TabSheet52"},
     .selectDevice =
         [](TFrmMain& f, const KindNode& n) {
             f.ShowDevicePages(n.page);
             // Reset before refurClick, so the values just read are not wiped again.
             f.devPages().lowRatePage().ResetForNewDevice();
             f.devPages().refurClick();
             f.mux().ClearEncoderMuxTrees();
         },
     .openAtStartup =
         [](TFrmMain& f, const KindNode&) {
             // The keys are prepared first and the read then fills them; swapped, the preparation
             // would run over fresh values.
             f.devPages().InitDeviceKeys();
             f.devPages().refurClick();
         },
     // Sets the version the panel shows.
     .readVersion = [](DeviceParameterPages& p, KindRead&) { p.lowRatePage().ReadLowRateEncoderPage(); },
     .send = [](DeviceParameterPages& p, KindSend& s) { p.lowRatePage().SendLowRateEncoder(s.name); }},
    {.kind = K::DvbtModulator,
     .tabs = {"TabSheet76"},
     .resetForNewDevice =
         [](TFrmMain& f, const KindNode&) {
             f.devPages().dvbtPage().ResetForNewDevice();
             // Its program texts are those of the 4 in 1 page's channel 1.
             f.devPages().qam4Page().ClearChannelPrograms(1);
         },
     .selectLeaf = readSetting,
     .openAtStartup = refurAtStartup,
     // Its own panel, with the version the device reports.
     .readValues =
         [](DeviceParameterPages& p, KindRead& r) {
             // A failed connect returns before the buttons are touched, so buttonsDisabled stays
             // as it was and the caller has nothing to undo.
             if (r.frm.link.ConnectTcpDevice(r.name) != 0)
                 return;
             r.frm.frame.SendButton->setEnabled(false);
             r.frm.frame.ReadButton->setEnabled(false);
             // Tells the caller that both buttons were turned off here, so it can turn them on
             // again; set before the read so that it holds even if the read throws.
             r.buttonsDisabled = true;
             p.dvbtPage().ReadDvbtPage();
         },
     .send = [](DeviceParameterPages& p, KindSend& s) { p.dvbtPage().SendDvbtModulator(s.name); }},
    {.kind = K::Qam4Modulator,
     .tabs = {"TabSheet78"},
     .resetForNewDevice = [](TFrmMain& f, const KindNode& n) { f.devPages().qam4Page().ResetForNewDevice(n.name); },
     .selectLeaf =
         [](TFrmMain& f, const KindNode& n) {
             readPage(f, n);
             f.devPages().refurClick();
         },
     .openAtStartup =
         [](TFrmMain& f, const KindNode&) {
             // This kind has its own key preparation, which has to run before the read for the
             // same reason as at the low-rate encoder.
             f.devPages().InitQam4DeviceKeys();
             f.devPages().refurClick();
         },
     .readVersion = [](DeviceParameterPages& p, KindRead&) { p.qam4Page().ReadQam4Page(); },
     .readsAlone = true,
     .send = [](DeviceParameterPages& p, KindSend& s) { p.qam4Page().SendQam4Modulator(s.name); }},
    {.kind = K::OtherEquipment,
     .tabs = {"h264"},
     .ownWindow = true,
     .select =
         [](TFrmMain& f, const KindNode& n) {
             f.ShownDeviceName.clear();
             f.ShowDevicePages(n.page);
             f.ListView7->Items.Clear();
             // Null when the platform reports no screen; the resizing is then skipped and the page
             // still opens.
             const QScreen* screen = QGuiApplication::primaryScreen();
             // One short side is enough: 1366 x 768 fails on the height and is resized, 1920 x
             // 1080 passes both tests and keeps its window as it is.
             if (screen && (screen->size().height() < 800 || screen->size().width() < 1322)) {
                 // The embedded window needs more room than a small screen's
                 // maximized window gives.
                 if (f.windowState() & Qt::WindowMaximized)
                     f.setWindowState(f.windowState() & ~Qt::WindowMaximized);
                 f.setWindowFlag(Qt::FramelessWindowHint, true);
                 // The same 1322 x 800 as in the test above; change them together. On a screen
                 // smaller than this, the window reaches past its edge.
                 f.setGeometry(0, 0, 1322, 800);
                 // Qt hides a visible window when its flags change, so without this call the main
                 // window would vanish.
                 f.show();
             }
             QWidget* h264 = f.Pages.at(QStringLiteral("h264"));
             // The embedded window is created on the first visit; later clicks find the flag set
             // and just show the page that holds it.
             if (f.EmbeddedWindowShown == 0) {
                 // The second argument picks the language: 1 for Chinese, 2 otherwise. It is
                 // passed on the first visit only, so a later change of language does not reach
                 // the window from here.
                 embedding::Show(h264, f.Chinese() ? 1 : 2);
                 embedding::Move(h264);
                 f.EmbeddedWindowShown = 1;
             }
         }},
};

} // namespace

// The reference points into a table that lives as long as the program, so callers may keep it.
const KindPage& PageOfKind(DeviceKind kind) {
    for (const KindPage& p : kPages)
        if (p.kind == kind)
            return p;
    // Reached when no record has this kind, and for None itself, which is not in the table.
    return kNone;
}
