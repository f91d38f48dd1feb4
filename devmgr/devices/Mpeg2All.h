#pragma once
// Device window: MPEG-2 full-function encoder (encoder, model 6).
#include "devmgr/core/Base_Form.h"
#include "devmgr/core/EncoderSectionSet.h"

#include <memory>

class TForm_Mpeg2 : public TBaseForm {
    Q_OBJECT
public:
    explicit TForm_Mpeg2(QWidget* parent = nullptr);

    // The encoder's PSI tables, made with the window and freed with it.
    std::unique_ptr<TDTV> SectionSet = std::make_unique<TDTV>();
};
