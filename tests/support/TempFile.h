#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// A file in the temporary folder with the given bytes, deleted at the end of the test.
class TempFile {
public:
    explicit TempFile(const std::vector<uint8_t>& bytes, const std::wstring& name = L"boot.dol");
    ~TempFile();
    const std::wstring& Path() const { return path_; }
    const std::wstring& Folder() const { return folder_; }

private:
    std::wstring folder_;
    std::wstring path_;
};

// A new, empty folder in the temporary folder, removed with its files at the end.
std::wstring MakeTempFolder();
void RemoveFolder(const std::wstring& folder);

std::vector<uint8_t> RandomBytes(size_t size, uint32_t seed = 1);
std::vector<uint8_t> CompressibleBytes(size_t size);
std::vector<uint8_t> ReadWholeFile(const std::wstring& path);
// A file of the given size that holds no data (sparse where the file system allows).
bool MakeFileOfSize(const std::wstring& path, long long size);
