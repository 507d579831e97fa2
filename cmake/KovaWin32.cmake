# The 32-bit Windows build: the same sources as the Linux build, over the real
# platform. platform/ and ldap/wldap32/ are not built; the platform's system
# libraries and its own wldap32.dll take their place. The C++ runtime is linked
# statically, so the DLLs import only system libraries.
add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
add_link_options(-static -static-libgcc -static-libstdc++)
# The platform's headers expect windows.h first; the shared sources include only
# the headers of the areas they use. Message boxes go through the test hook.
# (Joined forms: CMake would merge two separate "-include" options into one.)
add_compile_options(
  $<$<COMPILE_LANGUAGE:CXX>:-includewindows.h>
  $<$<COMPILE_LANGUAGE:CXX>:-include${PROJECT_SOURCE_DIR}/cmake/win32/message_box_hook.h>)
# GCC 12 reports overlapping copies inside std::string::replace that cannot
# happen (a known false positive of -Wrestrict with inlined string code).
add_compile_options(-Wno-restrict)

# What the code above platform/ calls: registry, kernel, profile, shell, user
# interface, image help, COM and OLE Automation.
add_library(kova_platform INTERFACE)
target_link_libraries(kova_platform INTERFACE
  advapi32 shell32 user32 dbghelp oleaut32 ole32 uuid)
# The project's GUIDs, defined once (DEFINE_GUID only declares them here), the
# message-box hook and the per-user state folder.
add_library(kova_win32 STATIC api/server/win32/guids.cc cmake/win32/message_box_hook.cc
                              cmake/win32/state_folder.cc)
kova_layer_includes(kova_win32 api PRIVATE)
target_include_directories(kova_win32 PRIVATE ${PROJECT_SOURCE_DIR}/include)
target_include_directories(kova_win32 PUBLIC ${PROJECT_SOURCE_DIR}/cmake/win32/include)
target_link_libraries(kova_win32 PUBLIC user32 kernel32 shell32)
target_link_libraries(kova_platform INTERFACE kova_win32)

# The shared libraries' tests are built separately (tests/win32/).
set(KOVA_BUILD_TESTS_ON_WINDOWS ${KOVA_BUILD_TESTS})
set(KOVA_BUILD_TESTS OFF)
add_subdirectory(common)
add_subdirectory(macros)
add_subdirectory(files)
add_subdirectory(ldap)
add_subdirectory(model)
include(api/facade.cmake)
include(api/server/win32/server.cmake)
add_subdirectory(components/zolbin)

if(KOVA_BUILD_TESTS_ON_WINDOWS)
  enable_testing()
  add_subdirectory(tests/win32)
endif()

if(KOVA_BUILD_BENCHMARKS)
  # The profile-read benchmark of the Windows build (bench/win32).
  add_executable(profile_read_bench bench/win32/profile_read_bench.cc)
  target_include_directories(profile_read_bench PRIVATE ${PROJECT_SOURCE_DIR}/include)
  target_link_libraries(profile_read_bench PRIVATE kova_platform kova_options)
  add_dependencies(profile_read_bench kova_server zolbin)
endif()
