// Windows: HID interfaces are found through SetupAPI, identified by opening
// each one briefly, and boards are reached through their device paths with
// overlapped I/O, so that no transfer waits longer than it is allowed to.
#include <windows.h>
// windows.h first: the headers below rely on its types.
#include <cfgmgr32.h>
#include <initguid.h>
// initguid.h before devpkey.h, so the property keys are defined here and no
// import library has to provide them.
#include <devpkey.h>
#include <setupapi.h>
extern "C" {
// MinGW's HID headers have no extern "C" of their own. hidsdi.h brings
// hidpi.h and hidusage.h along, in the order they need.
#include <hidsdi.h>
}

#include <algorithm>
#include <array>
#include <cstddef>
#include <cwchar>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/hid_layer.hpp"
#include "board/win32_handle.hpp"
#include "board/win32_overlapped.hpp"
#include "board/win32_system_library.hpp"

namespace usbio2 {
namespace {

using win32::UniqueHandle;

// ERROR_NO_SUCH_DEVICE, which MinGW's winerror.h lacks.
constexpr DWORD kErrorNoSuchDevice = 433;

// The HID interface class, which names the listing in a message.
constexpr const char* kHidInterfaceClass = "HID {4D1E55B2-F16F-11CF-88CB-001111000030}";

// How far up the device tree to look for where an interface is plugged in:
// HID collection, USB interface, USB device, with room for a hub's quirks.
constexpr int kLocationSearchDepth = 4;

// The functions called in hid.dll and cfgmgr32.dll. Neither library is one
// that Windows always takes from its own folder (a KnownDLL): imported by
// name, each would be looked for beside the program first. So the program
// imports neither, and they are loaded from the system folder on first use
// and reached through these pointers.
struct SystemFunctions {
    decltype(&::HidD_GetHidGuid) HidD_GetHidGuid = nullptr;
    decltype(&::HidD_GetAttributes) HidD_GetAttributes = nullptr;
    decltype(&::HidD_GetPreparsedData) HidD_GetPreparsedData = nullptr;
    decltype(&::HidD_FreePreparsedData) HidD_FreePreparsedData = nullptr;
    decltype(&::HidD_GetSerialNumberString) HidD_GetSerialNumberString = nullptr;
    decltype(&::HidP_GetCaps) HidP_GetCaps = nullptr;
    decltype(&::CM_Get_DevNode_PropertyW) CM_Get_DevNode_PropertyW = nullptr;
    decltype(&::CM_Get_Parent) CM_Get_Parent = nullptr;
};

std::optional<SystemFunctions> loadSystemFunctions() {
    const HMODULE hid = win32::loadSystemLibrary(L"hid.dll");
    const HMODULE cfgmgr32 = win32::loadSystemLibrary(L"cfgmgr32.dll");
    if (hid == nullptr || cfgmgr32 == nullptr) {
        return std::nullopt;
    }
    SystemFunctions found;
    if (!win32::findFunction(hid, "HidD_GetHidGuid", found.HidD_GetHidGuid) ||
        !win32::findFunction(hid, "HidD_GetAttributes", found.HidD_GetAttributes) ||
        !win32::findFunction(hid, "HidD_GetPreparsedData", found.HidD_GetPreparsedData) ||
        !win32::findFunction(hid, "HidD_FreePreparsedData", found.HidD_FreePreparsedData) ||
        !win32::findFunction(hid, "HidD_GetSerialNumberString", found.HidD_GetSerialNumberString) ||
        !win32::findFunction(hid, "HidP_GetCaps", found.HidP_GetCaps) ||
        !win32::findFunction(cfgmgr32, "CM_Get_DevNode_PropertyW",
                             found.CM_Get_DevNode_PropertyW) ||
        !win32::findFunction(cfgmgr32, "CM_Get_Parent", found.CM_Get_Parent)) {
        return std::nullopt;
    }
    return found;
}

// Every function, or null when a library or one of its functions cannot be
// had: then no board is listed or opened.
const SystemFunctions* systemFunctions() {
    static const std::optional<SystemFunctions> functions = loadSystemFunctions();
    return functions ? &*functions : nullptr;
}

class DeviceInfoSet {
  public:
    explicit DeviceInfoSet(HDEVINFO set) : set_(set) {}
    DeviceInfoSet(const DeviceInfoSet&) = delete;
    DeviceInfoSet& operator=(const DeviceInfoSet&) = delete;
    ~DeviceInfoSet() {
        if (*this) {
            ::SetupDiDestroyDeviceInfoList(set_);
        }
    }
    explicit operator bool() const { return set_ != INVALID_HANDLE_VALUE; }
    HDEVINFO get() const { return set_; }

