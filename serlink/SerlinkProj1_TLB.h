/*
 * Describes the control to an automation host as constant tables, in which each method, property
 * and event pairs a number with a name. Nothing here refers to TSerlink, so a changed signature or
 * event name there has to be repeated here by hand.
 */
#pragma once
// The type library of SerlinkProj1: its ids, the ISerlink methods with their
// dispatch ids and parameters, the standard active-form properties and the
// events of ISerlinkEvents.
#include "platform/Automation.h"

#include <array>

namespace SerlinkProj1 {

using plat::ole::DispId;

// Hosts find the library, its interfaces and the class by these ids, so they must stay fixed once
// registered. CLASS_Serlink is the one DllGetClassObject compares with.
inline constexpr char LIBID_SerlinkProj1[] = "{69EA656E-0FF4-4234-A471-8A08E4745949}";
inline constexpr char IID_ISerlink[] = "{FB4FFC61-F0CD-467B-A822-72EFD84CD5AB}";
inline constexpr char DIID_ISerlinkEvents[] = "{1FD7D481-F845-40CF-94B2-0ECA9B3286F6}";
inline constexpr char CLASS_Serlink[] = "{81F4151C-B8EF-44C4-9CB2-7A85811DEE3E}";
inline constexpr char ProgID_Serlink[] = "SerlinkProj1.Serlink";
inline constexpr char TypeLibVersion[] = "1.0";
inline constexpr char TypeLibName[] = "SerlinkProj1 Library";

enum class ParamType { Bool, Integer, Text, Variant };

struct Param {
    const char* name;
    ParamType type;
};

// Every method also has a last out parameter Value (32-bit integer).
struct Method {
    DispId id;
    const char* name;
    std::array<Param, 9> params; // the first `count` are used
    // Nine places are enough for dev1_congroup, the longest method. Places from `count` on are
    // zero-filled, with a null name and a type that reads as Bool, so a loop over params has to
    // stop at `count`.
    int count;
};

// The numbers go on where the properties' own ids end: 216 is the last of those and 0xD9 is 217.
// 0xDA is not used. A host may have stored the number instead of the name, so existing values must
// not move.
enum : DispId {
    DISPID_Open_port = 0xD9,
    DISPID_sendstr = 0xDB,
    DISPID_dev1_conuser = 0xDC,
    DISPID_ComSet = 0xDD,
    DISPID_dev1_congroup = 0xDE,
    DISPID_dev2_conuser = 0xDF,
    DISPID_delay = 0xE0,
    DISPID_dev2_consendfp = 0xE1,
    DISPID_dev2_common = 0xE2,
    DISPID_dev3_conuser = 0xE3,
    DISPID_dev3_common = 0xE4,
    DISPID_acceptsend = 0xE5,
};

inline constexpr std::array<Method, 12> Methods{{
    {DISPID_Open_port, "Open_port", {{{"o", ParamType::Bool}}}, 1},
    {DISPID_sendstr, "sendstr", {{{"datastr", ParamType::Variant}}}, 1},
    {DISPID_dev1_conuser, "dev1_conuser", {{{"userid", ParamType::Text}, {"Index", ParamType::Integer}}}, 2},
    {DISPID_ComSet, "ComSet", {{{"port", ParamType::Integer}, {"setstr", ParamType::Text}}}, 2},
    {DISPID_dev1_congroup, "dev1_congroup",
     {{{"boxid", ParamType::Text}, {"box7", ParamType::Integer}, {"box7_b", ParamType::Integer}, {"box14", ParamType::Integer}, {"box14_b", ParamType::Integer}, {"box21", ParamType::Integer}, {"box21_b", ParamType::Integer},
       {"box24", ParamType::Integer}, {"box24_b", ParamType::Integer}}},
     9},
    {DISPID_dev2_conuser, "dev2_conuser", {{{"top", ParamType::Text}, {"stat", ParamType::Text}, {"code", ParamType::Integer}}}, 3},
    {DISPID_delay, "delay", {{{"t", ParamType::Integer}}}, 1},
    {DISPID_dev2_consendfp, "dev2_consendfp", {{{"pindstr", ParamType::Text}}}, 1},
    {DISPID_dev2_common, "dev2_common", {{{"sedstr", ParamType::Text}, {"code", ParamType::Integer}}}, 2},
    {DISPID_dev3_conuser, "dev3_conuser", {{{"topid", ParamType::Text}, {"code", ParamType::Integer}, {"stat", ParamType::Text}}}, 3},
    {DISPID_dev3_common, "dev3_common", {{{"code", ParamType::Integer}, {"area", ParamType::Text}}}, 2},
    {DISPID_acceptsend, "acceptsend", {{{"data", ParamType::Text}}}, 1},
}};

// The standard properties of an active form.
struct Property {
    DispId id;
    const char* name;
    bool readOnly;
};

// The negative ids are the stock ones COM reserves for caption, background colour, font and
// enabled state; 201 to 216 are the form's own.
inline constexpr std::array<Property, 20> Properties{{
    {201, "Visible", false},
    {202, "AutoScroll", false},
    {203, "AutoSize", false},
    {204, "AxBorderStyle", false},
    {-518, "Caption", false},
    {-501, "Color", false},
    {-512, "Font", false},
    {205, "KeyPreview", false},
    {206, "PixelsPerInch", false},
    {207, "PrintScale", false},
    {208, "Scaled", false},
    {209, "Active", true},
    {210, "DropTarget", false},
    {211, "HelpFile", false},
    {212, "ScreenSnap", false},
    {213, "SnapBuffer", false},
    {214, "DoubleBuffered", false},
    {215, "AlignDisabled", true},
    {216, "VisibleDockClientCount", true},
    {-514, "Enabled", false},
}};

// ISerlinkEvents.
struct Event {
    DispId id;
    const char* name;
};

// The names must match the strings TSerlink passes to fire, letter for letter. The ids repeat
// property ids such as 201, which is no clash because events belong to a separate interface.
inline constexpr std::array<Event, 8> Events{{
    {201, "OnActivate"},
    {202, "OnClick"},
    {203, "OnCreate"},
    {204, "OnDblClick"},
    {205, "OnDestroy"},
    {206, "OnDeactivate"},
    {207, "OnKeyPress"},
    {208, "OnPaint"},
}};

} // namespace SerlinkProj1
