# CMake helpers for Amity plug-in authors; installed with the Amity package.
#
#   amity_add_plugin(<target> NAMESPACE <namespace> SOURCES <files...>
#                    [LINK_LIBRARIES <libs...>] [OUTPUT_DIRECTORY <dir>] [NO_INSTALL])
#
# builds a Qt plug-in module for the given plug-in namespace (for example
# "amity/datasource") and installs it where the Amity libraries look for it.
# The plug-in declares its class with AMITY_PLUGIN_CLASS_WITH_JSON(Class, "file.json")
# from <amity/pluginfactory.h> and ends that source file with #include "<basename>.moc".

include_guard(GLOBAL)

function(amity_add_plugin target)
    cmake_parse_arguments(ARG "NO_INSTALL" "NAMESPACE;OUTPUT_DIRECTORY" "SOURCES;LINK_LIBRARIES" ${ARGN})
    if(NOT ARG_NAMESPACE)
        message(FATAL_ERROR "amity_add_plugin(${target}): NAMESPACE is required")
    endif()
    if(NOT ARG_OUTPUT_DIRECTORY)
        if(DEFINED AMITY_BUILD_PLUGINDIR)
            set(ARG_OUTPUT_DIRECTORY "${AMITY_BUILD_PLUGINDIR}")
        else()
            set(ARG_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/plugins")
        endif()
    endif()
    add_library(${target} MODULE ${ARG_SOURCES})
    target_link_libraries(${target} PRIVATE ${ARG_LINK_LIBRARIES})
    set_target_properties(${target} PROPERTIES
        PREFIX ""
        AUTOMOC ON
        LIBRARY_OUTPUT_DIRECTORY "${ARG_OUTPUT_DIRECTORY}/${ARG_NAMESPACE}")
    # The plug-in class macro expands to a Q_OBJECT class; let AUTOMOC see it.
    # The source must end with #include "<basename>.moc".
    set_property(TARGET ${target} APPEND PROPERTY AUTOMOC_MACRO_NAMES AMITY_PLUGIN_CLASS_WITH_JSON)
    if(NOT ARG_NO_INSTALL)
        if(DEFINED AMITY_INSTALL_PLUGINDIR)
            set(dest "${AMITY_INSTALL_PLUGINDIR}")
        else()
            set(dest "${Amity_PLUGIN_INSTALL_DIR}")
        endif()
        install(TARGETS ${target} LIBRARY DESTINATION "${dest}/${ARG_NAMESPACE}")
    endif()
endfunction()
