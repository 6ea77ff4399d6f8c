#include "board/hid_linux.hpp"
#include "board_descriptor.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "board/board_discovery.hpp"
#include "board/board_protocol.hpp"

namespace usbio2 {
namespace {

namespace fs = std::filesystem;

void writeDescriptor(const fs::path& folder, const std::vector<std::uint8_t>& descriptor) {
    std::ofstream(folder / "report_descriptor", std::ios::binary)
        .write(reinterpret_cast<const char*>(descriptor.data()),
               static_cast<std::streamsize>(descriptor.size()));
}

// A throw-away stand-in for /sys and /dev.
//
// Each test holds a lock on its tree for as long as it lives, and the kernel
// drops that lock when the test's process ends, however it ends; so each test
// starts by removing the trees whose lock is free, those of tests that died
// before their TearDown. Trees are made and swept under a lock on the folder
// that holds them, so a tree is never swept between being made and locked.
class LinuxHidTest : public ::testing::Test {
  protected:
    static constexpr std::string_view kTreePrefix = "usbio2-hid-test.";

    void SetUp() override {
        // In memory where the system keeps a tmpfs for anyone, as sysfs is:
        // made on a disk, the trees cost seconds whenever the disk is busy.
        const fs::path base = ::access("/dev/shm", W_OK | X_OK) == 0 ? fs::path("/dev/shm")
                                                                     : fs::temp_directory_path();
        const Descriptor baseLock(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ASSERT_GE(baseLock.fd, 0);
        ASSERT_EQ(::flock(baseLock.fd, LOCK_EX), 0);
        sweepAbandonedTrees(base);
        std::string tree = (base / kTreePrefix).string() + "XXXXXX";
        ASSERT_NE(::mkdtemp(tree.data()), nullptr);
        root = tree;
        treeLock = Descriptor(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ASSERT_GE(treeLock.fd, 0);
        ASSERT_EQ(::flock(treeLock.fd, LOCK_EX | LOCK_NB), 0);
        fs::create_directories(root / "sys/bus/hid/devices");
        fs::create_directories(root / "dev");
    }
    void TearDown() override {
        if (!root.empty()) {
            fs::remove_all(root);
        }
    }

    struct Descriptor {
        int fd = -1;
        Descriptor() = default;
        explicit Descriptor(int opened) : fd(opened) {}
        Descriptor(const Descriptor&) = delete;
        Descriptor& operator=(Descriptor&& other) noexcept {
            std::swap(fd, other.fd);
            return *this;
        }
        ~Descriptor() {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    };

    // A tree that cannot be opened (mkdtemp makes it 0700: another user's)
    // is left to its owner.
    static void sweepAbandonedTrees(const fs::path& base) {
        std::error_code error;
        for (const fs::directory_entry& entry : fs::directory_iterator(base, error)) {
            if (!entry.path().filename().string().starts_with(kTreePrefix)) {
                continue;
            }
            const Descriptor tree(
                ::open(entry.path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (tree.fd >= 0 && ::flock(tree.fd, LOCK_EX | LOCK_NB) == 0) {
                fs::remove_all(entry.path(), error);
            }
        }
    }

    // A HID device folder with a board's report descriptor, with a hidraw
    // node when `node` is set.
    fs::path addDevice(const std::string& name, std::optional<int> node,
                       const std::string& uevent = "") {
        const fs::path folder = root / "sys/bus/hid/devices" / name;
        fs::create_directories(folder);
        writeDescriptor(folder, kBoardDescriptor);
        if (node) {
            fs::create_directories(folder / "hidraw" / ("hidraw" + std::to_string(*node)));
        }
        if (!uevent.empty()) {
            std::ofstream(folder / "uevent") << uevent;
        }
        return folder;
    }

    // A HID device in the device tree under `parent` (relative to
    // /sys/devices), linked from the HID bus's folder and from its hidraw
    // node's class entry as the kernel links them.
    // With `linked` false, the HID bus's entry is a plain folder, whose link
    // cannot be read.
    void addTreeDevice(const std::string& parent, const std::string& name, int node,
                       bool linked = true) {
        const fs::path folder = root / "sys/devices" / parent / name;
        const std::string hidraw = "hidraw" + std::to_string(node);
        fs::create_directories(folder / "hidraw" / hidraw);
        writeDescriptor(folder, kBoardDescriptor);
        if (linked) {
            fs::create_directory_symlink("../../../devices/" + parent + "/" + name,
                                         root / "sys/bus/hid/devices" / name);
        } else {
            fs::create_directories(root / "sys/bus/hid/devices" / name / "hidraw" / hidraw);
            writeDescriptor(root / "sys/bus/hid/devices" / name, kBoardDescriptor);
        }
        fs::create_directories(root / "sys/class/hidraw");
        fs::create_directory_symlink("../../devices/" + parent + "/" + name + "/hidraw/" + hidraw,
                                     root / "sys/class/hidraw" / hidraw);
    }

    // Makes the HID device `name` the one that every node here serves now.
    // The nodes stand in as links to /dev/null, a character device like a
    // hidraw node, so all of them share its device numbers and so its entry
    // in /sys/dev/char, a link into the device tree as the kernel makes it.
    void nodesServe(const std::string& name) {
        struct stat null {};
        ASSERT_EQ(::stat("/dev/null", &null), 0);
        const fs::path entry =
            root / "sys/dev/char" /
            (std::to_string(major(null.st_rdev)) + ":" + std::to_string(minor(null.st_rdev)));
        fs::create_directories(entry.parent_path());
        fs::remove(entry);
        fs::create_directory_symlink("../../devices/virtual/misc/uhid/" + name + "/hidraw/hidraw0",
                                     entry);
    }

    void addNode(int node) {
        fs::create_symlink("/dev/null", root / "dev" / ("hidraw" + std::to_string(node)));
    }

    // Each board found, in board order, with the port --list shows for it.
    static std::vector<std::string> boardsWithPorts(HidLayer& hid) {
        BoardList list;
        std::optional<IndexDoubt> doubt;
        findBoards(hid, list, doubt);
        std::vector<std::string> result;
        for (const BoardEntry& board : list) {
            result.push_back(board.devicePath.filename().string() + " " +
                             hid.describe(board.devicePath).location);
        }
        return result;
    }

    std::vector<std::string> listed(InterfaceFilter filter = isBoard) {
        auto hid = makeLinuxHidLayer(root / "sys", root / "dev");
        std::vector<std::string> result;
        for (const HidInterfaceInfo& info : hid->listInterfaces(filter).interfaces) {
            std::ostringstream line;
            line << info.path.filename().string() << ' ' << std::hex << info.vendorId << ':'
                 << info.productId;
            result.push_back(line.str());
        }
        return result;
    }

    fs::path root;
    Descriptor treeLock;
};

TEST_F(LinuxHidTest, ListsWantedDevicesInNodeOrder) {
    addDevice("0003:1352:0120.0001", 10);
    addDevice("0003:046D:C077.0002", 2);
    addDevice("0003:1352:0121.0003", 9);
    addDevice("0003:1352:0122.0005", 3);
    addDevice("0003:1352:0120.0004", std::nullopt);  // no hidraw node: unusable
    addDevice("0018:1352:0121.0006", 0);             // another bus, still a board by its IDs
    EXPECT_EQ(listed(), (std::vector<std::string>{"hidraw0 1352:121", "hidraw9 1352:121",
                                                  "hidraw10 1352:120"}));
}

// More devices than one read of the folder returns: none is lost between
// reads, and the boards among them still come in node order. The other
// devices are bare entries, as discovery looks no further into them than
// their names; a folder tree for each made this test wait on the disk.
TEST_F(LinuxHidTest, ListsBoardsAmongManyDevices) {
    std::vector<std::string> expected;
    for (int n = 0; n < 300; ++n) {
        char name[32];
        const bool board = n % 37 == 5;
        std::snprintf(name, sizeof name, "0003:%04X:%04X.%04X", board ? 0x1352 : 0x046D,
                      board ? 0x0120 : 0xC000 + n, n + 1);
        if (board) {
            addDevice(name, 299 - n);
            expected.insert(expected.begin(), "hidraw" + std::to_string(299 - n) + " 1352:120");
        } else {
            fs::create_symlink("../../../devices/virtual/input/" + std::string(name),
                               root / "sys/bus/hid/devices" / name);
        }
    }
    EXPECT_EQ(listed(), expected);
}

// A lone board is listed without its USB place, which only orders boards
// among each other; --list still shows where it is plugged in.
TEST_F(LinuxHidTest, ALoneBoardStillShowsItsPort) {
    addTreeDevice("pci0000:00/0000:00:01.0/usb2/2-1/2-1.4/2-1.4:1.0", "0003:1352:0121.0001", 3);
    addTreeDevice("pci0000:00/0000:00:01.0/usb1/1-2/1-2:1.0", "0003:046D:C077.0002", 0);

    auto hid = makeLinuxHidLayer(root / "sys", root / "dev");
    BoardList list;
    std::optional<IndexDoubt> doubt;
    ASSERT_EQ(findBoards(*hid, list, doubt), 1);
    EXPECT_EQ(list[0].devicePath.filename(), "hidraw3");
    EXPECT_EQ(hid->describe(list[0].devicePath).location, "2-1.4");
}

// Four boards bound to buses 3, 1, 4 and 2 in that order got hidraw0 to
// hidraw3; a virtual board came before them and one after. Board indices
// follow the buses, the virtual boards follow in node order, and --list
// shows each board's port in the same order.
TEST_F(LinuxHidTest, BoardsAreOrderedByUsbPlaceAndListedWithTheSamePort) {
    const std::string uhid = "virtual/misc/uhid";
    addTreeDevice(uhid, "0003:1352:0120.0001", 5);
    addTreeDevice("pci0000:00/0000:00:01.0/usb3/3-1/3-1:1.0", "0003:1352:0121.0002", 0);
    addTreeDevice("pci0000:00/0000:00:01.0/usb1/1-1/1-1:1.0", "0003:1352:0120.0003", 1);
    addTreeDevice("pci0000:00/0000:00:01.0/usb4/4-1/4-1:1.0", "0003:1352:0120.0004", 2);
    addTreeDevice("pci0000:00/0000:00:01.0/usb2/2-1/2-1:1.0", "0003:1352:0121.0005", 3);
    addTreeDevice("pci0000:00/0000:00:01.0/usb1/1-2/1-2:1.0", "0003:046D:C077.0006", 4);
    addTreeDevice(uhid, "0003:1352:0121.0007", 6);
    addDevice("0003:1352:0120.0008", 7);  // no link into the device tree at all

    auto hid = makeLinuxHidLayer(root / "sys", root / "dev");
    std::vector<std::string> interfaces;
    for (const HidInterfaceInfo& info : hid->listInterfaces(isBoard).interfaces) {
        interfaces.push_back(info.path.filename().string() + " " + info.usbInterface);
    }
    EXPECT_EQ(interfaces,
              (std::vector<std::string>{"hidraw0 3-1:1.0", "hidraw1 1-1:1.0", "hidraw2 4-1:1.0",
                                        "hidraw3 2-1:1.0", "hidraw5 ", "hidraw6 ", "hidraw7 "}));

    EXPECT_EQ(boardsWithPorts(*hid),
              (std::vector<std::string>{"hidraw1 1-1", "hidraw3 2-1", "hidraw0 3-1", "hidraw2 4-1",
                                        "hidraw5 ", "hidraw6 ", "hidraw7 "}));
}

// Two boards, the commonest setup with more than one: node order is plug
// order, so the board plugged in second at the first port must still come
// first. Each entry names the HID device found behind its node, and an
// opened node names the HID device it serves at the time of the open: after
// the two boards swapped nodes, each node names the other board.
TEST_F(LinuxHidTest, TwoBoardsAreOrderedByPlaceAndTheirNodesNameTheHidDeviceTheyServe) {
    addTreeDevice("pci0000:00/0000:00:01.0/usb1/1-1/1-1.2/1-1.2:1.0", "0003:1352:0120.0003", 1);
    addTreeDevice("pci0000:00/0000:00:01.0/usb1/1-1/1-1.3/1-1.3:1.0", "0003:1352:0121.0002", 0);
    addNode(0);
    addNode(1);

    auto hid = makeLinuxHidLayer(root / "sys", root / "dev");
    BoardList list;
    std::optional<IndexDoubt> doubt;
    ASSERT_EQ(findBoards(*hid, list, doubt), 2);
    EXPECT_EQ(list[0].devicePath, root / "dev/hidraw1");
    EXPECT_EQ(list[0].identity, "0003:1352:0120.0003");
    EXPECT_EQ(list[1].devicePath, root / "dev/hidraw0");
    EXPECT_EQ(list[1].identity, "0003:1352:0121.0002");

    // A node that sysfs says nothing about is no device listed, not even
    // one listed without a name.
    const OpenResult unknown = hid->open(list[0].devicePath);
    ASSERT_NE(unknown.device, nullptr);
    EXPECT_FALSE(unknown.device->isDevice(list[0].identity));
    EXPECT_FALSE(unknown.device->isDevice(""));

    nodesServe("0003:1352:0120.0003");
    const OpenResult first = hid->open(list[0].devicePath);
    ASSERT_NE(first.device, nullptr);
    EXPECT_TRUE(first.device->isDevice(list[0].identity));
    EXPECT_FALSE(first.device->isDevice(list[1].identity));

    nodesServe("0003:1352:0121.0002");
    const OpenResult second = hid->open(list[0].devicePath);
    ASSERT_NE(second.device, nullptr);
    EXPECT_FALSE(second.device->isDevice(list[0].identity));
    EXPECT_TRUE(second.device->isDevice(list[1].identity));
}

// A board behind many bridges has a sysfs link longer than a first read
// takes; another's entry cannot be read as a link at all. Each board still
// gets one place, the same in the order and in --list: the long one by its
// port, the unreadable one after every board with a place, and without one.
TEST_F(LinuxHidTest, LongAndUnreadableLinksGiveTheSamePlaceToOrderAndList) {
    std::string bridges = "pci0000:00";
    while (bridges.size() < 1100) {
        bridges += "/0000:00:01.0";
    }
    addTreeDevice("pci0000:00/0000:00:01.0/usb2/2-1/2-1:1.0", "0003:1352:0120.0001", 0);
    addTreeDevice("pci0000:00/0000:00:01.0/usb3/3-1/3-1:1.0", "0003:1352:0121.0002", 1, false);
    addTreeDevice(bridges + "/usb1/1-4/1-4:1.0", "0003:1352:0120.0003", 2);
    ASSERT_GT(fs::read_symlink(root / "sys/bus/hid/devices/0003:1352:0120.0003").native().size(),
              1024u);

    auto hid = makeLinuxHidLayer(root / "sys", root / "dev");
    EXPECT_EQ(boardsWithPorts(*hid),
              (std::vector<std::string>{"hidraw2 1-4", "hidraw0 2-1", "hidraw1 "}));
}

// The kernel keeps each HID device's report descriptor readable by anyone,
// so discovery learns the report lengths without opening a node. A board's
// keyboard collection shares the board's node; a second HID interface with
// the board's IDs and only a keyboard is a node of its own, and is not
// counted, so the board after it keeps index 1.
TEST_F(LinuxHidTest, ReportLengthsComeFromTheDescriptorAndOnlyBoardsWithFullReportsCount) {
    const std::vector<std::uint8_t> keyboard = {
        0x05, 0x01, 0x09, 0x06, 0xA1, 0x01,  // Generic Desktop, Keyboard, Collection
        0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7,  //   Key Codes, modifier keys
        0x15, 0x00, 0x25, 0x01, 0x75, 0x01,  //   one bit each
        0x95, 0x08, 0x81, 0x02,              //   8 of them in
        0x95, 0x01, 0x75, 0x08, 0x81, 0x01,  //   a reserved byte in
        0x95, 0x05, 0x75, 0x01, 0x05, 0x08,  //   5 LEDs
        0x19, 0x01, 0x29, 0x05, 0x91, 0x02,  //   out
        0x95, 0x01, 0x75, 0x03, 0x91, 0x01,  //   padded to a byte
        0x95, 0x06, 0x75, 0x08, 0x15, 0x00,  //   6 key codes
        0x25, 0x65, 0x05, 0x07, 0x19, 0x00,  //
        0x29, 0x65, 0x81, 0x00, 0xC0,        //   in; End Collection
    };
    const std::vector<std::uint8_t>& vendor = kBoardDescriptor;
    // Both collections in one descriptor, the keyboard's reports numbered 1
    // and the board's 2.
    std::vector<std::uint8_t> both = keyboard;
    both.insert(both.begin() + 6, {0x85, 0x01});
    both.insert(both.end(), vendor.begin(), vendor.end());
    both.insert(both.end() - static_cast<std::ptrdiff_t>(vendor.size()) + 7, {0x85, 0x02});

    const auto withDescriptor = [&](const std::string& name, int node,
                                    const std::vector<std::uint8_t>& descriptor) {
        writeDescriptor(addDevice(name, node), descriptor);
    };
    withDescriptor("0003:1352:0120.0001", 0, both);
    withDescriptor("0003:1352:0120.0002", 1, keyboard);
    withDescriptor("0003:1352:0121.0003", 2, vendor);
    addDevice("0003:1352:0121.0004", 3);  // no descriptor to read: in doubt
    fs::remove(root / "sys/bus/hid/devices/0003:1352:0121.0004/report_descriptor");
    // A descriptor longer than the first read of a sysfs file: its reports
    // come after 600 bytes of usages.
    std::vector<std::uint8_t> longVendor;
    for (int i = 0; i < 300; ++i) {
        longVendor.insert(longVendor.end(), {0x09, 0x01});
    }
    longVendor.insert(longVendor.end(), vendor.begin(), vendor.end());
    withDescriptor("0003:1352:0121.0005", 4, longVendor);

    auto hid = makeLinuxHidLayer(root / "sys", root / "dev");
    std::vector<std::string> lengths;
    for (const HidInterfaceInfo& info : hid->listInterfaces(isBoard).interfaces) {
        lengths.push_back(info.path.filename().string() + " " +
                          (info.lengths ? std::to_string(info.lengths->input) + "/" +
                                              std::to_string(info.lengths->output)
                                        : "unknown"));
    }
    EXPECT_EQ(lengths, (std::vector<std::string>{"hidraw0 65/65", "hidraw1 9/2", "hidraw2 65/65",
                                                 "hidraw3 unknown", "hidraw4 65/65"}));

    BoardList list;
    std::optional<IndexDoubt> doubt;
    ASSERT_EQ(findBoards(*hid, list, doubt), 3);
    EXPECT_EQ(list[1].devicePath.filename(), "hidraw2");
    ASSERT_TRUE(doubt.has_value());
    EXPECT_EQ(doubt->firstIndex, 2u);
}

// The node is asked only which HID device it serves: the IDs come from that
// device's name, and the reports from what the listing read of that
// device's descriptor, whatever the path was listed for. A device the
// listing did not read, or could not, declares no reports. /dev/null stands
// in for the node and reads as an empty report: one byte long for a device
// of unnumbered reports, the report-ID byte put in front, and none for one
// of numbered reports.
TEST_F(LinuxHidTest, AnOpenedNodeTakesIdsAndReportsFromTheHidDeviceItServes) {
    const std::vector<std::uint8_t> numbered = {
        0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01,  // Vendor page, Collection
        0x85, 0x02,                                //   report 2
        0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08,  //   bytes
        0x95, 0x40, 0x09, 0x01, 0x81, 0x02,        //   64 in
        0x95, 0x40, 0x09, 0x01, 0x91, 0x02,        //   64 out
        0xC0,                                      // End Collection
    };
    const std::vector<std::uint8_t> shortReports = {
        0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01,  // Vendor page, Collection
        0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08,  //   bytes
        0x95, 0x08, 0x09, 0x01, 0x81, 0x02,        //   8 in
        0x95, 0x02, 0x09, 0x01, 0x91, 0x02,        //   2 out
        0xC0,                                      // End Collection
    };
    addDevice("0003:1352:0120.0001", 3);
    writeDescriptor(addDevice("0003:1352:0121.0002", 4), numbered);
    writeDescriptor(addDevice("0003:1352:0120.0003", 5), shortReports);
    addDevice("0003:1352:0121.0004", 6);
    fs::remove(root / "sys/bus/hid/devices/0003:1352:0121.0004/report_descriptor");
    addDevice("0003:046D:C077.0005", 7);  // no board: not read
    addNode(0);
    auto hid = makeLinuxHidLayer(root / "sys", root / "dev");
    ASSERT_EQ(hid->listInterfaces(isBoard).interfaces.size(), 4u);

    struct Case {
        const char* serves;
        std::optional<std::pair<int, int>> ids;
        ReportLengths lengths;
        std::size_t emptyReadLength;
    };
    const Case cases[] = {
        {"0003:1352:0120.0001", {{0x1352, 0x0120}}, {65, 65}, 1},
        {"0003:1352:0121.0002", {{0x1352, 0x0121}}, {65, 65}, 0},
        {"0003:1352:0120.0003", {{0x1352, 0x0120}}, {9, 3}, 1},
        {"0003:1352:0121.0004", {{0x1352, 0x0121}}, {0, 0}, 1},
        {"0003:046D:C077.0005", {{0x046D, 0xC077}}, {0, 0}, 1},
        {"0003:1352:0120.0009", {{0x1352, 0x0120}}, {0, 0}, 1},
        {"uhid-device", std::nullopt, {0, 0}, 1},
    };
    for (const Case& c : cases) {
        nodesServe(c.serves);
        const OpenResult opened = hid->open(root / "dev/hidraw0");
        ASSERT_NE(opened.device, nullptr) << c.serves;
        const std::optional<HidIds> ids = opened.device->ids();
        ASSERT_EQ(ids.has_value(), c.ids.has_value()) << c.serves;
        if (ids) {
            EXPECT_EQ(ids->vendorId, c.ids->first) << c.serves;
            EXPECT_EQ(ids->productId, c.ids->second) << c.serves;
        }
        EXPECT_EQ(opened.device->reportLengths().input, c.lengths.input) << c.serves;
        EXPECT_EQ(opened.device->reportLengths().output, c.lengths.output) << c.serves;
        EXPECT_TRUE(opened.device->isDevice(c.serves)) << c.serves;
        std::vector<std::uint8_t> buffer(kReportSize);
        const ReadResult read = opened.device->read(buffer, std::chrono::milliseconds(1000));
        EXPECT_EQ(read.status, ReadStatus::ok) << c.serves;
        EXPECT_EQ(read.length, c.emptyReadLength) << c.serves;
    }
}

// A HID device with a board's IDs between two boards, all without a USB
// place. What cannot be learned of it puts the index of every board it
// could come before in doubt, whatever the reason: a descriptor missing,
// empty or malformed alike, and a device without a node, which could come
// anywhere in node order.
TEST_F(LinuxHidTest, AnInterfaceThatCannotBeLookedAtPutsTheIndicesAfterItInDoubt) {
    struct Case {
        const char* name;
        std::optional<std::vector<std::uint8_t>> descriptor;  // nothing: no file
        bool node;
        int count;
        std::optional<std::size_t> firstIndex;
        std::string what;
    };
    const std::string middleNode = (root / "dev/hidraw1").string();
    const std::string middleFolder = (root / "sys/bus/hid/devices/0003:1352:0120.0002").string();
    const std::vector<std::uint8_t> keyboard = {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x75,
                                                0x08, 0x95, 0x01, 0x81, 0x02, 0xC0};
    for (const Case& c : {
             Case{"board", kBoardDescriptor, true, 3, std::nullopt, ""},
             Case{"keyboard only", keyboard, true, 2, std::nullopt, ""},
             Case{"no descriptor", std::nullopt, true, 2, 1, middleNode},
             Case{"empty descriptor", std::vector<std::uint8_t>{}, true, 2, 1, middleNode},
             Case{"Pop without Push", std::vector<std::uint8_t>{0xB4}, true, 2, 1, middleNode},
             Case{"no node", kBoardDescriptor, false, 2, 0, middleFolder},
         }) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root / "sys");
        fs::create_directories(root / "sys/bus/hid/devices");
        addDevice("0003:1352:0120.0001", 0);
        const fs::path middle =
            addDevice("0003:1352:0120.0002", c.node ? std::optional(1) : std::nullopt);
        fs::remove(middle / "report_descriptor");
        if (c.descriptor) {
            writeDescriptor(middle, *c.descriptor);
        }
        addDevice("0003:1352:0121.0003", 2);

        auto hid = makeLinuxHidLayer(root / "sys", root / "dev");
        BoardList list;
        std::optional<IndexDoubt> doubt;
        EXPECT_EQ(findBoards(*hid, list, doubt), c.count);
        EXPECT_EQ(doubt.has_value(), c.firstIndex.has_value());
        if (doubt && c.firstIndex) {
            EXPECT_EQ(doubt->firstIndex, *c.firstIndex);
            EXPECT_EQ(doubt->what, c.what);
            EXPECT_EQ(doubt->kind, ListingDoubt::Kind::device);
        }
    }
}

// A folder of HID devices that is there but cannot be read puts every
// index in doubt; one that is not there at all means no HID support, so no
// board and nothing in doubt.
TEST_F(LinuxHidTest, AnUnreadableFolderOfDevicesPutsEveryIndexInDoubt) {
    fs::remove_all(root / "sys/bus/hid/devices");
    std::ofstream(root / "sys/bus/hid/devices") << "not a folder";
    auto hid = makeLinuxHidLayer(root / "sys", root / "dev");
    const HidListing listing = hid->listInterfaces(isBoard);
    EXPECT_TRUE(listing.interfaces.empty());
    ASSERT_TRUE(listing.doubt.has_value());
    EXPECT_EQ(listing.doubt->kind, ListingDoubt::Kind::listing);
    EXPECT_EQ(listing.doubt->what, (root / "sys/bus/hid/devices").string());

    fs::remove(root / "sys/bus/hid/devices");
    EXPECT_FALSE(hid->listInterfaces(isBoard).doubt.has_value());
}

TEST_F(LinuxHidTest, FilterDecidesWhatIsListed) {
    addDevice("0003:1352:0120.0001", 1);
    addDevice("0003:046D:C077.0002", 0);
    EXPECT_EQ(listed([](std::uint16_t, std::uint16_t) { return true; }),
              (std::vector<std::string>{"hidraw0 46d:c077", "hidraw1 1352:120"}));
    EXPECT_TRUE(listed([](std::uint16_t, std::uint16_t) { return false; }).empty());
}

TEST_F(LinuxHidTest, FallsBackToUeventWhenTheNameSaysNothing) {
    addDevice("renamed-device", 4, "DRIVER=hid-generic\nHID_ID=0003:00001352:00000121\n");
    addDevice("no-uevent", 5);
    EXPECT_EQ(listed(), (std::vector<std::string>{"hidraw4 1352:121"}));
}

TEST_F(LinuxHidTest, MissingSysfsListsNothing) {
    fs::remove_all(root / "sys");
    EXPECT_TRUE(listed().empty());
}

TEST_F(LinuxHidTest, OpenTellsAMissingNodeFromOtherFailures) {
    auto hid = makeLinuxHidLayer(root / "sys", root / "dev");
    const OpenResult missing = hid->open(root / "dev/hidraw7");
    EXPECT_EQ(missing.device, nullptr);
    EXPECT_EQ(missing.error, OpenError::notFound);

    const OpenResult folder = hid->open(root / "dev");
    EXPECT_EQ(folder.device, nullptr);
    EXPECT_EQ(folder.error, OpenError::failed);
}

// A node with no report descriptor (here a plain file) opens, declares no
// reports, and so is never written by the exchange.
TEST_F(LinuxHidTest, NodeWithoutDescriptorDeclaresNoReports) {
    std::ofstream(root / "dev/hidraw0") << "x";
    auto hid = makeLinuxHidLayer(root / "sys", root / "dev");
    const OpenResult opened = hid->open(root / "dev/hidraw0");
    ASSERT_NE(opened.device, nullptr);
    EXPECT_EQ(opened.device->reportLengths().input, 0u);
    EXPECT_EQ(opened.device->reportLengths().output, 0u);
}

// --list names where a board is plugged in: the USB port from the HID
// device's link in sysfs, the serial number from the USB device or else from
// HID_UNIQ.
TEST_F(LinuxHidTest, DescribeReadsPortAndSerialNumber) {
    const std::string usbDevice = "pci0000:00/0000:00:14.0/usb1/1-1/1-1.2";
    addTreeDevice(usbDevice + "/1-1.2:1.0", "0003:1352:0120.0001", 3);
    std::ofstream(root / "sys/devices" / usbDevice / "serial") << "A1B2\n";
    std::ofstream(root / "sys/devices" / usbDevice / "1-1.2:1.0/0003:1352:0120.0001/uevent")
        << "HID_UNIQ=ignored\n";
    addTreeDevice("virtual/misc/uhid", "0003:1352:0121.0002", 4);
    std::ofstream(root / "sys/devices/virtual/misc/uhid/0003:1352:0121.0002/uevent")
        << "HID_NAME=sim\nHID_UNIQ=virt-7\n";

    auto hid = makeLinuxHidLayer(root / "sys", root / "dev");
    const HidInterfaceDetails usb = hid->describe(root / "dev/hidraw3");
    EXPECT_EQ(usb.location, "1-1.2");
    EXPECT_EQ(usb.serialNumber, "A1B2");
    const HidInterfaceDetails virt = hid->describe(root / "dev/hidraw4");
    EXPECT_EQ(virt.location, "");
    EXPECT_EQ(virt.serialNumber, "virt-7");
    const HidInterfaceDetails gone = hid->describe(root / "dev/hidraw5");
    EXPECT_EQ(gone.location, "");
    EXPECT_EQ(gone.serialNumber, "");
}

// hidraw hands over unnumbered reports without the ID byte; the layer puts
// a 0 in front. A pipe stands in for the node.
TEST_F(LinuxHidTest, ReadPrefixesTheReportIdAndTimesOut) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    auto hid = makeLinuxHidLayer(root / "sys", root / "dev");
    OpenResult opened = hid->open("/proc/self/fd/" + std::to_string(fds[0]));
    ASSERT_NE(opened.device, nullptr);

    std::vector<std::uint8_t> report(64, 0xAB);
    report[63] = 0x00;
    ASSERT_EQ(::write(fds[1], report.data(), report.size()), 64);
    std::vector<std::uint8_t> buffer(kReportSize, 0xEE);
    const ReadResult read = opened.device->read(buffer, std::chrono::milliseconds(1000));
    EXPECT_EQ(read.status, ReadStatus::ok);
    EXPECT_EQ(read.length, kReportSize);
    EXPECT_EQ(buffer[0], 0x00);
    EXPECT_EQ(buffer[1], 0xAB);
    EXPECT_EQ(buffer[64], 0x00);

    EXPECT_EQ(opened.device->read(buffer, std::chrono::milliseconds(5)).status,
              ReadStatus::timedOut);
    // No character device: it is no HID device listed.
    EXPECT_FALSE(opened.device->isDevice(""));
    EXPECT_FALSE(opened.device->isDevice("0003:1352:0120.0001"));
    ::close(fds[0]);
    ::close(fds[1]);
}

}  // namespace
}  // namespace usbio2
