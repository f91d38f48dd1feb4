#include "devmgr/devices/From_JRJ_unit.h"

TForm_JRJ::TForm_JRJ(QWidget* parent) : TBaseForm(parent) {
    setWindowTitle(QString::fromUtf8("复用加扰机"));
    LocalFiles = true;
}
