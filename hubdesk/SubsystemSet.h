#pragma once
// The subsystems of the main window, one of each, created in FormCreate;
// the pages reach each other through these accessors. The main window owns
// them (PageHost).
#include <memory>

class DemodPages;
class DeviceParameterPages;
class MuxPrograms;
class NitEditors;
class NitStore;
class ScramblerConsole;
class SingleMux;
class TwoOutputMux;

class SubsystemSet {
public:
    SubsystemSet();
    SubsystemSet(const SubsystemSet&) = delete;
    SubsystemSet& operator=(const SubsystemSet&) = delete;

    NitEditors& nit() const { return *m_nit; }
    MuxPrograms& mux() const { return *m_mux; }
    SingleMux& singleMux() const { return *m_singleMux; }
    NitStore& nitStore() const { return *m_nitStore; }
    DeviceParameterPages& devPages() const { return *m_devPages; }
    TwoOutputMux& twoMux() const { return *m_twoMux; }
    DemodPages& demod() const { return *m_demod; }
    ScramblerConsole& scrConsole() const { return *m_scrConsole; }

protected:
    ~SubsystemSet();
    // The subsystems, last made first gone (the window's destructor).
    void DestroySubsystems();

    std::unique_ptr<NitEditors> m_nit;
    std::unique_ptr<MuxPrograms> m_mux;
    std::unique_ptr<SingleMux> m_singleMux;
    std::unique_ptr<NitStore> m_nitStore;
    std::unique_ptr<DeviceParameterPages> m_devPages;
    std::unique_ptr<TwoOutputMux> m_twoMux;
    std::unique_ptr<DemodPages> m_demod;
    std::unique_ptr<ScramblerConsole> m_scrConsole;
};
