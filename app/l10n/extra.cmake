# The translation interface and its sixteen tables are generated from the one data
# file l10n/strings.json at build time, into the build tree.
# Debian's interpreter, the one scripts/install-deps.sh installs, rather than
# whatever wrapper comes first on PATH.
if(EXISTS /usr/bin/python3 AND NOT DEFINED Python3_EXECUTABLE)
    set(Python3_EXECUTABLE /usr/bin/python3 CACHE FILEPATH "Python 3 interpreter")
endif()
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(SOLVANE_L10N_DATA ${PROJECT_SOURCE_DIR}/l10n/strings.json)
set(SOLVANE_L10N_GENERATOR ${CMAKE_CURRENT_LIST_DIR}/generate_app_localizations.py)
set(SOLVANE_L10N_INCLUDE_DIR ${CMAKE_CURRENT_BINARY_DIR}/generated)
set(SOLVANE_L10N_OUTPUTS
    ${SOLVANE_L10N_INCLUDE_DIR}/l10n/app_localizations.h
    ${SOLVANE_L10N_INCLUDE_DIR}/l10n/app_localizations_tables.cpp)

add_custom_command(
    OUTPUT ${SOLVANE_L10N_OUTPUTS}
    COMMAND Python3::Interpreter ${SOLVANE_L10N_GENERATOR} ${SOLVANE_L10N_DATA} ${SOLVANE_L10N_INCLUDE_DIR}/l10n
    DEPENDS ${SOLVANE_L10N_DATA} ${SOLVANE_L10N_GENERATOR}
    COMMENT "Generating the translation tables from l10n/strings.json"
    VERBATIM)
# The tables are large enough to be a translation unit of their own.
set_source_files_properties(${SOLVANE_L10N_OUTPUTS} PROPERTIES GENERATED TRUE SKIP_AUTOGEN TRUE SKIP_UNITY_BUILD_INCLUSION TRUE)

target_sources(App PRIVATE ${SOLVANE_L10N_OUTPUTS})
target_include_directories(App PUBLIC ${SOLVANE_L10N_INCLUDE_DIR})
