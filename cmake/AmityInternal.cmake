# Helpers used only inside the Amity tree.
include_guard(GLOBAL)

set(AMITY_INCLUDE_BUILD_DIR "${CMAKE_BINARY_DIR}/include")

# amity_library_include_dir(<library> <out-var>)
# Each library's public headers live in a folder of their own, include/Amity<Name>/amity/,
# in the build tree as after installation: a target sees <amity/NAME.h> only for the
# libraries it links. Sets <out-var> to the folder's name (AmityBackend for amitybackend,
# Amity6Backend in a Qt 6 build).
function(amity_library_include_dir library out)
    string(REGEX REPLACE "^amity" "" name "${library}")
    string(SUBSTRING "${name}" 0 1 first)
    string(SUBSTRING "${name}" 1 -1 rest)
    string(TOUPPER "${first}" first)
    set(${out} "${AMITY_PACKAGE_NAME}${first}${rest}" PARENT_SCOPE)
endfunction()

# amity_library_output_name(<library> <out-var>)
# The installed name of a library of the tree: amitycore in a Qt 5 build,
# amity6core in a Qt 6 build.
function(amity_library_output_name library out)
    string(REGEX REPLACE "^amity" "${AMITY_NAME}" name "${library}")
    set(${out} "${name}" PARENT_SCOPE)
endfunction()

