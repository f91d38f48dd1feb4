#pragma once
// Device window: DVB-T modulator (modulator, model 6).
#include "devmgr/core/Base_Form.h"

class TFromDVB_T : public TBaseForm {
    Q_OBJECT
public:
    explicit TFromDVB_T(QWidget* parent = nullptr);
};
