# Checks that the modules reach only down: no module may include, directly or through
# others, a module that includes it back. A module is a folder's x.h with x.cpp (and
# x_posix.cpp / x_win32.cpp for the platform variants); an #include "y.h" found in any of
# them makes x depend on y (looked for in x's own folder first, then in the other ones).
#
#   cmake -DSOURCE_DIR=<project root> -P tests/layers_check.cmake
#
# On success it prints the layers, bottom to top, each module one layer above the highest
# module it includes. At the time of writing they are:
#   0  assembler: diagnostics file_access hex_text paths platform source_columns wrapping_sum
#      launcher: native_paths run_options      process: process
#   1  assembler: run_state
#   2  assembler: instruction_table records
#   3  assembler: code_buffer irregular_encodings label_table
#   4  assembler: cassette_image expressions normalise
#   5  assembler: guard report
#   6  assembler: data_directives symbols
#   7  assembler: encoder source_loading
#   8  assembler: pass_driver
#   9  assembler: startup
#  10  assembler: main                          launcher: launcher
#  11  launcher: main
# Paths, files, hex text, sums and the platform calls at the bottom; the state record, then
# the instruction table and the records (messages, listing lines) that every stage writes;
# the code buffer, the label table and the hooks for the table's irregular encodings; the
# evaluator, the normaliser and the rules that fill the tables; the stages of a run (loading,
# the passes, image and report); start-up and the programs on top.

cmake_minimum_required(VERSION 3.20)
if(NOT SOURCE_DIR)
    message(FATAL_ERROR "usage: cmake -DSOURCE_DIR=<project root> -P layers_check.cmake")
endif()
get_filename_component(SOURCE_DIR ${SOURCE_DIR} ABSOLUTE)

set(folders assembler launcher lsp)
foreach(extra process analysis test_runner)
    if(IS_DIRECTORY ${SOURCE_DIR}/${extra})
        list(APPEND folders ${extra})
    endif()
endforeach()

# modules: "folder/stem" for each module; <module>_files: its files.
set(modules)
foreach(folder IN LISTS folders)
    file(GLOB files RELATIVE ${SOURCE_DIR}/${folder} ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp)
    foreach(name IN LISTS files)
        string(REGEX REPLACE "(_posix|_win32)?\\.(h|cpp)$" "" stem ${name})
        set(module ${folder}/${stem})
        if(NOT module IN_LIST modules)
            list(APPEND modules ${module})
            set(${module}_files)
        endif()
        list(APPEND ${module}_files ${SOURCE_DIR}/${folder}/${name})
    endforeach()
endforeach()

# <module>_uses: the modules its files include, itself left out.
foreach(module IN LISTS modules)
    string(REGEX REPLACE "/.*" "" own_folder ${module})
    set(uses)
    foreach(path IN LISTS ${module}_files)
        file(STRINGS ${path} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
        foreach(line IN LISTS lines)
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\\.h\".*" "\\1" included "${line}")
            set(found)
            foreach(folder IN ITEMS ${own_folder} ${folders})
                if(NOT found AND "${folder}/${included}" IN_LIST modules)
                    set(found ${folder}/${included})
                endif()
            endforeach()
            if(found AND NOT found STREQUAL module AND NOT found IN_LIST uses)
                list(APPEND uses ${found})
            endif()
        endforeach()
    endforeach()
    set(${module}_uses ${uses})
endforeach()

# Every module's reach (what it includes, directly or not); a module in its own reach is on a cycle.
set(faults)
foreach(module IN LISTS modules)
    set(reach ${${module}_uses})
    set(queue ${reach})
    while(queue)
        list(POP_FRONT queue next)
        foreach(used IN LISTS ${next}_uses)
            if(NOT used IN_LIST reach)
                list(APPEND reach ${used})
                list(APPEND queue ${used})
            endif()
        endforeach()
    endwhile()
    if(module IN_LIST reach)
        set(back)
        set(pairs FALSE)
        foreach(used IN LISTS ${module}_uses)
            if(module IN_LIST ${used}_uses)
                set(pairs TRUE)
                if(module STRLESS used)
                    list(APPEND back ${used})
                endif()
            endif()
        endforeach()
        if(back)
            string(REPLACE ";" ", " back "${back}")
            list(APPEND faults "${module} and ${back} include each other")
        elseif(NOT pairs)
            list(APPEND faults "${module} includes itself through other modules")
        endif()
    endif()
endforeach()
if(faults)
    list(JOIN faults "\n  " text)
    message(FATAL_ERROR "modules that reach back up:\n  ${text}")
endif()

# Layers: each module one above the highest module it includes.
foreach(module IN LISTS modules)
    set(${module}_layer 0)
endforeach()
set(changed TRUE)
while(changed)
    set(changed FALSE)
    foreach(module IN LISTS modules)
        foreach(used IN LISTS ${module}_uses)
            math(EXPR above "${${used}_layer} + 1")
            if(above GREATER ${${module}_layer})
                set(${module}_layer ${above})
                set(changed TRUE)
            endif()
        endforeach()
    endforeach()
endwhile()
set(top 0)
foreach(module IN LISTS modules)
    if(${${module}_layer} GREATER top)
        set(top ${${module}_layer})
    endif()
endforeach()
foreach(layer RANGE ${top})
    set(members)
    foreach(module IN LISTS modules)
        if(${${module}_layer} EQUAL layer)
            list(APPEND members ${module})
        endif()
    endforeach()
    list(SORT members)
    list(JOIN members " " members)
    message(STATUS "${layer}  ${members}")
endforeach()
