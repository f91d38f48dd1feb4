#pragma once
// Local settings files (*.VQCon): the commands that would write a device
// window's settings into the device, kept on disk so that they can be sent
// again later. A header line names the device kind (category and model),
// so a file only loads into a window of the same kind. Every line is
// scrambled with the program's own reversible scrambler.
//
// File layout, one record per line, nothing before, between or after:
//   5 bytes   the scrambled 4 upper-case hex digits of the line record's size
//   n+1 bytes the scrambled line (n bytes of code page 936 text)

#include "platform/Translator.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

struct TtreeDate;

// Results of LoadConfigFile.
constexpr int LoadConfigFailed = 0;
constexpr int LoadConfigLoaded = 1;
constexpr int LoadConfigWrongDevice = 3;

// The texts these functions show, for the main window's translation table
// (language 1 Chinese, 2 English). Captions are that table's "SelfCaption".
const std::vector<plat::TranslatedText>& LocalFileTexts();

// n bytes in, n + 1 out; the first output byte is random, so the same text
// scrambles differently every time.
QByteArray ScrambleBytes(const QByteArray& plain);
// The reverse; nothing for an empty input (there is no scrambled form of
// zero bytes).
std::optional<QByteArray> UnscrambleBytes(const QByteArray& scrambled);

// Text in code page 936 -> upper-case hex of the scrambled bytes.
QString ScrambleText(const QString& text);
// Hex of scrambled bytes -> the text; empty when the hex is not an even
// number of hex digits or holds no scrambled bytes.
QString UnscrambleText(const QString& hex);

// The header line of a device: category and model, two hex digits each
// (category 4, model 1: "0401").
QString LocalFileHeader(const TtreeDate& device);

// Writes the header and every line of `lines` to fileName (".VQCon" added
// when the name has no extension), replacing the file whole. The header is
// inserted at the head of `lines`. Success: "SaveOK" box, true. Failure:
// "SaveNo" error box, `lines` emptied, false, and a file of that name is
// left as it was.
bool SaveConfigFile(const QString& fileName, QStringList& lines, const TtreeDate& device,
                    const plat::Translator& texts);

// Reads fileName into `lines` (each cut at its first "|"). LoadConfigLoaded: the
// header matched the device and was removed. LoadConfigWrongDevice: "vererror" box,
// `lines` empty. LoadConfigFailed (no file, empty file, a short or lying record):
// "LoadError" error box, `lines` empty.
int LoadConfigFile(const QString& fileName, QStringList& lines, const TtreeDate& device,
                   const plat::Translator& texts);
