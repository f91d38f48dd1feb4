#pragma once
// Small pieces every encoder window uses alike: the texts of their
// translation component, the key filters of their edits, the PID and
// program-number commits, and the status shown on the device's tile.
#include "platform/Translator.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QWidget;
class TFormStates;
namespace plat {
class TEdit;
}

namespace enc {

// The keys of the encoder windows' texts, both languages.
const std::vector<plat::TranslatedText>& EncoderTexts();

// Key filters: a discarded key becomes null. Enter is left as it is.
// Decimal: letters, "-" and "." go. Hex: the letters after F go. NoLetters: letters go.
void DecimalKeys(QChar& key);
void HexKeys(QChar& key);
void NoLetterKeys(QChar& key);
// Enter swallowed and the focus moved to the next (or previous) control of
// the window in the tab order.
bool EnterMovesFocus(QWidget* from, QChar& key, bool forward);

// How a commit ended: the value taken, refused (the box shown, the stored
// value shown again or the text kept), or nothing typed.
struct TCommit {
    enum Kind { Taken, Refused, Empty } kind = Empty;
    uint16_t value = 0;
};
using TTell = std::function<void(const QString& key)>;
using TInUse = std::function<bool(const QString& fourHexDigits)>;

// A PID edit: its trimmed text padded to four upper-case hex digits and
// shown so; a text that is no hex number or lies outside 0x0020..0x1FFE:
// "isinteger", the stored PID again; in use: "ishave", the stored PID again.
TCommit CommitPidEdit(plat::TEdit* edit, uint16_t stored, const TInUse& inUse, const TTell& tell);
// A program-number edit: empty shows the stored number; no integer: the
// stored number again, focused and selected, no box; outside low..high:
// "isint", focused and selected, the text kept; in use: "ProHave", the
// stored number again.
TCommit CommitProgramEdit(plat::TEdit* edit, uint16_t stored, int low, int high, const TInUse& inUse,
                          const TTell& tell);
// The edit takes the focus (when it can) with its text selected.
void FocusAndSelect(plat::TEdit* edit);

// The tile's status: the text, red (the tile blinks) for an alarm, else green.
void ShowTileStatus(TFormStates* tile, bool alarm, const QString& text);
// The tile's status text "rate  status" in the program's language, green
// for 0, red (blinking) for 1 and 2; false, tile unchanged, for another status.
bool ShowEncoderStatus(TFormStates* tile, qint64 rateKbps, int status, bool chinese);

} // namespace enc
