#pragma once
// The program's own pictures, drawn at start: tree images (device state,
// category, model) and the toolbar's images, at the indexes the main window
// uses.
#include "platform/Controls.h"

#include <QColor>
#include <QIcon>

// Tree images: 0 device not connected, 1 connected, 2 category, 6 model.
enum : int {
    TreeImageOffline = 0,
    TreeImageOnline = 1,
    TreeImageCategory = 2,
    TreeImageModel = 6,
};

plat::TImageList MakeTreeImages();
// One set of the tree images, made at the first use, for the device windows'
// trees.
const plat::TImageList& SharedTreeImages();
// Toolbar images 0..19 (0 add, 1 modify, 2 remove, 4 save to local,
// 5 disconnect, 14 connect, 15 read, 16 write, 17 load from local,
// 18 monitor on, 19 monitor off).
plat::TImageList MakeToolbarImages();
// The main window's own icon.
QIcon MakeProgramIcon();
