#pragma once
// The category chooser: seven category tiles over a picture of the
// head-end's signal chain; a tile's menu lists the category's models, and
// choosing one opens the device dialog in add mode. The chooser stays open.
#include "platform/Translator.h"

#include <QDialog>

#include <array>

class QGroupBox;
class QLabel;
class QMenu;
class TNewTpanel;
namespace plat {
class TTreeView;
}

class TFormAdd : public QDialog {
public:
    TFormAdd(QWidget* parent, plat::TTreeView* tree);

    QGroupBox* GroupBox1 = nullptr;
    // Category tiles by category number - 1 (NewTpanel1, 6, 2, 3, 4, 5, 7).
    std::array<TNewTpanel*, 7> Tiles{};
    QMenu* PopupMenu1 = nullptr;
    int ChosenCategory = 0;
    plat::Translator siLang_FormAdd{1};

    TNewTpanel* Tile(int category) const { return Tiles.at(std::size_t(category - 1)); }
    // A tile's caption colour: blue enabled, silver disabled, red under the mouse.
    // Test seam: only the tests use it.
    QColor TileTextColour(int category) const;

    // Clicking a tile: its models in the menu, shown at `at` (global).
    void TileClick(TNewTpanel* tile, const QPoint& at);
    void TileEnter(TNewTpanel* tile);
    void TileLeave();
    // The device dialog in add mode, owned by the chooser, modal.
    void ShowDeviceDialog(int category, int model);

protected:
    void mousePressEvent(QMouseEvent* e) override;

private:
    void SetTileLook(TNewTpanel* tile, bool hot);

    plat::TTreeView* m_tree;
};
