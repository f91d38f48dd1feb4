#pragma once
// A two-output multiplexer (device class 0x03) on a FakeTcpDevice's
// computed rules. A get of a register is answered 01 06 00 00, the 8-byte
// data head with L, then the register's data; a register given a series
// answers its gets in turn (an input's program table as three replies of
// ten programs, the output names register with names then providers). A
// set is recorded and answered 01 06 00 00, then 01 07 00 00. Knobs make
// the n-th get or set of a register come with a wrong header, stay silent
// or close the connection.
#include "tests/support/FakeTcpDevice.h"

#include <QByteArray>
#include <QList>

#include <memory>

namespace testsupport {

class FakeTwoOutputMux {
public:
    // Greets with 01 06 00 00 and serves the device's registers; start the
    // device afterwards.
    explicit FakeTwoOutputMux(FakeTcpDevice& dev);

    // The data of a register; announced, when not -1, is the L the data
    // head gives instead of the data's size.
    void SetRegister(int reg, const QByteArray& data, int announced = -1);
    // Replies given in turn, the first get the first one, round and round.
    void SetRegisterSeries(int reg, const QList<QByteArray>& replies);

    // NoCompletion (sets only): the first reply comes, the completion never.
    // Refused: the wrong header, then the completion all the same.
    enum class Fault { WrongHeader, Silent, Drop, NoCompletion, Refused };
    // The nth get (or set), counted from 1, of the register.
    void FailGet(int reg, int nth, Fault fault);
    void FailSet(int reg, int nth, Fault fault);
    // Sets get their first reply only, never the completion 01 07 00 00.
    void SetNoCompletion(bool on);
    // What a set writes into the selections (10..17), the PID tables
    // (18..27), the output names (30, 31: names with value 1, providers
    // with value 2) and program numbers (70, 71) its gets give back.
    void SetServeBack(bool on);

    // The registers asked by gets, in order; the set frames as received.
    QList<int> Gets() const;
    QList<QByteArray> Sets() const;
    // Forgets the requests so far (the counts of the knobs too).
    void ClearLog();

private:
    struct State;
    std::shared_ptr<State> s_;
};

} // namespace testsupport
