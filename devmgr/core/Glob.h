#pragma once
// The application object of the device-management program: the settings
// and model lists of Hubdesk.Dat, the device list, the overview panels and
// the helpers every window calls. One instance, reached through Glob.
#include "devmgr/core/DeviceTypes.h"

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <initializer_list>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QObject;
class QScrollArea;
class QWidget;
class TFormMain;
class TFormProgressBar;
class TFromUDP_Server;
class TREquClass;
namespace plat {
class TTreeView;
}

// Tile colours of the overview: selected, hovered.
inline const QColor SelectedTileColor(0xC2, 0xC2, 0xC2);
inline const QColor HoveredTileColor(0xDF, 0xDF, 0xDF);

constexpr int CategoryCount = 7;
constexpr int LogLineLimit = 2000;

// Program-wide bytes: a device window asks for a restart through
// RestartFlag; HostedMode is set only when the window is embedded by a host.
extern unsigned char RestartFlag;
extern unsigned char HostedMode;

class TGlobClass {
public:
    // Reads Hubdesk.Dat beside the program. main is the window whose log,
    // tree and texts the helpers use (may be null).
    explicit TGlobClass(TFormMain* main);
    ~TGlobClass();
    TGlobClass(const TGlobClass&) = delete;
    TGlobClass& operator=(const TGlobClass&) = delete;

    // Periodic polling of every device (else only the scramblers' keep-alive).
    // Read by the channel threads.
    std::atomic<bool> MonitorOn{true};
    // Ends with a path separator.
    QString ProgramFolder;

    // The fixed model lists of categories 1..7, entries "name=value".
    QStringList EncoderModels;
    QStringList DemodulatorModels;
    QStringList MultiplexerModels;
    QStringList ScramblerModels;
    QStringList ModulatorModels;
    QStringList AllInOneModels;
    QStringList OtherModels;
    // Category names and values ("name=value") in category order.
    QStringList TreeCategories;
    // Per key of [EquCount], in key order: its model section's entries.
    QList<QStringList> CategoryModels;

    QList<TREquClass*> Devices;
    int LastDeviceId = 0;
    bool FirstShow = false;
    // [EquData] values that could not be loaded; kept so that the next save
    // writes them back instead of losing those devices.
    QStringList UnloadedEntries;
    // [EquData] values not loaded yet while the list fills; a save writes
    // them after the loaded devices.
    QStringList PendingEntries;
    // The list fills in batches from the event loop once the main window is
    // shown: the first batch at once, the others of at most LoadBatch
    // devices or LoadSliceMs each, so the window is drawn and takes the
    // user's clicks between them.
    static constexpr int LoadBatch = 16;
    static constexpr int LoadSliceMs = 10;
    bool Loading() const { return m_loading; }
    // Ends the load where it is: no batch still due runs. The entries not
    // loaded stay in PendingEntries.
    void StopLoading();
    // Devices that could not be loaded or connected for lack of system
    // resources (descriptors, threads, memory) in this run.
    int ResourceShortages = 0;
    // Counts one such device; its log line is the caller's. One message a
    // run tells the user, from the event loop once the main window is
    // shown, never from inside the load or a channel's event.
    void NoteResourceShortage();

    std::array<QWidget*, CategoryCount> CategoryPanels{};
    std::array<QLabel*, CategoryCount> CategoryLabels{};
    QWidget* SettingsPage = nullptr;
    QScrollArea* OverviewBox = nullptr;
    QFont AppFont;
    // Set once here, read by the channel threads.
    int MonitorPeriodMs = 10000;
    // The UDP server of port 5849 (the single-channel multiplexer).
    TFromUDP_Server* UdpServer = nullptr;

    TFormMain* Main() const { return m_main; }

    // The file and its settings (each call reads or writes the file afresh).
    QString DatFile() const;
    int GetLanguage() const;
    bool IsChinese() const { return GetLanguage() == 1; }
    // Test seam: only the tests use it.
    bool GetMonitorSetting() const;
    void SetMonitor(bool on);
    int GetDateDif() const;
    void SetDateDif(int hours);
    bool GetOrderByServiceId() const;
    void SetOrderByServiceId(bool on);

