// What the shared descriptor pages store when the user commits a field, and
// what they refuse: values that pass a loose check but do not fit the
// descriptor's bytes are refused, and the descriptor keeps its bytes.
#include "devmgr/psi/DescriptorCodecs.h"
#include "devmgr/psi/DescriptorCommits.h"

#include "tests/sectora/PsiFixtures.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

using namespace psi;
using fixtures::Bytes;

namespace {

// A descriptor owned by the test.
struct Desc {
    // Owned here and freed in the destructor, so a Desc must not be copied: two copies would free
    // the same descriptor.
    TDescriptorInfo* d;
    // The length is narrowed to one byte, so a payload here may have at most 255 bytes.
    Desc(uint8_t tag, const Bytes& payload) : d(NewDescriptor(tag, uint8_t(payload.size()), payload.data())) {}
    ~Desc() { FreeDescriptorList(d); }
    // Reads exactly descriptor_length bytes, so comparing two results checks the length as well as
    // the contents.
    Bytes bytes() const { return Bytes(d->payload, d->payload + d->descriptor_length); }
};

// A page shown in a window of its own, so focus can be checked.
template <class Page>
struct Shown {
    // Declared before page because members are built in this order and the page is constructed
    // from it.
    plat::Translator texts{2};
    Page* page = new Page(texts);
    Shown() {
        page->show();
        page->activateWindow();
        // Qt reports hasFocus() only for a widget in the active window, so the focus checks mean
        // nothing until the window manager has activated this one.
        EXPECT_TRUE(QTest::qWaitForWindowActive(page));
    }
    // The page goes in the destructor's body, before texts is destroyed, so the translator
    // outlives the page built on it.
    ~Shown() { delete page; }
    Page* operator->() const { return page; }
};

} // namespace

TEST(DescriptorCommits, TagAndPayloadTexts) {
    // Blanks around the digits are cut and case does not matter. "100" is good hex but 0x100 does
    // not fit one byte, and blanks alone count as empty.
    const struct {
        const char* typed;
        int tag; // -1: refused
    } tags[] = {{"40", 0x40}, {" a ", 0x0A}, {"fe", 0xFE}, {"", -1}, {"  ", -1}, {"100", -1}, {"G1", -1}};
    for (const auto& c : tags) {
        // A tag lies in 0 to 255, so -1 can stand for "no value" without hiding a real one.
        const auto tag = DescriptorTagValue(c.typed);
        EXPECT_EQ(tag ? int(*tag) : -1, c.tag) << c.typed;
    }

    // An odd count of digits gets a zero in front: "abc" becomes "0ABC", two bytes. 509 digits
    // become 510, which is 255 bytes and fits; 511 become 512, which is 256 bytes and is refused.
    const struct {
        QString typed, normalised;
        int bytes; // -1: refused
    } payloads[] = {
        {"abc", "0ABC", 2},
        {"", "", 0},
        {QString(510, 'F'), QString(510, 'F'), 255},
        {QString(509, 'F'), "0" + QString(509, 'F'), 255},
        {QString(511, 'F'), "0" + QString(511, 'F'), -1},
        {QString(512, 'F'), QString(512, 'F'), -1}, // one byte more than the length holds
        {"0X12", "0X12", -1},
    };
    for (const auto& c : payloads) {
        // The function rewrites the text it is given, so it works on a copy and the row keeps what
        // was typed.
        QString text = c.typed;
        const auto bytes = DescriptorPayloadValue(text);
        EXPECT_EQ(bytes ? int(bytes->size()) : -1, c.bytes) << c.typed.left(8).toStdString();
        // Checked for refused rows too: the text is normalised even when no bytes come back.
        EXPECT_EQ(text, c.normalised);
    }

    // Through the page: an empty tag and an over-long payload leave the
    // descriptor as it was.
    plat::Translator texts{2};
    TUserDescriptorPage page(texts);
    Desc d(0xFE, {0x01, 0x02});
    page.Show(d.d);
    // Starts as true, so the false expected below must have been written by the commit.
    bool stored = true;
    page.TagEdit->SetText("");
    EXPECT_EQ(CommitDescriptorTag(page.TagEdit, d.d, stored), "isinteger");
    EXPECT_FALSE(stored);
    // 512 digits are 256 bytes, one more than descriptor_length can count.
    page.DataEdit->SetText(QString(512, 'A'));
    EXPECT_EQ(CommitDescriptorPayload(page, d.d), "isinteger");
    // Checked after both refusals, so neither commit may have written part of its value.
    EXPECT_EQ(d.d->descriptor_tag, 0xFE);
    EXPECT_EQ(d.bytes(), (Bytes{0x01, 0x02}));
}

