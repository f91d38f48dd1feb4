#pragma once
// The owner of the IP-to-QAM unit's channel editor.
#include "devmgr/tseditors/TSClass.h"
#include "devmgr/tseditors/TSForm_Unit12.h"

class TTS_Class12 : public TTS_ClassOf<TTSForm12> {
public:
    using TTS_ClassOf::TTS_ClassOf;
};
