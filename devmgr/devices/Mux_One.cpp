#include "devmgr/devices/Mux_One.h"

TFromMux_One::TFromMux_One(QWidget* parent) : TBaseForm(parent) {
    setWindowTitle(QString::fromUtf8("单路复用器"));
}
