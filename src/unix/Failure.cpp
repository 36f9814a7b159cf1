#include "unix/Failure.h"

#include <cstring>

std::string SystemError(int err)
{
    return std::strerror(err);
}
