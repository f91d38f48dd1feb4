// The low-rate encoder page's controls wired to their own handlers, each
// the shared routine of LowRateEncoderControls.cpp and LowRateBookkeeping.cpp
// for its channel and control.
#include "hubdesk/devpages/LowRateEncoderPage.h"
#include "hubdesk/mainwin/WindowText.h"
#include "platform/Controls.h"

namespace {

using Handler = void (LowRateEncoderPage::*)();
using KeyHandler = void (LowRateEncoderPage::*)(QChar&);
using L = LowRateEncoderPage;

// [channel - 1][picture]: brightness, contrast, saturation, hue.
constexpr Handler kScroll[4][4] = {
    {&L::ScrollBar35Scroll, &L::ScrollBar36Scroll, &L::ScrollBar37Scroll, &L::ScrollBar38Scroll},
    {&L::ScrollBar39Scroll, &L::ScrollBar40Scroll, &L::ScrollBar41Scroll, &L::ScrollBar42Scroll},
    {&L::ScrollBar43Scroll, &L::ScrollBar44Scroll, &L::ScrollBar45Scroll, &L::ScrollBar46Scroll},
    {&L::ScrollBar47Scroll, &L::ScrollBar48Scroll, &L::ScrollBar49Scroll, &L::ScrollBar50Scroll}};

// Rows and columns run as in kScroll, so one [n - 1][i] pair names the bar and the edit of the
// same picture value. Column 3 is the hue, the one PictureChange checks by a rule of its own.
constexpr Handler kPictureChange[4][4] = {
    {&L::g4e1AChange, &L::g4e1BChange, &L::g4e1CChange, &L::g4e1DChange},
    {&L::g4e2AChange, &L::g4e2BChange, &L::g4e2CChange, &L::g4e2DChange},
    {&L::g4e3AChange, &L::g4e3BChange, &L::g4e3CChange, &L::g4e3DChange},
    {&L::g4e4AChange, &L::g4e4BChange, &L::g4e4CChange, &L::g4e4DChange}};

// [channel - 1]: MPEG2, MPEG4.
constexpr Handler kCodingFormat[4][2] = {{&L::g4e13Click, &L::g4e14Click},
                                         {&L::g4e23Click, &L::g4e24Click},
                                         {&L::g4e33Click, &L::g4e34Click},
                                         {&L::g4e43Click, &L::g4e44Click}};

// [channel - 1][edit], the edits in PidEdits' order: pmt, video, audio, pcr.
constexpr KeyHandler kPidKeyPress[4][4] = {
    {&L::g4e1pmtKeyPress, &L::g4e1videoKeyPress, &L::g4e1audioKeyPress, &L::g4e1pcrKeyPress},
    {&L::g4e2pmtKeyPress, &L::g4e2videoKeyPress, &L::g4e2audioKeyPress, &L::g4e2pcrKeyPress},
    {&L::g4e3pmtKeyPress, &L::g4e3videoKeyPress, &L::g4e3audioKeyPress, &L::g4e3pcrKeyPress},
    {&L::g4e4pmtKeyPress, &L::g4e4videoKeyPress, &L::g4e4audioKeyPress, &L::g4e4pcrKeyPress}};

// Columns follow PidEdits: pmt, video, audio, pcr. That is not the order of the channel text,
// where the PCR PID comes before the audio PID; a column out of place would tie an edit to another
// edit's handler.
constexpr Handler kPidEnter[4][4] = {
    {&L::g4e1pmtEnter, &L::g4e1videoEnter, &L::g4e1audioEnter, &L::g4e1pcrEnter},
    {&L::g4e2pmtEnter, &L::g4e2videoEnter, &L::g4e2audioEnter, &L::g4e2pcrEnter},
    {&L::g4e3pmtEnter, &L::g4e3videoEnter, &L::g4e3audioEnter, &L::g4e3pcrEnter},
    {&L::g4e4pmtEnter, &L::g4e4videoEnter, &L::g4e4audioEnter, &L::g4e4pcrEnter}};

// Same indexes as kPidEnter. An edit's enter and exit handlers work as a pair, the exit comparing
// the edit with what it held on entry, so both tables must change together.
constexpr Handler kPidExit[4][4] = {
    {&L::g4e1pmtExit, &L::g4e1videoExit, &L::g4e1audioExit, &L::g4e1pcrExit},
    {&L::g4e2pmtExit, &L::g4e2videoExit, &L::g4e2audioExit, &L::g4e2pcrExit},
    {&L::g4e3pmtExit, &L::g4e3videoExit, &L::g4e3audioExit, &L::g4e3pcrExit},
    {&L::g4e4pmtExit, &L::g4e4videoExit, &L::g4e4audioExit, &L::g4e4pcrExit}};

// [channel - 1]. The enter handler stores the number in EditEntryText, which the exit handler of
// the same channel then takes as the old number.
constexpr Handler kNumberEnter[4] = {&L::g4e1noEnter, &L::g4e2noEnter, &L::g4e3noEnter, &L::g4e4noEnter};
// [channel - 1], paired with kNumberEnter. The exit handler frees the number remembered on entry
// once the new one is taken.
constexpr Handler kNumberExit[4] = {&L::g4e1noExit, &L::g4e2noExit, &L::g4e3noExit, &L::g4e4noExit};

} // namespace

