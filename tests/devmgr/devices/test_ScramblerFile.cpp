// The multiplexer-scrambler's local settings file through the main window's
// "save to local" and "read from local" buttons: the lines and their order,
// a load into a fresh window of the same device that sends the device
// nothing and then writes what the first window wrote, and the refusals.
#include "ScramblerWindowFixture.h"

#include "devmgr/core/LocalFiles.h"
#include "platform/FileDialogs.h"
#include "tests/support/DvbPsiDecoder.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"

#include <QFile>
#include <QLabel>
#include <QToolButton>

#include <algorithm>
#include <functional>

using devmgrtest::ClickRow;
using devmgrtest::FakeScrambler;
using devmgrtest::ListRows;
using devmgrtest::StoredLines;
using devmgrtest::SubtreeTexts;
using testsupport::ScriptedDialogs;

namespace {

QByteArray acRow(int index) {
    return QByteArray(1, char(index)) + char(2) + char(1) + QByteArray::fromHex("C0DE").leftJustified(255, '\0') +
           QByteArray::fromHex("EE").leftJustified(16, '\0');
}

class ScramblerFile : public devmgrtest::ScramblerWindowTest {
protected:
    // The device: News of input 1 wholly scrambled under CA 1 (on, Super CAS
    // id 7A3C9E10) with AC 5 and ECM PID 1A01, two access criteria, one
    // pass-through row on input 1.
    void deviceWithSettings() {
        fake.with([](FakeScrambler::State& s) {
            QByteArray& news = s.channels[0].programs[0];
            news = FakeScrambler::program(0x10, 0, "News", 1, 0x0100, 0x0110, 0x0110, {0x0111, 0x0112}, true);
            news[103] = 3;
            news.replace(144, 4, QByteArray::fromHex("0000000F"));
            s.caSets[0][1] = 1;
            s.caSets[0].replace(10, 4, QByteArray::fromHex("7A3C9E10"));
            s.acInfos = {acRow(5), acRow(6)};
            s.associations[{0x10, 0}] = QByteArray::fromHex("0001057A3C1A01").leftJustified(490, '\0');
            s.passThrough[0] = QByteArray::fromHex("00010100") + QByteArray(60, char(0xFF));
        });
    }
    // The same device with other settings and the same programs and CAT.
    void deviceChanged() {
        fake.with([](FakeScrambler::State& s) {
            s.channels[0].programs[0] =
                FakeScrambler::program(0x10, 0, "News", 1, 0x0100, 0x0110, 0x0110, {0x0111, 0x0112});
            s.caSets[0][1] = 0;
            s.acInfos = {acRow(9)};
            s.associations.clear();
            s.passThrough[0] = QByteArray(64, '\0');
            s.nits[2].clear();
            s.tsId = 0x0777;
            s.keyPeriod = 30;
        });
    }
    QString file() const { return dat.dir.filePath("scrambler.VQCon"); }
    void save(plat::ScriptedFileDialogService& files, ScriptedDialogs&) {
        files.answer(file());
        QTest::mouseClick(form->ToolButton12, Qt::LeftButton);
    }
    void load(plat::ScriptedFileDialogService& files, ScriptedDialogs& boxes, const QString& path) {
        boxes.answer(plat::MsgResult::Yes); // "read first" question of the main window
        files.answer(path);
        QTest::mouseClick(form->ToolButton13, Qt::LeftButton);
    }
    static void fixClock(TForm_JRJ* w) {
        w->Clock = [] { return QDateTime(QDate(2026, 12, 14), QTime(9, 30)); };
    }
};

} // namespace

