#pragma once
// Device window: MPEG-2 full-function encoder (encoder, model 6): the
// shared encoder window with the MPEG-2 row of the differences.
#include "devmgr/devices/EncoderForm.h"

class TForm_Mpeg2 : public TEncoderForm {
    Q_OBJECT
public:
    explicit TForm_Mpeg2(QWidget* parent = nullptr);
};
