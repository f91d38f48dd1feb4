#pragma once
// What the multiplexer pages (scrambling multiplexer, low-rate encoder
// multiplexer) share on the link: replies polled until they arrive, the
// output NIT sent in 1024-byte blocks and a NIT read back section by
// section into one section, parsed and stored.
#include "hubdesk/devpages/DevicePage.h"

#include <QByteArray>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

class QProgressBar;

class MuxLinkPage : public DevicePage {
public:
    using DevicePage::DevicePage;

    // ===== NIT sent in blocks and read back (NitBlocks.cpp) =====
    // The selected device's output NIT in 1024-byte blocks, one section a
    // block; true when every block went out acknowledged (the encoder
    // multiplexer: block 0 only, its section numbers 0 and its CRC made
    // again). A NIT that cannot be built, or a section longer than a block,
    // sends nothing: a message says why and the result is false.
    bool SendNitBlocks();
    // The last NIT read, joined.
    std::array<uint8_t, 4096> NitSectionBuffer{};

    // The items of a PID map text ("," ended, old then new PID) past the
    // first `pairs`, which a device frame takes; when there are any, one
    // message names them (prefix before each, e.g. the channel) and the
    // first `pairs` go out all the same.
    void SayPidPairsLeftOut(int pairs, const QStringList& leftOut);
    static QStringList PidPairsBeyond(const QString& items, int pairs, const QString& prefix = QString());

protected:
    // One block of SendNitBlocks on the link; 0 when acknowledged.
    virtual int SendNitBlock(int block, const QByteArray& data1024) = 0;
    // Whether the blocks carry the section renumbered to 0 of 0.
    virtual bool RenumbersNitSections() const = 0;
    // The NIT read through readSection(i, bytes), joined, parsed and stored
    // (inputSection 0: the output keys, else the in_ keys of that section).
    // A first section that is not a NIT stores nothing (true). False for a
    // NIT whose sections do not fit, that does not parse or whose values the
    // keys cannot take: nothing is stored, the record is left empty and no
    // box is shown; the caller fails its read as for a reply gone wrong. A
    // device that stops answering throws plat::SocketError from the section
    // read, nothing stored.
    bool ReadWholeNit(const std::function<void(int, QByteArray&)>& readSection, int inputSection);
    // Up to PollReplyTries of the link (800) tries 200 ms apart, each taking only what has arrived of a
    // reply of `count` bytes. beforeRead(try) runs after each pause, onMiss
    // after each try that found it incomplete. None when the tries ran out
    // or the link was lost (lost then tells which).
    std::optional<QByteArray> PollReply(int count, const std::function<void(int)>& beforeRead,
                                        const std::function<void()>& onMiss, bool& lost);
    static void StepBar(QProgressBar* bar);
};