TEST_F(ScramblerFile, SavedSettingsLoadIntoAFreshWindowAndWriteTheSame) {
    deviceWithSettings();
    TForm_JRJ* w = open();
    fixClock(w);
    // An output NIT with a name and a transport stream.
    w->PageControl1->SetActivePage(w->TabSheets[1]);
    plat::TTreeNode* nit = w->NitNodeOf(0x99);
    w->InPutList->SetSelected(nit);
    w->N1Click();
    w->InPutList->SetSelected(nit->Item(1));
    w->AddNitDescriptorClick(0x40);
    w->InPutList->SetSelected(nit->Item(2));
    w->AddTSA1Click();
    ASSERT_EQ(w->RzCheckTree1->topLevelItemCount(), 1);
    const QStringList nitTree = SubtreeTexts(nit);

    plat::ScriptedFileDialogService files;
    {
        ScriptedDialogs boxes;
        save(files, boxes);
        EXPECT_EQ(boxes.texts(), QStringList{"Save success!"});
    }
    ASSERT_EQ(files.requests().size(), 1u);
    EXPECT_EQ(files.requests()[0].kind, plat::FileDialogKind::Save);
    EXPECT_EQ(files.requests()[0].filter, "*.VQCon|*.VQCon");
    // Nothing went to the device.
    EXPECT_EQ(w->CommandQueue.Count(), 0);
    EXPECT_EQ(w->OutstandingCount, 0);

    const QStringList lines = StoredLines(file());
    ASSERT_EQ(lines.size(), 1 + 25) << lines.join("\n").toStdString();
    EXPECT_EQ(lines[0], "0401");
    EXPECT_EQ(lines[1], "010100080AFF00020008000A000000000000000000");
    EXPECT_EQ(lines[2], "0101001A0AFF00160006" "0001" "0002" "00009470" "0100" "313231343039333032303236");
    for (int ca = 0; ca < 4; ++ca)
        EXPECT_EQ(lines[3 + ca].left(22), QStringLiteral("0101002C0AFF002800070") + QString::number(ca));
    EXPECT_EQ(lines[3].mid(22, 2), "01");
    EXPECT_EQ(lines[7], "010100060AFF0002000B");
    for (int k : {0, 1}) {
        EXPECT_EQ(lines[8 + k].size(), 568);
        EXPECT_EQ(lines[8 + k].left(30), QStringLiteral("010101180AFF01140009") + (k ? "06" : "05") + "0201" + "C0DE");
    }
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(lines[10 + k].left(24), QStringLiteral("010101F20AFF01EE000A") + (k < 4 ? "10" : "11") + "0" +
                                              QString::number(k % 4));
    EXPECT_EQ(lines[10].mid(24, 14), "0001057A3C1A01");
    EXPECT_TRUE(lines[18].startsWith("010104070AFF0403000400" "40"));
    EXPECT_EQ(lines[19], "010100060AFF00020010");
    EXPECT_TRUE(lines[20].startsWith("010100310AFF002D0001" "10"));
    EXPECT_TRUE(lines[21].startsWith("010101020AFF00FE00021000"));
    EXPECT_TRUE(lines[22].startsWith("010100310AFF002D0001" "11"));
    EXPECT_EQ(lines[23], "010100060AFF0002000E|30000");
    EXPECT_EQ(lines[24], "010100470AFF00430005" "10" "00010100" + QString(120, 'F'));
    EXPECT_EQ(lines[25], "010100470AFF00430005" "11" + QString(128, 'F'));

    // The first window's write.
    device.clearReceived();
    QTest::mouseClick(form->ToolButton10, Qt::LeftButton);
    ASSERT_TRUE(settleWindow(w));
    const QStringList written = wire();
    ASSERT_GT(written.size(), 20);

    // A fresh window of the same device, read with other settings.
    form.reset();
    deviceChanged();
    w = open();
    fixClock(w);
    ASSERT_EQ(w->Edit1->Text(), "0777");
    ASSERT_EQ(w->RzCheckTree1->topLevelItemCount(), 0);
    device.clearReceived();
    {
        ScriptedDialogs boxes;
        load(files, boxes, file());
        ASSERT_EQ(boxes.count(), 2u);
        EXPECT_EQ(boxes.shown()[1].text, "Loaded successfully!");
    }
    EXPECT_EQ(files.requests().back().kind, plat::FileDialogKind::Open);
    // Nothing was asked of the device.
    EXPECT_EQ(w->CommandQueue.Count(), 0);
    EXPECT_EQ(w->OutstandingCount, 0);
    EXPECT_TRUE(device.received().isEmpty());

    EXPECT_EQ(w->Edit1->Text(), "0001");
    EXPECT_EQ(w->Edit3->Text(), "10");
    EXPECT_EQ(w->Label79->text(), "2.1");
    EXPECT_EQ(w->CaPages[0].switchOn->Text(), "ON");
    EXPECT_EQ(w->CaPages[0].superCasId->Text(), "7A3C9E10");
    EXPECT_EQ(ListRows(w->ListView3), (QStringList{"5 C0DE EE", "6 C0DE EE"}));
    EXPECT_EQ(ListRows(w->ListView1), QStringList{"0001 0100"});
    EXPECT_EQ(ListRows(w->ListView2), QStringList{});
    EXPECT_EQ(programRows(w, 0x10).value(0), "News:1 i4 s2");
    EXPECT_EQ(pmt(w, 0x10)->Count(), 1);
    EXPECT_EQ(SubtreeTexts(w->NitNodeOf(0x99)),
              (QStringList{"Network_id:0002", "Network_Descriptors", "  40:Network_Name_Descriptor",
                           "Transport_Stream_Descriptors", "  transport_stream_id:1"}));
    EXPECT_EQ(nitTree.size(), 5);
    ASSERT_EQ(w->RzCheckTree1->topLevelItemCount(), 1);
    const TAcAssociationEntry* entry =
        w->AssociationOf(static_cast<plat::TTreeNode*>(w->RzCheckTree1->topLevelItem(0)));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->acIndex[0], 5);
    EXPECT_EQ(entry->ecmPid[0], 0x1A01);

    // Written, it sends what the first window sent.
    QTest::mouseClick(form->ToolButton10, Qt::LeftButton);
    ASSERT_TRUE(settleWindow(w));
    EXPECT_EQ(wire(), written);
}

