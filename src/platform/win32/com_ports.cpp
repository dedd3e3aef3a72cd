#include "platform/win32/com_ports.h"

// windows.h first, then initguid.h: GUID_DEVCLASS_PORTS and the property keys are defined here,
// not only declared, so that no extra import library is needed. (Blank lines keep the order.)
#include <windows.h>

#include <initguid.h>

#include <cfgmgr32.h>
#include <devguid.h>
#include <devpkey.h>
#include <setupapi.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/device_discovery.h"
#include "platform/win32/wide_text.h"

namespace Corvane::Lumera::Win32 {
namespace {

constexpr int kMaxParents = 8;  // a port sits a few levels below its USB device

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}
std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(separator, start);
        parts.push_back(
            text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return parts;
        start = at + 1;
    }
}

// The four hexadecimal digits after `tag` ("VID_") in `text`, lower case; "" when absent.
std::string HexAfter(const std::string& text, const std::string& tag) {
    const std::size_t at = Upper(text).find(tag);
    if (at == std::string::npos || at + tag.size() + 4 > text.size()) return "";
    const std::string digits = text.substr(at + tag.size(), 4);
    for (char c : digits)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return "";
    return Lower(digits);
}

std::string RegistryString(HKEY key, const wchar_t* name) {
    DWORD type = 0;
    DWORD size = 0;
    if (::RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != REG_SZ || size == 0)
        return "";
    std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
    if (::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value.data()),
                           &size) != ERROR_SUCCESS)
        return "";
    value.resize(std::wcslen(value.c_str()));
    return ToUtf8(value);
}

int RegistryNumber(HKEY key, const wchar_t* name) {
    DWORD type = 0;
    DWORD value = 0;
    DWORD size = sizeof value;
    if (::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD || value > 255)
        return -1;
    return static_cast<int>(value);
}

// A text property of the device (the first string of a list), or "".
std::string RegistryProperty(HDEVINFO set, SP_DEVINFO_DATA& device, DWORD property) {
    wchar_t buffer[512] = {};
    DWORD type = 0;
    if (!::SetupDiGetDeviceRegistryPropertyW(set, &device, property, &type,
                                             reinterpret_cast<BYTE*>(buffer), sizeof buffer - 2,
                                             nullptr) ||
        (type != REG_SZ && type != REG_MULTI_SZ))
        return "";
    return ToUtf8(buffer);
}

// The product string the USB device reported, where the system keeps it (Windows 7 on).
std::string BusReportedDescription(HDEVINFO set, SP_DEVINFO_DATA& device) {
    wchar_t buffer[256] = {};
    DEVPROPTYPE type = 0;
    if (!::SetupDiGetDevicePropertyW(set, &device, &DEVPKEY_Device_BusReportedDeviceDesc, &type,
                                     reinterpret_cast<BYTE*>(buffer), sizeof buffer - 2, nullptr,
                                     0) ||
        type != DEVPROP_TYPE_STRING)
        return "";
    return ToUtf8(buffer);
}

std::string InstanceId(DEVINST instance) {
    wchar_t buffer[MAX_DEVICE_ID_LEN + 1] = {};
    if (::CM_Get_Device_IDW(instance, buffer, MAX_DEVICE_ID_LEN, 0) != CR_SUCCESS) return "";
    return ToUtf8(buffer);
}

// The USB identity of the port from its own instance id and its parents': the first vendor and
// product found, and the first serial number (the USB device's own node carries it).
void FindUsbIdentity(DEVINST instance, ComPort& port) {
    for (int depth = 0; depth < kMaxParents; ++depth) {
        std::string vendor, product, serial;
        if (ParseUsbInstanceId(InstanceId(instance), vendor, product, serial)) {
            if (port.vendorId.empty()) {
                port.vendorId = vendor;
                port.productId = product;
            }
            if (!serial.empty()) {
                port.serial = serial;
                return;
            }
        }
        DEVINST parent = 0;
        if (::CM_Get_Parent(&parent, instance, 0) != CR_SUCCESS) return;
        instance = parent;
    }
}

}  // namespace

bool ParseUsbInstanceId(const std::string& id, std::string& vendorId, std::string& productId,
                        std::string& serial) {
    const std::vector<std::string> parts = Split(id, '\\');
    if (parts.size() < 2) return false;
    const std::string bus = Upper(parts[0]);
    if (bus == "USB") {
        vendorId = HexAfter(parts[1], "VID_");
        productId = HexAfter(parts[1], "PID_");
        serial = parts.size() >= 3 && parts[2].find('&') == std::string::npos ? parts[2] : "";
    } else if (bus == "FTDIBUS") {
        const std::vector<std::string> fields = Split(parts[1], '+');
        vendorId = HexAfter(parts[1], "VID_");
        productId = HexAfter(parts[1], "PID_");
        serial = fields.size() >= 3 && fields[2].size() > 1
                     ? fields[2].substr(0, fields[2].size() - 1)
                     : "";
    } else {
        return false;
    }
    return !vendorId.empty();
}

std::string PortName(const std::string& path) {
    std::string name = path;
    if (name.rfind("\\\\.\\", 0) == 0 || name.rfind("\\\\?\\", 0) == 0) name = name.substr(4);
    const std::string upper = Upper(name);
    if (upper.size() > 3 && upper.compare(0, 3, "COM") == 0 &&
        std::all_of(upper.begin() + 3, upper.end(),
                    [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }))
        return upper;
    return path;
}

std::vector<ComPort> ListComPorts() {
    std::vector<ComPort> ports;
    const HDEVINFO set =
        ::SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE) return ports;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD index = 0; ::SetupDiEnumDeviceInfo(set, index, &device); ++index) {
        ComPort port;
        const HKEY key =
            ::SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
        if (key == INVALID_HANDLE_VALUE) continue;
        port.name = RegistryString(key, L"PortName");
        port.latencyMs = RegistryNumber(key, L"LatencyTimer");
        ::RegCloseKey(key);
        if (PortName(port.name) != port.name || port.name.rfind("COM", 0) != 0)
            continue;  // a printer port, or no port name at all
        FindUsbIdentity(device.DevInst, port);
        port.product = BusReportedDescription(set, device);
        if (port.product.empty()) port.product = RegistryProperty(set, device, SPDRP_DEVICEDESC);
        port.manufacturer = RegistryProperty(set, device, SPDRP_MFG);
        ports.push_back(std::move(port));
    }
    ::SetupDiDestroyDeviceInfoList(set);
    std::sort(ports.begin(), ports.end(),
              [](const ComPort& a, const ComPort& b) { return NaturalLess(a.name, b.name); });
    return ports;
}

}  // namespace Corvane::Lumera::Win32