// Each delivery system: what passes is stored in the field's form; what does
// not fit the descriptor gives "input", the stored value back and the bytes
// unchanged.
TEST(DescriptorCommits, DeliverySystemsRefuseWhatTheirBytesCannotHold) {
    plat::Translator texts{2};
    struct Case {
        const char* typed;
        // The text after the descriptor is read back into the page. For a refused row this is the
        // value the last accepted row stored.
        const char* shown; // after the commit
        bool refused;
    };

    TCableDeliveryPage cable(texts);
    Desc c(0x44, Bytes(11, 0));
    // Starting values for the fields the rows leave alone; the symbol rate 006.8750 is looked for
    // again below.
    ASSERT_TRUE(EncodeCableDelivery(c.d, "0474.0000", "006.8750", 2, 3, 15));
    // The rows share one descriptor, so their order matters: the first stores 9999.5 and the
    // refused rows after it must show that value. The field has four digits before the point, so
    // 10000 cannot be held.
    const Case cableFrequencies[] = {
        {"9999.5", "9999.5000", false}, {"10000", "9999.5000", true}, {"10000.5", "9999.5000", true},
        {"1.2.3", "9999.5000", true},   {"", "9999.5000", true},      {"0", "0000.0000", false},
    };
    for (const Case& k : cableFrequencies) {
        // Loads all the edits from the descriptor, so that only the frequency differs from what is
        // stored when the commit reads the page.
        cable.Show(c.d);
        const Bytes before = c.bytes();
        cable.FrequencyEdit->SetText(k.typed);
        EXPECT_EQ(CommitCableDelivery(cable, c.d), k.refused ? "input" : "") << k.typed;
        // Shown again because the row expects the stored form, not the typed one: "9999.5" comes
        // back as "9999.5000".
        cable.Show(c.d);
        EXPECT_EQ(cable.FrequencyEdit->Text(), k.shown) << k.typed;
        if (k.refused) {
            EXPECT_EQ(c.bytes(), before) << k.typed;
        }
    }
    cable.Show(c.d);
    // The symbol rate has three digits before the point, so 1000 is refused where the frequency
    // would take it. There is no Show after the commit: the commit itself must put the stored text
    // back.
    cable.SymbolRateEdit->SetText("1000");
    EXPECT_EQ(CommitCableDelivery(cable, c.d), "input");
    EXPECT_EQ(cable.SymbolRateEdit->Text(), "006.8750");

    TSatelliteDeliveryPage sat(texts);
    Desc s(0x43, Bytes(11, 0));
    ASSERT_TRUE(EncodeSatelliteDelivery(s.d, "000.80000", "000.0", "027.0000", 0, 0, 1, 0));
    // The three edits share one limit, three digits before the point, so 1000 is refused and 999.9
    // accepted in each.
    for (plat::TEdit* edit : {sat.FrequencyEdit, sat.OrbitalPositionEdit, sat.SymbolRateEdit}) {
        sat.Show(s.d);
        // Taken after Show, so this is the stored form that the refused commit has to put back
        // into the edit.
        const QString stored = edit->Text();
        const Bytes before = s.bytes();
        edit->SetText("1000");
        EXPECT_EQ(CommitSatelliteDelivery(sat, s.d), "input");
        EXPECT_EQ(edit->Text(), stored);
        EXPECT_EQ(s.bytes(), before);
        // An accepted value straight after a refused one. Each turn leaves 999.9 in its own field,
        // which the checks after the loop read back together.
        edit->SetText("999.9");
        EXPECT_EQ(CommitSatelliteDelivery(sat, s.d), "");
    }
    sat.Show(s.d);
    // The same 999.9 comes back with five, one and four decimals: each field has its own form.
    EXPECT_EQ(sat.FrequencyEdit->Text(), "999.90000");
    EXPECT_EQ(sat.OrbitalPositionEdit->Text(), "999.9");
    EXPECT_EQ(sat.SymbolRateEdit->Text(), "999.9000");

    TTerrestrialDeliveryPage terr(texts);
    Desc t(0x5A, Bytes(11, 0));
    ASSERT_TRUE(EncodeTerrestrialDelivery(t.d, "500", 0, 0, 0, 0, 0, 0, 0, 0));
    // The rows share one descriptor: the second stores 4294967295, the largest 32-bit value, and
    // the refused rows after it must show that again.
    const Case centres[] = {
        {"1", "1", false},
        {"4294967295", "4294967295", false},
        {"4294967296", "4294967295", true}, // the field holds 32 bits
        {"42949672950", "4294967295", true},
        {"0", "4294967295", true},
        {"12.5", "4294967295", true},
        {"", "4294967295", true},
    };
    for (const Case& k : centres) {
        terr.Show(t.d);
        const Bytes before = t.bytes();
        terr.CentreFrequencyEdit->SetText(k.typed);
        EXPECT_EQ(CommitTerrestrialDelivery(terr, t.d), k.refused ? "input" : "") << k.typed;
        // Read without another Show: an accepted text stays as typed, a refused one is replaced by
        // the stored value.
        EXPECT_EQ(terr.CentreFrequencyEdit->Text(), k.refused ? QString(k.shown) : QString(k.typed));
        if (k.refused) {
            EXPECT_EQ(t.bytes(), before) << k.typed;
        }
    }
}

