/*
 * Fills the global Settings before a transfer and checks what the transfer leaves behind: the
 * failure box an observer recorded, and whether a file can be opened for writing.
 */
#pragma once
#include <string>

#include "common/ShowError.h"
#include "MessageBoxObserver.h"
#include "SendHelpers.h"
#include "transfer/TransferJob.h"

// Points Settings at a file, an address and a protocol.
inline void UseTransfer(const std::wstring& file, DWORD protocol, uint16_t port, const std::wstring& args = L"",
                        const std::wstring& ip = L"127.0.0.1")
{
    UseSettings(file, args);
    Settings.protocol = protocol;
    CopyToField(Settings.ip, kIpCapacity, ip.c_str());
    CopyToField(Settings.port, kPortCapacity, std::to_wstring(port).c_str());
}

// The one failure box a failed transfer must show: our caption, OK only, no icon.
inline void ExpectFailureBox(const MessageBoxObserver& boxes, const wchar_t* text, HWND owner = nullptr)
{
    std::wstring texts;
    for (const auto& shown : boxes.Boxes())
        texts += L"[" + shown.text + L"]";
    // The assertion leaves this helper when the count isn't one, so Boxes()[0] below is never read
    // from an empty list. It returns from the helper only: the calling test goes on.
    ASSERT_EQ(boxes.Boxes().size(), 1u) << "one box per failed transfer, expected " << testing::PrintToString(text)
                                        << ", shown " << testing::PrintToString(texts);
    const ObservedBox& box = boxes.Boxes()[0];
    EXPECT_EQ(box.text, text);
    EXPECT_EQ(box.caption, kFailureCaption);
    EXPECT_EQ(box.owner, owner);
    EXPECT_FALSE(box.hasIcon);
    EXPECT_EQ(box.buttons, std::vector<int>{IDOK});
}

inline bool CanOpenForWriting(const std::wstring& path)
{
    // Share mode 0 makes the open fail while another handle still has the file open for reading or
    // writing, and OPEN_EXISTING neither creates the file nor empties it.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(file);
    return true;
}
