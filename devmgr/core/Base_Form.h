#pragma once
// The base of every device window: the command channel and the three lists
// shared with it, the links to the device's tree node, data and tile, and
// the seven operations through which the main window drives any device
// window. A plain TBaseForm (a category and model without a window of its
// own) shows nothing and does nothing; its channel still connects and polls.
//
// The device windows share one way of using the channel, given here as
// helpers they call with their own counters (CommandsPending: -1 when
// nothing is counted; PollsPending):
//   - QueueRead / QueueWrite refuse with "havecmd" while commands are
//     outstanding, else queue the commands and count them;
//   - HandleConvention handles one DeviceEventMessage: it walks the reply
//     texts, hands every item of a data reply to StateItem and DeviceItem,
//     counts the completions, frees the channel and logs. What differs
//     between the windows (which replies complete a command, what the last
//     completion logs, the frame's module byte and CRC) is their ReplyRules;
//   - by default StateItem keeps every item a window knows in its
//     RegisterImage and runs the row's `always` routine, and DeviceItem runs
//     the row's display routine.
//
// A window makes its heavy content (pages, editors, trees, grids) in
// CreateContent, called once when the window is first shown or an action
// needs it (BuildContent), never with the window: a list of a thousand
// devices makes a thousand windows. What the device list and the overview
// need (caption, state, tile, version) exists from creation, and creation
// steps that send or queue still run there (AfterCreate).
#include "devmgr/core/ComposedWrite.h"
#include "devmgr/core/RegisterImage.h"
#include "devmgr/core/SafeStringList.h"
#include "devmgr/core/DeviceTypes.h"
#include "platform/Dialogs.h"
#include "platform/FileDialogs.h"
#include "platform/Translator.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QLabel;
class TFormStates;
class TReadBackArea;
class TIPEdit;
class TSendThread;
namespace plat {
class TButton;
class TComboBox;
class TEdit;
class TPageControl;
class TScrollBar;
class TTreeNode;
}

// What a completion that brings the count to 0 logs: the read text when
// Reading was set (clearing it), else the save text; the save text when a
// write was running, else the read text (clearing Reading either way); or
// always one of them.
enum class TDoneLog { ByReading, ByWriting, Read, Save };

// The differences of the windows' reply walks, one small table each.
struct TReplyRules {
    // A data frame ("0103") completes a command, logging dataFrameLog.
    bool dataFrameCompletes = false;
    TDoneLog dataFrameLog = TDoneLog::Read;
    // What "01080000" logs when it brings the count to 0.
    TDoneLog completionLog = TDoneLog::ByReading;
    // "01060000" completes a command while Writing is set.
    bool greetingCompletesWhileWriting = false;
    // Any reply completes the command in flight when the channel's last
    // command starts with this (empty: none).
    const char* anyReplyCompletesAfter = "";
    // Data frames carry a module byte after their length, and a CRC-32
    // after their items, both counted in the length. A frame whose CRC
    // fails is used all the same, with one "CrcError" line naming it.
    bool moduleByte = false;
    bool trailingCrc = false;
    // The keys of the two log texts, and of a line logged after the read text.
    const char* readLog = "readok";
    const char* saveLog = "saveok";
    const char* readFollowLog = "";
    // A count that reaches 0: run around its log line (the encoders read the
    // programs back before "saveok", and take the next step of a write-all
    // after it).
    std::function<void(bool read)> beforeDoneLog = {};
    std::function<void(bool read)> afterDoneLog = {};
    // Asked when a completion brings the count to 0, with the first item
    // id of the data frame that completed (-1 for "01080000"); true when
    // the window has taken over (nothing is logged).
    std::function<bool(int firstItemId)> lastCompletion;
    // A data frame whose items are exactly this text, with nothing after
    // it, acknowledges a write: it logs the save text.
    const char* ackItems = "";
    // A text that is none of the replies above keeps its last 8 characters,
    // so a completion behind foreign bytes still counts (else it is dropped).
    bool foreignTextKeepsTail = false;
    // Runs after every counted completion.
    std::function<void()> counted = {};
    // Run after `counted`, each with the command that completion answered
    // (the channel's last): writes whose effect on the device waits on
    // their answers (TUnansweredFrames).
    std::vector<std::function<void(const QString& command)>> answered = {};
};

