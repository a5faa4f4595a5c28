# Every po/<lang>.po becomes share/locale/<lang>/LC_MESSAGES/amity5.mo, built
# into the build tree's locale/ and installed under the prefix.
file(GLOB _amity_po_files CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.po")
set(_amity_mo_files)
if(_amity_po_files)
    find_program(AMITY_MSGFMT_EXECUTABLE msgfmt)
    if(NOT AMITY_MSGFMT_EXECUTABLE)
        message(FATAL_ERROR "msgfmt (package gettext) is needed to compile the translation catalogues")
    endif()
endif()
foreach(_po ${_amity_po_files})
    get_filename_component(_lang "${_po}" NAME_WE)
    set(_dir "${CMAKE_BINARY_DIR}/locale/${_lang}/LC_MESSAGES")
    set(_mo "${_dir}/amity5.mo")
    add_custom_command(OUTPUT "${_mo}"
        COMMAND ${CMAKE_COMMAND} -E make_directory "${_dir}"
        COMMAND ${AMITY_MSGFMT_EXECUTABLE} --check -o "${_mo}" "${_po}"
        DEPENDS "${_po}"
        COMMENT "Compiling the ${_lang} catalogue"
        VERBATIM)
    list(APPEND _amity_mo_files "${_mo}")
    install(FILES "${_mo}" DESTINATION "${CMAKE_INSTALL_LOCALEDIR}/${_lang}/LC_MESSAGES")
endforeach()
add_custom_target(amity-translations ALL DEPENDS ${_amity_mo_files})
