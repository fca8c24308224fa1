# Run by `cmake --install` (and so by the package): the keeper's systemd user
# unit and XDG autostart entry, naming trawler-find where it is installed,
# which is known only now (the package installs under /usr whatever the
# build was configured for). Set before: TRAWLER_PACKAGING (this folder),
# TRAWLER_BINDIR (bin, relative) and TRAWLER_STAGING (a build folder).
set(TRAWLER_FIND "${CMAKE_INSTALL_PREFIX}/${TRAWLER_BINDIR}/trawler-find")
configure_file(${TRAWLER_PACKAGING}/trawler-keeper.service.in ${TRAWLER_STAGING}/trawler-keeper.service @ONLY)
configure_file(${TRAWLER_PACKAGING}/trawler-keeper.desktop.in ${TRAWLER_STAGING}/trawler-keeper.desktop @ONLY)
# Where systemd's user manager and the desktops look: for /usr and /usr/local
# the system's places; for any other prefix (~/.local) the places below it
# that the user's own folders follow (~/.local/share/systemd/user).
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr" OR CMAKE_INSTALL_PREFIX STREQUAL "/usr/local")
  set(units "${CMAKE_INSTALL_PREFIX}/lib/systemd/user")
  set(autostart "/etc/xdg/autostart")
else()
  set(units "${CMAKE_INSTALL_PREFIX}/share/systemd/user")
  set(autostart "${CMAKE_INSTALL_PREFIX}/etc/xdg/autostart")
endif()
file(INSTALL DESTINATION "${units}" TYPE FILE FILES ${TRAWLER_STAGING}/trawler-keeper.service)
file(INSTALL DESTINATION "${autostart}" TYPE FILE FILES ${TRAWLER_STAGING}/trawler-keeper.desktop)
