# Compiler warnings and sanitizers shared by every target of the project.
add_library(solvane_options INTERFACE)
target_compile_options(solvane_options INTERFACE -Wall -Wextra -Wpedantic)
if(SOLVANE_WERROR)
    target_compile_options(solvane_options INTERFACE -Werror)
endif()
if(SOLVANE_SANITIZE)
    # UBSan's checks cost a test file most of its compile time: targets marked
    # SOLVANE_ASAN_ONLY (the tests' own code) compile under ASan alone, and the
    # code they exercise under both.
    # The vptr check is left out: the application's event filters see the web
    # engine's objects, whose type information the check cannot find, and it
    # would stop the program on those sound calls.
    set(with_ubsan "$<NOT:$<BOOL:$<TARGET_PROPERTY:SOLVANE_ASAN_ONLY>>>")
    target_compile_options(solvane_options INTERFACE -fsanitize=address -fno-omit-frame-pointer
        "$<${with_ubsan}:-fsanitize=undefined>" "$<${with_ubsan}:-fno-sanitize=vptr>"
        "$<${with_ubsan}:-fno-sanitize-recover=undefined>")
    target_link_options(solvane_options INTERFACE -fsanitize=address,undefined)
endif()

# solvane_glob_sources(<var> <dir>...): every .cpp/.h below the given folders.
function(solvane_glob_sources out)
    set(result)
    foreach(dir IN LISTS ARGN)
        file(GLOB_RECURSE found CONFIGURE_DEPENDS
            ${dir}/*.cpp ${dir}/*.h)
        list(APPEND result ${found})
    endforeach()
    set(${out} ${result} PARENT_SCOPE)
endfunction()

# moc only re-runs for the files its depfile names, so a newly globbed header with
# Q_OBJECT would be missed. A generated header that lists the sources is scanned by
# moc too; it is rewritten only when the list changes, which re-runs moc.
function(solvane_moc_tracks_source_list target list_header sources)
    string(REPLACE ";" "\n// " listing "${sources}")
    file(CONFIGURE OUTPUT ${list_header} CONTENT "#pragma once\n// ${listing}\n")
endfunction()

# Headers nearly every file of the Qt side includes, compiled once per target.
# With SOLVANE_PCH off every file parses them itself (a check that no file
# leans on them without its own include).
set(SOLVANE_PRECOMPILED_HEADERS
    <QByteArray> <QHash> <QList> <QObject> <QString> <QStringList>
    <algorithm> <chrono> <functional> <memory> <optional> <stdexcept> <string> <vector>
    <nlohmann/json.hpp> <qcoro/qcorotask.h>)

# solvane_precompile(<target> [headers...]): the shared list plus the target's own.
function(solvane_precompile target)
    if(SOLVANE_PCH)
        target_precompile_headers(${target} PRIVATE ${SOLVANE_PRECOMPILED_HEADERS} ${ARGN})
    endif()
endfunction()

# solvane_unity(<target> [batch size]): the target compiles its files in
# batches when SOLVANE_UNITY is on.
function(solvane_unity target)
    set(batch 8)
    if(ARGC GREATER 1)
        set(batch ${ARGV1})
    endif()
    if(SOLVANE_UNITY)
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch})
        # GCC takes a .cpp included into a batch for a header, and then warns
        # about every type of its anonymous namespace held in a coroutine frame.
        target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
    endif()
endfunction()

# solvane_pack_relative_relocs(<target>): the target's relative relocations go
# into a packed table (DT_RELR) where the toolchain and C library support it.
# Every page of the relocation table is read at each start and stays resident;
# packed, libApp's 7,900 relative entries take 3 KB instead of 190 KB.
include(CheckLinkerFlag)
check_linker_flag(CXX "-Wl,-z,pack-relative-relocs" SOLVANE_LINKER_PACKS_RELATIVE_RELOCS)
function(solvane_pack_relative_relocs target)
    if(SOLVANE_LINKER_PACKS_RELATIVE_RELOCS)
        target_link_options(${target} PRIVATE -Wl,-z,pack-relative-relocs)
    endif()
endfunction()

# solvane_startup_order(<target> <list>): in optimised builds each function of
# the target is compiled into a section of its own, and the functions named in
# <list> (one mangled name a line, written by scripts/startup-order.py) are
# placed side by side ahead of the rest of its code. The kernel maps a
# library's code in 64 KB blocks as it first runs: start-up's functions spread
# all through the library would make most of it resident. Names the target
# does not have match no section and change nothing.
option(SOLVANE_STARTUP_ORDER "Place the functions start-up runs side by side (optimised builds)" ON)
function(solvane_startup_order target list)
    if(NOT SOLVANE_STARTUP_ORDER OR CMAKE_BUILD_TYPE STREQUAL "Debug")
        return()
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list})
    file(STRINGS ${list} functions REGEX "^[^#]")
    list(TRANSFORM functions REPLACE "^(.+)$" "    *(.text.\\1)")
    list(JOIN functions "\n" placements)
    # An addition to the linker's own script: the new output section goes just
    # before .text, whose layout is otherwise the linker's.
    set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}_startup_order.ld)
    file(CONFIGURE OUTPUT ${script} @ONLY CONTENT
        "SECTIONS\n{\n  .text.launch_to_idle :\n  {\n@placements@\n  }\n}\nINSERT BEFORE .text;\n")
    target_compile_options(${target} PRIVATE -ffunction-sections)
    target_link_options(${target} PRIVATE "LINKER:-T,${script}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${script})
endfunction()
