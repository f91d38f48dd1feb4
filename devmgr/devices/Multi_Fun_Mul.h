#pragma once
// Device window: Multi-function multiplexer (demodulator models 3 and 4, multiplexer model 3).
#include "devmgr/core/Base_Form.h"

class TForm_Multi_Fun_MuL : public TBaseForm {
    Q_OBJECT
public:
    explicit TForm_Multi_Fun_MuL(QWidget* parent = nullptr);
};
