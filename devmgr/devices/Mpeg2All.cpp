#include "devmgr/devices/Mpeg2All.h"

TForm_Mpeg2::TForm_Mpeg2(QWidget* parent) : TBaseForm(parent) {
    setWindowTitle(QString::fromUtf8("mepe2全功能编码器"));
}
