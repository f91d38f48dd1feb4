/*
 * Lays a fixed-size dialog out from one table of stations, in which a zero category gives a plain
 * label and any other a clickable tile. Each tile carries its category in Tag, and its mouse
 * callbacks lead to TileEnter, TileLeave and TileClick. A click stores the category in
 * ChosenCategory and refills the one shared menu; the chosen item then calls ShowDeviceDialog with
 * that category and the model's 1-based place in its list. The global Glob may be null, in which
 * case no model list is found and the menu stays closed.
 */
#include "devmgr/core/CategoryChooser.h"

#include "devmgr/core/DeviceDialog.h"
#include "devmgr/core/Glob.h"
#include "devmgr/core/HoverPanel.h"
#include "platform/Modal.h"

#include <QCursor>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// Built once, on the first call. The keys must match those in Stations and the ones the
// constructor binds for the window title and group box.
const std::vector<plat::TranslatedText>& chooserTexts() {
    static const std::vector<plat::TranslatedText> texts = {
        {"Caption", "添加设备", "添加设备选择界面"},
        {"GroupBox1", "选择设备", "Select the device"},
        {"Input", "信号输入", "Signal input"},
        {"Receiver", "接收机", "Receiver"},
        {"Optical", "光发射机", "Optical transmitter"},
        {"Output", "信号输出", "Signal output"},
        {"Mixer", "混合器", "Mixer"},
        {"Tile1", "编码器", "Encoder"},
        {"Tile2", "解调器", "Demodulator"},
        {"Tile3", "复用器", "Multiplexer"},
        {"Tile4", "加扰机", "Scrambler"},
        {"Tile5", "调制器", "Modulator"},
        {"Tile6", "其它", "Other"},
        {"Tile7", "一体化平台", "All-in-one Platform"},
    };
    return texts;
}

const QColor Blue(0, 0, 0xFF);
const QColor Red(0xFF, 0, 0);
const QColor Silver(0xC0, 0xC0, 0xC0);

// Where the tiles and the other stations of the chain stand.
struct Station {
    const char* key;
    int category; // 0: a label only
    QRect rect;
};
// Categories 1 to 7 must each appear exactly once: they index Tiles, and the constructor and the
// hover code go through every slot without a null check. Rectangles are in the picture's own
// coordinates.
const Station Stations[] = {
    {"Input", 0, {20, 40, 90, 30}},     {"Receiver", 0, {150, 12, 120, 24}}, {"Tile2", 2, {150, 40, 120, 40}},
    {"Tile1", 1, {150, 130, 120, 40}},  {"Tile3", 3, {320, 85, 120, 40}},   {"Tile4", 4, {320, 175, 120, 40}},
    {"Tile5", 5, {480, 130, 120, 40}},  {"Mixer", 0, {640, 130, 80, 30}},   {"Optical", 0, {590, 230, 150, 30}},
    {"Output", 0, {620, 330, 110, 30}}, {"Tile6", 6, {150, 300, 120, 40}},  {"Tile7", 7, {320, 300, 160, 40}},
};

// The signal chain: dashed arrows between the stations.
class ChainPicture : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::darkGray, 1, Qt::DashLine));
        // Coordinates are fixed by hand to meet the station rectangles: Input spans x 20 to 110
        // and y 40 to 70, so its arrows leave from (110, 55). Moving a station means moving its
        // arrows too.
        const std::pair<QPoint, QPoint> arrows[] = {
            {{110, 55}, {150, 60}},  {{110, 55}, {150, 150}}, {{270, 60}, {320, 105}}, {{270, 150}, {320, 105}},
            {{380, 125}, {380, 175}}, {{440, 105}, {480, 150}}, {{440, 195}, {480, 150}}, {{600, 150}, {640, 145}},
            {{680, 160}, {680, 230}}, {{680, 260}, {680, 330}},
        };
        for (const auto& [from, to] : arrows) {
            p.drawLine(from, to);
            // Runs backwards, from the tip to the start, so both barbs can be turned off its
            // angle. For the arrow from (380, 125) to (380, 175) the angle is 90, and the 7-pixel
            // barbs point to 115 and 65 degrees.
            const QLineF line(to, from);
            for (const int turn : {25, -25}) {
                QLineF head(to, from);
                head.setLength(7);
                head.setAngle(line.angle() + turn);
                p.drawLine(head);
            }
        }
    }
};

} // namespace