  private:
    HDEVINFO set_;
};

struct PreparsedData {
    explicit PreparsedData(const SystemFunctions& functions) : api(functions) {}
    PreparsedData(const PreparsedData&) = delete;
    PreparsedData& operator=(const PreparsedData&) = delete;
    const SystemFunctions& api;
    PHIDP_PREPARSED_DATA data = nullptr;
    ~PreparsedData() {
        if (data != nullptr) {
            api.HidD_FreePreparsedData(data);
        }
    }
};

std::string toUtf8(std::wstring_view text) {
    if (text.empty()) {
        return {};
    }
    const int length = static_cast<int>(text.size());
    const int size =
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (size <= 0) {
        return {};
    }
    std::string out(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), length, out.data(), size, nullptr, nullptr);
    return out;
}

// The device path of one interface, asked for in two calls: the first gives
// the size of the variable-length detail record, the second fills it.
std::optional<std::wstring> interfacePath(HDEVINFO set, SP_DEVICE_INTERFACE_DATA& interfaceData,
                                          SP_DEVINFO_DATA* deviceData = nullptr) {
    DWORD required = 0;
    ::SetupDiGetDeviceInterfaceDetailW(set, &interfaceData, nullptr, 0, &required, nullptr);
    const std::size_t bytes =
        std::max<std::size_t>(required, sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W));
    // Whole DWORDs keep the record aligned as its cbSize member needs.
    std::vector<DWORD> storage((bytes + sizeof(DWORD) - 1) / sizeof(DWORD));
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(storage.data());
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    if (!::SetupDiGetDeviceInterfaceDetailW(set, &interfaceData, detail,
                                            static_cast<DWORD>(storage.size() * sizeof(DWORD)),
                                            nullptr, deviceData)) {
        return std::nullopt;
    }
    const std::size_t room =
        (storage.size() * sizeof(DWORD) - offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath)) /
        sizeof(wchar_t);
    return std::wstring(detail->DevicePath, ::wcsnlen(detail->DevicePath, room));
}

std::optional<HidIds> attributesOf(const SystemFunctions& api, HANDLE device) {
    HIDD_ATTRIBUTES attributes{};
    attributes.Size = sizeof(attributes);
    if (!api.HidD_GetAttributes(device, &attributes)) {
        return std::nullopt;
    }
    return HidIds{attributes.VendorID, attributes.ProductID};
}

// The report lengths of the collection behind `device`, from its parsed
// report descriptor; nothing when the device will not say. Asking needs no
// access rights either.
std::optional<ReportLengths> reportLengthsOf(const SystemFunctions& api, HANDLE device) {
    PreparsedData preparsed(api);
    if (!api.HidD_GetPreparsedData(device, &preparsed.data)) {
        return std::nullopt;
    }
    HIDP_CAPS caps{};
    if (api.HidP_GetCaps(preparsed.data, &caps) != HIDP_STATUS_SUCCESS) {
        return std::nullopt;
    }
    return ReportLengths{caps.InputReportByteLength, caps.OutputReportByteLength};
}

struct Probe {
    HidIds ids;
    std::optional<ReportLengths> lengths;
};

// The IDs and report lengths of the interface at `path`, read through a
// handle opened and closed again at once. The handle asks for neither
// reading nor writing, which HidD_GetAttributes and HidD_GetPreparsedData do
// not need: such an open meets no sharing conflict, so a board that another
// program holds exclusively is still counted and keeps its index. Leaving it
// out would hand its index to the next board, and a command meant for it
// would drive another board's outputs. Only a board selected for a run is
// opened to read and write. The lengths are read only for the interfaces
// `wanted`, as they cost a transfer of the whole descriptor.
std::optional<Probe> probe(const SystemFunctions& api, const std::wstring& path,
                           InterfaceFilter wanted) {
    UniqueHandle handle(::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, 0, nullptr));
    if (!handle) {
        return std::nullopt;
    }
    const std::optional<HidIds> ids = attributesOf(api, handle.get());
    if (!ids || !wanted(ids->vendorId, ids->productId)) {
        return std::nullopt;
    }
    return Probe{*ids, reportLengthsOf(api, handle.get())};
}

OpenError openErrorFor(DWORD error) {
    switch (error) {
        case ERROR_ACCESS_DENIED:
            return OpenError::accessDenied;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_DEVICE_NOT_CONNECTED:
        case kErrorNoSuchDevice:
            return OpenError::notFound;
        case ERROR_SHARING_VIOLATION:
            return OpenError::busy;
        default:
            return OpenError::failed;
    }
}

