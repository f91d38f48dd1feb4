// The program descriptor lists of [Mux_Descriptor] pdes: descriptors added,
// replaced, removed and read for the single-channel multiplexer's programs.
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/nit/NitValues.h"
#include "hubdesk/singlemux/SingleMux.h"
#include "tests/hubdesk/MainWindowFixture.h"
#include "tests/support/QtPrinters.h"

namespace {

// A descriptor is stored as tag, length and bytes in decimal, with a dot after the tag, a dot
// after the length, a '-' after each byte and a closing dot. This one has tag 72, length 10 and
// ten bytes.
const QString kServiceDescriptor = QStringLiteral("72.10.1-0-7-117-110-107-110-111-119-110-.");
// A program added by hand: no descriptor but the service descriptor.
const QString kHandAdded = "300,0,0,4,0," + kServiceDescriptor + ",";
// Service descriptor, tag 10 with bytes 1 and 2, the private descriptor.
const QString kThree = "5,0,-1,4,0," + kServiceDescriptor + "10.2.1-2-.254.2.0-0-.,";

class ProgramDescriptorsTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        writeTree({"F", "\tsingle channel Mux", "\t\tS"});
        open();
        select("S");
    }
    SingleMux& sm() { return frm->parts.singleMux(); }
    QString pdes() const { return value("Mux_Descriptor", "pdes", "missing"); }
    // Channel 1 with two programs, channel 2 with `program` between two others.
    void store(const QString& program) const {
        set("Mux_Descriptor", "pdes", "1,0,0,4,0,254.1.7-.,|2,0,0,4,0,|\\9,0,0,1,0,|" + program + "|11,0,0,4,0,|\\");
    }
    // Repeats the text around the program that store() writes, so comparing the whole value also
    // proves that the neighbouring programs and channel 1 stay as they were. A '|' ends each
    // program and a '\' each channel, which makes the tested program entry 2, part 2.
    QString stored(const QString& program) const {
        return "1,0,0,4,0,254.1.7-.,|2,0,0,4,0,|\\9,0,0,1,0,|" + program + "|11,0,0,4,0,|\\";
    }
};

TEST_F(ProgramDescriptorsTest, HandAddedProgramGetsThePrivateDescriptor) {
    store(kHandAdded);
    // The program text does hold a descriptor, but tag 72 is left out of the listing and of the
    // numbering, so number 1 finds nothing and reads as a lone comma.
    EXPECT_EQ(sm().ListProgramDescriptorTags(2, 2), "");
    EXPECT_EQ(sm().GetProgramDescriptor(2, 2, 1), ",");
    ASSERT_TRUE(sm().AddProgramPrivateDescriptor(2, 2));
    // The new descriptor goes behind the last one and before the comma that closes the list: tag
    // 254 with two zero bytes.
    EXPECT_EQ(pdes(), stored("300,0,0,4,0," + kServiceDescriptor + "254.2.0-0-.,"));
    EXPECT_EQ(sm().ListProgramDescriptorTags(2, 2), "FE,");
    // A read turns tag and bytes into two-digit hex: 254 becomes FE and each 0 becomes 00.
    EXPECT_EQ(sm().GetProgramDescriptor(2, 2, 1), "FE,2,00-00,");
    // A private descriptor already in the list does not stop a second one from being added.
    ASSERT_TRUE(sm().AddProgramPrivateDescriptor(2, 2));
    EXPECT_EQ(sm().ListProgramDescriptorTags(2, 2), "FE,FE,");
}

