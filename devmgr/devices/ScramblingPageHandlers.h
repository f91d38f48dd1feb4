/*
 * Passes control events from the shared QAM, CA and access-criteria pages through a window's named
 * handlers and back into the page objects that do the work. ConnectPageHandlers stores lambdas in
 * the three rule objects; when one fires, it calls the handler here, which finds the page through
 * window(). No state is kept here: the pages belong to the window type, which is known at compile
 * time through the template parameter.
 */
#pragma once
// The handlers the scrambling multiplexer and the IP-to-QAM unit name alike
// on their QAM parameter, CA settings and access-criteria pages: each is a
// handler of the window, which calls the shared page (the window's
// QamPage, CaTabs and AcPage). ConnectPageHandlers points the pages'
// controls at them before the pages are made.
#include "devmgr/devices/AccessCriteriaPage.h"
#include "devmgr/devices/CaSettingsPage.h"
#include "devmgr/devices/QamParamsPage.h"

// Window must derive from this class with itself as the argument and have QamPage, CaTabs and
// AcPage members that this base can reach. The handlers are not virtual, so a method of the same
// name in Window hides the one here but is not what the lambdas call.
template <class Window>
class TScramblingPageHandlers {
public:
    // ---- QAM parameters ----
    void ComboBox13Change(const QString& senderName) { window().QamPage.ComboBox13Change(senderName); }
    void ComboBox20Change(const QString& senderName) { window().QamPage.ComboBox20Change(senderName); }
    void Edit6Exit(plat::TEdit* edit) { window().QamPage.Edit6Exit(edit); }
    void CheckBox1Click(plat::TCheckBox* box) { window().QamPage.CheckBox1Click(box); }
    void Button5Click() { window().QamPage.Button5Click(); }

    // ---- CA settings ----
    void Button22Click() { window().CaTabs.Button22Click(); }
    void Button10Click() { window().CaTabs.Button10Click(); }
    void Button11Click() { window().CaTabs.Button11Click(); }
    void Int_Exit(plat::TEdit* edit) { window().CaTabs.Int_Exit(edit); }
    void Edit9Exit(plat::TEdit* edit) { window().CaTabs.Edit9Exit(edit); }
    void Edit14Exit(plat::TEdit* edit) { window().CaTabs.Edit14Exit(edit); }
    void Edit46Exit(plat::TEdit* edit) { window().CaTabs.Edit46Exit(edit); }
    void IPEdit4Exit(TIPEdit* edit) { window().CaTabs.IPEdit4Exit(edit); }
    // The key travels by reference the whole way, so a change the page makes to it reaches the
    // caller.
    void Hex_KeyPress(plat::TEdit* edit, QChar& key) { window().CaTabs.Hex_KeyPress(edit, key); }

    // ---- access criteria ----
    void Button12Click() { window().AcPage.Button12Click(); }
    void Button13Click() { window().AcPage.Button13Click(); }
    void ListView3SelectItem(plat::TListItem* item, bool selected) {
        window().AcPage.ListView3SelectItem(item, selected);
    }
    void Button36Click() { window().AcPage.Button36Click(); }
    void Button37Click() { window().AcPage.Button37Click(); }

protected:
    // The lambdas hold a bare this pointer, so the window must stay at its address and outlive any
    // use of these rules. Pages are looked up when an event fires and not while connecting, which
    // is why this can run before they are made.
    void ConnectPageHandlers(TQamPageRules& qam, TCaPageRules& ca, TAcPageRules& ac) {
        qam.modeChange = [this](const QString& senderName) { ComboBox13Change(senderName); };
        qam.khzChange = [this](const QString& senderName) { ComboBox20Change(senderName); };
        qam.symbolRateExit = [this](plat::TEdit* edit) { Edit6Exit(edit); };
        qam.boxClick = [this](plat::TCheckBox* box) { CheckBox1Click(box); };
        qam.readClick = [this] { Button5Click(); };
        ca.refreshClick = [this] { Button22Click(); };
        ca.readClick = [this] { Button10Click(); };
        ca.saveClick = [this] { Button11Click(); };
        ca.decimalExit = [this](plat::TEdit* edit) { Int_Exit(edit); };
        ca.superCasIdExit = [this](plat::TEdit* edit) { Edit9Exit(edit); };
        ca.descriptorExit = [this](plat::TEdit* edit) { Edit14Exit(edit); };
        ca.ecmIdExit = [this](plat::TEdit* edit) { Edit46Exit(edit); };
        ca.ipExit = [this](TIPEdit* edit) { IPEdit4Exit(edit); };
        ca.hexKeyPress = [this](plat::TEdit* edit, QChar& key) { Hex_KeyPress(edit, key); };
        ac.addClick = [this] { Button12Click(); };
        ac.deleteClick = [this] { Button13Click(); };
        ac.selectItem = [this](plat::TListItem* item, bool selected) { ListView3SelectItem(item, selected); };
        ac.readClick = [this] { Button36Click(); };
        ac.saveClick = [this] { Button37Click(); };
    }

private:
    // The cast is unchecked and valid only because the object really is a Window; deriving some
    // other class with this argument would be undefined behaviour.
    Window& window() { return static_cast<Window&>(*this); }
};
