#pragma once
// Device window: Single-channel multiplexer, served over UDP (multiplexer, model 2).
#include "devmgr/core/Base_Form.h"

class TFromMux_One : public TBaseForm {
    Q_OBJECT
public:
    explicit TFromMux_One(QWidget* parent = nullptr);
};
