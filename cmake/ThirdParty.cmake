# Where the libraries we build on come from. A native build takes Debian's CMake packages; the
# MinGW-w64 cross build (WIN32) cannot: CLI11's and nlohmann-json's packages add /usr/include,
# whose glibc headers break the MinGW ones, and there is no ICU or GoogleTest built for Windows.

if(WIN32)
  # The two header-only libraries, from a folder that holds only their header trees. Each gets a
  # package file there, so every find_package() of them in the tree finds the same target.
  set(PN_HEADER_ONLY_ROOT ${CMAKE_BINARY_DIR}/third_party)
  foreach(entry "CLI11;CLI;CLI11::CLI11" "nlohmann_json;nlohmann;nlohmann_json::nlohmann_json")
    list(GET entry 0 package)
    list(GET entry 1 folder)
    list(GET entry 2 target)
    find_path(PN_${package}_HEADERS ${folder} PATHS /usr/include NO_DEFAULT_PATH
              NO_CMAKE_FIND_ROOT_PATH REQUIRED)
    file(COPY ${PN_${package}_HEADERS}/${folder} DESTINATION ${PN_HEADER_ONLY_ROOT}/include)
    file(WRITE ${PN_HEADER_ONLY_ROOT}/cmake/${package}/${package}Config.cmake
         "if(NOT TARGET ${target})\n"
         "  add_library(${target} INTERFACE IMPORTED)\n"
         "  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES\n"
         "                        ${PN_HEADER_ONLY_ROOT}/include)\n"
         "endif()\n")
    # Debian's packages are version 2.x (CLI11) and 3.x (nlohmann-json); any version asked for
    # here is taken.
    file(WRITE ${PN_HEADER_ONLY_ROOT}/cmake/${package}/${package}ConfigVersion.cmake
         "set(PACKAGE_VERSION_COMPATIBLE TRUE)\n")
    set(${package}_DIR ${PN_HEADER_ONLY_ROOT}/cmake/${package} CACHE PATH "" FORCE)
  endforeach()

  # zlib from libz-mingw-w64-dev, linked statically like everything else.
  set(ZLIB_USE_STATIC_LIBS ON)
else()
  find_package(ICU REQUIRED COMPONENTS uc i18n)
endif()

find_package(CLI11 CONFIG REQUIRED)

if(PN_BUILD_TESTS)
  if(WIN32)
    # GoogleTest and GoogleMock from their sources, built with the cross compiler.
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    # Its own CMake names the targets GTest::gtest, GTest::gmock and so on, as the package does.
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  else()
    find_package(GTest REQUIRED)
  endif()
endif()
