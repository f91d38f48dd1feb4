#pragma once
// Device window: Gigabit gateway (other, model 1).
#include "devmgr/core/Base_Form.h"

class TFrom_Net_GateWay : public TBaseForm {
    Q_OBJECT
public:
    explicit TFrom_Net_GateWay(QWidget* parent = nullptr);
};
