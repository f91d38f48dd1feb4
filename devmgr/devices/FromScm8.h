#pragma once
// Device window: Scrambling multiplexer (all-in-one platform, model 3).
#include "devmgr/core/Base_Form.h"

class TFrom_Scm8 : public TBaseForm {
    Q_OBJECT
public:
    explicit TFrom_Scm8(QWidget* parent = nullptr);
};
