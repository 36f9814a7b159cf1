#pragma once

// A send-only byte pipe to the console. Open either brings the link up or raises a
// failure message and stays closed; Write hands over every byte or raises; Close never
// raises and may be called any number of times.
class CConnection {
public:
    CConnection() = default;
    virtual ~CConnection() = default;
    CConnection(const CConnection&) = delete;
    CConnection& operator=(const CConnection&) = delete;

    virtual void Open() = 0;
    virtual void Write(const void* data, int length) = 0;
    virtual void Close() = 0;
};
