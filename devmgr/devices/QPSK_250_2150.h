#pragma once
// Device window: QPSK modulators (modulator, models 2 to 4).
#include "devmgr/core/Base_Form.h"

class TForm_QPSK : public TBaseForm {
    Q_OBJECT
public:
    explicit TForm_QPSK(QWidget* parent = nullptr);
};
