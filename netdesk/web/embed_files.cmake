# Turns files into one C++ source: each file's bytes as an array, and a table
# that names it by the address it is served at and its media type.
#   cmake -DOUTPUT=assets_data.cpp -DENTRIES="url|kind|file!..." -P embed_files.cmake
# kind: js, css, png or txt.
cmake_minimum_required(VERSION 3.25)

set(arrays "")
set(table "")
set(index 0)
string(REPLACE "!" ";" entries "${ENTRIES}")
foreach(entry IN LISTS entries)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 url)
  list(GET parts 1 kind)
  if(kind STREQUAL "js")
    set(type "text/javascript; charset=utf-8")
  elseif(kind STREQUAL "css")
    set(type "text/css; charset=utf-8")
  elseif(kind STREQUAL "png")
    set(type "image/png")
  else()
    set(type "text/plain; charset=utf-8")
  endif()
  list(GET parts 2 file)
  file(READ "${file}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  # Sixteen bytes a line keeps the source readable and the regex cheap.
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x..,){16})" "\\1\n" bytes "${bytes}")
  string(APPEND arrays "alignas(8) const unsigned char data_${index}[] = {\n${bytes}0};\n")
  string(APPEND table "    {\"${url}\", \"${type}\", {reinterpret_cast<const char*>(data_${index}), ${size}}},\n")
  math(EXPR index "${index} + 1")
endforeach()

set(source "// Made by embed_files.cmake at build time; not edited by hand.\n#include \"netdesk/web/assets.hpp\"\n\nnamespace netdesk::web {\nnamespace {\n${arrays}}  // namespace\n\nstd::span<const Asset> assets() {\n  static const Asset all[] = {\n${table}  };\n  return all;\n}\n\n}  // namespace netdesk::web\n")

# Written only when it changed, so that a rebuild does not recompile it.
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
  if(old STREQUAL source)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${source}")
