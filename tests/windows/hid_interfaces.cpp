// usbio2-hid-interfaces: prints the device path of every HID interface
// SetupAPI lists as present, one a line. The end-to-end runner asks it under
// Wine whether Wine's HID bus has taken in (or let go of) the virtual boards
// before a row runs, since Wine adds and removes them on its own time.
#include <windows.h>

#include <setupapi.h>

#include <cstdio>
#include <vector>

namespace {

// The HID device interface class.
constexpr GUID kHidInterface{
    0x4d1e55b2, 0xf16f, 0x11cf, {0x88, 0xcb, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};

}  // namespace

int main() {
    const HDEVINFO set = ::SetupDiGetClassDevsW(&kHidInterface, nullptr, nullptr,
                                                DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "SetupDiGetClassDevsW failed: %lu\n", ::GetLastError());
        return 1;
    }
    int status = 0;
    for (DWORD index = 0;; ++index) {
        SP_DEVICE_INTERFACE_DATA interfaceData{};
        interfaceData.cbSize = sizeof interfaceData;
        if (!::SetupDiEnumDeviceInterfaces(set, nullptr, &kHidInterface, index, &interfaceData)) {
            if (::GetLastError() != ERROR_NO_MORE_ITEMS) {
                std::fprintf(stderr, "SetupDiEnumDeviceInterfaces failed: %lu\n", ::GetLastError());
                status = 1;
            }
            break;
        }
        DWORD required = 0;
        ::SetupDiGetDeviceInterfaceDetailW(set, &interfaceData, nullptr, 0, &required, nullptr);
        std::vector<char> buffer(required + sizeof(wchar_t));
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer.data());
        detail->cbSize = sizeof *detail;
        if (required == 0 || !::SetupDiGetDeviceInterfaceDetailW(set, &interfaceData, detail,
                                                                 required, nullptr, nullptr)) {
            std::fprintf(stderr, "SetupDiGetDeviceInterfaceDetailW failed: %lu\n",
                         ::GetLastError());
            status = 1;
            continue;
        }
        // Device paths are ASCII; anything else is shown as '?'.
        for (const wchar_t* c = detail->DevicePath; *c != L'\0'; ++c) {
            std::putchar(*c < 0x80 ? static_cast<char>(*c) : '?');
        }
        std::putchar('\n');
    }
    ::SetupDiDestroyDeviceInfoList(set);
    return status;
}
