# The layers of the system and what each may include. Included by the build and
# by the include scan (cmake/check_layer_includes.cmake), so that both read the
# same graph.
#
#   platform <- common <- macros, files <- ldap <- model <- api <- tools, components
#
# A layer sees its own folder and the folders of the layers below it, and
# nothing else: the build gives each layer an include root (a folder of links
# under the build folder) instead of the project root, so that an upward
# include does not compile. platform/ is below every layer; its public headers
# come through the kova_platform target under their Windows names.
set(KOVA_LAYERS common macros files ldap model api tools components)
set(KOVA_LAYER_BELOW_common "")
set(KOVA_LAYER_BELOW_macros common)
set(KOVA_LAYER_BELOW_files common)
set(KOVA_LAYER_BELOW_ldap macros files)
set(KOVA_LAYER_BELOW_model ldap)
set(KOVA_LAYER_BELOW_api model)
set(KOVA_LAYER_BELOW_tools api)
set(KOVA_LAYER_BELOW_components api)
# The LDAP client stand-in sits beside platform/, below every layer.
set(KOVA_LAYER_FOLDER_wldap32 ldap/wldap32)
set(KOVA_LAYER_BELOW_wldap32 "")
# Shared test helpers: seen by the tests and test doubles of every layer.
set(KOVA_TEST_HELPERS tests)
# Folders above platform/ whose programs link the platform's internal units
# (kova_platform_internal) and so may include their headers.
set(KOVA_PLATFORM_INTERNAL_USERS tools/kovareg)

# kova_layer_folders(<layer> <out-var>): the layer's folder and those of every
# layer below it.
function(kova_layer_folders layer out)
  set(layers "")
  set(pending ${layer})
  while(pending)
    list(POP_FRONT pending current)
    if(current IN_LIST layers)
      continue()
    endif()
    list(APPEND layers ${current})
    list(APPEND pending ${KOVA_LAYER_BELOW_${current}})
  endwhile()
  set(folders "")
  foreach(current IN LISTS layers)
    if(DEFINED KOVA_LAYER_FOLDER_${current})
      list(APPEND folders ${KOVA_LAYER_FOLDER_${current}})
    else()
      list(APPEND folders ${current})
    endif()
  endforeach()
  set(${out} ${folders} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  return()
endif()

set(KOVA_INCLUDE_ROOTS ${CMAKE_BINARY_DIR}/include-roots)

# kova_include_root(<name> <out-var> <folder>...): a folder under the build
# folder that holds one link per source folder (a nested one such as
# ldap/wldap32 keeps its path), so that `#include "<folder>/x.h"` finds exactly
# those folders. Links that are no longer listed are removed.
function(kova_include_root name out)
  set(root ${KOVA_INCLUDE_ROOTS}/${name})
  set(wanted "")
  foreach(folder IN LISTS ARGN)
    set(link ${root}/${folder})
    list(APPEND wanted ${link})
    if(IS_SYMLINK ${link})
      file(READ_SYMLINK ${link} target)
      if(target STREQUAL "${PROJECT_SOURCE_DIR}/${folder}")
        continue()
      endif()
      file(REMOVE ${link})
    endif()
    get_filename_component(parent ${link} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${link} SYMBOLIC)
  endforeach()
  file(GLOB_RECURSE present LIST_DIRECTORIES true ${root}/*)
  foreach(entry IN LISTS present)
    if(IS_SYMLINK ${entry} AND NOT entry IN_LIST wanted)
      file(REMOVE ${entry})
    endif()
  endforeach()
  set(${out} ${root} PARENT_SCOPE)
endfunction()

# kova_layer_includes(<target> <layer> [PRIVATE] [TESTS]): gives `target` the
# include root of `layer` (PUBLIC for a layer's library, PRIVATE with PRIVATE);
# TESTS adds the shared test helpers.
function(kova_layer_includes target layer)
  cmake_parse_arguments(ARG "PRIVATE;TESTS" "" "" ${ARGN})
  kova_layer_folders(${layer} folders)
  set(name ${layer})
  if(ARG_TESTS)
    list(APPEND folders ${KOVA_TEST_HELPERS})
    set(name ${layer}-tests)
  endif()
  kova_include_root(${name} root ${folders})
  set(scope PUBLIC)
  if(ARG_PRIVATE)
    set(scope PRIVATE)
  endif()
  target_include_directories(${target} ${scope} $<BUILD_INTERFACE:${root}>)
endfunction()
