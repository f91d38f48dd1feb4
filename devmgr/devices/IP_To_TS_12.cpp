#include "devmgr/devices/IP_To_TS_12.h"

TFrom_Net_GateWay::TFrom_Net_GateWay(QWidget* parent) : TBaseForm(parent) {}
