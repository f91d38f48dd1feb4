#include "devmgr/devices/QAM_One.h"

TFormQAM_One::TFormQAM_One(QWidget* parent) : TBaseForm(parent) {}
