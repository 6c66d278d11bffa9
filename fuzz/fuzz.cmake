# Fuzz targets: one libFuzzer program per fuzz/*_fuzz.cpp (fuzz_<name>), built
# with clang and AddressSanitizer and UndefinedBehaviorSanitizer. Included from
# the root CMakeLists.txt when VANTU_FUZZ is on; the root then also compiles
# every library with the fuzzer's coverage instrumentation. tools/fuzz.sh builds
# and runs them.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "VANTU_FUZZ needs clang (CC=clang CXX=clang++)")
endif()

file(GLOB fuzz_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/*_fuzz.cpp)
set(fuzz_targets "")
foreach(src ${fuzz_srcs})
  get_filename_component(name ${src} NAME_WE)
  string(REGEX REPLACE "_fuzz$" "" name ${name})
  add_executable(fuzz_${name} ${src})
  target_link_libraries(fuzz_${name} PRIVATE vantu_program vantu_jx100 vantu_machine vantu_host)
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  list(APPEND fuzz_targets fuzz_${name})
endforeach()
add_custom_target(fuzz_all DEPENDS ${fuzz_targets})