TEST_F(ProgramDescriptorsTest, DescriptorsCountedWithoutTheServiceDescriptor) {
    store(kThree);
    EXPECT_EQ(sm().ListProgramDescriptorTags(2, 2), "0A,FE,");
    // Numbers start at 1 and skip the leading tag 72, so tag 10 is number 1. Number 3 lies past
    // the end and 0 before the start; both give the lone comma.
    const struct {
        int n;
        QString grid;
    } reads[] = {{1, "0A,2,01-02,"}, {2, "FE,2,00-00,"}, {3, ","}, {0, ","}};
    for (const auto& r : reads)
        EXPECT_EQ(sm().GetProgramDescriptor(2, 2, r.n), r.grid) << r.n;
    // Tag 72 first or last: never counted.
    store("5,0,0,4,0,10.1.3-.254.0.." + kServiceDescriptor + ",");
    EXPECT_EQ(sm().ListProgramDescriptorTags(2, 2), "0A,FE,");
    EXPECT_EQ(sm().GetProgramDescriptor(2, 2, 2), "FE,0,");
    EXPECT_EQ(sm().GetProgramDescriptor(2, 2, 3), ",");
}

TEST_F(ProgramDescriptorsTest, ReplaceAndRemoveNeverTouchTheServiceDescriptor) {
    const QString head = "5,0,-1,4,0," + kServiceDescriptor;
    // An empty text removes descriptor n. A number that matches no descriptor still succeeds and
    // writes the list back unchanged.
    const struct {
        const char* what;
        QString text;
        int n;
        QString after;
    } cases[] = {
        {"first removed", "", 1, head + "254.2.0-0-.,"},
        {"second removed", "", 2, head + "10.2.1-2-.,"},
        {"first replaced", "95.4.0-0-0-40-.", 1, head + "95.4.0-0-0-40-.254.2.0-0-.,"},
        {"second replaced, no bytes", "254.0..", 2, head + "10.2.1-2-.254.0..,"},
        {"no third: all rewritten", "", 3, kThree},
        {"n 0: all rewritten", "", 0, kThree},
    };
    for (const auto& c : cases) {
        store(kThree);
        // The arguments are text, entry, descriptor number, part. GetProgramDescriptor takes the
        // part before the number, so the two calls are easy to mix up.
        EXPECT_TRUE(sm().ReplaceProgramDescriptor(c.text, 2, c.n, 2)) << c.what;
        EXPECT_EQ(pdes(), stored(c.after)) << c.what;
    }
}

TEST_F(ProgramDescriptorsTest, DescriptorsRewrittenToTheirLength) {
    // Excess bytes dropped, missing ones added empty, length 0 without bytes.
    store("5,0,0,4,0,10.1.1-2-3-.254.3.9-.254.0..,");
    // Adding one descriptor rewrites the others as well: length 1 keeps the first of three bytes,
    // and length 3 with the single byte 9 becomes "9---", two empty bytes.
    ASSERT_TRUE(sm().AddProgramPrivateDescriptor(2, 2));
    EXPECT_EQ(pdes(), stored("5,0,0,4,0,10.1.1-.254.3.9---.254.0..254.2.0-0-.,"));
    EXPECT_EQ(sm().GetProgramDescriptor(2, 2, 3), "FE,0,");
    // A missing byte has no value to show.
    EXPECT_THROW(sm().GetProgramDescriptor(2, 2, 2), nitvalues::EConvertError);
}

TEST_F(ProgramDescriptorsTest, EmptyProgramPart) {
    store("");
    EXPECT_EQ(sm().ListProgramDescriptorTags(2, 2), "");
    EXPECT_EQ(sm().GetProgramDescriptor(2, 2, 1), ",");
    ASSERT_TRUE(sm().AddProgramPrivateDescriptor(2, 2));
    // An empty part has none of the five fields before the descriptor list, so they are written as
    // five empty ones and the list lands in its proper place.
    EXPECT_EQ(pdes(), stored(",,,,,254.2.0-0-.,"));
}