TEST_F(ScramblerFile, ARefusedSaveOrLoadChangesNothing) {
    deviceWithSettings();
    TForm_JRJ* w = open(1);
    plat::ScriptedFileDialogService files;
    {
        ScriptedDialogs boxes;
        save(files, boxes);
        EXPECT_EQ(boxes.texts(), QStringList{QString::fromUtf8("保存成功！")});
    }
    QFile saved(file());
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray before = saved.readAll();
    saved.close();

    // AC 5 gone from the list: the save stops at the association check and
    // the file stays as it was.
    w->PageControl1->SetActivePage(w->TabSheets[3]);
    ClickRow(w->ListView3, 0);
    QTest::mouseClick(w->Button6, Qt::LeftButton);
    ASSERT_EQ(w->ListView3->Items.Count(), 1);
    {
        ScriptedDialogs boxes;
        save(files, boxes);
        EXPECT_EQ(boxes.texts(), QStringList{QString::fromUtf8("有节目AC和节目关联配置不正确！")});
        EXPECT_EQ(w->PageControl1->ActivePage(), w->TabSheets[4]);
    }
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), before);
    saved.close();

    // A file of another model: "vererror", the window as it was.
    QStringList lines = StoredLines(file()).mid(1);
    TtreeDate other;
    other.Category = 4;
    other.Model = 2;
    const QString otherFile = dat.dir.filePath("other.VQCon");
    {
        ScriptedDialogs boxes;
        SaveConfigFile(otherFile, lines, other, form->siLang_FormMain);
    }
    const QStringList acRows = ListRows(w->ListView3);
    {
        ScriptedDialogs boxes;
        load(files, boxes, otherFile);
        EXPECT_EQ(boxes.texts().value(1), QString::fromUtf8("读取型号和当前产品型号不匹配，请在其他产品型号下读取。"));
    }
    EXPECT_EQ(ListRows(w->ListView3), acRows);

    // While a read is still answered, loading is refused before any dialog.
    QTest::mouseClick(form->ToolButton9, Qt::LeftButton);
    ASSERT_GT(w->OutstandingCount, 0);
    const size_t dialogs = files.requests().size();
    {
        ScriptedDialogs boxes;
        boxes.answer(plat::MsgResult::Yes);
        QTest::mouseClick(form->ToolButton13, Qt::LeftButton);
        ASSERT_EQ(boxes.count(), 2u);
        EXPECT_EQ(boxes.shown()[1].text, QString::fromUtf8("有其它操作正在进行，请稍后。。。"));
        EXPECT_EQ(boxes.shown()[1].icon, plat::MsgIcon::Information);
    }
    EXPECT_EQ(files.requests().size(), dialogs);
    ASSERT_TRUE(settleWindow(w));
    EXPECT_EQ(ListRows(w->ListView3).size(), 2);
}

TEST_F(ScramblerFile, AWindowNeverShownNeitherSavesNorLoads) {
    auto* w = DeviceWindowTest::load<TForm_JRJ>(4, 1);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->FirstShowPending);
    plat::ScriptedFileDialogService files;
    ScriptedDialogs boxes;
    w->SaveToLocalFile();
    w->LoadFromLocalFile();
    EXPECT_TRUE(files.requests().empty());
    EXPECT_EQ(boxes.count(), 0u);
    EXPECT_FALSE(QFile::exists(file()));
}

// The save runs the write's checks on what was typed and not left (the
// toolbar takes no focus): a value past its field is refused as leaving its
// edit refuses it, and no file is written; an odd-length descriptor is put
// right; a rate that fits goes as typed.
TEST_F(ScramblerFile, ASaveChecksWhatWasTypedAsTheWriteDoes) {
    struct Case {
        const char* name;
        std::function<plat::TEdit*(TForm_JRJ*)> field;
        const char* typed;
        const char* box; // none: the file is written
    };
    const Case cases[] = {
        {"key period past its two bytes", [](TForm_JRJ* w) { return w->Edit3; }, "70000",
         "Please enter the correct integer !"},
        {"ECMG port past its two bytes", [](TForm_JRJ* w) { return w->CaPages[0].ecmgPort; }, "70000",
         "Please enter the correct integer !"},
        {"odd-length EMM descriptor", [](TForm_JRJ* w) { return w->CaPages[0].emmDescriptor; }, "ABC", nullptr},
        {"output rate above the edit's range", [](TForm_JRJ* w) { return w->Edit4; }, "100001", nullptr},
    };
    TForm_JRJ* w = open();
    plat::ScriptedFileDialogService files;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(file());
        plat::TEdit* edit = c.field(w);
        // Typed, and not left: its exit check has not run.
        edit->setFocus(Qt::OtherFocusReason);
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromLatin1(c.typed));
        ScriptedDialogs boxes;
        save(files, boxes);
        if (c.box) {
            EXPECT_EQ(boxes.texts(), QStringList{QString::fromLatin1(c.box)});
            EXPECT_FALSE(QFile::exists(file()));
            EXPECT_NE(edit->Text(), QString::fromLatin1(c.typed));
            continue;
        }
        EXPECT_EQ(boxes.texts(), QStringList{"Save success!"});
        const QStringList lines = StoredLines(file());
        ASSERT_GT(lines.size(), 3);
        if (edit == w->Edit4) {
            EXPECT_EQ(lines[2].mid(28, 8), "000186A1");
        } else {
            EXPECT_EQ(lines[3].mid(62, 6), "020ABC");
            EXPECT_EQ(edit->Text(), "0ABC");
        }
    }
}

