#include "platform/RegistryFile.h"

#include <gtest/gtest.h>

namespace {

using QLPLATFORM::RegistryFile;

TEST(RegistryFile, TextFormRoundTripsEveryKindOfValue)
{
    RegistryFile file;
    ASSERT_TRUE(file.CreateKey("SYSTEM\\Terminal Server\\WinStations\\RDP-Tcp"));
    const RegistryFile::Value values[] = {
        {RegistryFile::TYPE_DWORD, {0x3D, 0x0D, 0, 0}},
        {RegistryFile::TYPE_DWORD, {1, 2}},
        {RegistryFile::TYPE_QWORD, {1, 0, 0, 0, 0, 0, 0, 0x80}},
        {RegistryFile::TYPE_SZ, {'a', 0, 'b', 0, 0, 0}},
        {RegistryFile::TYPE_BINARY, {}},
        {0x12345678, {0xFF}},
    };
    const std::string names[] = {"PortNumber", "short", "q\"uote", "back\\slash", "", "odd type"};
    for (size_t i = 0; i < std::size(values); ++i) {
        ASSERT_TRUE(file.Set("system\\terminal server\\winstations\\rdp-tcp", names[i], values[i]));
    }
    const std::string text = file.Serialize();
    EXPECT_NE(std::string::npos, text.find("[SYSTEM\\Terminal Server\\WinStations\\RDP-Tcp]\n")) << text;
    EXPECT_NE(std::string::npos, text.find("\"PortNumber\"=dword:00000d3d\n")) << text;
    EXPECT_NE(std::string::npos, text.find("\"q\\\"uote\"=hex(b):01,00,00,00,00,00,00,80\n")) << text;
    EXPECT_NE(std::string::npos, text.find("@=hex(3):\n")) << text;

    RegistryFile read;
    ASSERT_TRUE(read.Parse(text));
    EXPECT_TRUE(read.HasKey("SYSTEM\\Terminal Server"));
    for (size_t i = 0; i < std::size(values); ++i) {
        const RegistryFile::Value* got = read.Find("SYSTEM\\TERMINAL SERVER\\WinStations\\RDP-Tcp", names[i]);
        ASSERT_NE(nullptr, got) << names[i];
        EXPECT_EQ(values[i].type, got->type) << names[i];
        EXPECT_EQ(values[i].data, got->data) << names[i];
    }
    EXPECT_EQ(text, read.Serialize());
}

TEST(RegistryFile, ReadsHandWrittenForms)
{
    RegistryFile file;
    ASSERT_TRUE(file.Parse("; note\r\n[A\\B]\r\n\"X\" = DWORD:A\r\n  \"Y\"=hex:0a, 0B ,c\r\n\r\n[A\\C]\r\n"));
    EXPECT_TRUE(file.HasKey("A"));
    EXPECT_TRUE(file.HasKey("A\\C"));
    ASSERT_NE(nullptr, file.Find("a\\b", "x"));
    EXPECT_EQ((std::vector<uint8_t>{10, 0, 0, 0}), file.Find("a\\b", "x")->data);
    EXPECT_EQ((std::vector<uint8_t>{10, 11, 12}), file.Find("a\\b", "y")->data);
    EXPECT_EQ(RegistryFile::TYPE_BINARY, file.Find("a\\b", "y")->type);
}

TEST(RegistryFile, RefusesMalformedTextAndKeepsItsContents)
{
    const char* bad[] = {
        "\"x\"=dword:1\n",              // a value before any key
        "[A]\n\"x\"=dword:123456789\n", // nine digits
        "[A]\n\"x\"=dword:\n",
        "[A]\n\"x\"=hex:1,,2\n",
        "[A]\n\"x\"=hex:100\n",
        "[A]\n\"x\"=hex(zz):00\n",
        "[A]\n\"x\"=\"text\"\n",
        "[A]\n\"x=dword:1\n", // unclosed name
        "[A]\nx=dword:1\n",
        "[A\\\\B]\n",
        "[\\A]\n",
        "[]\n",
        "garbage\n",
    };
    for (const char* text : bad) {
        RegistryFile file;
        file.CreateKey("Kept");
        EXPECT_FALSE(file.Parse(text)) << text;
        EXPECT_TRUE(file.HasKey("Kept")) << text;
    }
}

TEST(RegistryFile, DeletingAKeyTakesItsSubtreeOnly)
{
    RegistryFile file;
    file.CreateKey("A\\B\\C");
    file.CreateKey("A\\BC");
    file.CreateKey("A\\B2");
    EXPECT_TRUE(file.DeleteKey("a\\b"));
    EXPECT_FALSE(file.HasKey("A\\B"));
    EXPECT_FALSE(file.HasKey("A\\B\\C"));
    EXPECT_TRUE(file.HasKey("A\\BC"));
    EXPECT_TRUE(file.HasKey("A\\B2"));
    EXPECT_TRUE(file.HasKey("A"));
    EXPECT_FALSE(file.DeleteKey("A\\B"));
}

TEST(RegistryFile, NamesTheTextFormCannotHoldAreInvalid)
{
    for (const char* key : {"", "\\A", "A\\", "A\\\\B", "A\nB", "A\tB"}) {
        EXPECT_FALSE(RegistryFile::IsValidKey(key)) << key;
    }
    EXPECT_TRUE(RegistryFile::IsValidKey("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion"));
    EXPECT_TRUE(RegistryFile::IsValidValueName(""));
    EXPECT_FALSE(RegistryFile::IsValidValueName("a\r\nb"));
}

} // namespace
