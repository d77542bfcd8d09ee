# libwayland-client, wayland-scanner and Debian's wayland-protocols, found for kova-wayland and
# its tests (each folder that includes it), and kova_wayland_protocol(), which generates a
# protocol's client glue.
find_package(PkgConfig REQUIRED)
pkg_check_modules(WAYLAND_CLIENT REQUIRED IMPORTED_TARGET wayland-client)
pkg_get_variable(WAYLAND_SCANNER wayland-scanner wayland_scanner)
if(NOT WAYLAND_SCANNER)
  find_program(WAYLAND_SCANNER wayland-scanner REQUIRED)
endif()
pkg_get_variable(WAYLAND_PROTOCOLS_DIR wayland-protocols pkgdatadir)
if(NOT WAYLAND_PROTOCOLS_DIR)
  set(WAYLAND_PROTOCOLS_DIR /usr/share/wayland-protocols)
endif()
if(NOT EXISTS ${WAYLAND_PROTOCOLS_DIR}/stable/xdg-shell/xdg-shell.xml)
  message(FATAL_ERROR "kova-wayland needs the XML of wayland-protocols (the wayland-protocols "
                      "package); none under ${WAYLAND_PROTOCOLS_DIR}")
endif()

# org_kde_kwin_idle, the idle protocol of sway 1.7 and KWin, from Debian's plasma-wayland-protocols.
find_package(PlasmaWaylandProtocols QUIET)
if(NOT PLASMA_WAYLAND_PROTOCOLS_DIR)
  set(PLASMA_WAYLAND_PROTOCOLS_DIR /usr/share/plasma-wayland-protocols)
endif()
if(NOT EXISTS ${PLASMA_WAYLAND_PROTOCOLS_DIR}/idle.xml)
  message(FATAL_ERROR "kova-wayland needs idle.xml of plasma-wayland-protocols (the "
                      "plasma-wayland-protocols package); none under ${PLASMA_WAYLAND_PROTOCOLS_DIR}")
endif()

# kova_wayland_protocol(TARGET XML...): a static library of the client glue of each XML file,
# its header <name>-client-protocol.h in the build folder.
function(kova_wayland_protocol target)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/protocols)
  file(MAKE_DIRECTORY ${dir})
  set(sources)
  foreach(xml IN LISTS ARGN)
    get_filename_component(name ${xml} NAME_WE)
    add_custom_command(OUTPUT ${dir}/${name}-client-protocol.h
                       COMMAND ${WAYLAND_SCANNER} client-header ${xml} ${dir}/${name}-client-protocol.h
                       DEPENDS ${xml} VERBATIM)
    add_custom_command(OUTPUT ${dir}/${name}-protocol.c
                       COMMAND ${WAYLAND_SCANNER} private-code ${xml} ${dir}/${name}-protocol.c
                       DEPENDS ${xml} VERBATIM)
    list(APPEND sources ${dir}/${name}-client-protocol.h ${dir}/${name}-protocol.c)
  endforeach()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${dir})
  target_link_libraries(${target} PUBLIC PkgConfig::WAYLAND_CLIENT)
endfunction()

