#pragma once
// The owner of the scrambling multiplexer's channel editor.
#include "devmgr/tseditors/TSClass.h"
#include "devmgr/tseditors/TSForm_UnitScm8.h"

class TTS_ClassScm8 : public TTS_ClassOf<TTSFormScm8> {
public:
    using TTS_ClassOf::TTS_ClassOf;
};
