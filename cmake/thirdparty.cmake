# Header-only libraries from Debian. MinGW must never see /usr/include as a whole,
# so the cross build reaches them through a folder of symlinks.
add_library(tesmarind_thirdparty INTERFACE)
if(CMAKE_CROSSCOMPILING)
  set(iso ${CMAKE_BINARY_DIR}/isolated-include)
  file(MAKE_DIRECTORY ${iso})
  foreach(dir nlohmann)
    if(EXISTS /usr/include/${dir} AND NOT EXISTS ${iso}/${dir})
      file(CREATE_LINK /usr/include/${dir} ${iso}/${dir} SYMBOLIC)
    endif()
  endforeach()
  target_include_directories(tesmarind_thirdparty SYSTEM INTERFACE ${iso})
  # System DLLs that are KnownDLLs (always loaded from the system folder) are
  # imported directly; the others are delay-loaded by the product (delayload.cmake)
  # and imported directly only by test programs.
  set(TESMARIND_WIN_LIBS advapi32 shell32 shlwapi ole32 oleaut32 uuid user32 gdi32 gdiplus
      ws2_32 comdlg32 psapi shcore imm32)
  set(TESMARIND_DELAY_DLLS winhttp bcrypt crypt32 mswsock dwmapi uxtheme version userenv iphlpapi)
  # The SOCKS bridge uses sockets: whoever links the Windows code links them.
  target_link_libraries(tesmarind_thirdparty INTERFACE ws2_32)
else()
  find_package(OpenSSL REQUIRED)
  target_link_libraries(tesmarind_thirdparty INTERFACE OpenSSL::Crypto)
endif()
# zlib unpacks the embedded page files (static in the cross build: one file, no DLL).
set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED)
target_link_libraries(tesmarind_thirdparty INTERFACE ZLIB::ZLIB)
