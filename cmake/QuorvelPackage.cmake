# The Debian package (`make package`, or `cpack -G DEB` in the build folder).
# The libraries the two programs link come from dpkg-shlibdeps; the tools the
# program runs rather than links are named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvel)
set(CPACK_PACKAGE_VENDOR "Quorvel")
set(CPACK_PACKAGE_CONTACT "Quorvel <desktop@quorvel.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop client of the Quorvel content service")
set(CPACK_PACKAGE_DESCRIPTION
  "Schedule and publish social-media posts for your brands: dashboard, month calendar, media library with uploads and a post composer with local video compression. Includes quorvel-content-service, a local stand-in for the service with demo data.")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://app.quorvel.com/")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# ffmpeg compresses videos, xdg-open opens web pages in the browser, and the
# web view plays videos through GStreamer's demuxers, decoders and GL elements.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "ffmpeg, xdg-utils, gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-libav, gstreamer1.0-gl")
# Without a Secret Service the session is kept in a plain file.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring")
include(CPack)
