/*
 * Decides which connectors each printer item takes and frees what printers hold. It also turns
 * mouse list items into device codes. Connectors are claimed one by one through a yes-or-no
 * callback, and the claim is undone on the first no.
 */
#include "settings/logic/connector_claims.h"

std::vector<int> PrinterConnectors(int item, int centronicsConnector) {
    switch (item) {
    case CdBt100: return {kConnectorK3};
    case CdGc01: return {kConnectorK5};
    case CdXy41xx: return {kConnectorK4};
    case CdMg0507: return {kConnectorK3};
    case CdZeta: return {kConnectorK3, kConnectorK4};
    case CdCentronics:
        // Any index other than 1 or 2 gives K3.
        return {centronicsConnector == 1 ? kConnectorK4 : centronicsConnector == 2 ? kConnectorK5 : kConnectorK3};
    default: return {};
    }
}

// Each printer is freed only on the connectors PrinterConnectors can give it. A Zeta on either
// half goes, while other devices and anything on K2 stay.
void FreePrinterConnectors(ConnectorTable& t) {
    int& k3 = t[kConnectorK3];
    int& k4 = t[kConnectorK4];
    int& k5 = t[kConnectorK5];
    if (k3 == CdZeta || k4 == CdZeta) {
        if (k3 == CdZeta) k3 = CdNone;
        if (k4 == CdZeta) k4 = CdNone;
    }
    if (k3 == CdBt100 || k3 == CdMg0507 || k3 == CdCentronics) k3 = CdNone;
    if (k4 == CdBt100 || k4 == CdXy41xx || k4 == CdCentronics) k4 = CdNone;
    if (k5 == CdGc01 || k5 == CdCentronics) k5 = CdNone;
}

int MouseDeviceCode(int item) { return item == 1 ? CdMouse602 : item == 2 ? CdMousePoly08 : CdNone; }

bool IsMouseCode(int code) { return code == CdMouse602 || code == CdMousePoly08; }

bool ClaimConnectors(ConnectorTable& table, const std::vector<int>& connectors, int code,
                     const std::function<bool(int)>& ask) {
    std::vector<int> claimed;
    for (int c : connectors) {
        // An out-of-range connector counts as a refusal. Undoing sets CdNone wherever the code
        // still stands; a device it replaced is not put back. For example, a Zeta claimed on K3 is
        // undone when K4 is refused.
        if (c < 0 || c >= kConnectorCount || !ask(c)) {
            for (int done : claimed)
                if (table[done] == code) table[done] = CdNone;
            return false;
        }
        table[c] = code;
        claimed.push_back(c);
    }
    return true;
}
