# `make package` (cmake --build build --target package): a Debian package of
# everything `cmake --install` puts under /usr, made by CPack's DEB generator.
# The libraries it needs are found by dpkg-shlibdeps; what the program loads
# at run time without linking it (translations, icons, plugins, the opener)
# is named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME trawler)
set(CPACK_PACKAGE_VERSION ${TRAWLER_VERSION_TEXT})
set(CPACK_PACKAGE_VENDOR "Trawler developers")
set(CPACK_PACKAGE_CONTACT "Trawler developers <trawler@example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # trawler_VERSION_amd64.deb
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${TRAWLER_HOME_URL})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "qt6-qpa-plugins, libqt6svg6, qt6-translations-l10n, breeze-icon-theme | adwaita-icon-theme, shared-mime-info, xdg-utils, fonts-ipafont-gothic")
# The PDF text helper reads Japanese PDFs with the character maps of poppler-data.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "poppler-data")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "file search by name, contents, size, date and attributes")
# The extended description under the summary (CPack indents its lines and
# writes an empty line as " .").
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Trawler searches the tree under a folder chosen in its folder tree, with a
Japanese user interface. The filters are name masks, files without an
extension, attribute classes, folders as hits, a size bound, the modified,
created or accessed date, a text inside the files in UTF-8, Shift-JIS,
EUC-JP, ISO-2022-JP or UTF-16, folders to leave out and a hit limit. The
hits open in a sortable list, where files are opened, deleted, copied to
the clipboard and dragged to other programs.

trawler-find runs the same search on the command line.")
# Directories in the package are 0755 whatever the builder's umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The copyright file and the changelog every package carries.
set(TRAWLER_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/trawler)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
  COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/packaging/changelog > ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog)
add_custom_target(trawler_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  DESTINATION ${TRAWLER_DOC_DIR})

# The keeper's autostart entry is the package's one file under /etc: a
# conffile, so an administrator's change to it (Hidden=true, to turn it off
# for every user) survives an upgrade.
file(WRITE ${CMAKE_BINARY_DIR}/packaging/conffiles "/etc/xdg/autostart/trawler-keeper.desktop\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/packaging/conffiles)

include(CPack)
