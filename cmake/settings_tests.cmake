# Configure-only tests of the build settings' checks: each case configures
# this source tree afresh in a folder of its own with one setting wrong and
# passes when the configuration is refused with the expected reason.

set(settings_cases_dir ${CMAKE_BINARY_DIR}/settings-cases)
# Two keys that are sound but are not the test keys (RFC 8032's first two).
set(good_primary "primaryky:11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=")
set(good_backup "backupk:PUAXw+hDiVqStwqnTRt+vJyYLM8uxJaMwM1V8Sr0Zgw=")
file(READ ${CMAKE_SOURCE_DIR}/tests/fixtures/keys/test-primary.pub test_primary)
string(STRIP "${test_primary}" test_primary)
# A release build given everything, soundly; each release case spoils one.
set(release_settings
    -DTESMARIND_RELEASE=ON -DTESMARIND_TESTS=OFF
    -DTESMARIND_RELEASE_HOST=releases.tesmarind.com
    -DTESMARIND_RELEASE_BASE_URL=https://releases.tesmarind.com/tesmarind/launcher/releases
    -DTESMARIND_DOWNLOAD_DOMAIN=dl.tesmarind.com
    "-DTESMARIND_FEED_KEYS=${good_primary},${good_backup}"
    -DTESMARIND_BOOTSTRAPPER=${CMAKE_SOURCE_DIR}/CMakeLists.txt)

# settings_case(<name> <expected message regex> <-D...>...): later -D values win.
# CMake wraps long messages, so a space of the message matches any line break.
function(settings_case name expected)
  string(REPLACE " " "[ \n]+" expected "${expected}")
  add_test(NAME BuildSetting.${name}
           COMMAND ${CMAKE_COMMAND} --fresh -S ${CMAKE_SOURCE_DIR} -B ${settings_cases_dir}/${name} -G Ninja
                   -DTESMARIND_TESTS=OFF ${ARGN})
  set_tests_properties(BuildSetting.${name} PROPERTIES PASS_REGULAR_EXPRESSION "${expected}" TIMEOUT 120
                       LABELS configure)
endfunction()

set(key "TESMARIND_FEED_KEYS: ")
settings_case(KeysOne "${key}it must hold exactly two keys" "-DTESMARIND_FEED_KEYS=${good_primary}")
settings_case(KeysThree "${key}it must hold exactly two keys"
              "-DTESMARIND_FEED_KEYS=${good_primary},${good_backup},${good_backup}")
settings_case(KeysPrimaryName "${key}the primary key's name must be 9 lower-case letters"
              "-DTESMARIND_FEED_KEYS=primary:11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=,${good_backup}")
settings_case(KeysBackupName "${key}the backup key's name must be 7 lower-case letters"
              "-DTESMARIND_FEED_KEYS=${good_primary},Backupk:PUAXw+hDiVqStwqnTRt+vJyYLM8uxJaMwM1V8Sr0Zgw=")
settings_case(KeysNot32Bytes "${key}the backup key is not 32 bytes"
              "-DTESMARIND_FEED_KEYS=${good_primary},backupk:PUAXw+hDiVqStwqnTRt+vJyYLM8uxJaMwM1V8Sr0Zg==")
settings_case(KeysNotAPoint "${key}the backup key is not a point"
              "-DTESMARIND_FEED_KEYS=${good_primary},backupk://///////////////////////////////////////38=")
settings_case(KeysIdentity "${key}the primary key is a point of small order"
              "-DTESMARIND_FEED_KEYS=primaryky:AQAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=,${good_backup}")
settings_case(KeysOrderEight "${key}the backup key is a point of small order"
              "-DTESMARIND_FEED_KEYS=${good_primary},backupk:JuiVj8KyJ7BFw/SJ8u+Y8NXfrAXTxjM5sTgCiG1T/AU=")
settings_case(KeysTheSame "${key}the primary and the backup key are the same"
              "-DTESMARIND_FEED_KEYS=${good_primary},backupk:11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=")

