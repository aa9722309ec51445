# cmake -DIN=file -DOUT=header -P embed_one.cmake
file(READ ${IN} content HEX)
get_filename_component(name ${IN} NAME)
string(MAKE_C_IDENTIFIER ${name} ident)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${content}")
file(WRITE ${OUT}.tmp
"// Generated from ${name}; edit the source file, not this one.\n#pragma once\n#include <string_view>\n"
"inline constexpr char EMBED_${ident}_bytes[] = {${bytes} '\\0'};\n"
"inline constexpr std::string_view EMBED_${ident}{EMBED_${ident}_bytes, sizeof(EMBED_${ident}_bytes) - 1};\n")
file(RENAME ${OUT}.tmp ${OUT})
