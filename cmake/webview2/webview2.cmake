# The WebView2 SDK's headers (WebView2.h), restored from NuGet by
# cmake/webview2/restore.sh (scripts/bootstrap.sh runs it) at the version
# pinned in sdk.version. Only headers are used: the program has its own loader.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/sdk.version TESMARIND_WEBVIEW2_SDK_VERSION LIMIT_COUNT 1)
set(TESMARIND_WEBVIEW2_INCLUDE
    ${CMAKE_SOURCE_DIR}/build/nuget/microsoft.web.webview2/${TESMARIND_WEBVIEW2_SDK_VERSION}/build/native/include)
if(NOT EXISTS ${TESMARIND_WEBVIEW2_INCLUDE}/WebView2.h)
  message(FATAL_ERROR "The WebView2 SDK ${TESMARIND_WEBVIEW2_SDK_VERSION} is not restored: run scripts/bootstrap.sh "
                      "(or cmake/webview2/restore.sh)")
endif()
add_library(tesmarind_webview2_sdk INTERFACE)
target_include_directories(tesmarind_webview2_sdk SYSTEM INTERFACE
                           ${CMAKE_CURRENT_LIST_DIR}/shim ${TESMARIND_WEBVIEW2_INCLUDE})
# The runtime version the SDK was made for, which the environment's options name.
file(STRINGS ${TESMARIND_WEBVIEW2_INCLUDE}/WebView2EnvironmentOptions.h target_line
     REGEX "#define CORE_WEBVIEW_TARGET_PRODUCT_VERSION L\"[0-9.]+\"")
string(REGEX MATCH "[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+" TESMARIND_WEBVIEW2_TARGET_VERSION "${target_line}")
if(NOT TESMARIND_WEBVIEW2_TARGET_VERSION)
  message(FATAL_ERROR "The WebView2 SDK's target runtime version was not found in WebView2EnvironmentOptions.h")
endif()
target_compile_definitions(tesmarind_webview2_sdk INTERFACE
                           TESMARIND_WEBVIEW2_TARGET_VERSION=L"${TESMARIND_WEBVIEW2_TARGET_VERSION}")