    // Texts and log.
    QString GetSelfCaption() const;
    void AddLog(const QString& line);
    // "date time    name    IP    text", the line format of the device windows.
    static QString LogLine(const QString& name, const QString& ip, const QString& text);
    // The fixed model list of a category (null outside 1..7).
    const QStringList* FixedModels(int category) const;
    QString GetModelName(const TtreeDate& data) const;
    QString GetTypeText(int category, int model) const;

    // Conversions (pure; compiled with the section helpers, psi/GlobConversions.cpp).
    static bool IsHex(const QString& text);
    static bool IsInteger(const QString& text);
    // The value of a text IsInteger accepts (decimal or "$" hex, signed);
    // every check and every byte sent reads such a text through it.
    static std::optional<qint64> IntegerValue(const QString& text);
    // Binary digits, most significant first, left-padded with "0" to width
    // (never cut); 0 and negative values give the zeros alone.
    static QString IntToBin(qint64 value, int width);
    // result × 2 + (character − 48) over the upper-cased text, 32 bits that
    // wrap; the digits are not checked.
    static int BinToInt(const QString& text);
    // Upper-case hex of BinToInt, at least `digits` wide.
    static QString BinToHex(const QString& binary, int digits);
    static QString BufToHex(const unsigned char* bytes, int count);
    static QString ZeroPadLeft(const QString& text, int length);
    static QString ZeroPadHex(const QString& text, int length, bool atRight);
    static int FindComboIndexByCode(int code, const QComboBox* combo);

    // Devices and windows.
    int IndexOfDevice(int deviceId) const;
    void DeleteDevice(int deviceId);
    // Every device's channel, in list order. With `guarded`, a failure with
    // one device does not stop the others (CloseF of the library).
    void DisconnectAll(bool guarded = false);
    void SendUdp(const QString& ip, int port, int deviceId, const QString& hex);
    // The UDP server of the single-channel multiplexer. Activate: false when
    // the port cannot be bound (the caller shows "UDP_Port").
    bool ActivateUdpServer();
    void DeactivateUdpServer();
    void RefreshSelection();
    void ShowProgress(int maximum, int minimum, const QString& text, int position);
    void CloseProgress();
    // Test seam: only the tests use it.
    TFormProgressBar* ProgressWindow() const { return m_progress; }

    // The device tree and the saved devices.
    void BuildDeviceTree(plat::TTreeView* tree);
    // Starts loading the saved devices; the first batch is in when it returns.
    void LoadDevices(plat::TTreeView* tree);

    // The overview.
    void BuildOverviewPanels(QScrollArea* overview, QWidget* settingsPage);
    void CategoryPanelResize(QWidget* panel);
    void RefreshPanels();
    void SelectDevice(int deviceId);
    void HighlightDevice(int deviceId);
    bool IsIPInUse(int exceptDeviceId, const QString& ip) const;

private:
    QString text(const QString& key) const;
    void LoadBatchOf(plat::TTreeView* tree, bool first);
    void EndLoad();

    TFormMain* m_main;
    TFormProgressBar* m_progress = nullptr;
    bool m_shortageTold = false;
    bool m_loading = false;
    int m_loadTotal = 0;
    int m_loadShortagesBefore = 0;
    // Ends the batches still due when the application object goes.
    std::unique_ptr<QObject> m_loadContext;
};

// The one application object; null while no main window exists.
extern TGlobClass* Glob;

// "name=value" entries of the model and category lists.
QString EntryName(const QString& entry);
QString EntryValue(const QString& entry);

// A text of the language tables with each "%d" in turn replaced by the
// next number.
QString WithNumbers(QString text, std::initializer_list<int> numbers);

// Where tile k of a category panel goes.
QPoint TilePosition(int k, int panelWidth, int tileWidth, int tileHeight);