// The hex text with the CRC-32/MPEG-2 of its bytes appended (pairs of
// digits; an odd last digit is dropped), in upper case.
QString ChecksummedCommand(const QString& hex);

// The texts of the convention, language 1 Chinese, 2 English. A window
// replaces those it words differently ("readok", "SaveOK", ...).
const std::vector<plat::TranslatedText>& BaseFormTexts();

class TBaseForm : public QWidget {
    Q_OBJECT
public:
    // FormCreate: flags, lists, font and the channel (not started).
    explicit TBaseForm(QWidget* parent = nullptr);
    // FormDestroy: ends the channel before the lists go.
    ~TBaseForm() override;

    // The device's version as the window last read it.
    QLabel* Label79 = nullptr;
    // Local settings files.
    plat::TOpenDialog Dialog1;

    bool FirstShowPending = true;
    bool Reading = false;
    // A write whose completions the greeting may bring is running; cleared
    // when its count reaches 0, at a login and at a disconnection.
    bool Writing = false;
    // Set by a window that saves to and loads from local files.
    bool LocalFiles = false;
    // For the window's own use.
    bool OwnFlag = false;

    TFormStates* StateTile = nullptr;
    TtreeDate* TreeDate = nullptr;
    plat::TTreeNode* TreeNode = nullptr;

    // The device's command channel, owned by the window.
    TSendThread* SendThread = nullptr;
    TSafeStringList CommandQueue;
    TSafeStringList ReplyList;
    TSafeStringList PollList;

    // The window's texts by key, in the language of [Setting] Lag.
    plat::Translator WindowTexts{1};
    // How this window's replies complete its commands.
    TReplyRules ReplyRules;
    // The last item of every register the window knows.
    TRegisterImage RegisterImage;

    virtual void HandleDeviceMessage(TMessage& message);
    virtual void WriteConfig();
    virtual void ReadConfig();
    virtual void ConnectUdp();
    virtual void AfterCreate();
    virtual void SaveToLocalFile();
    virtual void LoadFromLocalFile();

    // ---- content made at the first show ----

    bool ContentBuilt() const { return m_contentBuilt; }
    // Makes the content now unless it exists, then hands DeviceItem the
    // items kept meanwhile. Methods that need the content call it first.
    void BuildContent();
    // Showing the window makes its content first.
    void setVisible(bool visible) override;
    // Data items kept for DeviceItem until the content exists: the last of
    // each parameter id, in the order they came, at most KeptItemsLimit
    // ids and KeptItemCharsLimit characters (the oldest go first).
    static constexpr int KeptItemsLimit = 256;
    static constexpr qsizetype KeptItemCharsLimit = 64 * 1024;
    // Test seam: only the tests use it.
    const std::vector<std::pair<int, QString>>& KeptItems() const { return m_keptItems; }

    // The channel as the main window, the tile and CloseF use it.
    // After DeviceDisconnected: when the channel's connect found no
    // descriptor left, one log line, and the run's one message.
    void TellResourceShortage();
    bool ChannelConnected() const;
    void ConnectChannel();
    void DisconnectChannel();
    // Starts the channel thread of a TCP device (it connects at once).
    void StartChannel();

    // ---- the convention ----

    // A message box of the window's text of `key` (with %s replaced by
    // `arg` when given), the program's caption, the window as owner.
    void Tell(const QString& key, plat::MsgIcon icon, const QString& arg = QString());
    // A box of a text made of several keys; within a TOneBox that takes
    // every box, a line of its box.
    void TellText(const QString& text, plat::MsgIcon icon);
    // While it lives, the window's boxes are lines of one box, shown as it
    // ends with the gravest of their icons: a save names what it left out
    // in one box. One that takes only what is handed to it (Add,
    // TellNotWhole) lets the window's other boxes show at once. An inner
    // one adds to the outermost. An exception on its way to the
    // application's box ends the operation with that box alone.
    class TOneBox {
    public:
        enum TTakes { EveryBox, HandedOnly };
        explicit TOneBox(TBaseForm& form, TTakes takes = EveryBox);
        ~TOneBox();
        TOneBox(const TOneBox&) = delete;
        TOneBox& operator=(const TOneBox&) = delete;
        // Lines of the box.
        void Add(const QStringList& lines, plat::MsgIcon icon);

