#pragma once
// Device window: Four-channel encoder (encoder, model 1).
#include "devmgr/core/Base_Form.h"
#include "devmgr/core/EncoderSectionSet.h"

#include <memory>

class TEncoder_4_Form : public TBaseForm {
    Q_OBJECT
public:
    explicit TEncoder_4_Form(QWidget* parent = nullptr);

    // The encoder's PSI tables, made with the window and freed with it.
    std::unique_ptr<TDTV> SectionSet = std::make_unique<TDTV>();
};