// An entry takes three bytes, two for the id and one for the type, so 85 entries fill the 255
// bytes a descriptor can hold.
TEST(DescriptorCommits, ServiceListStopsAt85EntriesAndFocusesWhatToMend) {
    Shown<TServiceListPage> page;
    Desc d(0x41, {});
    page->Show(d.d);
    page->ServiceTypeCombo->SetItemIndex(1);
    const struct {
        const char* id;
        const char* key;
    } ids[] = {{"65536", "isint"}, {"-1", "isint"}, {"", "isint"}, {"x", "isint"}, {"65535", ""}, {"0", ""}};
    for (const auto& c : ids) {
        // Focus is put back on Add for each row; otherwise the id edit could still have it from
        // the row before and the check would prove nothing.
        page->AddButton->setFocus();
        page->ServiceIdEdit->SetText(c.id);
        EXPECT_EQ(AddServiceListEntry(*page.page, d.d), c.key) << c.id;
        if (*c.key) {
            EXPECT_TRUE(page->ServiceIdEdit->hasFocus()) << c.id;
            // Unlike the delivery pages, a refused id stays in the edit for the user to correct.
            EXPECT_EQ(page->ServiceIdEdit->Text(), c.id);
        }
    }
    // Only 65535 and 0 were stored, in the order added: the id with its high byte first, then type
    // 01.
    EXPECT_EQ(d.bytes(), (Bytes{0xFF, 0xFF, 0x01, 0x00, 0x00, 0x01}));
    // Where a number out of range keeps the focus on Add, a text that is
    // no number still takes it to the id edit.
    page->OutOfRangeKeepsFocus = true;
    for (const auto& [id, focusOnAdd] : {std::pair{"65536", true}, std::pair{"-1", true}, std::pair{"x", false}}) {
        page->AddButton->setFocus();
        page->ServiceIdEdit->SetText(id);
        EXPECT_EQ(AddServiceListEntry(*page.page, d.d), "isint") << id;
        EXPECT_EQ(page->AddButton->hasFocus(), focusOnAdd) << id;
        EXPECT_EQ(page->ServiceIdEdit->hasFocus(), !focusOnAdd) << id;
    }
    page->OutOfRangeKeepsFocus = false;
    // Still the two entries from the first loop, so the second round of refusals added nothing.
    EXPECT_EQ(d.d->descriptor_length, 6);

    // No service type chosen: the list gets the focus, nothing is said.
    page->ServiceTypeCombo->SetItemIndex(-1);
    // A valid id, so that only the missing service type can stop the add. The empty result does
    // not mean an entry was added; the length has to be checked too.
    page->ServiceIdEdit->SetText("7");
    page->AddButton->setFocus();
    EXPECT_EQ(AddServiceListEntry(*page.page, d.d), "");
    EXPECT_TRUE(page->ServiceTypeCombo->hasFocus());
    EXPECT_EQ(d.d->descriptor_length, 6);

    page->ServiceTypeCombo->SetItemIndex(1);
    // Ids 2 to 84 are 83 entries; with the two already there that makes 85, or 255 bytes.
    for (int id = 2; id < 85; ++id) {
        page->ServiceIdEdit->SetText(QString::number(id));
        ASSERT_EQ(AddServiceListEntry(*page.page, d.d), "");
    }
    EXPECT_EQ(d.d->descriptor_length, 255);
    // An 86th entry would need 258 bytes. Both the list on the page and the descriptor must stay
    // as they were.
    page->ServiceIdEdit->SetText("86");
    EXPECT_EQ(AddServiceListEntry(*page.page, d.d), "input");
    EXPECT_EQ(page->ServiceList->Items.Count(), 85);
    EXPECT_EQ(d.d->descriptor_length, 255);
}

