#include "devmgr/devices/Encoder2644in1.h"

TEncoder2644in1Form::TEncoder2644in1Form(QWidget* parent) : TBaseForm(parent) {
    setWindowTitle(QString::fromUtf8("H264编码器"));
}
