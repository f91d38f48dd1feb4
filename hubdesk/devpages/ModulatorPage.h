#pragma once
// What the DVB-T modulator's and the QAM modulator 4 in 1's pages share on
// the link: sections captured on request and fetched (ten attempts each),
// the programs of an input read into a program and a PID list, the output
// NIT read back from the device's packet area, the input NIT read section by
// section, and the NIT downloaded as packets. The two pages differ by their
// modtables::ModulatorLink row and the address they pass (the QAM channel).
//
// A read works on the device its handler connected; every key it changes is
// written in one settings batch after the whole read has parsed, so a read
// that fails on the way leaves keys and trees as they were.
#include "hubdesk/devpages/DevicePage.h"
#include "hubdesk/devpages/ModulatorTables.h"

#include <QByteArray>

#include <functional>
#include <optional>

namespace plat {
class TListView;
class TProgressBar;
}
class QWidget;

class ModulatorPage : public DevicePage {
public:
    ModulatorPage(const PageServices& frm, const modtables::ModulatorLink& link);

    // A program list, its PID list and progress bar.
    struct ProgramView {
        plat::TListView* programs = nullptr;
        plat::TListView* pids = nullptr;
        plat::TProgressBar* bar = nullptr;
    };

protected:
    // The request frame, its reply header and the completion: 0 acknowledged.
    int RequestTable(uint8_t address, const modtables::TableRequest& request);
    // The data frame and its reply: the section length with the section in
    // block (1024 bytes), or 0 for a bad reply (block untouched). Also in
    // LastLength.
    int ReadTableData(uint8_t address, QByteArray& block);
    // One section, up to ten attempts; none after "Error" (refused) or
    // "CRC Error" (ten bad replies), which end the whole read.
    std::optional<QByteArray> FetchSection(uint8_t address, const modtables::TableRequest& request);
    // PAT, PMTs and SDT into the lists and texts; false when the read ended
    // early (lists and texts then as they were).
    bool ReadPrograms(uint8_t address, const ProgramView& view, modtables::ProgramListTexts& texts);
    // The PIDs of the program selected in the view's program list.
    void ShowProgramPids(const ProgramView& view, const modtables::ProgramListTexts& texts);
    // The view's lists and bar emptied, with the texts their rows stand on.
    static void ClearProgramView(const ProgramView& view, modtables::ProgramListTexts& texts);
    void AddProgramColumns(const ProgramView& view);

    // One chunk of the device's NIT packet area; none for a reply longer than
    // its buffer, too short for the chunk, or with a bad CRC ("CRC error").
    std::optional<QByteArray> ReadNitChunk(uint8_t address, uint8_t command);
    // The output NIT of the packet area into the output keys of `section`
    // (resetKeys empties them first, in the same batch), then rebuild(). A
    // NIT that cannot be read or stored leaves keys and tree as they were.
    bool ReadOutputNit(uint8_t address, int section, const std::function<void()>& resetKeys,
                       const std::function<void()>& rebuild);
    // The input NIT, section by section, into the in_ keys of `section`
    // (its caller has emptied them before the read).
    bool ReadInputNit(uint8_t address, int section, const std::function<void()>& rebuild);
    // The built NIT (BuildNit's packets) laid into the packet buffer and
    // sent chunk by chunk, then the closing frame. Nothing is sent for a NIT
    // that does not fit the buffer (false, after a message). A frame without
    // its completion does not stop the download: it is noted in Unanswered
    // as `step` and its command.
    bool SendNitDownload(uint8_t address, const QByteArray& nit, const QString& step);
    // One chunk frame of the packet buffer, and the closing frame with the
    // packet table; each with its acknowledgement: 0 acknowledged.
    int SendNitChunkTo(uint8_t address, uint8_t command, const QByteArray& data);
    int CloseNitDownloadTo(uint8_t address, int packets);

    // The 4-byte reply header, then a frame read whole: its head and L bytes.
    // None when it is longer than `buffer` bytes (what came is read and
    // dropped).
    std::optional<QByteArray> ReadReplyFrame(int buffer);

    // Each page's own routine for each exchange of a read or a download
    // (the QAM page's take the channel as the address); they run the
    // shared bodies above.
    virtual int PageRequestTable(uint8_t address, const modtables::TableRequest& request) = 0;
    virtual int PageReadTableData(uint8_t address, QByteArray& block) = 0;
    virtual std::optional<QByteArray> PageReadNitChunk(uint8_t address, uint8_t command) = 0;
    virtual int PageSendNitChunk(uint8_t address, uint8_t command, const QByteArray& data) = 0;
    virtual int PageCloseNitDownload(uint8_t address, int packets) = 0;

    const modtables::ModulatorLink& Link;

private:
    bool StoreReadNit(int section, bool input, bool hasNit, const std::function<void()>& resetKeys,
                      const std::function<void()>& rebuild);
};
