# Embeds text files (shaders, assets) into the program.
# For src/tunnel.frag the generated header is generated/embedded/tunnel.frag.h,
# declaring `inline constexpr std::string_view EMBED_tunnel_frag`.
set(MIRAVEL_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/embed_one.cmake)

function(miravel_embed out_var)
  set(outputs)
  foreach(src IN LISTS ARGN)
    get_filename_component(name ${src} NAME)
    set(out ${CMAKE_BINARY_DIR}/generated/embedded/${name}.h)
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -DIN=${src} -DOUT=${out} -P ${MIRAVEL_EMBED_SCRIPT}
      DEPENDS ${src} ${MIRAVEL_EMBED_SCRIPT}
      COMMENT "Embedding ${name}")
    list(APPEND outputs ${out})
  endforeach()
  set(${out_var} ${outputs} PARENT_SCOPE)
endfunction()
