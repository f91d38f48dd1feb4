#pragma once
// Device window: IP-output multiplexer (all-in-one platform, model 4).
#include "devmgr/core/Base_Form.h"

class TForm_Ipm128 : public TBaseForm {
    Q_OBJECT
public:
    explicit TForm_Ipm128(QWidget* parent = nullptr);
};
