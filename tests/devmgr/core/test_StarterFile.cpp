// The Hubdesk.Dat that a new user's working folder gets.
#include "devmgr/core/TEquClass.h"
#include "platform/IniFile.h"
#include "tests/support/SourceFile.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// The tests read the file from the source tree and change nothing in it.
QString starterFile() {
    return testsupport::SourceFile("data/Hubdesk_User/Hubdesk.Dat");
}

// Prefixes of the model sections, indexed by category number minus one; the suffix "en" or "cn"
// completes a name. They are not the category labels: category 4 is "Scrambter" here but
// "Scrambler" in EquListen.
const char* const fixedSections[] = {"Encoder", "Demodulator", "Multiplexer", "Scrambter",
                                     "Modulator", "Other",      "One_Equ"};

TEST(StarterFile, ListsTheSevenCategoriesInBothLanguages) {
    const plat::IniFile ini(starterFile());
    // A missing file ends the test here, before the comparisons of its content.
    ASSERT_TRUE(QFileInfo::exists(starterFile()));
    EXPECT_EQ(ini.keyNames("EquListen"), (QStringList{"Encoder", "Demodulator", "Multiplexer", "Scrambler",
                                                      "Modulator", "Other", "All-in-one Platform"}));
    // Splitting at spaces works because none of the Chinese labels contains one; "All-in-one
    // Platform" does, so the English list is spelled out.
    EXPECT_EQ(ini.keyNames("EquListcn"), QString::fromUtf8("编码器 解调器 复用器 加扰机 调制器 其它 一体化平台").split(' '));
    for (const QString section : {"EquListcn", "EquListen"})
        for (const QString& key : ini.keyNames(section))
            EXPECT_EQ(ini.readString(section, key), "1") << key.toStdString();
    // The default of 0 makes a missing Lag fail instead of passing as 1.
    EXPECT_EQ(ini.readInteger("Setting", "Lag", 0), 1);
    EXPECT_EQ(ini.readString("Setting", "ISSend"), "1");
    EXPECT_TRUE(ini.sectionValues("EquData").isEmpty());
}

// Checks both ways: each table row must be in the file at its number, and each model in the file
// must be enabled exactly when the table has its name.
TEST(StarterFile, ModelSectionsAgreeAndEveryWindowOfTheTableHasAnEnabledModel) {
    const plat::IniFile ini(starterFile());
    // [EquCount] names the same sections as the fixed model lists, in category order.
    QStringList expected;
    for (const char* s : fixedSections)
        expected << s;
    // List equality also compares the order, so a swapped pair of sections fails.
    EXPECT_EQ(ini.keyNames("EquCount"), expected);

    // Category and model both count from 1, and the names must match the file's keys exactly.
    const struct {
        int category, model;
        const char* en;
        const char* cn;
    } windows[] = {
        {1, 1, "Four-Channel Encoder", "四路编码器"},
        {1, 4, "H.264 Encoder", "H264编码器"},
        {1, 6, "MPEG-2 Full-Function Encoder", "MPEG2全功能编码器"},
        {2, 3, "Multi-Function Multiplexer (Model 3)", "多功能复用器型号3"},
        {2, 4, "Multi-Function Multiplexer (Model 4)", "多功能复用器型号4"},
        {3, 2, "Single Channel Mux", "单路复用器"},
        {3, 3, "Multi-Function Multiplexer", "多功能复用器"},
        {4, 1, "Mux Scrambler", "复用加扰机"},
        {5, 1, "Single QAM Modulator", "单路QAM调制器"},
        {5, 2, "QPSK Modulator (250-750MHz)", "QPSK调制器(250-750MHz)"},
        {5, 3, "QPSK Modulator (450-1000MHz)", "QPSK调制器(450-1000MHz)"},
        {5, 4, "QPSK Modulator (950-2150MHz)", "QPSK调制器(950-2150MHz)"},
        {5, 5, "4 QAM Modulator", "4路QAM调制器"},
        {5, 6, "DVB-T Modulator", "DVB-T调制器"},
        {6, 1, "Gigabit Gateway", "千兆网关"},
        {7, 1, "8-Channel DVB-C QAM Modulator", "8路DVB-C QAM调制器"},
        {7, 2, "IP to QAM", "IP转QAM"},
        {7, 3, "Scrambling Multiplexer", "加扰复用器"},
        {7, 4, "IP-Output Multiplexer", "IP输出复用器"},
    };
    for (const auto& w : windows) {
        // For row {4, 1} this takes fixedSections[3], so the names are looked up in "Scrambteren"
        // and "Scrambtercn".
        const QString section = fixedSections[w.category - 1];
        const QStringList en = ini.keyNames(section + "en");
        const QStringList cn = ini.keyNames(section + "cn");
        // Equal lengths let the one range check below cover both lists before at() indexes them.
        ASSERT_EQ(en.size(), cn.size()) << section.toStdString();
        ASSERT_LE(w.model, en.size()) << w.en;
        // A model's number is its position in the section: model 3 of category 2 is en.at(2).
        // Removing an earlier key would shift every later model.
        EXPECT_EQ(en.at(w.model - 1), w.en);
        EXPECT_EQ(cn.at(w.model - 1), QString::fromUtf8(w.cn));
        EXPECT_EQ(ini.readString(section + "en", w.en), "1");
        EXPECT_EQ(ini.readString(section + "cn", QString::fromUtf8(w.cn)), "1");
        EXPECT_TRUE(HasDeviceWindowClass(w.category, w.model));
    }
    // Models without a window of their own are listed only to keep the
    // numbers, and are not offered.
    for (const char* s : fixedSections)
        for (const QString lang : {"cn", "en"})
            for (const QString& key : ini.keyNames(s + lang)) {
                // The name is compared with both languages of all rows, whatever their category.
                bool known = false;
                for (const auto& w : windows)
                    known = known || key == w.en || key == QString::fromUtf8(w.cn);
                EXPECT_EQ(ini.readString(s + lang, key), known ? "1" : "0") << key.toStdString();
            }
}

} // namespace
