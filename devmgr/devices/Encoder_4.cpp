#include "devmgr/devices/Encoder_4.h"

TEncoder_4_Form::TEncoder_4_Form(QWidget* parent) : TBaseForm(parent) {}
