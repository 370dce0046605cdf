# The Debian package for the desktops sellers use (Debian, Ubuntu, UOS, Deepin, Kylin), made by
# `cpack -G DEB` in a build tree (scripts/package). Both programs live in /opt/dorrik with the
# shipped dorrik.ini as the default settings; /opt/dorrik is not the user's to write, so every
# user keeps the data in a folder of their own (src/store/datafolder.h).

set(DORRIK_PACKAGE_FOLDER "opt/dorrik")

# Folders the package makes are everyone's to read, whatever the umask of the build.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
install(TARGETS dorrik Update RUNTIME DESTINATION "${DORRIK_PACKAGE_FOLDER}")
install(FILES config/dorrik.ini config/couriers.json DESTINATION "${DORRIK_PACKAGE_FOLDER}")
# Tells the updater that the package manager, not the updater, replaces these programs.
install(FILES packaging/dorrik.package DESTINATION "${DORRIK_PACKAGE_FOLDER}")

# The launcher on the PATH: the program finds its folder through the link.
file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/packaging")
file(CREATE_LINK "/${DORRIK_PACKAGE_FOLDER}/dorrik" "${CMAKE_BINARY_DIR}/packaging/dorrik" SYMBOLIC)
install(FILES "${CMAKE_BINARY_DIR}/packaging/dorrik" DESTINATION usr/bin)
install(FILES packaging/dorrik.desktop DESTINATION usr/share/applications)
install(FILES packaging/dorrik.svg DESTINATION usr/share/icons/hicolor/scalable/apps)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dorrik)
set(CPACK_PACKAGE_VENDOR Tellum)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX "/")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # dorrik_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Tellum <support@tellum.example>")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "http://www.tellum.example/")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Tellum淘宝批量发货助手 downloads the bought orders of a seller's buy accounts and the sold\n"
    "orders of the sell accounts, matches every sold order to its bought order, and ships the\n"
    "matched orders on the marketplace's consign page in one batch.")
string(JOIN "" CPACK_DEBIAN_PACKAGE_DESCRIPTION ${CPACK_DEBIAN_PACKAGE_DESCRIPTION})
# dpkg-shlibdeps finds the packages of the libraries the programs link (Qt WebEngine's brings its
# helper process along). The fonts for Chinese text are not linked, so they are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's own translations are not linked either: without them the standard dialogs speak English.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk")
# The package owns /opt/dorrik, not /opt (PackageLeavesOpt.cmake); preinst makes /opt if needed.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${PROJECT_SOURCE_DIR}/packaging/preinst")
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)
set(CPACK_POST_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/PackageLeavesOpt.cmake")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# The package's version is read from the built program at packaging time (PackageVersion.cmake).
set(CPACK_DORRIK_MAIN_EXECUTABLE "${DORRIK_BIN_DIR}/dorrik")
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_CURRENT_LIST_DIR}/PackageVersion.cmake")

include(CPack)
