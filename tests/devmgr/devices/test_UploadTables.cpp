// Every upload of the device-management program and Tsgate goes through the
// upload plan with its pieces together: found from the code itself (every
// source that plans an upload or packs a device's packet slots), each is
// named here with the table of this program that leaves out each of its
// pieces in turn. An upload added later fails here until it has one.
#include "tests/support/SourceFile.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <set>
#include <string>

namespace {

// The sources that make an upload, and the table (suite, test name start)
// that leaves out each of its pieces; `open` says what that table does not
// yet leave out.
struct TUploadTable {
    std::string suite, test;
    const char* open = "";
};
const std::map<QString, TUploadTable> kUploadTables = {
    {"devmgr/devices/EncoderPsiUpload.cpp", {"EncoderPsi", "APmtNamesAMovedPidOnlyInAnUploadWithTheMapThatMovesIt"}},
    {"devmgr/tseditors/TSFramePsiUpload.cpp", {"MultiFunWindow", "AnInputsPidTableAndItsProgrammesGoTogether"}},
    {"devmgr/devices/Multi_Fun_Mul.cpp", {"MultiFunWindow", "AnInputsPidTableAndItsProgrammesGoTogether"}},
    {"devmgr/devices/IP_QAMOutputs.cpp", {"IpQamScrambling", "EachPieceOfAnOutputUploadGoesOnlyWithItsPartners"}},
    {"devmgr/devices/FromScm8Upload.cpp", {"ScramblingOutputs", "AProgramWhosePidsPassItsPairsTablesGoesOnlyWithThem"}},
    // One image: a word or record past its table refuses it whole.
    {"devmgr/devices/Mux_One.cpp", {"MuxOneCaptureTest", "AProgramWhosePmtCannotBeBuiltIsLeftOutOfTheWholeImage"}},
    {"devmgr/devices/FromIpm128Upload.cpp", {"OutputSelection", "APmtNamingPidsTheRemapMovesGoesOnlyWithTheRemap"}},
    {"devmgr/devices/QAM_OneNitReplacement.cpp", {"QamOneNitReplacement", "TheSwitchFilterAndMemoryGoOnlyWithTheirPartners"}},
};
// Where the plan and the slot packing are defined, not used.
const std::set<QString> kDefinitions = {"devmgr/devices/OutputSections.h", "devmgr/devices/SlotFit.h",
                                        "devmgr/psi/PsiUpload.h", "devmgr/psi/PsiUpload.cpp"};

// The sources of these folders that plan an upload or pack packet slots.
std::set<QString> uploadSources(const QStringList& folders) {
    static const QRegularExpression call(
        QStringLiteral("\\b(hd::PlanUpload|PlanOutputUpload|PlanGroupUpload|PlanOutputPrograms|BuildPsiUpload|"
                       "psi::PackPsiSlots)\\s*\\("));
    const QString root = QFileInfo(testsupport::SourceFile(QStringLiteral("CMakeLists.txt"))).absolutePath();
    std::set<QString> found;
    for (const QString& folder : folders) {
        QDirIterator it(root + QLatin1Char('/') + folder, {"*.cpp"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QString relative = path.mid(root.size()).remove(QRegularExpression("^/+"));
            if (!kDefinitions.count(relative) && call.match(QString::fromUtf8(file.readAll())).hasMatch())
                found.insert(relative);
        }
    }
    return found;
}

bool testExists(const std::string& suite, const std::string& prefix) {
    const ::testing::UnitTest* unit = ::testing::UnitTest::GetInstance();
    for (int i = 0; i < unit->total_test_suite_count(); ++i) {
        const ::testing::TestSuite* s = unit->GetTestSuite(i);
        const std::string name = s->name();
        // A parameterised suite carries its instantiation's prefix.
        if (name != suite && (name.size() <= suite.size() || name.compare(name.size() - suite.size() - 1,
                                                                           std::string::npos, "/" + suite) != 0))
            continue;
        for (int k = 0; k < s->total_test_count(); ++k)
            if (std::string(s->GetTestInfo(k)->name()).rfind(prefix, 0) == 0)
                return true;
    }
    return false;
}

} // namespace

TEST(UploadTables, EveryUploadOfTheCodeHasItsTableOfPiecesLeftOut) {
    const std::set<QString> found = uploadSources({"devmgr", "tsgate"});
    // The scan finds the uploads it knows of: it reads the sources.
    ASSERT_TRUE(found.count("devmgr/devices/IP_QAMOutputs.cpp"));
    for (const QString& source : found) {
        SCOPED_TRACE(source.toStdString());
        const auto it = kUploadTables.find(source);
        ASSERT_NE(it, kUploadTables.end()) << "an upload with no table of its pieces left out";
        EXPECT_TRUE(testExists(it->second.suite, it->second.test)) << it->second.suite << "." << it->second.test;
        if (*it->second.open)
            RecordProperty(source.toStdString(), std::string("not yet left out: ") + it->second.open);
    }
    // A table named for an upload the code no longer has goes too.
    for (const auto& [source, table] : kUploadTables)
        EXPECT_TRUE(found.count(source)) << source.toStdString();
}
