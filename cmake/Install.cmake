# What `cmake --install build --prefix PREFIX` lays out, as Debian's audio
# packages do (PREFIX /usr for the package):
#   lib/vst3/Varnelle.vst3, lib/lv2/Varnelle.lv2 (its presets inside)
#   share/vst3/presets/Ombrin Plugins/Varnelle/*.vstpreset
#   bin/varnelle (the standalone application), bin/varnelle-render
#   share/man/man1/varnelle.1.gz, varnelle-render.1.gz
#   share/applications/varnelle.desktop, share/icons/hicolor/NxN/apps/varnelle.png
#   share/doc/varnelle/copyright, changelog.gz
# Only what a user needs: no tests, benchmarks or fuzz targets. `--strip`
# strips every installed binary, the bundles' modules too.
include(GNUInstallDirs)

# Installing and packaging build nothing: the scripts build the targets they
# install first, and CPack would otherwise build every test and benchmark.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

# Hosts look for plug-ins in lib/vst3 and lib/lv2 of /usr and /usr/local
# (never in a multiarch library folder), and VST3 hosts for shared presets in
# share/vst3/presets.
set(VARNELLE_INSTALL_VST3DIR lib/vst3)
set(VARNELLE_INSTALL_LV2DIR lib/lv2)
set(VARNELLE_INSTALL_PRESETDIR "${CMAKE_INSTALL_DATAROOTDIR}/vst3/presets/Ombrin Plugins/Varnelle")
set(VARNELLE_INSTALL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/varnelle)
set(VARNELLE_ARTEFACTS ${CMAKE_BINARY_DIR}/Varnelle_artefacts/$<CONFIG>)

# A plug-in module is loaded, never run: mode 644, as Debian gives libraries.
install(DIRECTORY ${VARNELLE_ARTEFACTS}/VST3/Varnelle.vst3 DESTINATION ${VARNELLE_INSTALL_VST3DIR})
install(DIRECTORY ${VARNELLE_ARTEFACTS}/LV2/Varnelle.lv2 DESTINATION ${VARNELLE_INSTALL_LV2DIR})
install(DIRECTORY "${VARNELLE_ARTEFACTS}/VST3/presets/Ombrin Plugins/Varnelle/" DESTINATION "${VARNELLE_INSTALL_PRESETDIR}"
    FILES_MATCHING PATTERN "*.vstpreset")
