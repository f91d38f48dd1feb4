#pragma once
// Device window: Multiplexer-scrambler (every scrambler model); the one window with local settings files.
#include "devmgr/core/Base_Form.h"

class TForm_JRJ : public TBaseForm {
    Q_OBJECT
public:
    explicit TForm_JRJ(QWidget* parent = nullptr);
};