// ---- what a read that came short leaves out of the file ----

namespace {

struct ShortFileRow {
    const char* name;
    // How the first read comes short (none: whole).
    std::function<void(FakeScrambler::State&)> spoil;
    // The sub-parameters of the setting's lines.
    QStringList subs;
    // What a write leaves out, named in the box.
    const char* leftOut;
    // The setting on the device.
    std::function<QByteArray(const FakeScrambler::State&)> held;
    // The setting goes by page 3's own save, not the write.
    bool pageSave = false;
};

QByteArray joined(const std::vector<QByteArray>& items) {
    QByteArray out;
    for (const QByteArray& item : items)
        out += item;
    return out;
}

// The transport streams of the device's output NIT (its section rebuilt
// on each write takes another version).
QByteArray outputNitStreams(const FakeScrambler::State& s) {
    const QByteArray& area = s.nits[2];
    if (area.size() < 3 || uint8_t(area[0]) != 0x40)
        return "none";
    const int n = (((uint8_t(area[1]) & 0x0F) << 8) | uint8_t(area[2])) + 3;
    const auto nit = fixtures::DecodeNit({std::vector<uint8_t>(area.begin(), area.begin() + n)});
    QByteArray out = nit ? QByteArray::number(nit->networkId) : "broken";
    for (const auto& ts : nit ? nit->streams : std::vector<fixtures::DecodedNitStream>{})
        out += ' ' + QByteArray::number(ts.tsId);
    return out;
}

const ShortFileRow kShortFileRows[] = {
    {"KeyPeriod", [](FakeScrambler::State& s) { s.halved = {0x0009}; }, {"0008"}, "0900",
     [](const FakeScrambler::State& s) { return QByteArray::number(s.keyPeriod); }},
    {"TsParameters", [](FakeScrambler::State& s) { s.halved = {0x0007}; }, {"0006"}, "0700",
     [](const FakeScrambler::State& s) {
         return QByteArray::number(s.tsId) + ' ' + QByteArray::number(s.onId) + ' ' +
                QByteArray::number(s.outputRate) + ' ' + char('0' + s.tdt) + char('0' + s.tot);
     }},
    {"CaSets", [](FakeScrambler::State& s) { s.halved = {0x0008}; }, {"0007"}, "0800, 0801, 0802, 0803",
     [](const FakeScrambler::State& s) { return joined({s.caSets.begin(), s.caSets.end()}).toHex(); }},
    {"AcList", [](FakeScrambler::State& s) { s.halved = {0x000A}; }, {"000B", "0009"}, "0A00",
     [](const FakeScrambler::State& s) { return joined(s.acInfos).toHex(); }},
    {"Associations", [](FakeScrambler::State& s) { s.halved = {0x000B}; }, {"000A"},
     "0B00, 0B01, 0B02, 0B03, 0B10, 0B11, 0B12, 0B13",
     [](const FakeScrambler::State& s) { return s.associations.at({0x10, 0}).toHex(); }},
    {"ProgramRecord", [](FakeScrambler::State& s) { s.halvedPrograms = {{0x10, 1}}; }, {"0010", "0001", "0002", "000E"},
     "0300",
     [](const FakeScrambler::State& s) {
         QByteArray out;
         for (const FakeScrambler::Channel& c : s.channels)
             out += joined(c.programs).toHex() + ' ' + QByteArray::number(c.catFlags);
         return out;
     }},
    {"OutputNit", [](FakeScrambler::State& s) { s.cutGets[QByteArray::fromHex("00059900")] = 16; }, {"0004"}, "0599",
     outputNitStreams},
    {"PassThroughLists", [](FakeScrambler::State& s) { s.halved = {0x0006}; }, {"0005"}, "0610, 0611",
     [](const FakeScrambler::State& s) { return (s.passThrough[0] + s.passThrough[1]).toHex(); }, true},
};

class ScramblerFileAfterAShortRead : public ScramblerFile,
                                     public ::testing::WithParamInterface<std::tuple<ShortFileRow, bool>> {};

} // namespace

INSTANTIATE_TEST_SUITE_P(Settings, ScramblerFileAfterAShortRead,
                         ::testing::Combine(::testing::ValuesIn(kShortFileRows), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "Short" : "Whole");
                         });

