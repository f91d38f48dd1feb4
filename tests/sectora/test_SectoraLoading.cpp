// The network management program loads the library by name at each use and
// looks its entries up by name: this does the same.
#include "sectora/Sectora.h"

#include "platform/Library.h"
#include "tests/sectora/PsiFixtures.h"

#include <gtest/gtest.h>

namespace {

TEST(SectoraLoading, EntriesFoundByNameBuildAndParseACat) {
    plat::Library lib(QStringLiteral(SECTORA_LIBRARY_NAME));
    ASSERT_TRUE(lib.isLoaded()) << lib.errorString().toStdString();
    // EXPECT rather than ASSERT lets the loop go on past a missing entry, so one run names all
    // that cannot be found.
    for (const char* name : {"CreatePAT", "CreatePMT", "CreateSDT", "CreateNIT", "CreateCAT",
                             "ParsePAT", "ParsePMT", "ParseSDT", "ParseNIT", "ParseCAT"})
        EXPECT_NE(lib.symbol(name), nullptr) << name;

    auto create = lib.resolve<CreateCatFn>("CreateCAT");
    auto parse = lib.resolve<ParseCatFn>("ParseCAT");
    ASSERT_TRUE(create && parse);
    TCatInfo* list = fixtures::catList({{2816, 0x0100}}, {1, 2, 3});
    const uint8_t* bytes = nullptr;
    // The 9 is the version that parse has to give back below; bytes and count together are what
    // sectionFromPackets needs to rebuild the section.
    const int count = create(&bytes, list, 0, 9);
    const fixtures::Bytes section = fixtures::sectionFromPackets(bytes, count, kCatPid);
    ASSERT_FALSE(section.empty());
    int32_t version = 0;
    TCatInfo* parsed = nullptr;
    ASSERT_EQ(parse(&version, section.data(), &parsed), 1);
    EXPECT_EQ(version, 9);
    EXPECT_EQ(fixtures::dump(parsed), fixtures::dump(list));
    FreeCatList(parsed);
    FreeCatList(list);
    // create and parse point into the library, so the unload has to come after their last call.
    lib.unload();
}

} // namespace
