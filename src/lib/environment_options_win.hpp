// The options the page's web view environment is made with: the browser
// arguments the page needs, no language of its own (the runtime's), the SDK's
// target version, and no single sign-on with the Windows account. A COM
// object the runtime reads once; any thread.
#pragma once
#include <string>

#include "common/webview2_win.hpp"

namespace tesmarind {

class EnvironmentOptions final : public ComObject<ICoreWebView2EnvironmentOptions> {
 public:
  EnvironmentOptions(std::wstring arguments, std::wstring targetVersion);

  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override;
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override;
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override;
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override;
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) override;

 private:
  std::wstring arguments_;
  std::wstring language_;
  std::wstring targetVersion_;
  BOOL singleSignOn_ = FALSE;
};

}  // namespace tesmarind