// Read, saved to a file, loaded and written: what came short is neither in
// the file nor the operator's after the load, and the device keeps it; what
// came whole goes round unchanged.
TEST_P(ScramblerFileAfterAShortRead, HoldsWhatAWriteSends) {
    const auto& [row, cameShort] = GetParam();
    deviceWithSettings();
    fake.with([&](FakeScrambler::State& s) {
        s.nits[2] = devmgrtest::OutputNitArea();
        s.passThrough[1] = QByteArray(64, char(0xFF));
        if (cameShort)
            row.spoil(s);
    });
    TForm_JRJ* w = open();
    fixClock(w);
    EXPECT_EQ(logTexts().contains("Read Failed!"), cameShort);
    fake.with([](FakeScrambler::State& s) {
        s.halved.clear();
        s.halvedPrograms.clear();
        s.cutGets.clear();
    });
    const FakeScrambler::State before = fake.snapshot();
    const QStringList box =
        cameShort ? QStringList{QStringLiteral("Not read whole from the device, left out: ") + row.leftOut}
                  : QStringList{};

    plat::ScriptedFileDialogService files;
    {
        ScriptedDialogs boxes;
        save(files, boxes);
        EXPECT_EQ(boxes.texts(), box + QStringList{"Save success!"});
    }
    const QStringList lines = StoredLines(file()).mid(1);
    for (const QString& sub : row.subs) {
        const bool held = std::ranges::any_of(lines, [&](const QString& line) { return line.mid(16, 4) == sub; });
        EXPECT_EQ(held, !cameShort) << sub.toStdString();
    }
    {
        ScriptedDialogs boxes;
        load(files, boxes, file());
        EXPECT_EQ(boxes.texts().value(1), "Loaded successfully!");
    }
    device.clearReceived();
    {
        ScriptedDialogs boxes;
        if (row.pageSave) {
            w->PageControl1->SetActivePage(w->TabSheets[2]);
            QTest::mouseClick(w->Button30, Qt::LeftButton);
        } else {
            QTest::mouseClick(form->ToolButton10, Qt::LeftButton);
        }
        ASSERT_TRUE(settleWindow(w));
        EXPECT_EQ(boxes.texts(), box);
    }
    // Page 3's save sends nothing when both lists are left out.
    EXPECT_EQ(wire().isEmpty(), row.pageSave && cameShort);
    EXPECT_EQ(row.held(fake.snapshot()), row.held(before));
}

namespace {

// A CA set or association block whose reply is cut at `bytes` data bytes
// (sub-parameter first), before or after the bytes that say which it is.
struct CutBeforeKeyRow {
    const char* name;
    const char* get;      // the get's sub-parameter and arguments
    int bytes;
    const char* asked;    // the setting asked for, as the box names it
    const char* frames;   // the set frames of its kind
    const char* askedSet; // the set frame of the one asked
    int setCount;         // set frames of its kind a write sends
    bool secondRead;      // the first read comes whole, a second one cut
};

const CutBeforeKeyRow kCutBeforeKeyRows[] = {
    {"CaSetCutInsideItsSubParameter", "000801", 1, "0801", "0101002C0AFF00280007", "0101002C0AFF0028000701", 4},
    {"CaSetCutBeforeItsIndex", "000801", 2, "0801", "0101002C0AFF00280007", "0101002C0AFF0028000701", 4},
    {"CaSetCutBeforeItsIndexOnASecondRead", "000801", 2, "0801", "0101002C0AFF00280007", "0101002C0AFF0028000701",
     4, true},
    {"CaSetCutAfterItsIndex", "000801", 3, "0801", "0101002C0AFF00280007", "0101002C0AFF0028000701", 4},
    {"AssociationCutBeforeItsChannel", "000B1002", 2, "0B02", "010101F20AFF01EE000A", "010101F20AFF01EE000A1002", 8},
    {"AssociationCutBeforeItsCaSet", "000B1002", 3, "0B02", "010101F20AFF01EE000A", "010101F20AFF01EE000A1002", 8},
    {"AssociationCutBeforeItsCaSetOnASecondRead", "000B1002", 3, "0B02", "010101F20AFF01EE000A",
     "010101F20AFF01EE000A1002", 8, true},
    {"AssociationCutAfterItsCaSet", "000B1002", 4, "0B02", "010101F20AFF01EE000A", "010101F20AFF01EE000A1002", 8},
};

class ScramblerCutBeforeItsKey : public ScramblerFile, public ::testing::WithParamInterface<CutBeforeKeyRow> {};

} // namespace

INSTANTIATE_TEST_SUITE_P(Replies, ScramblerCutBeforeItsKey, ::testing::ValuesIn(kCutBeforeKeyRows),
                         [](const auto& info) { return std::string(info.param.name); });

