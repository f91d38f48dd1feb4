#include "devmgr/devices/DVB_T.h"

TFromDVB_T::TFromDVB_T(QWidget* parent) : TBaseForm(parent) {}
