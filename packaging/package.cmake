# The Debian package: `cpack -G DEB` in the build directory (./build.sh package)
# makes lintora_<version>_amd64.deb. Its files are the install component
# "deb", left out of a plain `cmake --install`, which still lays out the
# portable program directory.
#
#   /usr/lib/lintora/       the program, word.doc, Excel.xls and the empty
#                           kavro.mdb, the template of each user's database
#   /usr/bin/lintora        starts the program
#   /usr/share/applications/lintora.desktop, the hicolor icons, lintora.1

set(LINTORA_MAINTAINER "Lintora developers <lintora@example.org>" CACHE STRING "Maintainer of the Debian package")
set(pkg_dir ${CMAKE_BINARY_DIR}/packaging)
set(pkg_lib ${LINTORA_PACKAGE_PROGRAM_DIR})
file(MAKE_DIRECTORY ${pkg_dir})

# The icon at the hicolor theme's usual sizes, drawn at build time.
add_executable(lintora_icon tools/icon.cpp)
target_link_libraries(lintora_icon PRIVATE Qt6::Gui)
set(icon_sizes 16 32 48 64 128 256)
set(icon_files)
foreach(size ${icon_sizes})
  set(png ${pkg_dir}/icons/${size}x${size}/lintora.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${pkg_dir}/icons/${size}x${size}
    COMMAND lintora_icon ${size} ${png}
    DEPENDS lintora_icon
    COMMENT "Drawing the ${size}x${size} icon"
    VERBATIM)
  list(APPEND icon_files ${png})
  install(FILES ${png} DESTINATION share/icons/hicolor/${size}x${size}/apps
          COMPONENT deb EXCLUDE_FROM_ALL)
endforeach()

# The manual page and the changelog, compressed as Debian wants them.
configure_file(${CMAKE_SOURCE_DIR}/packaging/lintora.1 ${pkg_dir}/lintora.1 @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.in ${pkg_dir}/changelog @ONLY)
find_program(GZIP gzip REQUIRED)
foreach(doc lintora.1 changelog)
  add_custom_command(OUTPUT ${pkg_dir}/${doc}.gz
    COMMAND ${GZIP} -9nf -k ${pkg_dir}/${doc}
    DEPENDS ${pkg_dir}/${doc}
    VERBATIM)
endforeach()

# /usr/bin/lintora starts the program with the office's program directory on
# the library path: LibreOffice's UNO libraries, which the program links, find
# the office's private libraries beside themselves ($ORIGIN) only when they
# are loaded from there, not through their links in the system's library
# folder.
configure_file(${CMAKE_SOURCE_DIR}/packaging/lintora.sh ${pkg_dir}/bin/lintora @ONLY)
add_custom_target(package_files ALL
  DEPENDS ${icon_files} ${pkg_dir}/lintora.1.gz ${pkg_dir}/changelog.gz)

install(TARGETS lintora RUNTIME DESTINATION ${pkg_lib} COMPONENT deb EXCLUDE_FROM_ALL)
# No library search path of its own in the installed program (Debian's
# rule): /usr/bin/lintora names the office's directory instead.
install(CODE "file(RPATH_REMOVE FILE \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${pkg_lib}/lintora\")"
        COMPONENT deb EXCLUDE_FROM_ALL)
install(FILES ${LINTORA_PROGRAM_DIR}/kavro.mdb ${LINTORA_PROGRAM_DIR}/word.doc ${LINTORA_PROGRAM_DIR}/Excel.xls
        DESTINATION ${pkg_lib} COMPONENT deb EXCLUDE_FROM_ALL)
install(PROGRAMS ${pkg_dir}/bin/lintora DESTINATION bin COMPONENT deb EXCLUDE_FROM_ALL)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/lintora.desktop DESTINATION share/applications
        COMPONENT deb EXCLUDE_FROM_ALL)
install(FILES ${pkg_dir}/lintora.1.gz DESTINATION share/man/man1 COMPONENT deb EXCLUDE_FROM_ALL)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${pkg_dir}/changelog.gz
        DESTINATION share/doc/lintora COMPONENT deb EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lintora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX ${LINTORA_PACKAGE_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL deb)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_NAME lintora)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${LINTORA_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "final report of a research project, with upload file and Word report")
# The long description; the summary above is its first line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"Lintora records the final summary and outcomes of a completed
natural-science basic-research project: the summary, researchers, results,
papers and books, and follow-on projects. The leader enters them on forms,
browses and corrects them in grids, exports tables to a spreadsheet,
produces a Word report, and hands the whole database on as an upload file
that a receiving office imports. The user interface is Chinese.")
# The libraries the program links (Qt 6, SQLite, the LibreOffice UNO
# runtime) come from dpkg-shlibdeps; what it loads or starts at run time is
# named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libqt6sql6-sqlite, qt6-translations-l10n, libreoffice-writer, libreoffice-calc, libreoffice-l10n-zh-cn, fonts-noto-cjk, fonts-arphic-ukai")
include(CPack)