// A reply that does not say which set it is of is no set's: nothing of it
// is shown or kept for another (CA 1 above all), the read fails, and the
// set asked for stays out of the file and the write, named; the device
// keeps it.
TEST_P(ScramblerCutBeforeItsKey, IsNoSetsAndLeavesTheOneAskedOut) {
    const CutBeforeKeyRow& row = GetParam();
    deviceWithSettings();
    const auto cut = [&row](FakeScrambler::State& s) { s.cutGets[QByteArray::fromHex(row.get)] = row.bytes; };
    if (!row.secondRead)
        fake.with(cut);
    TForm_JRJ* w = open();
    fixClock(w);
    if (row.secondRead) {
        EXPECT_TRUE(logTexts().contains("Read Complete!"));
        fake.with(cut);
        const qsizetype from = logTexts().size();
        QTest::mouseClick(form->ToolButton9, Qt::LeftButton);
        ASSERT_TRUE(settleWindow(w));
        EXPECT_TRUE(logTexts().mid(from).contains("Read Failed!"));
        EXPECT_FALSE(logTexts().mid(from).contains("Read Complete!"));
    } else {
        EXPECT_TRUE(logTexts().contains("Read Failed!"));
        EXPECT_FALSE(logTexts().contains("Read Complete!"));
    }
    // CA 1 as the device holds it.
    EXPECT_EQ(w->CaPages[0].switchOn->ItemIndex(), 1);
    EXPECT_EQ(w->CaPages[0].superCasId->Text(), "7A3C9E10");
    EXPECT_EQ(w->CaPages[0].emmPid->Text(), "0020");
    fake.with([](FakeScrambler::State& s) { s.cutGets.clear(); });
    const FakeScrambler::State before = fake.snapshot();
    const QStringList box{QStringLiteral("Not read whole from the device, left out: ") + row.asked};

    const auto count = [&row](const QStringList& frames) {
        std::pair<int, int> n{0, 0};
        for (const QString& frame : frames) {
            n.first += frame.startsWith(QLatin1String(row.frames));
            n.second += frame.startsWith(QLatin1String(row.askedSet));
        }
        return n;
    };
    plat::ScriptedFileDialogService files;
    {
        ScriptedDialogs boxes;
        save(files, boxes);
        EXPECT_EQ(boxes.texts(), box + QStringList{"Save success!"});
    }
    EXPECT_EQ(count(StoredLines(file())), std::pair(row.setCount - 1, 0));
    device.clearReceived();
    {
        ScriptedDialogs boxes;
        QTest::mouseClick(form->ToolButton10, Qt::LeftButton);
        ASSERT_TRUE(settleWindow(w));
        EXPECT_EQ(boxes.texts(), box);
    }
    EXPECT_EQ(count(wire()), std::pair(row.setCount - 1, 0));
    EXPECT_EQ(logTexts().last(), "Save Success!");
    // What was read whole went back as it was; the one asked stays the device's.
    const FakeScrambler::State after = fake.snapshot();
    for (int ca = 0; ca < 4; ++ca)
        EXPECT_EQ(after.caSets[ca].toHex(), before.caSets[ca].toHex()) << ca;
    // A block the device was never sent reads as zeros.
    const auto block = [](const FakeScrambler::State& s, int channel, int ca) {
        const auto it = s.associations.find({channel, ca});
        return it == s.associations.end() ? QByteArray(490, '\0').toHex() : it->second.toHex();
    };
    for (int channel : {0x10, 0x11})
        for (int ca = 0; ca < 4; ++ca)
            EXPECT_EQ(block(after, channel, ca), block(before, channel, ca)) << channel << ' ' << ca;
}

