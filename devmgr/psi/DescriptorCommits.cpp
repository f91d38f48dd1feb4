/*
 * Moves what the user typed or picked on the descriptor pages into the descriptor's payload, in
 * place. The page functions read the controls, bring the texts into the form the codecs expect and
 * let an Encode routine, or a direct copy, write payload and length. An empty result means there
 * is nothing to report, which includes calls that had no descriptor to write to; otherwise the
 * result is a short message key such as "input" or "isinteger". The two list pages keep their rows
 * in the control, and the payload is encoded again from those rows after an add or a delete.
 */
#include "devmgr/psi/DescriptorCommits.h"

#include "devmgr/core/Glob.h"

#include "common/HexText.h"
#include "devmgr/psi/DescriptorCodecs.h"
#include "platform/Codepage.h"

#include <cstring>
#include <initializer_list>
#include <optional>

namespace psi {

namespace {

// A decimal number of the field, at most `limit`; nothing when it is no
// number or above the limit.
std::optional<double> number(const plat::TEdit* edit, double limit) {
    bool ok = false;
    const double v = edit->Text().trimmed().toDouble(&ok);
    if (!ok || v < 0 || v > limit)
        return std::nullopt;
    return v;
}

// "0800.0000" and the like: intDigits before the point, fracDigits after.
QString fixed(double v, int intDigits, int fracDigits) {
    // Rounds to fracDigits, then pads on the left: 27.5 with 3 and 4 digits becomes "27.5000" and
    // then "027.5000". A value too large for the form comes back longer than the form; nothing is
    // cut off here.
    QString text = QString::number(v, 'f', fracDigits);
    const int width = intDigits + 1 + fracDigits;
    if (text.size() < width)
        text.prepend(QString(width - text.size(), QLatin1Char('0')));
    return text;
}

// The number of the field in its text form; nothing when it is no number,
// above `limit`, or has more digits than the form holds.
std::optional<QString> fixedNumber(const plat::TEdit* edit, double limit, int intDigits, int fracDigits) {
    const auto v = number(edit, limit);
    if (!v)
        return std::nullopt;
    QString text = fixed(*v, intDigits, fracDigits);
    // The length test catches what the limit lets through. With 4 and 4 digits, 10000 itself, or
    // 9999.99996 after rounding, gives "10000.0000", ten characters where the form has nine.
    if (text.size() != intDigits + 1 + fracDigits)
        return std::nullopt;
    return text;
}

// One field with its limits and the text to restore on refusal. The stored text is held by
// reference, so the caller's string has to outlive the call to fixedNumbers.
struct NumberField {
    plat::TEdit* edit;
    double limit;
    int intDigits, fracDigits;
    const QString& stored;
};

// The fields' numbers in their text forms, in order. At the first refused
// one that field alone shows its stored value again, the page's other
// fields stay as they are, and nothing is returned.
std::optional<QStringList> fixedNumbers(std::initializer_list<NumberField> fields) {
    QStringList out;
    for (const NumberField& f : fields) {
        const auto text = fixedNumber(f.edit, f.limit, f.intDigits, f.fracDigits);
        if (!text) {
            f.edit->SetText(f.stored);
            return std::nullopt;
        }
        out << *text;
    }
    return out;
}

// The row index goes to the encoder unchanged as the coded value, so the order of a combo's rows
// must follow the numeric coding of its bit field.
int item(const plat::TComboBox* combo) {
    return combo->ItemIndex();
}

// Turns the tree's display lines into the encoder's "service_id|service_type" form. The id is the
// first five characters and the type is the two hex digits after the arrow, so "00101--->19" gives
// "00101|25". A line without an arrow gets type 0.
QStringList serviceListLines(const TServiceListPage& page) {
    QStringList lines;
    for (const QString& text : page.Lines()) {
        const int arrow = text.indexOf(QStringLiteral("--->"));
        const int type = arrow < 0 ? 0 : QStringView(text).mid(arrow + 4, 2).toInt(nullptr, 16);
        lines << text.left(5) + QLatin1Char('|') + QString::number(type);
    }
    return lines;
}

// A row's number as the line takes it: the value in decimal, when the
// text is a number the integer check reads.
QString decimalOf(const QString& text) {
    // "$1F" becomes "31". Text that is no number, or is negative, passes through unchanged and is
    // left for the encoder to judge.
    const std::optional<qint64> v = TGlobClass::IntegerValue(text.trimmed());
    return v && *v >= 0 ? QString::number(*v) : text;
}

// Rows keep the texts as typed, so id and number are converted at every encoding. Caption is the
// service id, the first subitem the visible flag and the second the channel number, matching
// "service_id|visible|number".
QStringList logicalChannelLines(const TLogicalChannelPage& page) {
    QStringList lines;
    for (int i = 0; i < page.ChannelList->Items.Count(); ++i) {
        const plat::TListItem* row = page.ChannelList->Items[i];
        lines << decimalOf(row->Caption()) + QLatin1Char('|') + row->SubItems[0] + QLatin1Char('|') +
                     decimalOf(row->SubItems[1]);
    }
    return lines;
}

std::optional<quint64> integerIn(const plat::TEdit* edit, quint64 maxValue) {
    return hd::ParseDecimal(edit->Text().trimmed(), maxValue);
}

// The page decides which forms count as a number: plain decimal, or also the "$" hex form of the
// integer check. In the second case the range is tested here, because IntegerValue is given no
// maximum.
std::optional<quint64> numberIn(const TLogicalChannelPage& page, const plat::TEdit* edit, quint64 maxValue) {
    if (!page.NumbersTakeHexForm)
        return integerIn(edit, maxValue);
    const std::optional<qint64> v = TGlobClass::IntegerValue(edit->Text().trimmed());
    return v && *v >= 0 && quint64(*v) <= maxValue ? std::optional<quint64>(quint64(*v)) : std::nullopt;
}

} // namespace

// Counts bytes in code page 936, not characters: a Chinese character takes two, so a
// four-character Chinese name counts as 8 against the descriptor limits.
int NameByteCount(const QString& text) {
    return int(plat::toCp936(text).size());
}

std::optional<uint8_t> DescriptorTagValue(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    const auto tag = hd::ParseHex(t, 2);
    return tag ? std::optional<uint8_t>(uint8_t(*tag)) : std::nullopt;
}

// Normalises the caller's text in place, also when it then refuses it. An odd digit count gets a
// leading zero, so "abc" becomes "0ABC", the bytes 0A BC. The cap of 255 is what the one-byte
// descriptor_length can state.
std::optional<QByteArray> DescriptorPayloadValue(QString& text) {
    text = text.trimmed().toUpper();
    if (text.size() % 2)
        text.prepend(QLatin1Char('0'));
    auto bytes = hd::HexToByteArray(text);
    if (!bytes || bytes->size() > 255)
        return std::nullopt;
    return bytes;
}

QString CommitNetworkName(TNetworkNamePage& page, TDescriptorInfo* d) {
    if (!d || !d->payload)
        return {};
    const QByteArray bytes = plat::toCp936(page.NameEdit->Text().trimmed());
    if (bytes.size() > 255) {
        page.Show(d);
        return QStringLiteral("input");
    }
    // The payload buffer is reused and not resized here, so it must have room for up to 255 bytes.
    std::memcpy(d->payload, bytes.constData(), bytes.size());
    d->descriptor_length = uint8_t(bytes.size());
    return {};
}

// Separates accepted text from a stored tag: with a null descriptor a valid text is still
// normalised in the field and no message is returned, but stored remains false. Refused text stays
// in the field as typed.
QString CommitDescriptorTag(plat::TEdit* edit, TDescriptorInfo* d, bool& stored) {
    stored = false;
    const QString text = edit->Text().trimmed().toUpper();
    const auto tag = DescriptorTagValue(text);
    if (!tag)
        return QStringLiteral("isinteger");
    if (d)
        d->descriptor_tag = uint8_t(*tag);
    edit->SetText(text);
    stored = d != nullptr;
    return {};
}

namespace {

// The payload typed; the text normalised. Nothing changes on a refusal.
std::optional<QString> storePayload(TUserDescriptorPage& page, TDescriptorInfo* d) {
    // Works on a copy, since DescriptorPayloadValue rewrites its argument even on a refusal.
    QString text = page.DataEdit->Text();
    const auto bytes = DescriptorPayloadValue(text);
    if (!bytes)
        return std::nullopt;
    if (d && d->payload) {
        std::memcpy(d->payload, bytes->constData(), bytes->size());
        d->descriptor_length = uint8_t(bytes->size());
    }
    return text;
}

} // namespace

QString CommitDescriptorPayload(TUserDescriptorPage& page, TDescriptorInfo* d) {
    const std::optional<QString> text = storePayload(page, d);
    if (!text)
        return QStringLiteral("isinteger");
    page.DataEdit->SetText(*text);
    return {};
}

// Same store as CommitDescriptorPayload, but the field keeps the text as typed instead of showing
// the normalised form.
QString StoreDescriptorPayload(TUserDescriptorPage& page, TDescriptorInfo* d) {
    return storePayload(page, d) ? QString() : QStringLiteral("isinteger");
}

QString CommitCableDelivery(TCableDeliveryPage& page, TDescriptorInfo* d) {
    QString storedFrequency, storedSymbolRate;
    int fecOuter = -1, modulation = -1, fecInner = -1;
    // Decoded first to have the old texts at hand for a refused field. The result can be ignored:
    // on failure the strings stay empty, and a refused field is then blanked.
    DecodeCableDelivery(d, storedFrequency, storedSymbolRate, fecOuter, modulation, fecInner);
    const auto numbers = fixedNumbers(
        {{page.FrequencyEdit, 10000, 4, 4, storedFrequency}, {page.SymbolRateEdit, 1000, 3, 4, storedSymbolRate}});
    if (!numbers)
        return QStringLiteral("input");
    if (!EncodeCableDelivery(d, numbers->at(0), numbers->at(1), item(page.FecOuterCombo), item(page.ModulationCombo),
                             item(page.FecInnerCombo))) {
        // A refused number resets one field, but a refusal by the encoder does not say which value
        // was at fault, so the whole page is shown again from the unchanged descriptor.
        page.Show(d);
        return QStringLiteral("input");
    }
    return {};
}

QString CommitSatelliteDelivery(TSatelliteDeliveryPage& page, TDescriptorInfo* d) {
    QString storedFrequency, storedOrbital, storedSymbolRate;
    int westEast = -1, polarization = -1, modulation = -1, fecInner = -1;
    DecodeSatelliteDelivery(d, storedFrequency, storedOrbital, storedSymbolRate, westEast, polarization, modulation,
                            fecInner);
    // The order of the fields fixes the order of the results used below. 19.2 degrees becomes
    // "019.2" and 11.7472 GHz becomes "011.74720".
    const auto numbers = fixedNumbers({{page.FrequencyEdit, 1000, 3, 5, storedFrequency},
                                       {page.OrbitalPositionEdit, 1000, 3, 1, storedOrbital},
                                       {page.SymbolRateEdit, 1000, 3, 4, storedSymbolRate}});
    if (!numbers)
        return QStringLiteral("input");
    if (!EncodeSatelliteDelivery(d, numbers->at(0), numbers->at(1), numbers->at(2), item(page.WestEastCombo),
                                 item(page.PolarizationCombo), item(page.ModulationCombo), item(page.FecInnerCombo))) {
        page.Show(d);
        return QStringLiteral("input");
    }
    return {};
}

QString CommitTerrestrialDelivery(TTerrestrialDeliveryPage& page, TDescriptorInfo* d) {
    const auto centre = integerIn(page.CentreFrequencyEdit, kTerrestrialFrequencyMax);
    // Zero is refused along with unreadable text. The unit is 10 Hz, so 474 MHz is entered as
    // 47400000.
    if (!centre || *centre < 1) {
        QString stored;
        // Only the frequency text is wanted; the array just gives the decoder somewhere to put its
        // other eight values.
        int v[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
        DecodeTerrestrialDelivery(d, stored, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
        page.CentreFrequencyEdit->SetText(stored);
        return QStringLiteral("input");
    }
    if (!EncodeTerrestrialDelivery(d, QString::number(*centre), item(page.BandwidthCombo),
                                   item(page.ConstellationCombo), item(page.HierarchyCombo),
                                   item(page.CodeRateHpCombo), item(page.CodeRateLpCombo),
                                   item(page.GuardIntervalCombo), item(page.TransmissionModeCombo),
                                   item(page.OtherFrequencyCombo))) {
        page.Show(d);
        return QStringLiteral("input");
    }
    return {};
}

QString AddServiceListEntry(TServiceListPage& page, TDescriptorInfo* d) {
    // Decimal or "$" hex, as the integer check takes it.
    const std::optional<qint64> id = TGlobClass::IntegerValue(page.ServiceIdEdit->Text().trimmed());
    if (!id || *id < 0 || *id > 0xFFFF) {
        // Text that is no number moves the focus to the field on every page; a number out of range
        // does so only where OutOfRangeKeepsFocus is off.
        if (!id || !page.OutOfRangeKeepsFocus)
            page.ServiceIdEdit->SetFocus();
        return QStringLiteral("isint");
    }
    if (page.ServiceTypeCombo->ItemIndex() < 0) {
        page.ServiceTypeCombo->SetFocus();
        // A missing type is shown by the focus alone; the empty result gives the caller no message
        // to display.
        return {};
    }
    const int type = page.ServiceTypeCombo->Text().left(2).toInt(nullptr, 16);
    // The node has to be in the tree before encoding, because serviceListLines reads the lines
    // back from the page.
    plat::TTreeNode* node = page.ServiceList->Items.AddChild(nullptr, ServiceListLine(int(*id), type));
    node->SetStateIndex(0);
    node->SetImageIndex(4);
    node->SetSelectedIndex(4);
    if (!EncodeServiceList(d, serviceListLines(page))) {
        // Takes the new node out again so that the tree and the unchanged payload still agree.
        node->Delete();
        return QStringLiteral("input");
    }
    return {};
}

QString DeleteServiceListEntry(TServiceListPage& page, TDescriptorInfo* d) {
    if (plat::TTreeNode* node = page.ServiceList->Selected())
        node->Delete();
    // The payload follows the remaining lines, also when none was deleted.
    EncodeServiceList(d, serviceListLines(page));
    if (page.DeleteSelectsFirst)
        if (plat::TTreeNode* first = page.ServiceList->Items.GetFirstNode())
            page.ServiceList->SetSelected(first);
    return {};
}

void ShowServiceListSelection(TServiceListPage& page) {
    plat::TTreeNode* node = page.ServiceList->Selected();
    if (!node)
        return;
    const QString text = node->Text();
    // Going through an integer drops the leading zeros: "00101" is shown as "101".
    page.ServiceIdEdit->SetText(QString::number(text.left(5).toInt()));
    const int arrow = text.indexOf(QStringLiteral("--->"));
    // Looks up everything after the arrow, so the line must carry exactly the combo's own text for
    // the type to be found.
    if (arrow >= 0)
        page.ServiceTypeCombo->SetItemIndex(page.ServiceTypeCombo->Items.IndexOf(text.mid(arrow + 4)));
}

QString AddLogicalChannel(TLogicalChannelPage& page, TDescriptorInfo* d) {
    const auto id = numberIn(page, page.ServiceIdEdit, 0xFFFF);
    if (!id) {
        page.ServiceIdEdit->SetFocus();
        page.ServiceIdEdit->SelectAll();
        return QStringLiteral("isint");
    }
    // 1023 is the largest value of a 10-bit channel number. Both numbers are checked before a row
    // is added, so these refusals leave the list alone.
    const auto number = numberIn(page, page.NumberEdit, 1023);
    if (!number) {
        page.NumberEdit->SetFocus();
        page.NumberEdit->SelectAll();
        return QStringLiteral("isint");
    }
    // The row shows the texts as typed.
    plat::TListItem* row = page.ChannelList->Items.Add();
    row->SetCaption(page.ServiceIdEdit->Text().trimmed());
    // Anything but the first row counts as visible, including a combo with nothing selected.
    row->SubItems.Add(page.VisibleCombo->ItemIndex() == 0 ? QStringLiteral("0") : QStringLiteral("1"));
    row->SubItems.Add(page.NumberEdit->Text().trimmed());
    if (!EncodeLogicalChannels(d, logicalChannelLines(page))) {
        // Removes the last row, which relies on Add having appended the new one at the end.
        page.ChannelList->Items.Delete(page.ChannelList->Items.Count() - 1);
        return QStringLiteral("input");
    }
    return {};
}

QString DeleteLogicalChannel(TLogicalChannelPage& page, TDescriptorInfo* d) {
    const int index = page.ChannelList->ItemIndex();
    // Without a selection the payload is left alone, unlike DeleteServiceListEntry, which encodes
    // again regardless.
    if (index < 0)
        return {};
    page.ChannelList->Items.Delete(index);
    EncodeLogicalChannels(d, logicalChannelLines(page));
    if (page.ChannelList->Items.Count() > 0)
        page.ChannelList->SetItemIndex(0);
    return {};
}

QString SetServiceDescriptor(TDescriptorInfo* d, int serviceType, const QString& serviceName,
                             const QString& providerName) {
    if (!d || !d->payload)
        return {};
    const QByteArray name = plat::toCp936(serviceName.trimmed());
    const QByteArray provider = plat::toCp936(providerName.trimmed());
    // 252 is 255 less the three fixed bytes: the type and the two name lengths.
    if (name.size() + provider.size() > 252)
        return QStringLiteral("input");
    uint8_t* p = d->payload;
    p[0] = uint8_t(serviceType);
    // The provider comes first in the payload, although the parameters name the service first.
    // With a 3-byte provider and a 5-byte name, the name's length lands at p[5], the name starts
    // at p[6] and descriptor_length becomes 11.
    p[1] = uint8_t(provider.size());
    std::memcpy(p + 2, provider.constData(), provider.size());
    p[2 + provider.size()] = uint8_t(name.size());
    std::memcpy(p + 3 + provider.size(), name.constData(), name.size());
    d->descriptor_length = uint8_t(3 + provider.size() + name.size());
    return {};
}

QString SetServiceNames(TServiceInfo* service, const QString& serviceName, const QString& providerName) {
    if (!service)
        return {};
    // Checked once before the loop, with the same trimming and limit as SetServiceDescriptor,
    // whose result the loop ignores. Names that are too long are thus refused before any
    // descriptor changes.
    if (NameByteCount(serviceName.trimmed()) + NameByteCount(providerName.trimmed()) > 252)
        return QStringLiteral("input");
    for (TDescriptorInfo* d = service->descriptors; d; d = d->next)
        if (d->descriptor_tag == 0x48 && d->payload)
            SetServiceDescriptor(d, d->payload[0], serviceName, providerName);
    return {};
}

// Changes the type byte in every service descriptor and leaves names and length as they are. A
// null service makes the loop run zero times.
void SetServiceType(TServiceInfo* service, int serviceType) {
    for (TDescriptorInfo* d = service ? service->descriptors : nullptr; d; d = d->next)
        if (d->descriptor_tag == 0x48 && d->payload)
            d->payload[0] = uint8_t(serviceType);
}

} // namespace psi
