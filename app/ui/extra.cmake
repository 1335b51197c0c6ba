# The interface's CJK faces, cut at build time from the system's Noto Sans CJK SC
# to the characters the interface writes (subset_interface_font.py), and built
# into the library. Where the build machine lacks fontTools or the faces, the
# program draws with the system's own faces as before.
find_file(SOLVANE_CJK_REGULAR_FACE NotoSansCJK-Regular.ttc PATHS /usr/share/fonts/opentype/noto NO_DEFAULT_PATH)
find_file(SOLVANE_CJK_BOLD_FACE NotoSansCJK-Bold.ttc PATHS /usr/share/fonts/opentype/noto NO_DEFAULT_PATH)
execute_process(COMMAND ${Python3_EXECUTABLE} -c "import fontTools.subset"
                RESULT_VARIABLE SOLVANE_FONTTOOLS_MISSING OUTPUT_QUIET ERROR_QUIET)

if(SOLVANE_CJK_REGULAR_FACE AND SOLVANE_CJK_BOLD_FACE AND NOT SOLVANE_FONTTOOLS_MISSING)
    set(SOLVANE_FONT_SUBSETTER ${CMAKE_CURRENT_LIST_DIR}/subset_interface_font.py)
    set(SOLVANE_FONT_DIR ${CMAKE_CURRENT_BINARY_DIR}/interface_fonts)
    set(SOLVANE_FONT_OUTPUTS ${SOLVANE_FONT_DIR}/SolvaneSansSC-Regular.otf ${SOLVANE_FONT_DIR}/SolvaneSansSC-Bold.otf)
    # Every source may hold a literal the interface shows.
    file(GLOB_RECURSE SOLVANE_FONT_TEXT_SOURCES CONFIGURE_DEPENDS
        ${PROJECT_SOURCE_DIR}/app/*.cpp ${PROJECT_SOURCE_DIR}/app/*.h)
    add_custom_command(
        OUTPUT ${SOLVANE_FONT_OUTPUTS}
        COMMAND Python3::Interpreter ${SOLVANE_FONT_SUBSETTER}
            ${SOLVANE_L10N_DATA} ${PROJECT_SOURCE_DIR}/app "Noto Sans CJK SC" "Solvane Sans SC"
            ${SOLVANE_CJK_REGULAR_FACE} ${SOLVANE_FONT_DIR}/SolvaneSansSC-Regular.otf
            ${SOLVANE_CJK_BOLD_FACE} ${SOLVANE_FONT_DIR}/SolvaneSansSC-Bold.otf
        DEPENDS ${SOLVANE_FONT_SUBSETTER} ${SOLVANE_L10N_DATA} ${SOLVANE_FONT_TEXT_SOURCES}
        COMMENT "Cutting the interface's CJK faces to the characters it writes"
        VERBATIM)
    # Uncompressed, so FreeType reads the faces where the library is mapped.
    qt_add_resources(App solvane_interface_fonts
        PREFIX /fonts
        BASE ${SOLVANE_FONT_DIR}
        FILES ${SOLVANE_FONT_OUTPUTS}
        OPTIONS --no-compress)
    set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/interface_fonts.cpp PROPERTIES COMPILE_DEFINITIONS SOLVANE_INTERFACE_CJK_FACES)
else()
    message(STATUS "fontTools or Noto Sans CJK missing: the interface draws with the system's CJK faces")
endif()