// The CA sets' list fields (switch, EMM mode) and the insertion ticks go as
// the device sent them while the operator does not set them, also a byte no
// item or tick shows, by the write and through the local file; a picked item
// goes as picked. A set whose switch byte is neither OFF nor ON keeps its
// associations.
TEST_F(ScramblerFile, ValuesThePageCannotShowGoAsTheDeviceSentThemUntilSet) {
    struct Row {
        uint8_t switchOn, emmMode; // the device's
        int pickSwitch, pickEmm;   // the item picked, -1 none
        uint8_t sentSwitch, sentEmm;
    };
    // CA 1..4: on the lists untouched, past them untouched, past them
    // picked, on the lists picked.
    const Row rows[4] = {{1, 1, -1, -1, 1, 1}, {2, 3, -1, -1, 2, 3}, {2, 3, 1, 1, 1, 1}, {1, 0, 0, 1, 0, 1}};
    deviceWithSettings();
    fake.with([&](FakeScrambler::State& s) {
        // The insertion bytes, each shown as a tick: they go as they came.
        s.tdt = 2, s.tot = 0xFF;
        for (int ca = 0; ca < 4; ++ca) {
            s.caSets[ca][1] = char(rows[ca].switchOn);
            s.caSets[ca][14] = char(rows[ca].emmMode);
            s.caSets[ca].replace(10, 4, QByteArray::fromHex("7A3C9E10"));
            s.associations[{0x10, ca}] =
                (QByteArray::fromHex("0001") + char(5) + QByteArray::fromHex("7A3C") + char(0x1A + ca) + char(1))
                    .leftJustified(490, '\0');
        }
    });
    TForm_JRJ* w = open();
    fixClock(w);
    w->PageControl1->SetActivePage(w->TabSheets[0]);
    for (int ca = 0; ca < 4; ++ca) {
        const TForm_JRJ::TCaPage& p = w->CaPages[ca];
        EXPECT_EQ(p.switchOn->ItemIndex(), rows[ca].switchOn < 2 ? rows[ca].switchOn : -1) << ca;
        EXPECT_EQ(p.emmMode->ItemIndex(), rows[ca].emmMode < 2 ? rows[ca].emmMode : -1) << ca;
        w->PageControl2->SetActivePage(p.sheet);
        for (const auto& [combo, index] : {std::pair{p.switchOn, rows[ca].pickSwitch}, {p.emmMode, rows[ca].pickEmm}})
            if (index >= 0)
                pick(combo, index);
    }
    // The sets and associations a write (or the file) carries.
    const auto caSets = [](const QStringList& lines) {
        QStringList sets;
        for (const QString& line : lines)
            if (line.startsWith("0101002C0AFF00280007"))
                sets << line;
        return sets;
    };
    const auto association = [](const QStringList& lines, int ca) {
        for (const QString& line : lines)
            if (line.startsWith(QStringLiteral("010101F20AFF01EE000A100") + QString::number(ca)))
                return line.mid(24, 14);
        return QString();
    };
    const auto checkSets = [&](const QStringList& sets) {
        ASSERT_EQ(sets.size(), 4);
        for (int ca = 0; ca < 4; ++ca) {
            SCOPED_TRACE(ca + 1);
            QByteArray expected;
            fake.with([&](FakeScrambler::State& s) { expected = s.caSets[ca]; });
            if (rows[ca].pickSwitch < 0) {
                // Untouched: the device's bytes exactly.
                EXPECT_EQ(sets[ca].mid(20), hd::BytesToHex(expected));
                continue;
            }
            EXPECT_EQ(sets[ca].mid(22, 2), hd::ToHex(rows[ca].sentSwitch, 2));
            EXPECT_EQ(sets[ca].mid(48, 2), hd::ToHex(rows[ca].sentEmm, 2));
        }
    };
    const auto checkAssociations = [&](const QStringList& lines) {
        for (int ca = 0; ca < 4; ++ca)
            EXPECT_EQ(association(lines, ca), rows[ca].sentSwitch == 0
                                                  ? QString(14, '0')
                                                  : "0001057A3C" + hd::ToHex(0x1A + ca, 2) + "01")
                << ca + 1;
    };

    plat::ScriptedFileDialogService files;
    {
        ScriptedDialogs boxes;
        save(files, boxes);
        EXPECT_EQ(boxes.texts(), QStringList{"Save success!"});
    }
    const QStringList lines = StoredLines(file());
    checkSets(caSets(lines));
    checkAssociations(lines);
    const auto insertion = [](const QStringList& lines) {
        for (const QString& line : lines)
            if (line.startsWith("0101001A0AFF00160006"))
                return line.mid(36, 4);
        return QString();
    };
    EXPECT_EQ(insertion(lines), "02FF");
    device.clearReceived();
    {
        ScriptedDialogs none;
        QTest::mouseClick(form->ToolButton10, Qt::LeftButton);
        ASSERT_TRUE(settleWindow(w));
        EXPECT_EQ(none.count(), 0u) << none.texts().join('\n').toStdString();
    }
    const QStringList written = wire();
    checkSets(caSets(written));
    checkAssociations(written);
    EXPECT_EQ(caSets(written), caSets(lines));
    EXPECT_EQ(insertion(written), "02FF");
    // The device keeps the bytes nobody picked.
    fake.with([](FakeScrambler::State& s) { EXPECT_EQ(uint8_t(s.caSets[1][1]), 2); });

    // A fresh window of a device with other sets loads the file and writes
    // what the file holds.
    form.reset();
    deviceChanged();
    w = open();
    fixClock(w);
    device.clearReceived();
    {
        ScriptedDialogs boxes;
        load(files, boxes, file());
        ASSERT_EQ(boxes.count(), 2u);
    }
    EXPECT_EQ(w->CaPages[1].switchOn->ItemIndex(), -1);
    QTest::mouseClick(form->ToolButton10, Qt::LeftButton);
    ASSERT_TRUE(settleWindow(w));
    EXPECT_EQ(caSets(wire()), caSets(lines));
    checkAssociations(wire());
    EXPECT_EQ(insertion(wire()), "02FF");
}