    private:
        TOneBox& Outermost();
        TBaseForm& m_form;
        TOneBox* m_outer;
        TTakes m_takes;
        int m_exceptions;
        QStringList m_lines;
        plat::MsgIcon m_icon = plat::MsgIcon::None;
        // The items for the not-whole line, each with its judge.
        std::vector<std::pair<int, std::function<bool(int)>>> m_notWhole;
        friend class TBaseForm;
    };
    // Those of `ids` that `isSendable` does not let go: within a TOneBox,
    // named once each in its one "NotWhole" line, after its other lines and
    // judged again as it ends (alone, a warning; beside other lines, one of
    // them); else in a box at once, as SendableRegisters names them.
    void TellNotWhole(const std::vector<int>& ids, const std::function<bool(int)>& isSendable);
    // True, after the "havecmd" box, while commands are outstanding or the
    // window follows its device to a new address.
    bool RefuseWhileBusy(int commandsPending);
    // Commands whose completions no operation counts (identity reads after
    // a log-in): their completions are taken off before a counted one, so
    // they never end an operation started meanwhile.
    void QueueUncounted(const QStringList& commands);
    int UncountedPending = 0;
    // The 0xFFF5 check: a device of another category or model (the numbers
    // of its identity item) is told "vererror", disconnected, its queue
    // emptied and the window hidden. False then. An identity item that did
    // not come whole is not checked.
    bool CheckDeviceIdentity(int category, int model);
    // The device took a new management address: the record takes it, the
    // window waits (the event loop turning) and the device is applied again
    // silently, which moves the channel and saves the device list. False
    // when the device is no longer listed.
    bool FollowAddress(const QString& ip);
    bool FollowingAddress() const { return m_followingAddress; }
    // The wait between the record's new address and the reconnect.
    static int AddressFollowUpWaitMs;

