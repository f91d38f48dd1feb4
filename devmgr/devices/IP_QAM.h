#pragma once
// Device window: IP-to-QAM unit (all-in-one platform, model 2).
#include "devmgr/core/Base_Form.h"

class TForm_12_IP_QAM : public TBaseForm {
    Q_OBJECT
public:
    explicit TForm_12_IP_QAM(QWidget* parent = nullptr);
};
