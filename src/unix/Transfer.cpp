/*
 * Turns a file, its name and its arguments into the three byte runs a sender kind needs. The
 * payload starts out as a pointer to the caller's file and moves to an owned buffer only when
 * compression succeeds without making it longer. The header is filled after that choice, since it
 * records the lengths actually sent, and the argument block comes last.
 */
#include "unix/Transfer.h"

#include "unix/ArgsText.h"
#include "unix/Cp437Text.h"
#include "wire/ArgBlock.h"
#include "wire/Compression.h"
#include "wire/Headers.h"

namespace {

std::vector<unsigned char> MakeArgBlock(const std::string& name, const std::vector<std::string>& args)
{
    std::string argsText;
    JoinArgs(args, &argsText);
    Cp437Text convertedName = ToCp437(name);
    Cp437Text convertedText = ToCp437(argsText);
    std::vector<Cp437Text> converted;
    std::vector<ConvertedText> pieces;
    // The reserve keeps converted from reallocating: pieces holds pointers into its elements'
    // bytes, and moving those elements could leave them dangling.
    converted.reserve(args.size());
    for (const std::string& arg : args) {
        converted.push_back(ToCp437(arg));
        pieces.push_back({converted.back().bytes.data(), static_cast<int>(converted.back().bytes.size())});
    }

    ArgBlockSize size = SizeArgBlock(convertedName.units, static_cast<int>(convertedName.bytes.size()),
                                     convertedText.units, static_cast<int>(convertedText.bytes.size()));
    // The vector starts zero-filled, which LayOutArgBlock relies on for the terminators.
    std::vector<unsigned char> block(static_cast<size_t>(size.length));
    LayOutArgBlock(block.data(), size, {convertedName.bytes.data(), static_cast<int>(convertedName.bytes.size())},
                   pieces.data(), static_cast<int>(pieces.size()));
    return block;
}

} // namespace

Transfer BuildTransfer(SenderKind kind, const unsigned char* file, size_t fileSize, const std::string& name,
                       const std::vector<std::string>& args)
{
    Transfer transfer;
    auto size = static_cast<uint32_t>(fileSize);
    int argCount = static_cast<int>(args.size());
    transfer.payload = file;
    transfer.payloadLength = fileSize;
    switch (kind) {
    case SenderKind::Svpe:
        transfer.header.resize(kSvpeHeaderLength);
        FillSvpeHeader(transfer.header.data(), size);
        // Svpe leaves here, so its argBlock stays empty and args are ignored.
        return transfer;
    case SenderKind::Hbc:
        transfer.header.resize(kHbcHeaderLength);
        FillHbcHeader(transfer.header.data(), argCount, size);
        break;
    case SenderKind::HbcCompressed: {
        uint32_t streamLength = 0;
        bool compressed = false;
        if (!IsZipArchive(file, size)) {
            // Not zeroed: only the pages the stream takes are ever touched.
            transfer.compressed.reset(new unsigned char[CompressionCapacity(size) + 1]);
            compressed = CompressWithin(transfer.compressed.get(), file, size, &streamLength);
        }
        // A 1000-byte file that deflates to 600 sends the 600-byte stream; one that comes out at
        // 1001, or a ZIP archive, keeps the payload set to the file.
        if (compressed) {
            transfer.payload = transfer.compressed.get();
            transfer.payloadLength = streamLength;
        } else {
            transfer.compressed.reset();
        }
        transfer.header.resize(kHbcCompHeaderLength);
        FillHbcCompHeader(transfer.header.data(), argCount, size, compressed, streamLength);
        break;
    }
    }
    transfer.argBlock = MakeArgBlock(name, args);
    return transfer;
}
