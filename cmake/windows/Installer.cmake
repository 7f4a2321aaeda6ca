# The Windows installer (packaging/windows), made by Debian's makensis into
# build-windows/installer/. It packs the program with the WebView2 loader beside it.
find_program(QV_MAKENSIS makensis)
if(NOT QV_MAKENSIS)
  message(WARNING "makensis not found (scripts/setup installs nsis): no installer")
  return()
endif()

set(QV_PRODUCT_NAME "Quorvanta VPN")
set(QV_PUBLISHER "quorvanta")
set(QV_WEBVIEW2_BOOTSTRAPPER_URL "https://go.microsoft.com/fwlink/p/?LinkId=2124703" CACHE STRING
    "Where the installer downloads the WebView2 bootstrapper from (https)")
option(QV_WEBVIEW2_VERIFY_SIGNATURE "The installer runs the downloaded WebView2 bootstrapper only with a valid Authenticode signature of QV_WEBVIEW2_PUBLISHER" ON)
set(QV_WEBVIEW2_PUBLISHER "Microsoft Corporation" CACHE STRING "The signer the WebView2 bootstrapper must carry")

# The program is built only with the WebView2 SDK (src/shell); without it there is nothing
# to install.
if(NOT TARGET quorvanta-vpn)
  message(STATUS "No Windows program, so no installer")
  return()
endif()
set(qv_installer_program quorvanta-vpn)
# Copied beside the program when it is linked.
set(qv_installer_loader "$<TARGET_FILE_DIR:quorvanta-vpn>/WebView2Loader.dll")
if(QV_WEBVIEW2_VERIFY_SIGNATURE)
  set(qv_webview2_verify 1)
else()
  set(qv_webview2_verify 0)
endif()

set(qv_installer_dir ${CMAKE_BINARY_DIR}/installer)
string(REPLACE " " "-" qv_installer_name "${QV_PRODUCT_NAME}")
set(QV_INSTALLER ${qv_installer_dir}/${qv_installer_name}-${PROJECT_VERSION}-x64-setup.exe)
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/settings.nsh.in ${qv_installer_dir}/settings.nsh.in @ONLY)
file(GENERATE OUTPUT ${qv_installer_dir}/settings.nsh INPUT ${qv_installer_dir}/settings.nsh.in)

file(GLOB qv_installer_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/packaging/windows/*.nsi ${PROJECT_SOURCE_DIR}/packaging/windows/*.nsh)
add_custom_command(OUTPUT ${QV_INSTALLER}
  COMMAND ${QV_MAKENSIS} -V2 -WX -DSETTINGS=${qv_installer_dir}/settings.nsh -DOUT_FILE=${QV_INSTALLER}
          ${PROJECT_SOURCE_DIR}/packaging/windows/installer.nsi
  DEPENDS ${qv_installer_sources} ${qv_installer_dir}/settings.nsh ${qv_installer_program}
          ${PROJECT_SOURCE_DIR}/packaging/bundle/icons/icon.ico
  COMMENT "Making the installer ${QV_INSTALLER}"
  VERBATIM)
add_custom_target(installer ALL DEPENDS ${QV_INSTALLER})
