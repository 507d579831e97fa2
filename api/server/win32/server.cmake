# KovaIntr.dll: the in-process server shell around the facade, over the real
# platform. The type library is compiled from KovaIntr.idl by widl and embedded
# as TYPELIB 1; the registry scripts are taken from registry_scripts.cc and
# embedded as REGISTRY 100 and 101; the exports are exactly the four entry
# points (KovaIntr.def).
find_program(KOVA_WIDL NAMES ${KOVA_MINGW_PREFIX}-widl widl REQUIRED)
# stdole2.tlb, which the type library imports IDispatch from.
find_path(KOVA_STDOLE2_DIR stdole2.tlb REQUIRED NO_CMAKE_FIND_ROOT_PATH
          PATHS /usr/lib/i386-linux-gnu/wine/i386-windows /usr/lib/wine/i386-windows)

set(_win32_dir ${CMAKE_CURRENT_LIST_DIR})
set(_gen ${CMAKE_BINARY_DIR}/generated)
file(MAKE_DIRECTORY ${_gen})
add_custom_command(
  OUTPUT ${_gen}/KovaIntr.tlb
  COMMAND ${KOVA_WIDL} -m32 -I ${_win32_dir} -L ${KOVA_STDOLE2_DIR} -t
          -o ${_gen}/KovaIntr.tlb ${_win32_dir}/KovaIntr.idl
  DEPENDS ${_win32_dir}/KovaIntr.idl ${_win32_dir}/automation_base.idl
  COMMENT "Compiling the type library KovaIntrLib")

# One source for the scripts' text on both platforms.
file(READ ${PROJECT_SOURCE_DIR}/api/server/registry_scripts.cc _scripts)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/api/server/registry_scripts.cc)
foreach(_id 100 101)
  string(REGEX MATCH "kScript${_id}\\[\\] = R\"\\(([^)]*\n)\\)\";" _match "${_scripts}")
  if(NOT _match)
    message(FATAL_ERROR "registry script ${_id} not found in registry_scripts.cc")
  endif()
  file(WRITE ${_gen}/KovaIntr${_id}.rgs "${CMAKE_MATCH_1}")
endforeach()

file(CONFIGURE OUTPUT ${_gen}/kova_version.h CONTENT [[
#define KOVA_VERSION_MAJOR @PROJECT_VERSION_MAJOR@
#define KOVA_VERSION_MINOR @PROJECT_VERSION_MINOR@
#define KOVA_VERSION_PATCH @PROJECT_VERSION_PATCH@
#define KOVA_VERSION_TEXT "@PROJECT_VERSION@"
]] @ONLY)

add_library(kova_server SHARED
  ${PROJECT_SOURCE_DIR}/api/server/byref_arguments.cc
  ${PROJECT_SOURCE_DIR}/api/server/class_factory.cc
  ${PROJECT_SOURCE_DIR}/api/server/exports.cc
  ${PROJECT_SOURCE_DIR}/api/server/kova_module.cc
  ${PROJECT_SOURCE_DIR}/api/server/kova_object.cc
  ${_win32_dir}/registrar.cc
  ${_win32_dir}/KovaIntr.rc
  ${_win32_dir}/KovaIntr.def)
set_source_files_properties(${_win32_dir}/KovaIntr.rc PROPERTIES
  OBJECT_DEPENDS "${_gen}/KovaIntr.tlb;${_gen}/KovaIntr100.rgs;${_gen}/KovaIntr101.rgs")
target_include_directories(kova_server PRIVATE ${_gen})
set_target_properties(kova_server PROPERTIES OUTPUT_NAME KovaIntr PREFIX "")
kova_layer_includes(kova_server api PRIVATE)
target_include_directories(kova_server PRIVATE ${PROJECT_SOURCE_DIR}/include)
# stdcall-fixup: the .def names are the undecorated ones.
target_link_options(kova_server PRIVATE -Wl,--enable-stdcall-fixup -s)
target_link_libraries(kova_server PRIVATE kova_api kova_platform kova_options)