TFormAdd::TFormAdd(QWidget* parent, plat::TTreeView* tree) : QDialog(parent), m_tree(tree) {
    setObjectName("FormAdd");
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setFixedSize(766, 491);
    if (Glob)
        setFont(Glob->AppFont);
    siLang_FormAdd.add(chooserTexts());
    siLang_FormAdd.bindWindowTitle(this, "Caption");

    auto* layout = new QVBoxLayout(this);
    GroupBox1 = new QGroupBox(this);
    siLang_FormAdd.bind(GroupBox1, "GroupBox1");
    layout->addWidget(GroupBox1);
    auto* boxLayout = new QVBoxLayout(GroupBox1);
    auto* picture = new ChainPicture(GroupBox1);
    boxLayout->addWidget(picture);
    for (const Station& s : Stations) {
        if (s.category == 0) {
            auto* label = new QLabel(picture);
            label->setObjectName(QLatin1String(s.key));
            label->setGeometry(s.rect);
            label->setAlignment(Qt::AlignCenter);
            siLang_FormAdd.bind(label, QLatin1String(s.key));
            continue;
        }
        auto* tile = new TNewTpanel(picture);
        tile->setObjectName(QStringLiteral("CategoryTile%1").arg(s.category));
        tile->Tag = s.category;
        tile->setGeometry(s.rect);
        tile->setAutoFillBackground(true);
        auto* caption = new QLabel(tile);
        // SetTileLook and TileTextColour find the label by this object name.
        caption->setObjectName("Caption");
        caption->setAlignment(Qt::AlignCenter);
        // The caption covers most of the tile, so mouse events must pass through it to the tile.
        caption->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* tileLayout = new QVBoxLayout(tile);
        tileLayout->setContentsMargins(2, 2, 2, 2);
        tileLayout->addWidget(caption);
        siLang_FormAdd.bind(caption, QLatin1String(s.key));
        tile->OnMouseEnter = [this](TNewTpanel* t) { TileEnter(t); };
        tile->OnMouseLeave = [this](TNewTpanel*) { TileLeave(); };
        tile->OnClick = [this](TNewTpanel* t) { TileClick(t, QCursor::pos()); };
        Tiles[std::size_t(s.category - 1)] = tile;
    }
    siLang_FormAdd.setLanguage(Glob && Glob->GetLanguage() == 1 ? 1 : 2);

    // A category without an enabled model cannot be chosen; one without any
    // model list stays as designed.
    for (int c = 1; c <= 7; ++c) {
        const QStringList* models = Glob ? Glob->FixedModels(c) : nullptr;
        TNewTpanel* tile = Tile(c);
        // An empty list counts like a missing one and leaves the tile enabled. With entry values
        // "0" and "1" the tile is enabled, with "0" alone it is disabled.
        if (models && !models->isEmpty()) {
            bool any = false;
            for (const QString& entry : *models)
                any = any || EntryValue(entry) == QLatin1String("1");
            tile->setEnabled(any);
        }
        // Must follow setEnabled, because the caption colour is picked from the enabled state.
        SetTileLook(tile, false);
    }

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
}

void TFormAdd::SetTileLook(TNewTpanel* tile, bool hot) {
    // Hot: no inner bevel, a raised outer one, red text.
    tile->setFrameStyle(QFrame::Panel | (hot ? QFrame::Raised : QFrame::Sunken));
    tile->setLineWidth(hot ? 1 : 2);
    auto* caption = tile->findChild<QLabel*>("Caption");
    QPalette pal = caption->palette();
    // Disabled wins over hot, so a disabled tile keeps silver text even while its frame is raised.
    pal.setColor(QPalette::WindowText, !tile->isEnabled() ? Silver : hot ? Red : Blue);
    // Has to come after the call above, which sets the colour for all palette groups at once.
    pal.setColor(QPalette::Disabled, QPalette::WindowText, Silver);
    caption->setPalette(pal);
}

// Reads back what SetTileLook stored, from the palette group that fits the tile's state. A
// category outside 1 to 7 makes Tiles.at throw.
QColor TFormAdd::TileTextColour(int category) const {
    const QLabel* caption = Tile(category)->findChild<QLabel*>("Caption");
    return caption->palette().color(Tile(category)->isEnabled() ? QPalette::Active : QPalette::Disabled,
                                    QPalette::WindowText);
}

// Resets every tile first, so at most one is hot even if the previous tile's leave event never
// came.
void TFormAdd::TileEnter(TNewTpanel* tile) {
    for (TNewTpanel* t : Tiles)
        SetTileLook(t, false);
    SetTileLook(tile, true);
}

void TFormAdd::TileLeave() {
    for (TNewTpanel* t : Tiles)
        SetTileLook(t, false);
}

// A press that reaches the dialog itself also clears the hover look.
void TFormAdd::mousePressEvent(QMouseEvent* e) {
    QDialog::mousePressEvent(e);
    TileLeave();
}

void TFormAdd::TileClick(TNewTpanel* tile, const QPoint& at) {
    ChosenCategory = tile->Tag;
    // Cleared before the list is looked up, so no items of the previous category remain when there
    // is no list.
    PopupMenu1->clear();
    const QStringList* models = Glob ? Glob->FixedModels(ChosenCategory) : nullptr;
    if (!models)
        return;
    for (int i = 0; i < models->size(); ++i) {
        // Numbers follow the place in the full list, disabled entries included: if the second of
        // three is disabled, the third is still model 3.
        const int model = i + 1;
        // The model is captured by value, while ChosenCategory is read when the item is triggered.
        // The two agree because each tile click sets the category and rebuilds the menu together.
        QAction* item = PopupMenu1->addAction(EntryName(models->at(i)), this,
                                              [this, model] { ShowDeviceDialog(ChosenCategory, model); });
        item->setData(model);
        item->setEnabled(EntryValue(models->at(i)) == QLatin1String("1"));
    }
    // Returns at once; the choice arrives later through the item's action.
    PopupMenu1->popup(at);
}

void TFormAdd::ShowDeviceDialog(int category, int model) {
    // Lives on the stack, so it is destroyed as soon as the modal run returns.
    TAddFromS dialog(this, category, model, TAddFromS::AddMode, -1, m_tree);
    plat::execModal(dialog);
}
