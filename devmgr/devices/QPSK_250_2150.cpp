#include "devmgr/devices/QPSK_250_2150.h"

TForm_QPSK::TForm_QPSK(QWidget* parent) : TBaseForm(parent) {}