std::optional<std::wstring> stringProperty(const SystemFunctions& api, DEVINST node,
                                           const DEVPROPKEY& key) {
    DEVPROPTYPE type = DEVPROP_TYPE_EMPTY;
    ULONG bytes = 0;
    api.CM_Get_DevNode_PropertyW(node, &key, &type, nullptr, &bytes, 0);
    if (bytes == 0) {
        return std::nullopt;
    }
    std::vector<wchar_t> buffer(bytes / sizeof(wchar_t) + 1, L'\0');
    if (api.CM_Get_DevNode_PropertyW(node, &key, &type, reinterpret_cast<PBYTE>(buffer.data()),
                                     &bytes, 0) != CR_SUCCESS ||
        (type != DEVPROP_TYPE_STRING && type != DEVPROP_TYPE_STRING_LIST)) {
        return std::nullopt;
    }
    // A string list holds its first entry up to the first terminator.
    std::wstring text(buffer.data());
    if (text.empty()) {
        return std::nullopt;
    }
    return text;
}

// The location path of the nearest device above the interface that has one
// (the USB port, e.g. "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)"), or failing
// that the nearest plain location text such as "Port_#0002.Hub_#0003".
std::string locationOf(const SystemFunctions& api, const std::wstring& path) {
    DeviceInfoSet set(::SetupDiCreateDeviceInfoList(nullptr, nullptr));
    if (!set) {
        return {};
    }
    SP_DEVICE_INTERFACE_DATA interfaceData{};
    interfaceData.cbSize = sizeof(interfaceData);
    if (!::SetupDiOpenDeviceInterfaceW(set.get(), path.c_str(), 0, &interfaceData)) {
        return {};
    }
    SP_DEVINFO_DATA deviceData{};
    deviceData.cbSize = sizeof(deviceData);
    if (!interfacePath(set.get(), interfaceData, &deviceData)) {
        return {};
    }
    std::optional<std::wstring> plainLocation;
    DEVINST node = deviceData.DevInst;
    for (int depth = 0; depth < kLocationSearchDepth; ++depth) {
        if (auto locationPath = stringProperty(api, node, DEVPKEY_Device_LocationPaths)) {
            return toUtf8(*locationPath);
        }
        if (!plainLocation) {
            plainLocation = stringProperty(api, node, DEVPKEY_Device_LocationInfo);
        }
        DEVINST parent = 0;
        if (api.CM_Get_Parent(&parent, node, 0) != CR_SUCCESS) {
            break;
        }
        node = parent;
    }
    return plainLocation ? toUtf8(*plainLocation) : std::string();
}

std::string serialNumberOf(const SystemFunctions& api, const std::wstring& path) {
    // No access rights are needed to ask for a string, so this works even
    // while another program holds the board.
    UniqueHandle device(::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, 0, nullptr));
    if (!device) {
        return {};
    }
    // USB string descriptors hold at most 126 UTF-16 units.
    std::array<wchar_t, 128> buffer{};
    if (!api.HidD_GetSerialNumberString(
            device.get(), buffer.data(),
            static_cast<ULONG>((buffer.size() - 1) * sizeof(wchar_t)))) {
        return {};
    }
    return toUtf8(std::wstring(buffer.data(), ::wcsnlen(buffer.data(), buffer.size())));
}

class WindowsHidDevice final : public HidDevice {
  public:
    WindowsHidDevice(const SystemFunctions& api, UniqueHandle handle, ReportLengths lengths)
        : api_(api), handle_(std::move(handle)), lengths_(lengths) {}

    bool ready() const { return io_.valid(); }

    ReportLengths reportLengths() const override { return lengths_; }

    std::optional<HidIds> ids() const override { return attributesOf(api_, handle_.get()); }

    // The device path is the identity here, and the open has already checked
    // it: the path names one device instance (for a HID collection of a USB
    // board, derived from the USB device's instance, which is the board's
    // serial number or, for a board without one, its hub and port), and
    // CreateFile reaches that instance or fails. Unlike a hidraw node, a path
    // is never handed on to another device: another board can stand behind
    // it only by taking the same instance, that is with the same serial
    // number or at the same port. Asking the handle for its instance would
    // only repeat the path, so the listing gives no second name to compare.
    bool isDevice(std::string_view /*identity*/) const override { return true; }

