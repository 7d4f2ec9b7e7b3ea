# The core's sources, listed once: the library here and the fuzz build compile them.
set(QUENDRIX_CORE_SOURCES
    protocol/TextCodec.cpp
    protocol/UnitAES.cpp
    protocol/ck.cpp
    protocol/Exchanges.cpp
    protocol/HtmlText.cpp
    machine/md5.cpp
    machine/HD.cpp
    net/InstanceGuard.cpp
    net/HttpClient.cpp
    net/ExchangeThread.cpp
    net/ProxyRoute.cpp
    net/UriReference.cpp
    net/CurlOnDemand.cpp
    rules/FieldRules.cpp
    settings/SafeFile.cpp
    settings/IniFile.cpp
    settings/Locations.cpp
    settings/CredentialStore.cpp
    settings/Settings.cpp
    settings/ViewSettings.cpp
)
list(TRANSFORM QUENDRIX_CORE_SOURCES PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
