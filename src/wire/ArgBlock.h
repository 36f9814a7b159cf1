#pragma once

// The argument block: the file's name, each argument, each with a zero byte, then zero
// fill. Its length is decided here from the texts' lengths in UTF-16 units, as the loader
// has always been sent; a text whose converted bytes are more than its units (a multi-byte
// code page) gets the room its bytes need, so that every text arrives whole.
struct ArgBlockSize {
    int nameRoom; // the name's bytes and its zero byte; the first argument starts here
    int length;   // the whole block
};

ArgBlockSize SizeArgBlock(int nameUnits, int nameBytes, int argsUnits, int argsBytes);

// The bytes, terminator included, that the argument at position may take while one byte
// stays for each of the argsAfter arguments still to come; below 1 when none is left.
int ArgumentRoom(ArgBlockSize size, int position, int argsAfter);

// Already converted text.
struct ConvertedText {
    const char* bytes;
    int length;
};

// Lays the block out in block, which holds size.length zero bytes: the name, then each
// argument, each cut to its room.
void LayOutArgBlock(unsigned char* block, ArgBlockSize size, ConvertedText name, const ConvertedText* args,
                    int argCount);
