# Read by cpack once for each generator (CPACK_PROJECT_CONFIG_FILE): the .deb is the
# build's own install, each Windows archive one component.
if(CPACK_GENERATOR STREQUAL "ZIP")
    set(CPACK_COMPONENTS_ALL ${CPACK_QUILLO_WINDOWS_COMPONENTS})
else()
    unset(CPACK_COMPONENTS_ALL)
endif()
