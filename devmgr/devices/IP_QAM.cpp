#include "devmgr/devices/IP_QAM.h"

TForm_12_IP_QAM::TForm_12_IP_QAM(QWidget* parent) : TBaseForm(parent) {}