    std::optional<std::size_t> write(std::span<const std::uint8_t> report,
                                     std::chrono::milliseconds timeout) override {
        const win32::IoResult result = io_.write(handle_.get(), report, timeout);
        if (result.status != win32::IoStatus::ok) {
            return std::nullopt;
        }
        return result.transferred;
    }

    ReadResult read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) override {
        // ReadFile hands over the report-ID byte first, 0 for a device
        // without numbered reports, which is how the layer above wants it.
        const win32::IoResult result = io_.read(handle_.get(), buffer, timeout);
        switch (result.status) {
            case win32::IoStatus::ok:
                return {ReadStatus::ok, result.transferred};
            case win32::IoStatus::timedOut:
                return {ReadStatus::timedOut, 0};
            case win32::IoStatus::failed:
                break;
        }
        return {ReadStatus::failed, 0};
    }

  private:
    const SystemFunctions& api_;
    UniqueHandle handle_;
    ReportLengths lengths_;
    win32::OverlappedIo io_;
};

class WindowsHidLayer final : public HidLayer {
  public:
    HidListing listInterfaces(InterfaceFilter wanted) override {
        HidListing listing;
        const auto cutShort = [&] {
            listing.doubt = ListingDoubt{ListingDoubt::Kind::listing, kHidInterfaceClass,
                                         listing.interfaces.size()};
        };
        // Without the system's HID library no interface can be looked at:
        // any of them may be a board.
        const SystemFunctions* api = systemFunctions();
        if (api == nullptr) {
            cutShort();
            return listing;
        }
        GUID hidGuid{};
        api->HidD_GetHidGuid(&hidGuid);
        DeviceInfoSet set(::SetupDiGetClassDevsW(&hidGuid, nullptr, nullptr,
                                                 DIGCF_PRESENT | DIGCF_DEVICEINTERFACE));
        // The walk ends where the set has no more members. Any other failure
        // to give a member or its path cuts the listing short there: the
        // members after it may hold boards. SetupAPI's order is the
        // platform's order, so the interfaces listed before keep theirs.
        if (!set) {
            cutShort();
            return listing;
        }
        for (DWORD index = 0;; ++index) {
            SP_DEVICE_INTERFACE_DATA interfaceData{};
            interfaceData.cbSize = sizeof(interfaceData);
            if (!::SetupDiEnumDeviceInterfaces(set.get(), nullptr, &hidGuid, index,
                                               &interfaceData)) {
                if (::GetLastError() != ERROR_NO_MORE_ITEMS) {
                    cutShort();
                }
                break;
            }
            const std::optional<std::wstring> path = interfacePath(set.get(), interfaceData);
            if (!path) {
                cutShort();
                break;
            }
            // An interface that cannot be opened without access rights or
            // asked its IDs is passed over: a board always can be, held
            // elsewhere or not.
            const std::optional<Probe> found = probe(*api, *path, wanted);
            if (!found) {
                continue;
            }
            // No USB place is named: boards keep SetupAPI's order. No second
            // name either: the path is the identity (see
            // WindowsHidDevice::isDevice).
            listing.interfaces.push_back({
                .path = std::filesystem::path(*path),
                .vendorId = found->ids.vendorId,
                .productId = found->ids.productId,
                .usbInterface = {},
                .identity = {},
                .lengths = found->lengths,
            });
        }
        return listing;
    }

    OpenResult open(const std::filesystem::path& path) override {
        const SystemFunctions* api = systemFunctions();
        if (api == nullptr) {
            return {nullptr, OpenError::failed};
        }
        UniqueHandle handle(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr));
        if (!handle) {
            return {nullptr, openErrorFor(::GetLastError())};
        }
        // Both lengths stay 0 when the device will not say, and the exchange
        // then refuses to send rather than guessing at the device's reports.
        const ReportLengths lengths = reportLengthsOf(*api, handle.get()).value_or(ReportLengths{});
        auto device = std::make_unique<WindowsHidDevice>(*api, std::move(handle), lengths);
        if (!device->ready()) {
            return {nullptr, OpenError::failed};
        }
        return {std::move(device), std::nullopt};
    }

    HidInterfaceDetails describe(const std::filesystem::path& path) override {
        const SystemFunctions* api = systemFunctions();
        if (api == nullptr) {
            return {};
        }
        return {locationOf(*api, path.native()), serialNumberOf(*api, path.native())};
    }
};

}  // namespace

std::unique_ptr<HidLayer> makeSystemHidLayer() { return std::make_unique<WindowsHidLayer>(); }

}  // namespace usbio2
