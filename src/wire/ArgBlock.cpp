/*
 * Sizes the argument block, then fills it; both steps share one ArgBlockSize, so the arguments
 * start at nameRoom even after a shorter name.
 */
#include "wire/ArgBlock.h"

#include <cstring>

ArgBlockSize SizeArgBlock(int nameUnits, int nameBytes, int argsUnits, int argsBytes)
{
    int nameRoom = (nameBytes > nameUnits ? nameBytes : nameUnits) + 1;
    // An 8-byte name and 3 bytes of arguments give {9, 13}.
    return {nameRoom, nameRoom + (argsBytes > argsUnits ? argsBytes : argsUnits) + 1};
}

int ArgumentRoom(ArgBlockSize size, int position, int argsAfter)
{
    return size.length - position - argsAfter;
}

void LayOutArgBlock(unsigned char* block, ArgBlockSize size, ConvertedText name, const ConvertedText* args,
                    int argCount)
{
    int nameLength = name.length < size.nameRoom ? name.length : size.nameRoom - 1;
    std::memcpy(block, name.bytes, static_cast<size_t>(nameLength));
    int position = size.nameRoom;
    for (int i = 0; i < argCount; ++i) {
        // At position 9 of 13 with one argument to follow, room is 3: two bytes and a zero.
        int room = ArgumentRoom(size, position, argCount - 1 - i);
        if (room < 1)
            break;
        int length = args[i].length < room ? args[i].length : room - 1;
        std::memcpy(block + position, args[i].bytes, static_cast<size_t>(length));
        // The skipped byte is the terminator, already zero in block.
        position += length + 1;
    }
}