// An entry takes four bytes, so 63 make 252 and a 64th would need 256, past the one-byte length.
// The number has ten bits, hence 1023.
TEST(DescriptorCommits, LogicalChannelsStopAt63AndRefuseNumbersPast1023) {
    Shown<TLogicalChannelPage> page;
    Desc d(0x83, {});
    page->Show(d.d);
    const struct {
        const char* id;
        const char* number;
        const char* key;
        int focused; // 0 none, 1 id, 2 number
    } cases[] = {
        {"1", "1023", "", 0},
        {"1", "1024", "isint", 2},
        {"1", "99999999999999999999999", "isint", 2}, // more than 64 bits
        {"65536", "1", "isint", 1},
        {"", "1", "isint", 1},
        {"2", "0", "", 0},
        {" 007 ", "010", "", 0}, // shown as typed, read as decimal
    };
    for (const auto& c : cases) {
        // With the focus on Add beforehand, a row with focused 0 shows that an accepted entry
        // sends it to neither edit.
        page->AddButton->setFocus();
        page->ServiceIdEdit->SetText(c.id);
        page->NumberEdit->SetText(c.number);
        EXPECT_EQ(AddLogicalChannel(*page.page, d.d), c.key) << c.id << " " << c.number;
        EXPECT_EQ(page->ServiceIdEdit->hasFocus(), c.focused == 1);
        EXPECT_EQ(page->NumberEdit->hasFocus(), c.focused == 2);
    }
    // The three accepted rows: 1 with 1023, 2 with 0, and 007 with 010.
    ASSERT_EQ(page->ChannelList->Items.Count(), 3);
    const plat::TListItem* typed = page->ChannelList->Items[2];
    EXPECT_EQ((QStringList{typed->Caption(), typed->SubItems[0], typed->SubItems[1]}), (QStringList{"007", "1", "010"}));
    const Bytes three = d.bytes();
    ASSERT_EQ(three.size(), 12u);
    // The number is the low ten bits of FC 0A, which is 10. Read as octal, "010" would have given
    // 8.
    EXPECT_EQ(Bytes(three.begin() + 8, three.end()), (Bytes{0x00, 0x07, 0xFC, 0x0A}));
    // Numbers 3 to 62 are 60 entries, which with the three above make 63.
    for (int n = 3; n < 63; ++n) {
        page->NumberEdit->SetText(QString::number(n));
        ASSERT_EQ(AddLogicalChannel(*page.page, d.d), "");
    }
    EXPECT_EQ(d.d->descriptor_length, 252);
    EXPECT_EQ(AddLogicalChannel(*page.page, d.d), "input");
    EXPECT_EQ(page->ChannelList->Items.Count(), 63);
    EXPECT_EQ(d.d->descriptor_length, 252);
}

// Names are counted in the bytes they take on the wire (code page 936).
TEST(DescriptorCommits, ServiceDescriptorNamesCountCodePageBytes) {
    Desc d(0x48, {0x01, 0x00, 0x01, 'A'});
    // The name is passed before the provider but stored after it. Blanks around both are cut, and
    // the two Chinese characters take two bytes each, so the name's length byte is 4.
    EXPECT_EQ(SetServiceDescriptor(d.d, 0x19, QString::fromUtf8(" 新闻 "), " P "), "");
    EXPECT_EQ(d.bytes(), (Bytes{0x19, 0x01, 'P', 0x04, 0xD0, 0xC2, 0xCE, 0xC5}));
    const Bytes stored = d.bytes();
    const QString chinese126(126, QChar(0x4E2D)); // 252 bytes
    // The type and the two length bytes take 3, the name 252 and "x" one more: 256 in all. Without
    // the provider it is exactly 255, which the next call stores.
    EXPECT_EQ(SetServiceDescriptor(d.d, 1, chinese126, "x"), "input");
    EXPECT_EQ(d.bytes(), stored);
    EXPECT_EQ(SetServiceDescriptor(d.d, 1, chinese126, ""), "");
    EXPECT_EQ(d.d->descriptor_length, 255);
}

TEST(DescriptorCommits, KeyFiltersLetThroughTheirCharactersAndEnterCommits) {
    const struct {
        TKeyFilter keys;
        const char* typed;
        const char* kept;
    } cases[] = {
        {TKeyFilter::Hex, "1fG-.Az9", "1fA9"},
        {TKeyFilter::Digits, "1fG-.Az9", "19"},
        {TKeyFilter::DigitsDot, "12.5x", "12.5"},
        {TKeyFilter::DigitsMinus, "-3a", "-3"},
    };
    // A new edit and counter for each filter, so no text or commit carries over.
    for (const auto& c : cases) {
        plat::TEdit edit;
        int commits = 0;
        FilterKeys(&edit, c.keys, [&] { ++commits; });
        QTest::keyClicks(&edit, c.typed);
        // Backspace is no character of any filter and must still work; it is why the expected text
        // is one character shorter than kept.
        QTest::keyClick(&edit, Qt::Key_Backspace);
        QTest::keyClick(&edit, Qt::Key_Return);
        EXPECT_EQ(edit.Text(), QString(c.kept).chopped(1)) << c.typed;
        // Exactly one commit: typing and Backspace cause none, and Return causes one.
        EXPECT_EQ(commits, 1);
    }
    // Without a commit Enter is dropped.
    plat::TEdit edit;
    FilterKeys(&edit, TKeyFilter::Digits);
    QTest::keyClicks(&edit, "12");
    QTest::keyClick(&edit, Qt::Key_Return);
    EXPECT_EQ(edit.Text(), "12");
}
