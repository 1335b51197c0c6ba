# The interface's faces, cut at build time from the system's own to the
# characters the interface writes (subset_interface_font.py) and built into the
# library: Noto Sans CJK SC, then for the symbols it lacks DejaVu Sans and Noto
# Sans Math, the order the system falls back through them. Where the build
# machine lacks fontTools or a face, that face is left out and the program draws
# with the system's own as before.
execute_process(COMMAND ${Python3_EXECUTABLE} -c "import fontTools.subset"
                RESULT_VARIABLE SOLVANE_FONTTOOLS_MISSING OUTPUT_QUIET ERROR_QUIET)

set(SOLVANE_FONT_DIR ${CMAKE_CURRENT_BINARY_DIR}/interface_fonts)
set(SOLVANE_FONT_ARGS)
set(SOLVANE_FONT_SOURCES)
set(SOLVANE_FONT_OUTPUTS)
# One face: its file name, the folder it is looked for in, its family, the
# family it is given and the file it is written to.
function(solvane_interface_face source_name folder source_family family out_name)
    find_file(face_path_${out_name} ${source_name} PATHS ${folder} NO_DEFAULT_PATH)
    if(NOT face_path_${out_name})
        message(STATUS "${source_name} missing: the interface draws that face's characters with the system's fonts")
        return()
    endif()
    set(out ${SOLVANE_FONT_DIR}/${out_name})
    set(SOLVANE_FONT_ARGS ${SOLVANE_FONT_ARGS} --face ${face_path_${out_name}} ${source_family} ${family} ${out} PARENT_SCOPE)
    set(SOLVANE_FONT_SOURCES ${SOLVANE_FONT_SOURCES} ${face_path_${out_name}} PARENT_SCOPE)
    set(SOLVANE_FONT_OUTPUTS ${SOLVANE_FONT_OUTPUTS} ${out} PARENT_SCOPE)
endfunction()

if(SOLVANE_FONTTOOLS_MISSING)
    message(STATUS "fontTools missing: the interface draws with the system's fonts")
else()
    set(cjk /usr/share/fonts/opentype/noto)
    set(dejavu /usr/share/fonts/truetype/dejavu)
    set(noto /usr/share/fonts/truetype/noto)
    solvane_interface_face(NotoSansCJK-Regular.ttc ${cjk} "Noto Sans CJK SC" "Solvane Sans SC" SolvaneSansSC-Regular.otf)
    solvane_interface_face(NotoSansCJK-Bold.ttc ${cjk} "Noto Sans CJK SC" "Solvane Sans SC" SolvaneSansSC-Bold.otf)
    solvane_interface_face(DejaVuSans.ttf ${dejavu} "DejaVu Sans" "Solvane Symbols" SolvaneSymbols-Book.ttf)
    solvane_interface_face(DejaVuSans-Bold.ttf ${dejavu} "DejaVu Sans" "Solvane Symbols" SolvaneSymbols-Bold.ttf)
    solvane_interface_face(NotoSansMath-Regular.ttf ${noto} "Noto Sans Math" "Solvane Math" SolvaneMath-Regular.ttf)
endif()

if(SOLVANE_FONT_OUTPUTS)
    set(SOLVANE_FONT_SUBSETTER ${CMAKE_CURRENT_LIST_DIR}/subset_interface_font.py)
    # Every source may hold a literal the interface shows.
    file(GLOB_RECURSE SOLVANE_FONT_TEXT_SOURCES CONFIGURE_DEPENDS
        ${PROJECT_SOURCE_DIR}/app/*.cpp ${PROJECT_SOURCE_DIR}/app/*.h)
    add_custom_command(
        OUTPUT ${SOLVANE_FONT_OUTPUTS}
        COMMAND Python3::Interpreter ${SOLVANE_FONT_SUBSETTER}
            --texts ${SOLVANE_L10N_DATA} --sources ${PROJECT_SOURCE_DIR}/app ${SOLVANE_FONT_ARGS}
        DEPENDS ${SOLVANE_FONT_SUBSETTER} ${SOLVANE_L10N_DATA} ${SOLVANE_FONT_TEXT_SOURCES} ${SOLVANE_FONT_SOURCES}
        COMMENT "Cutting the interface's faces to the characters it writes"
        VERBATIM)
    # Uncompressed, so FreeType reads the faces where the library is mapped.
    qt_add_resources(App solvane_interface_fonts
        PREFIX /fonts
        BASE ${SOLVANE_FONT_DIR}
        FILES ${SOLVANE_FONT_OUTPUTS}
        OPTIONS --no-compress)
endif()
