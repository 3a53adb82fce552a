# vantor_resources(<target> <resource list>)
#
# Compiles the resource list (a text file in the target's folder, one
# resource a line, see platform/resources/compiler/resource_list.h) into a
# table built into <target>, which the resource calls (LoadIconW,
# LoadStringW, FindResourceW ...) find through the module handle. Icon and
# bitmap art are pixel map files (platform/resources/compiler/pixel_map.h).
# The table is compiled again whenever the list or a file it names changes.
function(vantor_resources target list)
  get_filename_component(list_path ${list} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.cpp)
  add_custom_command(
    OUTPUT ${output}
    COMMAND vantor_rc ${list_path} ${output} ${output}.d
    DEPENDS vantor_rc ${list_path}
    DEPFILE ${output}.d
    COMMENT "Compiling the resources of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
  # A program's table is found by its symbol, which a program exports only when asked.
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set_target_properties(${target} PROPERTIES ENABLE_EXPORTS ON)
  endif()
endfunction()
