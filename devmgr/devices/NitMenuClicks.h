#pragma once
// The NIT menu's descriptor items of the windows with a NIT subtree (the
// multiplexer-scrambler, the encoders): each item has its handler of its
// own name, which adds its descriptor through the window's
// AddNitDescriptorClick; the shared menu hands over the item's tag and
// RunNitDescriptorItem runs the item's handler.
template <class Window>
class TNitDescriptorItems {
public:
    void Add2Click() { window().AddNitDescriptorClick(0x40); }
    void Add1Click() { window().AddNitDescriptorClick(0xFE); }
    void AddCabledeliverysystemdescriptor1Click() { window().AddNitDescriptorClick(0x44); }
    void AddSatelliteDeliverySystemDescriptor1Click() { window().AddNitDescriptorClick(0x43); }
    void AddSatelliteDeliverySystemDescriptorS1Click() { window().AddNitDescriptorClick(0x5A); }
    void AddServicelistdescriptor1Click() { window().AddNitDescriptorClick(0x41); }
    void AddLogical_Channel_DescriptorClick() { window().AddNitDescriptorClick(0x83); }

    void RunNitDescriptorItem(int tag) {
        switch (tag) {
        case 0x40: Add2Click(); break;
        case 0xFE: Add1Click(); break;
        case 0x44: AddCabledeliverysystemdescriptor1Click(); break;
        case 0x43: AddSatelliteDeliverySystemDescriptor1Click(); break;
        case 0x5A: AddSatelliteDeliverySystemDescriptorS1Click(); break;
        case 0x41: AddServicelistdescriptor1Click(); break;
        case 0x83: AddLogical_Channel_DescriptorClick(); break;
        default: break;
        }
    }

private:
    Window& window() { return static_cast<Window&>(*this); }
};
