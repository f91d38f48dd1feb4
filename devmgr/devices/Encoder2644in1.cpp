/*
 * Opens the shared encoder window for the H.264 model; local save and load call TBaseForm
 * directly.
 */
#include "devmgr/devices/Encoder2644in1.h"

TEncoder2644in1Form::TEncoder2644in1Form(QWidget* parent) : TEncoderForm(enc::H264Model, parent) {}

void TEncoder2644in1Form::SaveToLocalFile() {
    TBaseForm::SaveToLocalFile();
}

void TEncoder2644in1Form::LoadFromLocalFile() {
    TBaseForm::LoadFromLocalFile();
}
