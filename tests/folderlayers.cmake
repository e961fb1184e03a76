# The test folder_layers: each folder's library sees, by its include
# directories, its own folder and the folders below it, and no other.
# For each folder (build/layers/<folder>/layer.cmake, written by
# CMakeLists.txt) one source asks the compiler, with that library's include
# directories, whether each header of every folder can be included, and
# stops with the name of each one seen that should not be, or not seen that
# should be.
#   cmake -DCXX=<compiler> -DSOURCE_DIR=<source> -DLAYERS=<build>/layers -P folderlayers.cmake
cmake_minimum_required(VERSION 3.21)

file(GLOB layer_files ${LAYERS}/*/layer.cmake)
if(NOT layer_files)
  message(FATAL_ERROR "no folder libraries in ${LAYERS}")
endif()
set(all_folders)
foreach(layer_file ${layer_files})
  get_filename_component(layer_dir ${layer_file} DIRECTORY)
  get_filename_component(folder ${layer_dir} NAME)
  list(APPEND all_folders ${folder})
endforeach()

set(failed FALSE)
foreach(layer_file ${layer_files})
  get_filename_component(layer_dir ${layer_file} DIRECTORY)
  get_filename_component(folder ${layer_dir} NAME)
  # Sets include_dirs (the library's INCLUDE_DIRECTORIES) and seen (the
  # folder and those below it).
  include(${layer_file})
  list(FILTER seen EXCLUDE REGEX "^$")
  list(JOIN seen ", " seen_text)
  set(probe_text "")
  set(headers_asked 0)
  foreach(other ${all_folders})
    if(other IN_LIST seen)
      set(expected 1)
    else()
      set(expected 0)
    endif()
    file(GLOB headers RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${other}/*.h)
    foreach(header ${headers})
      string(APPEND probe_text
        "#if __has_include(\"${header}\") != ${expected}\n"
        "#error \"${folder}/: ${header} seen: should be ${expected}\"\n"
        "#endif\n")
      math(EXPR headers_asked "${headers_asked} + 1")
    endforeach()
  endforeach()
  # The probe lies in a folder of its own, where a quoted include finds nothing.
  set(probe_dir ${layer_dir}/probe)
  file(MAKE_DIRECTORY ${probe_dir})
  file(WRITE ${probe_dir}/probe.cpp "${probe_text}")
  set(include_args)
  foreach(dir ${include_dirs})
    list(APPEND include_args -I${dir})
  endforeach()
  execute_process(COMMAND ${CXX} -std=c++17 -fsyntax-only ${include_args} ${probe_dir}/probe.cpp
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(SEND_ERROR "${folder}/ sees the wrong folders:\n${output}")
    set(failed TRUE)
  else()
    message(STATUS "${folder}/ sees ${seen_text}: ${headers_asked} headers asked")
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "a folder's library sees a folder above it, or misses one below it")
endif()
