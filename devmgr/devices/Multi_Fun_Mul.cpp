#include "devmgr/devices/Multi_Fun_Mul.h"

TForm_Multi_Fun_MuL::TForm_Multi_Fun_MuL(QWidget* parent) : TBaseForm(parent) {
    setWindowTitle(QString::fromUtf8("多功能复用器"));
}
