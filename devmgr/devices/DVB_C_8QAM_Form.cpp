#include "devmgr/devices/DVB_C_8QAM_Form.h"

TForm_DVB_C8QAM::TForm_DVB_C8QAM(QWidget* parent) : TBaseForm(parent) {}
