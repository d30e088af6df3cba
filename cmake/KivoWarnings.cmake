# Warnings and sanitizers for the project's own targets.
add_library(kivo_options INTERFACE)
target_compile_options(kivo_options INTERFACE -Wall -Wextra)
# Qt keywords such as "slots" clash with ordinary names; Q_SLOTS and friends stay available.
target_compile_definitions(kivo_options INTERFACE QT_NO_KEYWORDS)
find_package(Threads REQUIRED)
target_link_libraries(kivo_options INTERFACE Threads::Threads)
if(KIVO_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "KIVO_FUZZ needs clang (configure with CC=clang-14 CXX=clang++-14)")
  endif()
  if(KIVO_SANITIZE OR KIVO_SANITIZE_THREAD)
    message(FATAL_ERROR "KIVO_FUZZ brings its own sanitizers")
  endif()
  # Our code carries the fuzzer's coverage counters and both sanitizers; the libraries of the
  # system do not.
  target_compile_options(kivo_options INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(kivo_options INTERFACE -fsanitize=address,undefined)
endif()
if(KIVO_SANITIZE AND KIVO_SANITIZE_THREAD)
  message(FATAL_ERROR "KIVO_SANITIZE and KIVO_SANITIZE_THREAD exclude each other")
endif()
if(KIVO_SANITIZE)
  target_compile_options(kivo_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(kivo_options INTERFACE -fsanitize=address,undefined)
endif()
if(KIVO_SANITIZE_THREAD)
  target_compile_options(kivo_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(kivo_options INTERFACE -fsanitize=thread)
endif()
add_library(kivo::options ALIAS kivo_options)