# amity_add_library(<target> EXPORT_NAME <Name> [SOURCES <...>] [PKGCONFIG_REQUIRES <...>])
# A shared library with hidden symbols, an export header <amity/<target>_export.h>,
# an install rule, a pkg-config file and the in-tree alias Amity::<Name>.
# PKGCONFIG_REQUIRES names Qt modules as QtCore and libraries of the tree by
# target name; the file gets the names of the Qt and the Amity build at hand.
function(amity_add_library target)
    cmake_parse_arguments(ARG "" "EXPORT_NAME" "SOURCES;PKGCONFIG_REQUIRES" ${ARGN})
    amity_library_include_dir(${target} incname)
    amity_library_output_name(${target} output)
    set(incdir "${AMITY_INCLUDE_BUILD_DIR}/${incname}")
    add_library(${target} SHARED ${ARG_SOURCES})
    add_library(Amity::${ARG_EXPORT_NAME} ALIAS ${target})
    generate_export_header(${target}
        BASE_NAME ${target}
        EXPORT_FILE_NAME "${incdir}/amity/${target}_export.h")
    set_target_properties(${target} PROPERTIES
        EXPORT_NAME ${ARG_EXPORT_NAME}
        OUTPUT_NAME ${output}
        VERSION ${PROJECT_VERSION}
        SOVERSION ${PROJECT_VERSION_MAJOR}
        # The Amity libraries find each other beside themselves, wherever the prefix is.
        INSTALL_RPATH "$ORIGIN")
    target_include_directories(${target} PUBLIC
        "$<BUILD_INTERFACE:${incdir}>"
        "$<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/${incname}>")
    install(TARGETS ${target} EXPORT AmityTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES "${incdir}/amity/${target}_export.h"
        DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/${incname}/amity")

    set(requires)
    foreach(requirement ${ARG_PKGCONFIG_REQUIRES})
        if(requirement MATCHES "^Qt([A-Za-z]+)$")
            list(APPEND requires "Qt${AMITY_QT_MAJOR_VERSION}${CMAKE_MATCH_1}")
        else()
            amity_library_output_name(${requirement} name)
            list(APPEND requires "${name}")
        endif()
    endforeach()
    string(REPLACE ";" " " requires "${requires}")
    # The prefix is found from where the .pc file lies, so an installed tree can move.
    file(RELATIVE_PATH pc_to_prefix "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
    string(REGEX REPLACE "/$" "" pc_to_prefix "${pc_to_prefix}")
    file(GENERATE OUTPUT "${CMAKE_BINARY_DIR}/pkgconfig/${output}.pc" CONTENT
"prefix=\${pcfiledir}/${pc_to_prefix}
libdir=\${prefix}/${CMAKE_INSTALL_LIBDIR}
includedir=\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}

Name: ${output}
Description: Amity person aggregation library (${ARG_EXPORT_NAME}, Qt ${AMITY_QT_MAJOR_VERSION})
Version: ${PROJECT_VERSION}
Requires: ${requires}
Libs: -L\${libdir} -l${output}
Cflags: -I\${includedir}/${incname}
")
    install(FILES "${CMAKE_BINARY_DIR}/pkgconfig/${output}.pc"
        DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
endfunction()

# amity_add_library_part(<target> LIBRARY <library> SOURCES <...>)
# A named piece of <library>: an object library whose objects the library links in
# (target_link_libraries(<library> PRIVATE <target>) in the library's own CMakeLists,
# so that one file lists everything a library is made of). The part compiles as
# the library's own code: it exports the library's symbols and sees its public headers.
# It links what it uses itself.
function(amity_add_library_part target)
    cmake_parse_arguments(ARG "" "LIBRARY" "SOURCES" ${ARGN})
    if(NOT ARG_LIBRARY)
        message(FATAL_ERROR "amity_add_library_part(${target}): LIBRARY is required")
    endif()
    amity_library_include_dir(${ARG_LIBRARY} incname)
    add_library(${target} OBJECT ${ARG_SOURCES})
    set_target_properties(${target} PROPERTIES AMITY_LIBRARY ${ARG_LIBRARY})
    target_compile_definitions(${target} PRIVATE ${ARG_LIBRARY}_EXPORTS)
    target_include_directories(${target} PRIVATE "${AMITY_INCLUDE_BUILD_DIR}/${incname}")
endfunction()

# amity_public_headers(<target> <headers...>)
# Public headers of a library, or of a part of one, are included as <amity/NAME.h>,
# in the tree as after installation: a forwarding header in the library's build
# include folder points at the source, and the header installs into the library's
# own include folder.
function(amity_public_headers target)
    get_target_property(library ${target} AMITY_LIBRARY)
    if(NOT library)
        set(library ${target})
    endif()
    amity_library_include_dir(${library} incname)
    foreach(header ${ARGN})
        get_filename_component(abs "${header}" ABSOLUTE)
        get_filename_component(name "${header}" NAME)
        set(forward "${AMITY_INCLUDE_BUILD_DIR}/${incname}/amity/${name}")
        set(content "#include \"${abs}\"\n")
        if(EXISTS "${forward}")
            file(READ "${forward}" old)
        else()
            set(old "")
        endif()
        if(NOT old STREQUAL content)
            file(WRITE "${forward}" "${content}")
        endif()
        target_sources(${target} PRIVATE "${abs}")
        install(FILES "${abs}" DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/${incname}/amity")
    endforeach()
endfunction()

# amity_private_headers(<target> <folders...>)
# An interface target, <target>, that gives the library's own code and its tests the
# library's non-installed headers (name_p.h and the like) by plain name, so that
# nothing reaches into the source tree by relative path.
function(amity_private_headers target)
    add_library(${target} INTERFACE)
    foreach(dir ${ARGN})
        get_filename_component(abs "${dir}" ABSOLUTE)
        target_include_directories(${target} INTERFACE "$<BUILD_INTERFACE:${abs}>")
    endforeach()
endfunction()

# amity_add_qt5_only_subdirectory(<folder> <what>)
# For a piece of the tree that does not build against Qt 6 yet: adds <folder> in
# a Qt 5 build; a Qt 6 build leaves it out and says so, instead of failing.
function(amity_add_qt5_only_subdirectory folder what)
    if(AMITY_QT_MAJOR_VERSION STREQUAL "5")
        add_subdirectory(${folder})
    else()
        message(STATUS "Qt ${AMITY_QT_MAJOR_VERSION} build: ${what} (${folder}/) is left out, it builds against Qt 5 only")
    endif()
endfunction()

# amity_add_test(<name> SOURCES <...> [LINK_LIBRARIES <...>] [NO_BUS] [ENVIRONMENT <VAR=value...>])
# A QtTest executable registered with ctest, linked with amitytestsupport. Every test process runs under
# autotests/run-isolated: its own private session bus (or, with NO_BUS, none at
# all), the offscreen platform, and temporary XDG folders.
function(amity_add_test name)
    cmake_parse_arguments(ARG "NO_BUS;GUI" "" "SOURCES;LINK_LIBRARIES;ENVIRONMENT" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    # Every test has the shared test support (fake data sources, model helpers, fixtures).
    target_link_libraries(${name} PRIVATE amitytestsupport Qt::Test ${ARG_LINK_LIBRARIES})
    target_compile_definitions(${name} PRIVATE
        AMITY_TEST_PLUGINDIR="${AMITY_BUILD_TESTPLUGINDIR}"
        AMITY_BUILD_PLUGINDIR="${AMITY_BUILD_PLUGINDIR}"
        AMITY_TEST_BINDIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}"
        AMITY_TEST_SOURCEDIR="${CMAKE_CURRENT_SOURCE_DIR}")
    set(runner "${PROJECT_SOURCE_DIR}/autotests/run-isolated")
    if(ARG_NO_BUS)
        add_test(NAME ${name} COMMAND ${runner} --no-bus $<TARGET_FILE:${name}>)
    else()
        add_test(NAME ${name} COMMAND ${runner} $<TARGET_FILE:${name}>)
    endif()
    if(ARG_ENVIRONMENT)
        set_tests_properties(${name} PROPERTIES ENVIRONMENT "${ARG_ENVIRONMENT}")
    endif()
    set_tests_properties(${name} PROPERTIES TIMEOUT 300)
endfunction()

# amity_add_test_plugin(<target> NAMESPACE <ns> SOURCES <...> [LINK_LIBRARIES <...>])
# A plug-in that only tests load, built into the test plug-in directory, never installed.
function(amity_add_test_plugin target)
    cmake_parse_arguments(ARG "" "NAMESPACE" "SOURCES;LINK_LIBRARIES" ${ARGN})
    amity_add_plugin(${target} NAMESPACE ${ARG_NAMESPACE} SOURCES ${ARG_SOURCES}
        LINK_LIBRARIES ${ARG_LINK_LIBRARIES}
        OUTPUT_DIRECTORY "${AMITY_BUILD_TESTPLUGINDIR}" NO_INSTALL)
endfunction()

# amity_compile_catalogue(<po file> <locale dir> <out-var>)
# A build rule that compiles <po file> into <locale dir>/<lang>/LC_MESSAGES/amity5.mo,
# the language being the .po file's name; sets <out-var> to the .mo file.
function(amity_compile_catalogue po localedir out)
    find_program(AMITY_MSGFMT_EXECUTABLE msgfmt)
    if(NOT AMITY_MSGFMT_EXECUTABLE)
        message(FATAL_ERROR "msgfmt (package gettext) is needed to compile the translation catalogues")
    endif()
    get_filename_component(po "${po}" ABSOLUTE)
    get_filename_component(lang "${po}" NAME_WE)
    set(dir "${localedir}/${lang}/LC_MESSAGES")
    add_custom_command(OUTPUT "${dir}/amity5.mo"
        COMMAND ${CMAKE_COMMAND} -E make_directory "${dir}"
        COMMAND ${AMITY_MSGFMT_EXECUTABLE} --check -o "${dir}/amity5.mo" "${po}"
        DEPENDS "${po}"
        COMMENT "Compiling the ${lang} catalogue"
        VERBATIM)
    set(${out} "${dir}/amity5.mo" PARENT_SCOPE)
endfunction()

# amity_test_catalogue(<test> <po file>)
# Compiles a catalogue for a test into the test folder's locale/<lang>/LC_MESSAGES/amity5.mo
# (the language is the .po file's name), builds it before the test, and tells the
# test where it is through AMITY_TEST_LOCALEDIR.
function(amity_test_catalogue test po)
    set(localedir "${CMAKE_CURRENT_BINARY_DIR}/locale")
    amity_compile_catalogue("${po}" "${localedir}" mo)
    add_custom_target(${test}_catalogue DEPENDS "${mo}")
    add_dependencies(${test} ${test}_catalogue)
    target_compile_definitions(${test} PRIVATE AMITY_TEST_LOCALEDIR="${localedir}")
endfunction()