install(PROGRAMS $<TARGET_FILE:Varnelle_Standalone> DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME varnelle)
install(TARGETS varnelle-render RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# install(TARGETS) strips varnelle-render of its symbols only; every binary
# is stripped here as Debian's dh_strip does it.
install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
        set(root \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
        foreach(module \"${VARNELLE_INSTALL_VST3DIR}/Varnelle.vst3/Contents/${JUCE_TARGET_ARCHITECTURE}-linux/Varnelle.so\" \"${VARNELLE_INSTALL_LV2DIR}/Varnelle.lv2/libVarnelle.so\")
            execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note --strip-unneeded \"\${root}/\${module}\" COMMAND_ERROR_IS_FATAL ANY)
        endforeach()
        foreach(program varnelle varnelle-render)
            execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note \"\${root}/${CMAKE_INSTALL_BINDIR}/\${program}\" COMMAND_ERROR_IS_FATAL ANY)
        endforeach()
    endif()")

# Manual pages and the changelog, compressed as Debian wants them (gzip -9n:
# no name or time stamp, so the same input gives the same file).
find_program(GZIP_PROGRAM gzip REQUIRED)
find_program(HELP2MAN_PROGRAM help2man)
set(VARNELLE_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)
set(VARNELLE_INSTALL_EXTRAS ${CMAKE_BINARY_DIR}/install-extras)
add_custom_command(OUTPUT ${VARNELLE_INSTALL_EXTRAS}/varnelle.1.gz ${VARNELLE_INSTALL_EXTRAS}/changelog.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VARNELLE_INSTALL_EXTRAS}
    COMMAND ${GZIP_PROGRAM} -9n -c ${VARNELLE_PACKAGING_DIR}/varnelle.1 > ${VARNELLE_INSTALL_EXTRAS}/varnelle.1.gz
    COMMAND ${GZIP_PROGRAM} -9n -c ${VARNELLE_PACKAGING_DIR}/changelog > ${VARNELLE_INSTALL_EXTRAS}/changelog.gz
    DEPENDS ${VARNELLE_PACKAGING_DIR}/varnelle.1 ${VARNELLE_PACKAGING_DIR}/changelog
    VERBATIM)
set(VARNELLE_EXTRA_FILES ${VARNELLE_INSTALL_EXTRAS}/varnelle.1.gz ${VARNELLE_INSTALL_EXTRAS}/changelog.gz)
if(HELP2MAN_PROGRAM)
    # varnelle-render's page is made from its --help, so the two never differ.
    # (help2man names the page after the program it runs: in a cross build,
    # a wrapper of the same name.)
    varnelle_emulated_program(render_for_help2man varnelle-render varnelle-render)
    add_custom_command(OUTPUT ${VARNELLE_INSTALL_EXTRAS}/varnelle-render.1.gz
        COMMAND ${CMAKE_COMMAND} -E make_directory ${VARNELLE_INSTALL_EXTRAS}
        COMMAND ${HELP2MAN_PROGRAM} --no-info --section=1 --version-string=${PROJECT_VERSION}
                "--name=render audio files offline through a VST3 or LV2 plug-in"
                --output=${VARNELLE_INSTALL_EXTRAS}/varnelle-render.1 ${render_for_help2man}
        COMMAND ${GZIP_PROGRAM} -9nf ${VARNELLE_INSTALL_EXTRAS}/varnelle-render.1
        DEPENDS varnelle-render
        VERBATIM)
    list(APPEND VARNELLE_EXTRA_FILES ${VARNELLE_INSTALL_EXTRAS}/varnelle-render.1.gz)
    install(FILES ${VARNELLE_INSTALL_EXTRAS}/varnelle-render.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
    message(STATUS "help2man not found: varnelle-render's manual page is not made (Debian package help2man)")
endif()
add_custom_target(varnelle_install_extras ALL DEPENDS ${VARNELLE_EXTRA_FILES})

install(FILES ${VARNELLE_INSTALL_EXTRAS}/varnelle.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${VARNELLE_PACKAGING_DIR}/varnelle.desktop DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
foreach(size 16 22 24 32 48 64 128 256 512)
    install(FILES ${CMAKE_SOURCE_DIR}/resources/icons/varnelle_${size}.png
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/${size}x${size}/apps RENAME varnelle.png)
endforeach()
install(FILES ${VARNELLE_PACKAGING_DIR}/copyright ${VARNELLE_INSTALL_EXTRAS}/changelog.gz DESTINATION ${VARNELLE_INSTALL_DOCDIR})

# The Debian package: `cmake --build build --target package` (or
# scripts/make-packages.sh, which also makes the portable archive) writes
# varnelle_1.4.0_amd64.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME varnelle)
set(CPACK_PACKAGE_VENDOR "Ombrin Plugins")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "stereo tape echo effect (VST3 and LV2 plug-ins, standalone)")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Varnelle puts sound onto simulated tape: a recirculating loop carries the
repeats, which are saturated (BURN), darkened with the delay time,
filtered, and wobble with wow and flutter; what played six seconds earlier
can bleed back in (MEMORY). The heard echo can be bent in pitch once per
delay period (GLIDE), compressed (SQUISH) and narrowed or widened (WIDTH).
The delay is free (80 to 800 ms) or locked to the host tempo, and the
repeats can bounce between the channels (PING PONG).
.
This package holds the VST3 plug-in (/usr/lib/vst3) and the LV2 plug-in
(/usr/lib/lv2) for audio workstations such as Ardour, Carla, Qtractor,
REAPER and Bitwig, with 37 factory presets in their preset browsers; the
standalone application varnelle, which plays an audio device's input
through the echo (ALSA or JACK); and varnelle-render, which renders audio
files offline through a VST3 or LV2 plug-in.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${VARNELLE_DEB_ARCH})
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Ombrin Plugins <plugins@ombrin-plugins.example>")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://ombrin-plugins.example/varnelle")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The application loads the JACK library at run time, when it is there.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libjack-jackd2-0 | libjack0")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
include(CPack)
