// The "Debugger" settings element: display options, the list's MEM addresses and types, and
// the three breakpoint lists. Read once, at the first showing; written when the window closes,
// when the machine runs from it and at the end, but only once it was read.

#include <cstring>
#include <string>

#include "common/settings_xml.h"
#include "debugger.h"

namespace {

// Name of the element under the root that WriteSettings finds or creates.
const char* const kElement = "Debugger";
// WriteSettings indexes this by listType, so the order must stay kListDump, kListAscii,
// kListDisassembly for ReadSettings' string tests to map back.
const char* const kListTypeKeys[3] = {"dump", "ascii", "disassembly"};

// The child element of that name, appended when missing.
pugi::xml_node Child(pugi::xml_node parent, const std::string& name)
{
    // Reusing an existing child stops repeated saves from adding duplicates, and it keeps
    // attributes this code never writes, such as highlight-color, in place.
    pugi::xml_node child = XmlFindNode(parent, name);
    return child ? child : parent.append_child(name.c_str());
}

// Numbered("BP", 3) gives "BP3".
std::string Numbered(const char* name, int n) { return name + std::to_string(n); }

}  // namespace

// String matches here are exact and case-sensitive, so values such as "DEC", "Z80" or "Dump" fall
// back to the defaults. A null element reads every setting at its default.
void Debugger::ReadSettings(pugi::xml_node element)
{
    decimal_ = XmlAttrEquals(element, "radix", "dec");
    upperCase_ = XmlReadBool(element, "uppercase", false);
    zilog_ = XmlAttrEquals(element, "notation", "z80");
    highlight_ = uint32_t(XmlReadInt(element, "highlight-color", int(kDefaultHighlight)));

    // The loop tests only the keys of sources numbered below kSourceSp, so "sp" and any unknown
    // value both leave SP selected.
    selected_ = kSourceSp;
    for (int i = 0; i < kSourceSp; ++i)
        if (XmlAttrEquals(element, "list-source", kListSourceKeys[i]))
            selected_ = i;

    for (int n = 1; n <= 3; ++n) {
        const std::string name = Numbered("Mem", n);
        ListSource& source = sources_[n - 1];
        // The address is the element's text cast to 16 bits, so 70000 reads as 4464. Offsets are
        // not stored and restart at 0.
        source.memAddress = uint16_t(XmlReadChildInt(element, name, 0));
        source.offset = 0;
        const pugi::xml_node mem = XmlFindNode(element, name);
        source.listType = XmlAttrEquals(mem, "type", "dump")    ? kListDump
                          : XmlAttrEquals(mem, "type", "ascii") ? kListAscii
                                                                : kListDisassembly;
    }

    const pugi::xml_node pcList = XmlFindNode(element, "BreakPoints");
    // Slot 0 is skipped because it holds the temporary breakpoint of the run commands and is never
    // saved.
    for (int n = 1; n < PcBreakpointTable::kSize; ++n) {
        const std::string name = Numbered("BP", n);
        pc_[n].address = uint16_t(XmlReadChildInt(pcList, name, 0));
        pc_.SetActive(n, XmlReadBool(XmlFindNode(pcList, name), "active", false));
    }

    const pugi::xml_node ioList = XmlFindNode(element, "BreakPointsIO");
    for (int n = 1; n <= IoBreakpointTable::kSize; ++n) {
        const std::string name = Numbered("BP", n);
        const pugi::xml_node bp = XmlFindNode(ioList, name);
        IoBreakpoint& b = io_[n - 1];
        // The port is truncated to 8 bits, so 300 reads as 44. A mask that is missing or not a
        // number reads as 255, which compares every port bit.
        b.port = uint8_t(XmlReadChildInt(ioList, name, 0));
        b.mask = uint8_t(XmlReadInt(bp, "mask", 255));
        // A row without a known direction is read as input, the direction the breakpoint
        // window shows for it and the next save writes, so a ticked row breaks as it looks.
        b.onOut = XmlAttrEquals(bp, "io", "out") || XmlAttrEquals(bp, "io", "inout");
        // With the line above, "out" gives output only, "inout" gives both, and anything else,
        // including "IN", gives input only.
        b.onIn = !XmlAttrEquals(bp, "io", "out");
        io_.SetActive(n - 1, XmlReadBool(bp, "active", false));
    }

    const pugi::xml_node memList = XmlFindNode(element, "BreakPointsMem");
    for (int n = 1; n <= MemBreakpointTable::kSize; ++n) {
        const std::string name = Numbered("BP", n);
        const pugi::xml_node bp = XmlFindNode(memList, name);
        MemBreakpoint& b = mem_[n - 1];
        b.address = uint16_t(XmlReadChildInt(memList, name, 0));
        // lastValue is not saved; a run takes the watched memory's value afresh when it starts.
        b.lastValue = 0;
        b.isWord = XmlAttrEquals(bp, "size", "word");
        mem_.SetActive(n - 1, XmlReadBool(bp, "active", false));
    }
    // From here SettingsPending() reports false.
    settingsPending_ = false;
}

// x and y are written as given. highlight-color, the list offsets and lastValue are never written.
void Debugger::WriteSettings(pugi::xml_node root, int x, int y) const
{
    const pugi::xml_node element = Child(root, kElement);
    XmlWriteInt(element, "x", x);
    XmlWriteInt(element, "y", y);
    XmlWriteString(element, "radix", decimal_ ? "dec" : "hex");
    XmlWriteString(element, "notation", zilog_ ? "z80" : "i8080");
    XmlWriteBool(element, "uppercase", upperCase_);
    XmlWriteString(element, "list-source", kListSourceKeys[selected_]);

    for (int n = 1; n <= 3; ++n) {
        const pugi::xml_node mem = Child(element, Numbered("Mem", n));
        XmlWriteText(mem, std::to_string(sources_[n - 1].memAddress));
        XmlWriteString(mem, "type", kListTypeKeys[sources_[n - 1].listType]);
    }

    const pugi::xml_node pcList = Child(element, "BreakPoints");
    for (int n = 1; n < PcBreakpointTable::kSize; ++n) {
        const pugi::xml_node bp = Child(pcList, Numbered("BP", n));
        XmlWriteText(bp, std::to_string(pc_[n].address));
        XmlWriteBool(bp, "active", pc_.Active(n));
    }

    const pugi::xml_node ioList = Child(element, "BreakPointsIO");
    for (int n = 1; n <= IoBreakpointTable::kSize; ++n) {
        const pugi::xml_node bp = Child(ioList, Numbered("BP", n));
        const IoBreakpoint& b = io_[n - 1];
        XmlWriteText(bp, std::to_string(int(b.port)));
        XmlWriteInt(bp, "mask", b.mask);
        // Both directions give "inout" and output only gives "out". Every other case, including
        // neither, gives "in", which ReadSettings maps back to input only.
        XmlWriteString(bp, "io", b.onIn && b.onOut ? "inout" : b.onOut ? "out" : "in");
        XmlWriteBool(bp, "active", io_.Active(n - 1));
    }

    const pugi::xml_node memList = Child(element, "BreakPointsMem");
    for (int n = 1; n <= MemBreakpointTable::kSize; ++n) {
        const pugi::xml_node bp = Child(memList, Numbered("BP", n));
        const MemBreakpoint& b = mem_[n - 1];
        XmlWriteText(bp, std::to_string(b.address));
        XmlWriteString(bp, "size", b.isWord ? "word" : "byte");
        XmlWriteBool(bp, "active", mem_.Active(n - 1));
    }
}
