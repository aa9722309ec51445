// Ending the process. Detached threads (sound output, picture loaders) are
// never joined, so the process must not run static destructors while they
// may still be working: flush the standard streams and leave at once.
#pragma once

namespace miravel {

[[noreturn]] void exit_process(int status);

}  // namespace miravel