// Goes through the tables once per channel and hangs each member function on its control. The
// constructor calls it last, because it follows pointers to the controls of all four tabs and to
// the input interface and rate controls of the page.
void LowRateEncoderPage::ConnectControlHandlers() {
    // A handler that fails ends silently, as the window's other handlers do.
    const auto guarded = [this](Handler h) {
        // Both lambdas hold h by value: the handler is called long after this function has
        // returned, when a reference to the parameter would be dead.
        return [this, h] { frm.text.Guarded([this, h] { (this->*h)(); }); };
    };
    // n is the channel number from 1, as the shared routines take it; the tables and Channels
    // count from 0, hence n - 1 throughout.
    for (int n = 1; n <= 4; ++n) {
        LowRateChannel& ch = Channels[std::size_t(n - 1)];
        for (std::size_t i = 0; i < 4; ++i) {
            // Bar and edit are wired crosswise: moving the bar writes its position into the edit,
            // and a change of the edit goes through EditToBar to the bar.
            ch.pictureBar[i]->OnScroll = guarded(kScroll[n - 1][i]);
            ch.picture[i]->OnChange = guarded(kPictureChange[n - 1][i]);
        }
        // Column 0 reaches CodingFormatClick with mpeg4 false, column 1 with true.
        ch.mpeg2->OnClick = guarded(kCodingFormat[n - 1][0]);
        ch.mpeg4->OnClick = guarded(kCodingFormat[n - 1][1]);
        // The array's order decides which handler an edit gets, since i indexes both it and the
        // three PID tables.
        const std::array<plat::TEdit*, 4> pids = PidEdits(n);
        for (std::size_t i = 0; i < 4; ++i) {
            // Four hex digits can still spell a value above the PID range, such as FFFF. The
            // length only bounds the typing; the range is tested when the channels are sent.
            pids[i]->SetMaxLength(4);
            const KeyHandler key = kPidKeyPress[n - 1][i];
            // The character goes through by reference, so whatever the key filter does to it
            // reaches the caller. A copy here would make the filter useless.
            pids[i]->OnKeyPress = [this, key](QChar& c) { (this->*key)(c); };
            const Handler enter = kPidEnter[n - 1][i];
            // Has to run before the exit handler of the same edit: EditEntryText is one text
            // shared by all PID and program-number edits, and it must describe the edit that has
            // the focus.
            pids[i]->OnEnter = [this, enter] { (this->*enter)(); };
            // Guarded, unlike the enter handler, as leaving an edit does the real work: the
            // duplicate test, the message and the booking.
            pids[i]->OnExit = guarded(kPidExit[n - 1][i]);
        }
        ch.no->SetMaxLength(4);
        // One filter for all four number edits, called directly, so there is no table of key
        // handlers for them.
        ch.no->OnKeyPress = [](QChar& key) { HexKeyPress(key); };
        const Handler enter = kNumberEnter[n - 1];
        ch.no->OnEnter = [this, enter] { (this->*enter)(); };
        // ProgramNumberExit may put the old text back or book the new number, so it is guarded
        // like the PID exits.
        ch.no->OnExit = guarded(kNumberExit[n - 1]);
        // MPEG2 is the starting format and agrees with the MPEG-2 aspects the constructor put in
        // the list.
        ch.mpeg2->SetChecked(true);
    }
    // These two buttons exist once, on channel 4's tab, so they are wired outside the channel
    // loop.
    scvbs->OnClick = guarded(&L::scvbsClick);
    ssdi->OnClick = guarded(&L::ssdiClick);
    // CVBS is the starting input; it is the choice under which channel 4's picture values and the
    // sampling group are enabled.
    scvbs->SetChecked(true);
    // The rate is a decimal number, so this edit gets the decimal filter where the PID and number
    // edits get the hex one.
    g4eraten->OnKeyPress = [this](QChar& key) { g4eratenKeyPress(key); };
}

