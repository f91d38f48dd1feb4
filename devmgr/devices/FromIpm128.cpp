#include "devmgr/devices/FromIpm128.h"

TForm_Ipm128::TForm_Ipm128(QWidget* parent) : TBaseForm(parent) {}
