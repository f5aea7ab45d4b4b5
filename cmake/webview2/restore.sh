#!/usr/bin/env bash
# Brings the WebView2 SDK package (its WebView2.h) from NuGet into build/nuget,
# at the version pinned in sdk.version beside this script. Idempotent: quiet and
# quick when that version is already there. Nothing of the package is committed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
version=$(tr -d '[:space:]' <"$here/sdk.version")
dest="$root/build/nuget"
header="$dest/microsoft.web.webview2/$version/build/native/include/WebView2.h"
[ -f "$header" ] && exit 0
command -v dotnet >/dev/null || { echo "webview2 sdk: dotnet is required to restore Microsoft.Web.WebView2" >&2; exit 1; }
echo "bootstrap: restoring Microsoft.Web.WebView2 $version" >&2
work="$dest/restore"
mkdir -p "$work"
# A project that only downloads the package: no build, no framework reference used.
cat >"$work/webview2-sdk.csproj" <<CSPROJ
<Project Sdk="Microsoft.NET.Sdk">
  <PropertyGroup><TargetFramework>net10.0</TargetFramework></PropertyGroup>
  <ItemGroup><PackageDownload Include="Microsoft.Web.WebView2" Version="[$version]" /></ItemGroup>
</Project>
CSPROJ
export DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1
dotnet restore "$work/webview2-sdk.csproj" --packages "$dest" >"$work/restore.log" 2>&1 ||
  { cat "$work/restore.log" >&2; exit 1; }
[ -f "$header" ] || { echo "webview2 sdk: restore finished but $header is missing" >&2; exit 1; }