// The bar's number gives its arguments: 35 + 4 * (channel - 1) + picture. ScrollBar42 is 35 + 4 +
// 3, so channel 2, picture 3.
void LowRateEncoderPage::ScrollBar35Scroll() { ScrollBarScroll(1, 0); }
void LowRateEncoderPage::ScrollBar36Scroll() { ScrollBarScroll(1, 1); }
void LowRateEncoderPage::ScrollBar37Scroll() { ScrollBarScroll(1, 2); }
void LowRateEncoderPage::ScrollBar38Scroll() { ScrollBarScroll(1, 3); }
void LowRateEncoderPage::ScrollBar39Scroll() { ScrollBarScroll(2, 0); }
void LowRateEncoderPage::ScrollBar40Scroll() { ScrollBarScroll(2, 1); }
void LowRateEncoderPage::ScrollBar41Scroll() { ScrollBarScroll(2, 2); }
void LowRateEncoderPage::ScrollBar42Scroll() { ScrollBarScroll(2, 3); }
void LowRateEncoderPage::ScrollBar43Scroll() { ScrollBarScroll(3, 0); }
void LowRateEncoderPage::ScrollBar44Scroll() { ScrollBarScroll(3, 1); }
void LowRateEncoderPage::ScrollBar45Scroll() { ScrollBarScroll(3, 2); }
void LowRateEncoderPage::ScrollBar46Scroll() { ScrollBarScroll(3, 3); }
void LowRateEncoderPage::ScrollBar47Scroll() { ScrollBarScroll(4, 0); }
void LowRateEncoderPage::ScrollBar48Scroll() { ScrollBarScroll(4, 1); }
void LowRateEncoderPage::ScrollBar49Scroll() { ScrollBarScroll(4, 2); }
void LowRateEncoderPage::ScrollBar50Scroll() { ScrollBarScroll(4, 3); }

// The digit is the channel and the letter the picture value, A to D for 0 to 3: g4e3B is channel
// 3, picture 1.
void LowRateEncoderPage::g4e1AChange() { PictureChange(1, 0); }
void LowRateEncoderPage::g4e1BChange() { PictureChange(1, 1); }
void LowRateEncoderPage::g4e1CChange() { PictureChange(1, 2); }
void LowRateEncoderPage::g4e1DChange() { PictureChange(1, 3); }
void LowRateEncoderPage::g4e2AChange() { PictureChange(2, 0); }
void LowRateEncoderPage::g4e2BChange() { PictureChange(2, 1); }
void LowRateEncoderPage::g4e2CChange() { PictureChange(2, 2); }
void LowRateEncoderPage::g4e2DChange() { PictureChange(2, 3); }
void LowRateEncoderPage::g4e3AChange() { PictureChange(3, 0); }
void LowRateEncoderPage::g4e3BChange() { PictureChange(3, 1); }
void LowRateEncoderPage::g4e3CChange() { PictureChange(3, 2); }
void LowRateEncoderPage::g4e3DChange() { PictureChange(3, 3); }
void LowRateEncoderPage::g4e4AChange() { PictureChange(4, 0); }
void LowRateEncoderPage::g4e4BChange() { PictureChange(4, 1); }
void LowRateEncoderPage::g4e4CChange() { PictureChange(4, 2); }
void LowRateEncoderPage::g4e4DChange() { PictureChange(4, 3); }

