include_guard(GLOBAL)
# amity_add_subdirectories([EXCEPT <folders...>]): adds every direct subfolder that
# has a CMakeLists.txt, in name order, so that each component owns its folder and
# nothing else; the folders after EXCEPT are added elsewhere.
function(amity_add_subdirectories)
    cmake_parse_arguments(ARG "" "" "EXCEPT" ${ARGN})
    file(GLOB children LIST_DIRECTORIES true RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}/*")
    list(SORT children)
    foreach(child ${children})
        if(child IN_LIST ARG_EXCEPT)
            continue()
        endif()
        if(IS_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/${child}" AND EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt")
            add_subdirectory(${child})
        endif()
    endforeach()
endfunction()
