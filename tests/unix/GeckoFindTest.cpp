#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "unix/GeckoFind.h"

namespace {

// A sysfs of ttys: a built-in port, a USB adapter of another vendor and FTDI adapters,
// each linked as the kernel links /sys/class/tty/NAME/device into /sys/devices.
class FakeSysfs : public ::testing::Test {
protected:
    void SetUp() override
    {
        char folder[] = "/tmp/brantle-sysfs-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        root = folder;
        Make("/class/tty");
    }
    void TearDown() override { ASSERT_EQ(std::system(("rm -rf '" + root + "'").c_str()), 0); }

    void Make(const std::string& path) { ASSERT_EQ(std::system(("mkdir -p '" + root + path + "'").c_str()), 0); }

    // A tty whose device sits below a USB device with this vendor ("" for none).
    void AddTty(const std::string& name, const std::string& vendor)
    {
        std::string usb = "/devices/pci0000:00/usb1/1-" + name;
        std::string port = usb + "/1-1:1.0/" + name;
        Make(port);
        if (!vendor.empty())
            std::ofstream(root + usb + "/idVendor") << vendor << "\n";
        Make("/class/tty/" + name);
        ASSERT_EQ(symlink((root + port).c_str(), (root + "/class/tty/" + name + "/device").c_str()), 0);
    }

    std::string root;
};

TEST_F(FakeSysfs, TheFirstFtdiTtyInNameOrder)
{
    AddTty("ttyS0", "");
    AddTty("ttyACM0", "2341");
    EXPECT_EQ(FindGeckoDevice(root, "/dev"), "") << "no FTDI device";
    Make("/class/tty/tty0"); // a virtual console: no device at all
    AddTty("ttyUSB1", "0403");
    AddTty("ttyUSB0", "0403");
    EXPECT_EQ(FindGeckoDevice(root, "/dev"), "/dev/ttyUSB0");
}

TEST_F(FakeSysfs, AnotherVendorsAdapterIsNotTaken)
{
    AddTty("ttyUSB0", "067b");
    AddTty("ttyUSB1", "0403");
    EXPECT_EQ(FindGeckoDevice(root, "/dev"), "/dev/ttyUSB1");
}

TEST_F(FakeSysfs, NothingAboveTheRootIsRead)
{
    // An FTDI vendor file above the tree given is no device of its.
    std::ofstream(root + "/idVendor") << "0403\n";
    std::string sys = root + "/sys";
    Make("/sys/class/tty/ttyS0");
    Make("/sys/devices/platform/serial8250/tty/ttyS0");
    ASSERT_EQ(symlink((sys + "/devices/platform/serial8250/tty/ttyS0").c_str(),
                      (sys + "/class/tty/ttyS0/device").c_str()),
              0);
    EXPECT_EQ(FindGeckoDevice(sys, "/dev"), "");
}

TEST(GeckoFind, NoSysfsFindsNothing)
{
    EXPECT_EQ(FindGeckoDevice("/nonexistent", "/dev"), "");
}

} // namespace