// The first digit is the channel, the second the format: 3 for MPEG2, 4 for MPEG4. So g4e23 is
// channel 2 with MPEG2.
void LowRateEncoderPage::g4e13Click() { CodingFormatClick(1, false); }
void LowRateEncoderPage::g4e23Click() { CodingFormatClick(2, false); }
void LowRateEncoderPage::g4e33Click() { CodingFormatClick(3, false); }
void LowRateEncoderPage::g4e43Click() { CodingFormatClick(4, false); }
void LowRateEncoderPage::g4e14Click() { CodingFormatClick(1, true); }
void LowRateEncoderPage::g4e24Click() { CodingFormatClick(2, true); }
void LowRateEncoderPage::g4e34Click() { CodingFormatClick(3, true); }
void LowRateEncoderPage::g4e44Click() { CodingFormatClick(4, true); }

// All sixteen share one filter; PIDs are typed, compared and sent in hex.
void LowRateEncoderPage::g4e1pmtKeyPress(QChar& key) { HexKeyPress(key); }
void LowRateEncoderPage::g4e1videoKeyPress(QChar& key) { HexKeyPress(key); }
void LowRateEncoderPage::g4e1audioKeyPress(QChar& key) { HexKeyPress(key); }
void LowRateEncoderPage::g4e1pcrKeyPress(QChar& key) { HexKeyPress(key); }
void LowRateEncoderPage::g4e2pmtKeyPress(QChar& key) { HexKeyPress(key); }
void LowRateEncoderPage::g4e2videoKeyPress(QChar& key) { HexKeyPress(key); }
void LowRateEncoderPage::g4e2audioKeyPress(QChar& key) { HexKeyPress(key); }
void LowRateEncoderPage::g4e2pcrKeyPress(QChar& key) { HexKeyPress(key); }
void LowRateEncoderPage::g4e3pmtKeyPress(QChar& key) { HexKeyPress(key); }
void LowRateEncoderPage::g4e3videoKeyPress(QChar& key) { HexKeyPress(key); }
void LowRateEncoderPage::g4e3audioKeyPress(QChar& key) { HexKeyPress(key); }
void LowRateEncoderPage::g4e3pcrKeyPress(QChar& key) { HexKeyPress(key); }
void LowRateEncoderPage::g4e4pmtKeyPress(QChar& key) { HexKeyPress(key); }
void LowRateEncoderPage::g4e4videoKeyPress(QChar& key) { HexKeyPress(key); }
void LowRateEncoderPage::g4e4audioKeyPress(QChar& key) { HexKeyPress(key); }
void LowRateEncoderPage::g4e4pcrKeyPress(QChar& key) { HexKeyPress(key); }