set(url "TESMARIND_RELEASE_BASE_URL: ")
set(path "tesmarind/launcher/releases")
settings_case(UrlHttp "${url}the release base URL must be https"
              -DTESMARIND_RELEASE_BASE_URL=http://releases.tesmarind.test/${path})
settings_case(UrlOtherHost "${url}the release base URL must be on the release host"
              -DTESMARIND_RELEASE_BASE_URL=https://files.tesmarind.test/${path})
settings_case(UrlPort "${url}the release base URL must be on the release host"
              -DTESMARIND_RELEASE_BASE_URL=https://releases.tesmarind.test:8443/${path})
settings_case(UrlUser "${url}the release base URL must be on the release host"
              -DTESMARIND_RELEASE_BASE_URL=https://me@releases.tesmarind.test/${path})
settings_case(UrlUpperCase "${url}the release base URL must be in lower case"
              -DTESMARIND_RELEASE_BASE_URL=https://releases.tesmarind.test/Tesmarind/launcher/releases)
settings_case(UrlNotReleases "${url}the release base URL must be https, without query or fragment, and end in /releases"
              -DTESMARIND_RELEASE_BASE_URL=https://releases.tesmarind.test/tesmarind/launcher/release)
settings_case(UrlQuery "${url}the release base URL must be https, without query or fragment"
              "-DTESMARIND_RELEASE_BASE_URL=https://releases.tesmarind.test/${path}?x=/releases")
settings_case(UrlDotSegment "${url}the release base URL's path must have no empty, '.' or '..' segment"
              -DTESMARIND_RELEASE_BASE_URL=https://releases.tesmarind.test/tesmarind/../releases)

set(domain "TESMARIND_DOWNLOAD_DOMAIN: the download domain must be a domain name")
settings_case(DomainOneLabel "${domain}" -DTESMARIND_DOWNLOAD_DOMAIN=localhost)
settings_case(DomainUpperCase "${domain}" -DTESMARIND_DOWNLOAD_DOMAIN=DL.tesmarind.test)
settings_case(DomainUnderscore "${domain}" -DTESMARIND_DOWNLOAD_DOMAIN=dl_1.tesmarind.test)
settings_case(DomainEdgeHyphen "${domain}" -DTESMARIND_DOWNLOAD_DOMAIN=-dl.tesmarind.test)
settings_case(DomainTrailingDot "${domain}" -DTESMARIND_DOWNLOAD_DOMAIN=dl.tesmarind.test.)
settings_case(DomainAddress "${domain}" -DTESMARIND_DOWNLOAD_DOMAIN=10.0.0.1)
settings_case(DomainWildcard "${domain}" "-DTESMARIND_DOWNLOAD_DOMAIN=*.tesmarind.test")
settings_case(ReleaseHostNotADomain "TESMARIND_RELEASE_HOST: the release host must be a domain name"
              -DTESMARIND_RELEASE_HOST=releases -DTESMARIND_RELEASE_BASE_URL=https://releases/${path})

settings_case(ReleaseMissingSetting "missing: TESMARIND_BOOTSTRAPPER" ${release_settings}
              -DTESMARIND_BOOTSTRAPPER=)
settings_case(ReleaseTestKey "TESMARIND_FEED_KEYS holds a test key" ${release_settings}
              "-DTESMARIND_FEED_KEYS=testprime:${test_primary},${good_backup}")
settings_case(ReleaseTestHost "TESMARIND_RELEASE_HOST: a release cannot use a name reserved for tests"
              ${release_settings} -DTESMARIND_RELEASE_HOST=releases.tesmarind.test
              -DTESMARIND_RELEASE_BASE_URL=https://releases.tesmarind.test/${path})
settings_case(ReleaseTestDomain "TESMARIND_DOWNLOAD_DOMAIN: a release cannot use a name reserved for tests"
              ${release_settings} -DTESMARIND_DOWNLOAD_DOMAIN=dl.tesmarind.test)
settings_case(ReleaseWithTests "TESMARIND_TESTS: a release build builds no tests" ${release_settings}
              -DTESMARIND_TESTS=ON)
