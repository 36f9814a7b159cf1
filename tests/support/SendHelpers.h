#pragma once
#include <string>
#include <vector>

#include "common/FailureMessage.h"
#include "common/Settings.h"
#include "connections/TcpConnection.h"
#include "LoopbackReceiver.h"
#include "transfer/Sender.h"

// Puts a file and an Args text into a fresh Settings record.
inline void UseSettings(const std::wstring& file, const std::wstring& args = L"")
{
    ResetSettings();
    CopyToField(Settings.file, kFileCapacity, file.c_str());
    CopyToField(Settings.args, kArgsCapacity, args.c_str());
}

// Counts the calls that pass through to a real connection.
class SpyConnection : public CConnection {
public:
    explicit SpyConnection(CConnection& inner) : inner_(inner) {}
    void Open() override
    {
        ++opens;
        inner_.Open();
    }
    void Write(const void* data, int length) override
    {
        ++writes;
        inner_.Write(data, length);
    }
    void Close() override
    {
        ++closes;
        inner_.Close();
    }
    int opens = 0;
    int writes = 0;
    int closes = 0;

private:
    CConnection& inner_;
};

// Runs a sender's whole job over a real loopback socket and returns what arrived.
inline std::vector<uint8_t> SendOverLoopback(CSender& sender, LoopbackReceiver::Options options = {})
{
    LoopbackReceiver receiver(options);
    CTcpConnection tcp;
    tcp.host = "127.0.0.1";
    tcp.port = receiver.Port();
    sender.connection = &tcp;
    sender.OpenFile();
    sender.BuildArgs();
    sender.Send();
    return receiver.Wait();
}

inline std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

inline std::vector<uint8_t> Slice(const std::vector<uint8_t>& bytes, size_t from, size_t count = SIZE_MAX)
{
    if (from > bytes.size())
        return {};
    size_t end = count == SIZE_MAX || from + count > bytes.size() ? bytes.size() : from + count;
    return std::vector<uint8_t>(bytes.begin() + from, bytes.begin() + end);
}
