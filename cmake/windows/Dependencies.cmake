# The libraries of the Windows cross build. Debian packages them for Linux only (its CMake
# packages of Boost and nlohmann-json name Linux files), so this build makes its own:
# imported targets for the header-only parts, Boost.URL compiled from its single-source
# form, GoogleTest from Debian's sources and OpenSSL from Debian's source package. The
# project's find_package() calls find these through CMake's package redirect folder.
include(CMakePackageConfigHelpers)

set(QV_HOST_INCLUDE_DIR /usr/include CACHE PATH "Host folder whose boost/ and nlohmann/ headers the Windows build uses")
set(qv_deps_dir ${CMAKE_BINARY_DIR}/deps)

# qv_redirect_package(<name> <version> [<config file lines>…])
function(qv_redirect_package name version)
  string(TOLOWER ${name} lower)
  string(JOIN "\n" content ${ARGN})
  file(WRITE ${CMAKE_FIND_PACKAGE_REDIRECTS_DIR}/${lower}-config.cmake "${content}\n")
  write_basic_package_version_file(${CMAKE_FIND_PACKAGE_REDIRECTS_DIR}/${lower}-config-version.cmake
    VERSION ${version} COMPATIBILITY AnyNewerVersion)
endfunction()

# Header-only libraries: only boost/ and nlohmann/ of the host's headers are put on the
# include path, as the rest of /usr/include is glibc's.
file(MAKE_DIRECTORY ${qv_deps_dir}/include)
foreach(name boost nlohmann)
  if(NOT IS_DIRECTORY ${QV_HOST_INCLUDE_DIR}/${name})
    message(FATAL_ERROR "${QV_HOST_INCLUDE_DIR}/${name} is missing (scripts/setup installs it)")
  endif()
  file(CREATE_LINK ${QV_HOST_INCLUDE_DIR}/${name} ${qv_deps_dir}/include/${name} SYMBOLIC)
endforeach()

file(STRINGS ${QV_HOST_INCLUDE_DIR}/nlohmann/detail/abi_macros.hpp nlohmann_lines
     REGEX "^#define NLOHMANN_JSON_VERSION_(MAJOR|MINOR|PATCH) +[0-9]+")
string(REGEX REPLACE "[^;]* ([0-9]+)[^;]*" "\\1" nlohmann_version "${nlohmann_lines}")
string(REPLACE ";" "." nlohmann_version "${nlohmann_version}")
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${qv_deps_dir}/include)
qv_redirect_package(nlohmann_json ${nlohmann_version})

file(STRINGS ${QV_HOST_INCLUDE_DIR}/boost/version.hpp boost_line REGEX "^#define BOOST_VERSION +[0-9]+")
string(REGEX REPLACE ".* ([0-9]+).*" "\\1" boost_number "${boost_line}")
math(EXPR boost_major "${boost_number} / 100000")
math(EXPR boost_minor "${boost_number} / 100 % 1000")
math(EXPR boost_patch "${boost_number} % 100")
add_library(Boost::headers INTERFACE IMPORTED)
# Asio's Windows back end needs Winsock.
set_target_properties(Boost::headers PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${qv_deps_dir}/include
  INTERFACE_LINK_LIBRARIES "ws2_32;mswsock")
# Built only when a target links it.
add_library(qv_boost_url STATIC EXCLUDE_FROM_ALL ${CMAKE_CURRENT_LIST_DIR}/boost_url.cpp)
target_link_libraries(qv_boost_url PUBLIC Boost::headers)
add_library(Boost::url ALIAS qv_boost_url)
qv_redirect_package(Boost ${boost_major}.${boost_minor}.${boost_patch}
  [[foreach(component IN LISTS Boost_FIND_COMPONENTS)]]
  [[  if(NOT component MATCHES "^(headers|url)$" AND Boost_FIND_REQUIRED_${component})]]
  [[    set(Boost_FOUND FALSE)]]
  [[    set(Boost_NOT_FOUND_MESSAGE "the Windows build has Boost's headers and Boost.URL only, not ${component}")]]
  [[  endif()]]
  [[endforeach()]])