// Channels counts from 0, so channel 1's edits are in Channels[0].
void LowRateEncoderPage::g4e1pmtEnter() { PidEditEnter(Channels[0].pmt); }
void LowRateEncoderPage::g4e1videoEnter() { PidEditEnter(Channels[0].video); }
void LowRateEncoderPage::g4e1audioEnter() { PidEditEnter(Channels[0].audio); }
void LowRateEncoderPage::g4e1pcrEnter() { PidEditEnter(Channels[0].pcr); }
void LowRateEncoderPage::g4e2pmtEnter() { PidEditEnter(Channels[1].pmt); }
void LowRateEncoderPage::g4e2videoEnter() { PidEditEnter(Channels[1].video); }
void LowRateEncoderPage::g4e2audioEnter() { PidEditEnter(Channels[1].audio); }
void LowRateEncoderPage::g4e2pcrEnter() { PidEditEnter(Channels[1].pcr); }
void LowRateEncoderPage::g4e3pmtEnter() { PidEditEnter(Channels[2].pmt); }
void LowRateEncoderPage::g4e3videoEnter() { PidEditEnter(Channels[2].video); }
void LowRateEncoderPage::g4e3audioEnter() { PidEditEnter(Channels[2].audio); }
void LowRateEncoderPage::g4e3pcrEnter() { PidEditEnter(Channels[2].pcr); }
void LowRateEncoderPage::g4e4pmtEnter() { PidEditEnter(Channels[3].pmt); }
void LowRateEncoderPage::g4e4videoEnter() { PidEditEnter(Channels[3].video); }
void LowRateEncoderPage::g4e4audioEnter() { PidEditEnter(Channels[3].audio); }
void LowRateEncoderPage::g4e4pcrEnter() { PidEditEnter(Channels[3].pcr); }

// The channel number and the index must name the same channel, number = index + 1. The number
// selects the PID list entry and the sibling edits searched for the old PID; a mismatch would book
// the PID under another channel.
void LowRateEncoderPage::g4e1pmtExit() { PidEditExit(1, Channels[0].pmt); }
void LowRateEncoderPage::g4e1videoExit() { PidEditExit(1, Channels[0].video); }
void LowRateEncoderPage::g4e1audioExit() { PidEditExit(1, Channels[0].audio); }
void LowRateEncoderPage::g4e1pcrExit() { PidEditExit(1, Channels[0].pcr); }
void LowRateEncoderPage::g4e2pmtExit() { PidEditExit(2, Channels[1].pmt); }
void LowRateEncoderPage::g4e2videoExit() { PidEditExit(2, Channels[1].video); }
void LowRateEncoderPage::g4e2audioExit() { PidEditExit(2, Channels[1].audio); }
void LowRateEncoderPage::g4e2pcrExit() { PidEditExit(2, Channels[1].pcr); }
void LowRateEncoderPage::g4e3pmtExit() { PidEditExit(3, Channels[2].pmt); }
void LowRateEncoderPage::g4e3videoExit() { PidEditExit(3, Channels[2].video); }
void LowRateEncoderPage::g4e3audioExit() { PidEditExit(3, Channels[2].audio); }
void LowRateEncoderPage::g4e3pcrExit() { PidEditExit(3, Channels[2].pcr); }
void LowRateEncoderPage::g4e4pmtExit() { PidEditExit(4, Channels[3].pmt); }
void LowRateEncoderPage::g4e4videoExit() { PidEditExit(4, Channels[3].video); }
void LowRateEncoderPage::g4e4audioExit() { PidEditExit(4, Channels[3].audio); }
void LowRateEncoderPage::g4e4pcrExit() { PidEditExit(4, Channels[3].pcr); }

// Here the channel number is enough, as ProgramNumberEnter and ProgramNumberExit find the edit
// themselves.
void LowRateEncoderPage::g4e1noEnter() { ProgramNumberEnter(1); }
void LowRateEncoderPage::g4e2noEnter() { ProgramNumberEnter(2); }
void LowRateEncoderPage::g4e3noEnter() { ProgramNumberEnter(3); }
void LowRateEncoderPage::g4e4noEnter() { ProgramNumberEnter(4); }
void LowRateEncoderPage::g4e1noExit() { ProgramNumberExit(1); }
void LowRateEncoderPage::g4e2noExit() { ProgramNumberExit(2); }
void LowRateEncoderPage::g4e3noExit() { ProgramNumberExit(3); }
void LowRateEncoderPage::g4e4noExit() { ProgramNumberExit(4); }

// Decimal, as the page reads the transport-stream rate in base 10.
void LowRateEncoderPage::g4eratenKeyPress(QChar& key) { DecimalKeyPress(key, false); }
