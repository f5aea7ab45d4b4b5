# Header-only libraries from Debian. MinGW must never see /usr/include as a whole,
# so the cross build reaches them through a folder of symlinks.
add_library(tesmarind_thirdparty INTERFACE)
if(CMAKE_CROSSCOMPILING)
  set(iso ${CMAKE_BINARY_DIR}/isolated-include)
  file(MAKE_DIRECTORY ${iso})
  foreach(dir boost nlohmann)
    if(EXISTS /usr/include/${dir} AND NOT EXISTS ${iso}/${dir})
      file(CREATE_LINK /usr/include/${dir} ${iso}/${dir} SYMBOLIC)
    endif()
  endforeach()
  target_include_directories(tesmarind_thirdparty SYSTEM INTERFACE ${iso})
  set(TESMARIND_WIN_LIBS winhttp bcrypt crypt32 advapi32 shell32 shlwapi ole32 oleaut32
      uuid user32 gdi32 gdiplus ws2_32 mswsock)
else()
  find_package(OpenSSL REQUIRED)
  target_link_libraries(tesmarind_thirdparty INTERFACE OpenSSL::Crypto)
endif()