    // ---- handlers that serve the window's events before they return ----
    // A removal asked for while one of them runs (THandlerHold) is carried
    // out from the event loop once the last has returned; meanwhile the
    // device is sent nothing more and the handlers end where they stand.
    bool Serving() const { return m_handlersServing > 0; }
    bool RemovalPending() const { return m_removalPending; }
    // Ends the device's channel: ending it serves events, so it runs while
    // the whole window stands, before the window goes.
    void EndChannel();
    // DeleteDevice's way while a handler serves: the queue emptied, the
    // channel ended (it sends nothing more), the removal noted.
    void DeferRemoval();
    // The device window `w` is part of (itself, or its nearest ancestor), or null.
    static TBaseForm* WindowOf(QObject* w);
    // The edit's address as 8 hex digits; nothing, after the "input" box
    // with the edit focused, when it is no address of four octets.
    std::optional<QString> AddressHex(TIPEdit* edit);
    // A read: refused while busy; else Reading set, the reading line logged,
    // the commands queued and counted. False when refused.
    bool QueueRead(const QStringList& commands, int& commandsPending);
    // A write: nothing before the first show, refused while busy; else the
    // commands queued and counted. False when nothing was queued.
    // Test seam: only the tests' recording window writes through it.
    bool QueueWrite(const QStringList& commands, int& commandsPending);
    // A checksummed command (ChecksummedCommand) to the command queue, or
    // to the poll list.
    void QueueChecksummed(const QString& hex, bool toPollList = false);
    // One DeviceEventMessage with the window's counters. A read's judgement
    // (an item short or never come) ends with the message that leaves
    // nothing counted, however the count got there.
    void HandleConvention(TMessage& message, int& commandsPending, int& pollsPending);
    // One reply text: completions, greetings and data replies, in order.
    void WalkReply(const QString& text, int& commandsPending, int& pollsPending);
    // While items are handed over: they answer a poll the channel queued,
    // or nothing counted waits for them; not an operation of the user.
    bool ItemsOfPoll() const { return m_itemsOfPoll || m_itemsOfNoCount; }
    // The text of `key` at the end of a read, or "ReadNo" when an item of
    // the read came short or was skipped, or a read-back area's block never
    // came whole. False when the read did not come whole (the end line
    // may wait for a frame's items).
    bool LogReadDone(const QString& key);
    // The areas the window fills from blocks (each registers itself): a
    // read's end and a lost link end their reads.
    // Test seam: only the tests use it.
    const std::vector<TReadBackArea*>& ReadBackAreas() const { return m_readBackAreas; }
    // The lists the window reads in several items (each names itself).
    // Test seam: only the tests use it.
    const std::vector<TItemList*>& ItemLists() const { return m_itemLists; }
    // Of the registers (or items) a write would send, those the device sent
    // whole or the operator typed into; `isSendable` judges one, `name`
    // names it. The rest are named in one box and left out; `told`, what
    // the same write left out besides, goes in that box too.
    std::vector<int> SendableItems(const std::vector<int>& ids, const std::function<bool(int)>& isSendable,
                                   const std::function<QString(int)>& name, const QStringList& told = {});
    // The same over the register image's rows, named by their ids; or with
    // the window's own judgement of a register (a list read in several items).
    std::vector<int> SendableRegisters(const std::vector<int>& ids);
    std::vector<int> SendableRegisters(const std::vector<int>& ids, const std::function<bool(int)>& isSendable);
    // A register (or item) as a box names it: its id in four hex digits.
    static QString RegisterName(int id);
    // A write's items, composed: of `ids`, those SendableRegisters lets go
    // (the rest named in its one box), each as the register image holds the
    // device's bytes with the fields the operator typed laid on them from
    // `fromControls(id)`, the register's data bytes as the window's controls
    // give them (LaidOn). Every write builds its frames from what this gives,
    // so a control's value reaches the wire only through a typed mark. An id
    // for which `fromControls` gives a null array is judged here alone: its
    // window composes it where it builds it (ComposedData).
    using TFromControls = std::function<QByteArray(int id)>;
    TComposedWrite ComposeRegisters(const std::vector<int>& ids, const TFromControls& fromControls,
                                    const std::function<bool(int)>& isSendable = {});
    // The same for items a window keeps outside its register image:
    // `device(id)` gives the item as the device sent it and what of it was
    // typed; `isSendable` and `name` judge and name it as SendableItems does.
    struct TDeviceItem {
        QByteArray bytes;
        TTypedFields typed;
    };
    TComposedWrite ComposeItems(const std::vector<int>& ids, const std::function<bool(int)>& isSendable,
                                const std::function<QString(int)>& name, const std::function<TDeviceItem(int)>& device,
                                const TFromControls& fromControls);
    // One register's data bytes as a write sends them (see ComposeRegisters).
    QByteArray ComposedData(int id, const QByteArray& fromControls) const;
    // Part `part` of the value of `width` data bytes at `at` of register `id`
    // was typed: a value several controls set goes with the parts not typed
    // as the device sent them.
    bool PartTyped(int id, int at, int width, int part) const;
    // The operator's changes to `control` (typing, a click, a choice) mark
    // the field of `width` data bytes at `at` of register `id` typed.
    void TypedInto(QWidget* control, int id, int at, int width);
    // Part `part` of the `parts` controls that together set one value (a
    // frequency typed as MHz and kHz): the field counts typed once each
    // part was changed.
    void TypedPartInto(QWidget* control, int id, int at, int width, int part, int parts);
    // The same, running `typed` for a window that keeps its own marks;
    // `keep` takes them as they stand and returns what puts them back.
    using TKeepMarks = std::function<std::function<void()>()>;
    void TypedInto(QWidget* control, const std::function<void()>& typed, const TKeepMarks& keep = {});
    // The window refused the user's value in `control` and put one back:
    // the marks its edit made go, those from before it stay. An edit of
    // a text runs from the control taking the focus; any other is one choice.
    void RefusedEdit(QWidget* control);
    // What takes and puts back the marks of register `id`.
    TKeepMarks KeepRegisterMarks(int id);
    // A field of a register that a control of the window types into: its
    // bytes, and which part of the value it is.
    struct TTypedField {
        QWidget* control;
        int id;
        int at;
        int width;
        int part = 0;
        int parts = 1;
    };
    // The fields TypedInto tied to controls, in the order they were tied.
    // Test seam: only the tests use it.
    const std::vector<TTypedField>& TypedFields() const { return m_typedFields; }
    // "date time    name    IP    text" in the main window's log.
    void Log(const QString& text);