# GoogleTest and GoogleMock, whose build defines the GTest:: names itself.
block(SCOPE_FOR VARIABLES)
  set(CMAKE_POLICY_DEFAULT_CMP0077 NEW)
  set(INSTALL_GTEST OFF)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
endblock()
qv_redirect_package(GTest 1.12)

# OpenSSL: built once per build folder (a few minutes), then reused.
set(qv_openssl_dir ${CMAKE_BINARY_DIR}/openssl)
if(NOT EXISTS ${qv_openssl_dir}/install/.complete)
  execute_process(COMMAND ${CMAKE_CURRENT_LIST_DIR}/build-openssl ${qv_openssl_dir} RESULT_VARIABLE openssl_result)
  if(NOT openssl_result EQUAL 0)
    message(FATAL_ERROR "OpenSSL for Windows could not be built")
  endif()
endif()
file(STRINGS ${qv_openssl_dir}/install/include/openssl/opensslv.h openssl_line REGEX "^# *define OPENSSL_VERSION_STR ")
string(REGEX REPLACE ".*\"([0-9.]+)\".*" "\\1" openssl_version "${openssl_line}")
add_library(OpenSSL::Crypto STATIC IMPORTED)
set_target_properties(OpenSSL::Crypto PROPERTIES
  IMPORTED_LOCATION ${qv_openssl_dir}/install/lib/libcrypto.a
  INTERFACE_INCLUDE_DIRECTORIES ${qv_openssl_dir}/install/include
  INTERFACE_LINK_LIBRARIES "ws2_32;mswsock;crypt32;gdi32;user32;advapi32;bcrypt")
add_library(OpenSSL::SSL STATIC IMPORTED)
set_target_properties(OpenSSL::SSL PROPERTIES
  IMPORTED_LOCATION ${qv_openssl_dir}/install/lib/libssl.a
  INTERFACE_INCLUDE_DIRECTORIES ${qv_openssl_dir}/install/include
  INTERFACE_LINK_LIBRARIES OpenSSL::Crypto)
qv_redirect_package(OpenSSL ${openssl_version}
  "set(OPENSSL_FOUND TRUE)"
  "set(OPENSSL_VERSION ${openssl_version})"
  "set(OPENSSL_INCLUDE_DIR ${qv_openssl_dir}/install/include)")

# Brotli (the embedded page's decoder): built once per build folder from Debian's source
# package, then reused.
set(qv_brotli_dir ${CMAKE_BINARY_DIR}/brotli)
if(NOT EXISTS ${qv_brotli_dir}/install/.complete)
  execute_process(COMMAND ${CMAKE_CURRENT_LIST_DIR}/build-brotli ${qv_brotli_dir} ${CMAKE_TOOLCHAIN_FILE}
                  RESULT_VARIABLE brotli_result)
  if(NOT brotli_result EQUAL 0)
    message(FATAL_ERROR "brotli for Windows could not be built")
  endif()
endif()
foreach(part common dec enc)
  add_library(Brotli::${part} STATIC IMPORTED)
  set_target_properties(Brotli::${part} PROPERTIES
    IMPORTED_LOCATION ${qv_brotli_dir}/install/lib/libbrotli${part}.a
    INTERFACE_INCLUDE_DIRECTORIES ${qv_brotli_dir}/install/include)
endforeach()
set_target_properties(Brotli::dec Brotli::enc PROPERTIES INTERFACE_LINK_LIBRARIES Brotli::common)

# The WebView2 SDK, restored from NuGet by scripts/setup into the build folder: its header
# and its x64 loader DLL. The pinned version is the one the project file names.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/webview2/webview2-sdk.csproj webview2_line
     REGEX "Include=\"Microsoft.Web.WebView2\"")
string(REGEX REPLACE ".*Version=\"([^\"]+)\".*" "\\1" QV_WEBVIEW2_VERSION "${webview2_line}")
set(QV_WEBVIEW2_SDK_DIR ${CMAKE_BINARY_DIR}/nuget/microsoft.web.webview2/${QV_WEBVIEW2_VERSION} CACHE PATH
    "The restored Microsoft.Web.WebView2 package (its build/native folder holds the header and the loader)")
option(QV_REQUIRE_WEBVIEW2 "Fail when the WebView2 SDK is missing instead of leaving the Windows program out" OFF)
