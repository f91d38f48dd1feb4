/*
 * Opens the shared encoder window with the MPEG-2 model's differences.
 */
#include "devmgr/devices/Mpeg2All.h"

TForm_Mpeg2::TForm_Mpeg2(QWidget* parent) : TEncoderForm(enc::Mpeg2Model, parent) {}
