# netdesk's libraries for the Windows cross build. Debian ships none of them
# built for mingw-w64, so they are made here from what Debian does ship:
# - SQLite, compiled from the single file made out of Debian's source package
#   (tools/fetch-debian-sources, at the version of the Linux build's
#   libsqlite3-dev), linked in statically;
# - cpp-httplib, the whole header from its source package (the -dev package
#   holds only the declarations of its shared library), over winsock;
# - nlohmann-json, CLI11 and Eigen, header only, from the host's -dev packages
#   through folders that hold nothing else (so no host header of the C library
#   comes onto the cross compiler's path).
# The same targets as find_package gives on Linux, so the rest of the build
# does not tell the two apart.
set(TALVO_DEBIAN_SOURCES ${PROJECT_BINARY_DIR}/debian-sources CACHE PATH
    "Where tools/fetch-debian-sources puts the libraries compiled for Windows")
execute_process(COMMAND ${PROJECT_SOURCE_DIR}/tools/fetch-debian-sources ${TALVO_DEBIAN_SOURCES}
                RESULT_VARIABLE fetched)
if(NOT fetched EQUAL 0 OR NOT EXISTS ${TALVO_DEBIAN_SOURCES}/sqlite3/sqlite3.c)
  message(FATAL_ERROR "netdesk for Windows: SQLite's and cpp-httplib's sources were not fetched (tools/fetch-debian-sources)")
endif()

enable_language(C)
add_library(talvo_sqlite3 STATIC ${TALVO_DEBIAN_SOURCES}/sqlite3/sqlite3.c)
target_include_directories(talvo_sqlite3 SYSTEM PUBLIC ${TALVO_DEBIAN_SOURCES}/sqlite3)
# Debian's build options where they change what a program sees; no loadable
# extensions (nothing here loads one).
target_compile_definitions(talvo_sqlite3 PRIVATE
  SQLITE_THREADSAFE=1 SQLITE_SECURE_DELETE SQLITE_ENABLE_COLUMN_METADATA SQLITE_ENABLE_FTS3
  SQLITE_ENABLE_FTS3_PARENTHESIS SQLITE_ENABLE_RTREE=1 SQLITE_ENABLE_JSON1 SQLITE_LIKE_DOESNT_MATCH_BLOBS
  SQLITE_USE_URI=1 SQLITE_MAX_SCHEMA_RETRY=25 SQLITE_MAX_VARIABLE_NUMBER=250000 SQLITE_OMIT_LOAD_EXTENSION
  SQLITE_DEFAULT_MEMSTATUS=0 SQLITE_WIN64=1)
set_target_properties(talvo_sqlite3 PROPERTIES C_VISIBILITY_PRESET hidden)
add_library(SQLite::SQLite3 ALIAS talvo_sqlite3)

add_library(talvo_httplib INTERFACE)
target_include_directories(talvo_httplib SYSTEM INTERFACE ${TALVO_DEBIAN_SOURCES}/cpp-httplib)
# Windows 10's socket interface (poll through WSAPoll); the -dev package's
# build on Linux makes the same choice.
target_compile_definitions(talvo_httplib INTERFACE _WIN32_WINNT=0x0A00 CPPHTTPLIB_USE_POLL)
target_link_libraries(talvo_httplib INTERFACE ws2_32)
add_library(PkgConfig::HTTPLIB ALIAS talvo_httplib)

# talvo_host_headers(TARGET NAME...): an interface target over the host's
# /usr/include/NAME folders.
function(talvo_host_headers target)
  set(folder ${PROJECT_BINARY_DIR}/host-headers/${target})
  file(MAKE_DIRECTORY ${folder})
  foreach(name IN LISTS ARGN)
    if(NOT EXISTS /usr/include/${name})
      message(FATAL_ERROR "netdesk for Windows: /usr/include/${name} is missing (run tools/setup-deps)")
    endif()
    if(NOT EXISTS ${folder}/${name})
      file(CREATE_LINK /usr/include/${name} ${folder}/${name} SYMBOLIC)
    endif()
  endforeach()
  add_library(${target} INTERFACE)
  target_include_directories(${target} SYSTEM INTERFACE ${folder})
endfunction()

talvo_host_headers(talvo_json nlohmann)
add_library(nlohmann_json::nlohmann_json ALIAS talvo_json)
talvo_host_headers(talvo_cli11 CLI)
add_library(CLI11::CLI11 ALIAS talvo_cli11)
add_library(talvo_eigen INTERFACE)
target_include_directories(talvo_eigen SYSTEM INTERFACE /usr/include/eigen3)
add_library(Eigen3::Eigen ALIAS talvo_eigen)
