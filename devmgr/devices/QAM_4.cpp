#include "devmgr/devices/QAM_4.h"

TForm4QAM::TForm4QAM(QWidget* parent) : TBaseForm(parent) {
    setWindowTitle(QString::fromUtf8("4 QAM"));
}
