// The WebView2 SDK's interfaces as this program uses them: WebView2.h (from
// the SDK package) with __uuidof made known for every interface that the
// program implements or asks for, since MinGW's __uuidof knows only its own.
#pragma once
#include <windows.h>
// clang-format off
#include <WebView2.h>
// clang-format on

#include "common/com_object_win.hpp"

TESMARIND_COM_IID(ICoreWebView2EnvironmentOptions)
TESMARIND_COM_IID(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler)
TESMARIND_COM_IID(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler)
TESMARIND_COM_IID(ICoreWebView2WebResourceRequestedEventHandler)
TESMARIND_COM_IID(ICoreWebView2WebMessageReceivedEventHandler)
TESMARIND_COM_IID(ICoreWebView2NavigationStartingEventHandler)
TESMARIND_COM_IID(ICoreWebView2NewWindowRequestedEventHandler)
TESMARIND_COM_IID(ICoreWebView2ProcessFailedEventHandler)
TESMARIND_COM_IID(ICoreWebView2WindowCloseRequestedEventHandler)
TESMARIND_COM_IID(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler)
TESMARIND_COM_IID(ICoreWebView2Controller2)
TESMARIND_COM_IID(ICoreWebView2Controller3)
