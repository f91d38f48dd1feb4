#pragma once
// Device window: H.264 encoder (encoder, model 4): the shared encoder
// window with the H.264 row of the differences.
#include "devmgr/devices/EncoderForm.h"

class TEncoder2644in1Form : public TEncoderForm {
    Q_OBJECT
public:
    explicit TEncoder2644in1Form(QWidget* parent = nullptr);

    // Both keep the base's empty operation.
    void SaveToLocalFile() override;
    void LoadFromLocalFile() override;
};
