# Fails when a source file of the product includes a file of a layer above its own, naming the
# file, the line and the include. Each folder may include only these:
#   formats/    formats
#   text/       text
#   workbook/   text, workbook
#   table/      text, workbook, table
#   platform/   platform
#   generator/  formats, text, table, generator
#   program/    formats, text, workbook, table, platform, generator, program
# tests/, fuzz/, bench/ and tools/ may include anything and are not checked.
#
#   cmake -DSOURCE_DIR=<the repository> -P tools/check-layers.cmake
cmake_minimum_required(VERSION 3.25)

if(NOT IS_DIRECTORY "${SOURCE_DIR}")
  message(FATAL_ERROR "SOURCE_DIR is not a folder: '${SOURCE_DIR}'")
endif()

set(layers formats text workbook table platform generator program)
set(below_formats formats)
set(below_text text)
set(below_workbook text workbook)
set(below_table text workbook table)
set(below_platform platform)
set(below_generator formats text table generator)
set(below_program formats text workbook table platform generator program)
# The folders whose files an include can name: the layers and those above them all.
set(project_folders ${layers} tests fuzz bench tools)

set(files 0)
set(includes 0)
set(upward "")
foreach(layer IN LISTS layers)
  file(GLOB_RECURSE sources LIST_DIRECTORIES false RELATIVE "${SOURCE_DIR}"
       "${SOURCE_DIR}/${layer}/*")
  list(FILTER sources INCLUDE REGEX "\\.(c|cc|cpp|h|hh|hpp|inc|ipp)$")
  list(SORT sources)
  foreach(source IN LISTS sources)
    math(EXPR files "${files} + 1")
    cmake_path(GET source PARENT_PATH folder)
    # One list element per line: the characters that a list gives a meaning (; [ ] and backslash)
    # go first, as no include names them.
    file(READ "${SOURCE_DIR}/${source}" text)
    string(REGEX REPLACE "[][;\\]" "_" text "${text}")
    string(REPLACE "\n" ";" lines "${text}")
    set(line_no 0)
    foreach(line IN LISTS lines)
      math(EXPR line_no "${line_no} + 1")
      if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*([\"<])([^\">]*)[\">]")
        continue()
      endif()
      set(quoted "${CMAKE_MATCH_1}")
      set(included "${CMAKE_MATCH_2}")
      set(closing "\"")
      if(quoted STREQUAL "<")
        set(closing ">")
      endif()
      # A quoted name is looked up beside the including file first, then from the repository.
      set(target "${included}")
      if(quoted STREQUAL "\"" AND EXISTS "${SOURCE_DIR}/${folder}/${included}")
        cmake_path(APPEND folder "${included}" OUTPUT_VARIABLE target)
        cmake_path(NORMAL_PATH target)
      endif()
      if(NOT target MATCHES "^([^/]+)/")
        continue()  # a system header
      endif()
      set(included_layer "${CMAKE_MATCH_1}")
      if(quoted STREQUAL "<" AND NOT included_layer IN_LIST project_folders)
        continue()  # a system header in a folder of its own
      endif()
      math(EXPR includes "${includes} + 1")
      if(NOT included_layer IN_LIST below_${layer})
        list(JOIN below_${layer} ", " allowed)
        string(APPEND upward
               "\n  ${source}:${line_no}: #include ${quoted}${included}${closing}: ${layer}/ may include "
               "only ${allowed}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(files EQUAL 0)
  message(FATAL_ERROR "no sources found under ${SOURCE_DIR}")
endif()
if(NOT upward STREQUAL "")
  message(FATAL_ERROR "includes that run upward:${upward}")
endif()
message(STATUS "${includes} includes of the project's files in ${files} files run downward")
