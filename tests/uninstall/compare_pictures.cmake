# Draws the wizard's pictures into OUTPUT with DRAW and compares them with the committed
# ones in ART: a change to the drawing must come with the files it draws.
file(MAKE_DIRECTORY ${OUTPUT})
execute_process(COMMAND ${DRAW} ${OUTPUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${DRAW} failed")
endif()
foreach(picture IN ITEMS logo.bmp uninstall.ico)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUTPUT}/${picture} ${ART}/${picture}
        RESULT_VARIABLE different)
    if(different)
        message(FATAL_ERROR "${ART}/${picture} is not what draw_images.cpp draws: "
                            "run uninstall_draw_images ${ART} and commit the result")
    endif()
endforeach()