    // ---- controls of the window's pages, captioned by the window's texts ----
    QLabel* NewLabel(QWidget* parent, const QString& name, const QString& key);
    plat::TEdit* NewEdit(QWidget* parent, const QString& name, const QString& text, int maxLength,
                         const QString& hint = QString());
    // Items of both languages (the same list when items2 is empty).
    plat::TComboBox* NewComboBox(QWidget* parent, const QString& name, const QStringList& items1,
                                 const QStringList& items2, int index);
    plat::TButton* NewButton(QWidget* parent, const QString& name, const QString& key,
                             std::function<void()> onClick = {});
    plat::TScrollBar* NewScrollBar(QWidget* parent, const QString& name, int max, std::function<void()> onChange);
    // An address edit at "0.0.0.0".
    TIPEdit* NewIPEdit(QWidget* parent, const QString& name);

    // ---- pages ----
    // A page control filling `parent` (the window when null), named `name`;
    // with buttonStyle its tabs look like buttons; without tabHeaders it shows
    // no tabs at all and the window switches its pages from code.
    plat::TPageControl* AddPageControl(const QString& name, QWidget* parent = nullptr, bool buttonStyle = false,
                                       bool tabHeaders = true);
    // A page of `pages` named `key`, captioned with the window's text of
    // it, inserted before tab `index` (at the end when -1).
    QWidget* AddTabSheet(plat::TPageControl* pages, const QString& key, int index = -1);
    // Hides or shows a tab together with its sheet.
    static void ShowTabSheet(plat::TPageControl* pages, QWidget* sheet, bool visible);

protected:
    // The window's content, made once by BuildContent.
    virtual void CreateContent();
    // Every item of a data reply at once, content or not: what the tile,
    // caption and version show.
    virtual void StateItem(int parameterId, const QString& data);
    // Every item of a data reply for the content: its parameter id and its
    // data as hex. Items that come before the content exists are kept and
    // handed on right after it is made.
    virtual void DeviceItem(int parameterId, const QString& data);
    // The register image row an item goes to: its parameter id, unless the
    // window keeps one id in several images (told apart by the data).
    virtual int ImageKey(int parameterId, const QByteArray& data) const;
    // Whether an item came whole (by default by its image row's rule; ids
    // without a row are whole).
    virtual bool ItemWhole(int parameterId, const QByteArray& data) const;
    // The registers a get (op 02, or the 03 some units take as one) asks
    // for, whose items must come before its
    // completion (else they came short): the words after its head (and
    // module byte) when they all are items the window keeps (an item of
    // them with no data is not whole), else the first when it is one (the
    // others are the get's parameters); none for other commands.
    virtual std::vector<int> AskedItems(const QString& command) const;
    // A get's completion came without the item it asked for: by default
    // its register row (every row the id is kept under) is not whole and
    // carried nothing (the row's `missed` then ends the read that waits for
    // it); a window that keeps the item elsewhere marks it there.
    virtual void AskedItemNeverCame(int parameterId);
    // An item the device may send in place of the one asked (a status
    // saying how the asked one stands): asked is then answered.
    virtual bool AnsweredBy(int /*askedId*/, int /*cameId*/) const { return false; }
    // After the common steps of DeviceLoggedIn; a shown window may queue
    // its reads here.
    virtual void DeviceLoggedInDone();
    // After the common steps of DeviceDisconnected.
    virtual void DeviceDisconnectedDone();
    // Every show runs the window's FormShow.
    void showEvent(QShowEvent* e) override;
    // The window's OnShow, on every show: here the first show builds the
    // content and reads the device; windows with steps of their own
    // override it.
    virtual void FormShow();

