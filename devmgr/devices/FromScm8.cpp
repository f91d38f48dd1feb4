#include "devmgr/devices/FromScm8.h"

TFrom_Scm8::TFrom_Scm8(QWidget* parent) : TBaseForm(parent) {}
