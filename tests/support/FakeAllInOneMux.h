#pragma once
// An all-in-one multiplexer (IP-output, scrambling or IP-to-QAM) on a
// FakeTcpDevice's computed rules: a register map that answers gets (op 0x02
// or 0x03, with or without an argument) with a data reply of the register's
// item (a register nobody set and no responder answers, asked without an
// argument: the device's default, else none) and a completion 01 08 00 00,
// and stores sets, completing each.
// Items can be scripted to come before the completion of a register's next
// command, and that completion can be withheld until released. Every
// command is checked against its length fields; what does not match is
// flagged, but for the four forms the devices take as they are sent. An
// output's packet blocks, program table, NIT and remap entries that nobody
// gave come as those of an output without sections; a written block is not
// kept as the register's item.
#include "tests/support/FakeTcpDevice.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <functional>
#include <memory>

namespace testsupport {

class FakeAllInOneMux {
public:
    // Serves the device's registers; start the device afterwards.
    explicit FakeAllInOneMux(FakeTcpDevice& dev);

    // The data a get of the register answers with (for any argument, or
    // for this argument only).
    void SetRegister(int id, const QByteArray& data);
    void SetRegister(int id, const QByteArray& argument, const QByteArray& data);
    // The data last set or given for the register (no argument, or this
    // argument only).
    QByteArray Register(int id) const;
    QByteArray Register(int id, const QByteArray& argument) const;
    // These item bytes come as a data reply of their own before the
    // completion of the register's next command.
    void ScriptItems(int id, const QByteArray& items);
    // Every command of the register gets these item bytes (computed from
    // the whole command frame, empty for none) as a data reply before its
    // completion. Called on the device's thread.
    void Respond(int id, std::function<QByteArray(const QByteArray& frame)> items);
    // From now on a get with an argument (an output, a pair, a block) of a
    // register nobody gave data for, that no responder, script or empty
    // output answers, gets the device's default of the register with the
    // asked argument at its start, as a plain get gets the default itself.
    void AnswerKeyedGetsWithDefaults();
    // The register's next command gets no completion until released.
    void WithholdCompletion(int id);
    void ReleaseCompletion();

    // The commands as received, as upper-case hex; the flagged ones.
    QStringList Commands() const;
    QStringList Flagged() const;
    void ClearLog();

    static QByteArray Item(int id, const QByteArray& data);
    static QByteArray DataReply(const QByteArray& items);

private:
    struct State;
    FakeTcpDevice& dev_;
    std::shared_ptr<State> s_;
};

} // namespace testsupport
