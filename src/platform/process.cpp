#include "platform/process.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace miravel {

void exit_process(int status) {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    std::_Exit(status);
}

}  // namespace miravel