    // One completion counted, logged by `log` when it was the last (unless
    // ReplyRules.lastCompletion takes it for the frame's first item id).
    void Completed(int& commandsPending, int& pollsPending, TDoneLog log, int firstItemId = -1);

    // The node's images and the selection handler follow the link.
    void ShowLinkInTree(int image);

private:
    TOneBox* m_oneBox = nullptr;
    void HandItem(int parameterId, const QString& data);
    // A completion that brings the count to 0 logs by `log`.
    void LogDone(TDoneLog log, bool wasWriting);

    // Set for the items of one data frame, restored when it is walked.
    struct TPollItems {
        TPollItems(bool& flag, bool on) : m_flag(flag), m_was(std::exchange(flag, on)) {}
        ~TPollItems() { m_flag = m_was; }
        bool& m_flag;
        bool m_was;
    };
    bool m_itemsOfPoll = false;
    bool m_itemsOfNoCount = false;
    bool m_readIncomplete = false;
    friend class TReadBackArea;
    std::vector<TReadBackArea*> m_readBackAreas;
    friend class TItemList;
    std::vector<TItemList*> m_itemLists;
    std::vector<TTypedField> m_typedFields;
    // Per control, what puts its fields' marks back as they were before the
    // current edit (empty while it made none).
    // An entry whose control went is dropped when another is tied.
    struct TBeforeEdit {
        QPointer<QWidget> control;
        std::shared_ptr<std::function<void()>> putBack;
    };
    std::multimap<QWidget*, TBeforeEdit> m_beforeEdit;
    QObject* m_editStarts = nullptr;
    // While a data frame's completion is counted before its items: a
    // read's end line waits for the items when an area is still open.
    bool m_itemsFollow = false;
    std::optional<QString> m_readDoneAfterItems;
    bool m_readDoneShort = false;
    void LogReadDoneAfterItems();
    // The ids of the items that came (whole or short) since the last
    // completion.
    std::vector<int> m_itemsCame;
    // The items the completed get asked for that are not among those that
    // `came`: each a short item that carried nothing; they are returned
    // (their rows' `missed` runs once the completion is counted).
    std::vector<int> AskedItemsNeverCame(const std::vector<int>& came);
    // Notes the ids of a frame's items (from `at`, `length` bytes) that came
    // whole, and, when they are `judged` (a counted operation runs), the
    // read incomplete when one is short, no hex or cut; nothing of the
    // items that answer a poll.
    void CheckFrameItems(const QString& text, qsizetype at, int length, bool judged);
    bool m_contentBuilt = false;
    bool m_followingAddress = false;
    int m_handlersServing = 0;
    bool m_removalPending = false;
    friend class THandlerHold;
    bool m_buildingContent = false;
    std::vector<std::pair<int, QString>> m_keptItems;
    qsizetype m_keptChars = 0;
};

// Held by a handler while it lets the window's events run before it returns
// (a progress strip, a cooperative wait, a nested event loop, a modal
// dialog), on the device window that `inside` is part of: the device is not
// removed under it. After each wait the handler asks Leaving() and, when
// true, ends where it stands, touching nothing of the window.
class THandlerHold {
public:
    explicit THandlerHold(QObject* inside);
    ~THandlerHold();
    THandlerHold(const THandlerHold&) = delete;
    THandlerHold& operator=(const THandlerHold&) = delete;
    // The window went away (another way than a removal) or is to be removed.
    bool Leaving() const { return m_had && (!m_form || m_form->m_removalPending); }
    TBaseForm* Window() const { return m_form; }

private:
    QPointer<TBaseForm> m_form;
    bool m_had = false;
};