// The association check looks at the sets whose switch shows ON: a set whose
// switch byte no item shows sends its associations as the device holds them,
// and an AC index of them that the list lacks stops neither the write nor
// the file; once the operator picks ON it is checked.
TEST_F(ScramblerFile, AnAssociationOfASwitchNoItemShowsIsNotChecked) {
    deviceWithSettings();
    fake.with([](FakeScrambler::State& s) {
        s.caSets[1][1] = 2;
        s.caSets[1].replace(10, 4, QByteArray::fromHex("7A3C9E10"));
        // AC index 0x77 is not in the list (5, 6).
        s.associations[{0x10, 1}] = QByteArray::fromHex("0001777A3C1B01").leftJustified(490, '\0');
    });
    TForm_JRJ* w = open();
    fixClock(w);
    ASSERT_EQ(w->CaPages[1].switchOn->ItemIndex(), -1);
    const QString ca2Association = QStringLiteral("010101F20AFF01EE000A1001");
    const QString sent = writtenFrame(w, ca2Association);
    EXPECT_EQ(sent.mid(24, 14), "0001777A3C1B01");
    fake.with([](FakeScrambler::State& s) { EXPECT_EQ(uint8_t(s.caSets[1][1]), 2); });

    plat::ScriptedFileDialogService files;
    {
        ScriptedDialogs boxes;
        save(files, boxes);
        EXPECT_EQ(boxes.texts(), QStringList{"Save success!"});
    }
    bool stored = false;
    for (const QString& line : StoredLines(file()))
        stored = stored || (line.startsWith(ca2Association) && line.mid(24, 14) == "0001777A3C1B01");
    EXPECT_TRUE(stored);

    // ON picked: the Part's check refuses the write.
    w->PageControl1->SetActivePage(w->TabSheets[0]);
    w->PageControl2->SetActivePage(w->CaPages[1].sheet);
    pick(w->CaPages[1].switchOn, 1);
    device.clearReceived();
    {
        ScriptedDialogs boxes;
        QTest::mouseClick(form->ToolButton10, Qt::LeftButton);
        ASSERT_TRUE(settleWindow(w));
        EXPECT_EQ(boxes.texts(),
                  QStringList{"There are programs the AC and programs associated configuration is incorrect!"});
    }
    EXPECT_EQ(w->PageControl1->ActivePage(), w->TabSheets[4]);
    for (const QString& frame : wire())
        EXPECT_FALSE(frame.startsWith("0101")) << frame.toStdString();
}

// An association the device sent keeps its CA id while nobody types the Super
// CAS id it is taken from; once typed, the typed id goes.
TEST_F(ScramblerFile, AnAssociationKeepsTheDevicesCaIdUntilTheSuperCasIdIsTyped) {
    deviceWithSettings();
    fake.with([](FakeScrambler::State& s) {
        s.associations[{0x10, 0}] = QByteArray::fromHex("00010512341A01").leftJustified(490, '\0');
    });
    TForm_JRJ* w = open();
    fixClock(w);
    const QString ca1Association = QStringLiteral("010101F20AFF01EE000A1000");
    EXPECT_EQ(writtenFrame(w, ca1Association).mid(24, 14), "00010512341A01");

    w->PageControl1->SetActivePage(w->TabSheets[0]);
    w->PageControl2->SetActivePage(w->CaPages[0].sheet);
    plat::TEdit* id = w->CaPages[0].superCasId;
    id->setFocus(Qt::OtherFocusReason);
    id->selectAll();
    QTest::keyClicks(id, "5B");
    QTest::keyClick(id, Qt::Key_Return);
    ASSERT_EQ(id->Text(), "5B000000");
    EXPECT_EQ(writtenFrame(w, ca1Association).mid(24, 14), "0001055B001A01");
}

// An item picked and then read again is the device's once more: the write
// sends the CA set as the read brought it, a byte no item shows among it.
TEST_F(ScramblerFile, AValuePickedAndReadAgainGoesAsTheDeviceSentIt) {
    deviceWithSettings();
    fake.with([](FakeScrambler::State& s) {
        s.caSets[1][1] = char(2);
        s.caSets[1][14] = char(3);
    });
    TForm_JRJ* w = open();
    fixClock(w);
    w->PageControl1->SetActivePage(w->TabSheets[0]);
    const TForm_JRJ::TCaPage& p = w->CaPages[1];
    w->PageControl2->SetActivePage(p.sheet);
    pick(p.switchOn, 1);
    pick(p.emmMode, 0);
    QTest::mouseClick(form->ToolButton9, Qt::LeftButton);
    ASSERT_TRUE(settleWindow(w));
    EXPECT_EQ(p.switchOn->ItemIndex(), -1);
    device.clearReceived();
    {
        ScriptedDialogs none;
        QTest::mouseClick(form->ToolButton10, Qt::LeftButton);
        ASSERT_TRUE(settleWindow(w));
        EXPECT_EQ(none.count(), 0u) << none.texts().join('\n').toStdString();
    }
    QByteArray expected;
    fake.with([&](FakeScrambler::State& s) { expected = s.caSets[1]; });
    EXPECT_EQ(uint8_t(expected[1]), 2);
    EXPECT_EQ(uint8_t(expected[14]), 3);
    QStringList sets;
    for (const QString& line : wire())
        if (line.startsWith("0101002C0AFF00280007"))
            sets << line;
    ASSERT_EQ(sets.size(), 4);
    EXPECT_EQ(sets[1].mid(20), hd::BytesToHex(expected));
}
