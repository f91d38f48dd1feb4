#pragma once
// Device window: H.264 encoder (encoder, model 4).
#include "devmgr/core/Base_Form.h"
#include "devmgr/core/EncoderSectionSet.h"

#include <memory>

class TEncoder2644in1Form : public TBaseForm {
    Q_OBJECT
public:
    explicit TEncoder2644in1Form(QWidget* parent = nullptr);

    // The encoder's PSI tables, made with the window and freed with it.
    std::unique_ptr<TDTV> SectionSet = std::make_unique<TDTV>();
};