TEST_F(ProgramDescriptorsTest, NothingWrittenWhereTheListLacksTheProgramOrTheTextBreaksIt) {
    store(kThree);
    const QString before = pdes();
    // The value holds two entries, and entry 2 has parts 1 to 3, so entry 3, part 4 and part 0 all
    // miss. The refused texts contain a separator of the surrounding list or more than one
    // descriptor.
    const struct {
        const char* what;
        std::function<bool()> write;
    } cases[] = {
        {"entry 3", [&] { return sm().AddProgramPrivateDescriptor(3, 1); }},
        {"part 4", [&] { return sm().AddProgramPrivateDescriptor(2, 4); }},
        {"part 0", [&] { return sm().AddProgramPrivateDescriptor(2, 0); }},
        {"replace in entry 3", [&] { return sm().ReplaceProgramDescriptor("", 3, 1, 1); }},
        {"replace in part 4", [&] { return sm().ReplaceProgramDescriptor("254.2.0-0-.", 2, 1, 4); }},
        {"text with a comma", [&] { return sm().ReplaceProgramDescriptor("254.2.0-0-.,", 2, 1, 2); }},
        {"text with a bar", [&] { return sm().ReplaceProgramDescriptor("254.1.0-.|", 2, 1, 2); }},
        {"two descriptors", [&] { return sm().ReplaceProgramDescriptor("254.0..254.0..", 2, 1, 2); }},
    };
    // The value is stored once for the whole loop, so a write by one case would also fail the
    // cases after it.
    for (const auto& c : cases) {
        EXPECT_FALSE(c.write()) << c.what;
        EXPECT_EQ(pdes(), before) << c.what;
    }
    EXPECT_EQ(sm().ListProgramDescriptorTags(3, 1), "");
    EXPECT_EQ(sm().GetProgramDescriptor(2, 4, 1), ",");
}

TEST_F(ProgramDescriptorsTest, NumberNotDecimalEndsBeforeAnythingIsWritten) {
    const struct {
        const char* what;
        QString program;
    } cases[] = {
        {"length", "5,0,0,4,0,10.x.1-.,"},
        {"length above a byte", "5,0,0,4,0,10.256.1-.,"},
    };
    for (const auto& c : cases) {
        store(c.program);
        const QString before = pdes();
        EXPECT_THROW(sm().AddProgramPrivateDescriptor(2, 2), nitvalues::EConvertError) << c.what;
        // Replacing another descriptor rewrites this one.
        EXPECT_THROW(sm().ReplaceProgramDescriptor("", 2, 2, 2), nitvalues::EConvertError) << c.what;
        // The exception has to come before the store is touched; a list rewritten halfway would
        // show here.
        EXPECT_EQ(pdes(), before) << c.what;
    }
    // Listing converts the tags, so a hex digit in a tag is enough to make it throw; the byte
    // below is met when the descriptor itself is read.
    store("5,0,0,4,0,1A.1.1-.,");
    EXPECT_THROW(sm().ListProgramDescriptorTags(2, 2), nitvalues::EConvertError);
    store("5,0,0,4,0,10.1.F-.,");
    EXPECT_THROW(sm().GetProgramDescriptor(2, 2, 1), nitvalues::EConvertError);
}

TEST_F(ProgramDescriptorsTest, ListThatWouldOutgrowTheStoreIsNotWritten) {
    // A program whose descriptors fill the value up to the last characters
    // the store reads back.
    QString run;
    // Each round adds 11 characters, so the loop stops after 2972 rounds with 32692, leaving room
    // for the program's fields and the text store() puts around it.
    while (run.size() < 32767 - 80)
        run += "254.2.0-0-.";
    store("5,0,0,4,0," + run + ",");
    const QString before = pdes();
    // The stored value is 32761 characters long. It still fits, but one more descriptor of 11
    // characters would make 32772, above 32767.
    ASSERT_LT(before.size() + 11, 32767 + 11);
    ASSERT_GT(before.size() + 11, 32767);
    EXPECT_FALSE(sm().AddProgramPrivateDescriptor(2, 2));
    EXPECT_EQ(pdes(), before);
}

} // namespace
