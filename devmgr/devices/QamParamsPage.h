#pragma once
// The QAM output parameters of the scrambling multiplexer (8 channels, two
// groups of four) and the IP-to-QAM unit (12 channels, three groups): per
// group constellation, symbol rate, total attenuation, start frequency and
// frequency mode with the list of its channel frequencies, per channel the
// switches, attenuation, overflow lamp and output rate; one register
// (0x1050 / 0x1040) read and written whole. One page for both windows;
// TQamPageRules holds where they differ.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>
#include <vector>

class QGroupBox;
class QLabel;
class QWidget;
class TRegisterFrame;
namespace plat {
class TButton;
class TCheckBox;
class TComboBox;
class TEdit;
class TListView;
class TShape;
}

// The four channel frequencies (kHz) of a group starting at `startKhz` in
// frequency mode 0-4 ("Mode 1".."Mode 5"): four of the five 8 MHz slots from
// the start, the mode naming the one left free.
std::array<qint64, 4> QamChannelFrequencies(qint64 startKhz, int mode);

struct TQamGroupNames {
    const char* constellation;
    const char* symbolRate;
    const char* totalAttenuation;
    const char* startMhz;
    const char* khzPart;
    const char* mode;
    const char* frequencyList;
};

struct TQamPageRules {
    int parameterId = 0x1050;
    QString readCommand;
    std::vector<TQamGroupNames> groups;
    // Per channel: the attenuation lists and the rate labels.
    std::vector<const char*> attenuations;
    std::vector<const char*> rateLabels;
    // The busy test comes before the duplicate-frequency test.
    bool busyFirst = true;
    // The rate counts 188-byte packets a second (shown in Mbit/s "0.000");
    // else kbit/s, shown as value / 1000 "000.000".
    bool rateInPackets = true;
    // A "Mode 1" group's start is shown 8 MHz below the value read.
    bool modeOneShownLower = false;
    // The page's texts are the same in both languages (the IP-to-QAM unit).
    bool sameTextsInBothLanguages = false;
    // The save buttons' names (the IP-to-QAM unit has a second pair on the
    // common page).
    const char* saveName = "Button4";
    bool secondButtons = false;
    // The handlers each window names its own way: the start MHz exit
    // (Edit5Exit / Edit2Exit), the save (Button4Click / Button6Click), the
    // start MHz key filter (integerKeyPress / Int_KeyPress) and the
    // symbol-rate key filters (Edit6KeyPress, Edit10KeyPress); each calls
    // the page's shared routine.
    std::function<void(const QString& senderName)> startExit;
    std::function<void()> saveClick;
    std::function<void(plat::TEdit*, QChar&)> startKeyPress;
    std::vector<std::function<void(plat::TEdit*, QChar&)>> symbolRateKeyPress;
    // The handlers both windows name alike (ComboBox13Change,
    // ComboBox20Change, Edit6Exit, CheckBox1Click, Button5Click): the
    // window's own, which call the page's; the page's when not given.
    std::function<void(const QString& senderName)> modeChange;
    std::function<void(const QString& senderName)> khzChange;
    std::function<void(plat::TEdit*)> symbolRateExit;
    std::function<void(plat::TCheckBox*)> boxClick;
    std::function<void()> readClick;
};

struct TQamGroupControls {
    plat::TComboBox* constellation = nullptr;
    plat::TEdit* symbolRate = nullptr;
    plat::TComboBox* totalAttenuation = nullptr;
    plat::TEdit* startMhz = nullptr;
    plat::TComboBox* khzPart = nullptr;
    plat::TComboBox* mode = nullptr;
    plat::TListView* frequencies = nullptr;
    QGroupBox* box = nullptr;
    // The start the last read gave (-1: it did not come) and the MHz and
    // kHz it showed: a save whose MHz and kHz still show them sends the
    // start back as it came, whatever the mode.
    qint64 readStartKhz = -1;
    QString readMhzText;
    int readKhzIndex = -1;
};

struct TQamChannelControls {
    plat::TCheckBox* modulation = nullptr;
    plat::TComboBox* attenuation = nullptr;
    plat::TShape* overflow = nullptr;
    QLabel* rate = nullptr;
    plat::TCheckBox* data = nullptr;
};

class TQamParamsPage {
public:
    std::vector<TQamGroupControls> groups;
    std::vector<TQamChannelControls> channels;
    plat::TButton* ReadButton = nullptr;  // Button5
    plat::TButton* SaveButton = nullptr;  // Button4 / Button6
    plat::TButton* ReadButton2 = nullptr; // Button26 (IP-to-QAM unit)
    plat::TButton* SaveButton2 = nullptr; // Button27

    // The common parameters on `common`, the independent ones on
    // `independent` (the same page in the scrambling multiplexer).
    void Create(TRegisterFrame& window, QWidget* common, QWidget* independent, TQamPageRules rules);

    // The group whose control has this name (lower-cased); -1 for none.
    int GroupOf(const QString& controlName) const;
    // The group's frequency list from its start and mode (every mode list).
    void ComboBox13Change(const QString& senderName);
    // What the start MHz exits of the windows run, and the kHz-part lists'
    // handler: the group's start checked.
    void StartExit(const QString& senderName);
    void ComboBox20Change(const QString& senderName) { StartExit(senderName); }
    // Every symbol-rate edit.
    void Edit6Exit(plat::TEdit* edit);
    bool CheckIntRange(const QString& text, int low, int high);
    void CheckBox1Click(plat::TCheckBox* box);
    void Button5Click();
    // The save command; nothing, after its box, when the page cannot be
    // sent (the register not come whole and not set by the user, duplicate
    // frequencies, a list without a selection).
    std::optional<QString> SaveCommand();
    // What the save handlers of the windows run: tests and its own count.
    void Save();
    // What the decimal key filters of the page's edits run: digits and
    // backspace; Enter runs the edit's exit.
    static void DigitKeyPress(plat::TEdit* edit, QChar& key);
    // The group "CH 1-4" takes half the width of the common parameters.
    void HalveFirstGroup();
    // ApplyQamParams: the register's data.
    void Apply(const QByteArray& data);
    // The frequency texts of all list rows, group by group.
    QStringList FrequencyTexts() const;

private:
    // The first pair of equal frequencies, "CH_Have"; true when found.
    bool DuplicateFrequencies();
    qint64 StartKhz(int group) const;

    TRegisterFrame* w = nullptr;
    TQamPageRules r;
};
