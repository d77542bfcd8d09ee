# The command-line parser is portable: the Windows program links it, and the native build compiles
# it for its unit tests and fuzzing. Included from every CMakeLists.txt that needs it.
if(NOT TARGET kova_command_line)
  add_library(kova_command_line STATIC ${CMAKE_CURRENT_LIST_DIR}/command_line.cpp)
  target_include_directories(kova_command_line PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(kova_command_line PRIVATE ${KOVA_WARNINGS})
endif()
